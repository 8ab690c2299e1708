#!/usr/bin/env bash
# The editor's frame timings in bench mode: typing and scrolling on generated 1 MiB and 8 MiB notes, and
# orbit-scroll over a note with a ~20k-triangle model near its top, each in a real window under Xvfb
# (3D on EGL's surfaceless Mesa). Prints every report and a verdict per target; fails only when a run
# gives no report.
#   bench/editor_frames.sh [BUILD_DIR]   (default build/bench)
set -u
build=${1:-build/bench}
pennet=$build/app/pennet
note_tool=$build/bench/bench-note
for f in "$pennet" "$note_tool"; do
  [ -x "$f" ] || { echo "editor_frames: $f is missing; build the bench preset first" >&2; exit 1; }
done
command -v xvfb-run >/dev/null || { echo "editor_frames: xvfb-run is missing (bash scripts/deps)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/notes"
"$note_tool" 1048576 "$tmp/notes/mixed-1MiB.md" || exit 1
"$note_tool" 8388608 "$tmp/notes/mixed-8MiB.md" || exit 1
"$note_tool" 1048576 "$tmp/notes/model-1MiB.md" "$tmp/notes/sphere.glb" || exit 1

missing=0
# run LABEL SCENARIO NOTE [FRAMES]: the report goes to $tmp/LABEL.txt and to the screen.
run() {
  local label=$1 scenario=$2 note=$3 frames=${4:-}
  local -a env=(PENNET_HOME="$tmp/home" HOME="$tmp/home" PENNET_BENCH="$scenario" QT_QPA_PLATFORM=xcb)
  [ -n "$frames" ] && env+=(PENNET_FRAMES="$frames")
  echo "== $label"
  env "${env[@]}" xvfb-run -a "$pennet" "$note" >"$tmp/$label.txt" 2>"$tmp/$label.err"
  local status=$?
  cat "$tmp/$label.txt"
  if ! grep -q "^bench $scenario\$" "$tmp/$label.txt"; then
    echo "   no report (status $status):"
    sed 's/^/   /' "$tmp/$label.err" | tail -20
    missing=1
  fi
}

# p95 of a series in a report, in ms; empty when the line is missing or reads "none".
p95() { sed -n "s/^  $2: .* p95=\([0-9.]*\)ms .*/\1/p" "$tmp/$1.txt"; }

# verdict LABEL SERIES LIMIT
verdict() {
  local value
  value=$(p95 "$1" "$2")
  if [ -z "$value" ]; then
    echo "verdict: $1 $2 p95: no figure (target ≤ $3 ms)"
  elif awk -v v="$value" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
    echo "verdict: $1 $2 p95 $value ms ≤ $3 ms: met"
  else
    echo "verdict: $1 $2 p95 $value ms > $3 ms: missed"
  fi
}

run typing-1MiB typing "$tmp/notes/mixed-1MiB.md"
run typing-8MiB typing "$tmp/notes/mixed-8MiB.md"
run scroll-1MiB scroll "$tmp/notes/mixed-1MiB.md"
run scroll-8MiB scroll "$tmp/notes/mixed-8MiB.md"
run orbit-scroll-1MiB orbit-scroll "$tmp/notes/model-1MiB.md" 600

echo "== verdicts"
verdict typing-1MiB "edit→paint" 4
verdict typing-1MiB "frame cpu" 4
verdict typing-1MiB "process cpu" 1
verdict typing-8MiB "edit→paint" 6
verdict typing-8MiB "frame cpu" 6
verdict scroll-1MiB "frame cpu" 4
verdict scroll-1MiB "process cpu" 1
verdict scroll-8MiB "frame cpu" 4
echo "orbit-scroll: figures only (software rendering)"
exit $missing
