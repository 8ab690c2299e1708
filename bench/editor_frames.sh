#!/usr/bin/env bash
# The editor's frame timings in bench mode: typing and scrolling on generated 1 MiB and 8 MiB notes, and
# orbit-scroll over a note with a ~20k-triangle model near its top, each in a real window under Xvfb
# (3D on EGL's surfaceless Mesa); then notes around one long block of each shape (bench-note --shape),
# typed into at the block's start, middle and end and scrolled, and a 2,000-row aligned table whose
# column every keystroke widens. Prints every report and a verdict per target; fails only when a run
# gives no report. A run that has not reported within GUARD seconds is stopped and counts as "no report".
#   bench/editor_frames.sh [BUILD_DIR]   (default build/bench)
#   SHAPES="code table" SIZES="8MiB" GUARD=120 MIXED=0 bench/editor_frames.sh   (a subset)
set -u
shapes=${SHAPES-code refs table para list quote}
sizes=${SIZES-1MiB 8MiB}
guard=${GUARD-180}
mixed=${MIXED-1}
widen=${WIDEN-1}
build=${1:-build/bench}
pennet=$build/app/pennet
note_tool=$build/bench/bench-note
for f in "$pennet" "$note_tool"; do
  [ -x "$f" ] || { echo "editor_frames: $f is missing; build the bench preset first" >&2; exit 1; }
done
display="$(dirname "$0")/../scripts/virtual-display"
command -v Xvfb >/dev/null || { echo "editor_frames: Xvfb is missing (bash scripts/deps)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/notes"
"$note_tool" 1048576 "$tmp/notes/mixed-1MiB.md" || exit 1
"$note_tool" 8388608 "$tmp/notes/mixed-8MiB.md" || exit 1
"$note_tool" 1048576 "$tmp/notes/model-1MiB.md" "$tmp/notes/sphere.glb" || exit 1
bytes_of() { case $1 in 1MiB) echo 1048576 ;; 8MiB) echo 8388608 ;; esac; }
# The shapes' notes; $tmp/notes/SHAPE-SIZE.at holds the offsets where typing goes (start middle end).
for shape in $shapes; do
  for size in $sizes; do
    "$note_tool" --shape "$shape" "$(bytes_of "$size")" "$tmp/notes/$shape-$size.md" >"$tmp/notes/$shape-$size.at" || exit 1
  done
done
[ "$widen" = 1 ] && { "$note_tool" --shape widen 1048576 "$tmp/notes/widen.md" >"$tmp/notes/widen.at" || exit 1; }

missing=0
# run LABEL SCENARIO NOTE [FRAMES [AT]]: the report goes to $tmp/LABEL.txt and to the screen. AT is the
# offset where typing goes.
run() {
  local label=$1 scenario=$2 note=$3 frames=${4:-} at=${5:-}
  local -a env=(PENNET_HOME="$tmp/home" HOME="$tmp/home" PENNET_BENCH="$scenario" QT_QPA_PLATFORM=xcb)
  [ -n "$frames" ] && env+=(PENNET_FRAMES="$frames")
  [ -n "$at" ] && env+=(PENNET_BENCH_AT="$at")
  echo "== $label"
  # timeout signals the whole group it starts, so a stopped run leaves no server behind.
  timeout --kill-after=10 "$guard" env "${env[@]}" "$display" "$pennet" "$note" >"$tmp/$label.txt" 2>"$tmp/$label.err"
  local status=$?
  cat "$tmp/$label.txt"
  if ! grep -q "^bench $scenario\$" "$tmp/$label.txt"; then
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      echo "   no report within the guard of $guard s"
    else
      echo "   no report (status $status):"
      sed 's/^/   /' "$tmp/$label.err" | tail -20
    fi
    missing=1
  fi
}

# p95 of a series in a report, in ms; empty when the line is missing or reads "none".
p95() { sed -n "s/^  $2: .* p95=\([0-9.]*\)ms .*/\1/p" "$tmp/$1.txt"; }

# verdict LABEL SERIES LIMIT
verdict() {
  local value
  value=$(p95 "$1" "$2")
  if ! grep -q "^bench " "$tmp/$1.txt" 2>/dev/null; then
    echo "verdict: $1 $2 p95: no report (target ≤ $3 ms): missed"
  elif [ -z "$value" ]; then
    echo "verdict: $1 $2 p95: no figure (target ≤ $3 ms)"
  elif awk -v v="$value" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
    echo "verdict: $1 $2 p95 $value ms ≤ $3 ms: met"
  else
    echo "verdict: $1 $2 p95 $value ms > $3 ms: missed"
  fi
}

if [ "$mixed" = 1 ]; then
  run typing-1MiB typing "$tmp/notes/mixed-1MiB.md"
  run typing-8MiB typing "$tmp/notes/mixed-8MiB.md"
  run scroll-1MiB scroll "$tmp/notes/mixed-1MiB.md"
  run scroll-8MiB scroll "$tmp/notes/mixed-8MiB.md"
  run orbit-scroll-1MiB orbit-scroll "$tmp/notes/model-1MiB.md" 600
fi
places=(start middle end)
for shape in $shapes; do
  for size in $sizes; do
    read -r -a at <"$tmp/notes/$shape-$size.at"
    for i in 0 1 2; do
      run "$shape-$size-typing-${places[$i]}" typing "$tmp/notes/$shape-$size.md" "" "${at[$i]}"
    done
    run "$shape-$size-scroll" scroll "$tmp/notes/$shape-$size.md"
  done
done
if [ "$widen" = 1 ]; then
  read -r -a at <"$tmp/notes/widen.at"
  run table-widen-2000 typing "$tmp/notes/widen.md" "" "${at[0]}"
fi

echo "== verdicts"
if [ "$mixed" = 1 ]; then
  verdict typing-1MiB "edit→paint" 4
  verdict typing-1MiB "frame cpu" 4
  verdict typing-1MiB "process cpu" 1
  verdict typing-8MiB "edit→paint" 6
  verdict typing-8MiB "frame cpu" 6
  verdict scroll-1MiB "frame cpu" 4
  verdict scroll-1MiB "process cpu" 1
  verdict scroll-8MiB "frame cpu" 4
  echo "orbit-scroll: figures only (software rendering)"
fi
# Inside a long block of an 8 MiB note: typing ≤ 1 ms edit→paint and scrolling ≤ 2 ms of frame CPU at p95;
# the 1 MiB notes give figures only.
for shape in $shapes; do
  case " $sizes " in *" 8MiB "*) ;; *) continue ;; esac
  for place in "${places[@]}"; do verdict "$shape-8MiB-typing-$place" "edit→paint" 1; done
  verdict "$shape-8MiB-scroll" "frame cpu" 2
done
# A keystroke that widens a column realigns every row of the table.
[ "$widen" = 1 ] && verdict table-widen-2000 "edit→paint" 16
exit $missing
