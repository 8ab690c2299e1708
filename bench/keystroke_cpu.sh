#!/usr/bin/env bash
# What typing and the mouse wheel cost the pennet process in a real window, everything included (event
# delivery, frames, painting, handing the image to the display): the process's CPU time, read from /proc
# before and after CHARS typed characters (xdotool under Xvfb) and NOTCHES wheel notches, less what the
# process spends at rest over as long. Also the CPU at rest, from a second after the window showed, with
# the window focused and the caret blinking. For generated notes of a few sizes, with a verdict per target.
# The same steps are measured on a bare Qt window (bench/bare_window.cpp) showing the largest note, for
# what any Qt program pays per key and per notch on this machine and display.
#   bench/keystroke_cpu.sh [BUILD_DIR]   (default build/bench; SIZES="16384 262144 1048576" in bytes)
set -u
build=${1:-build/bench}
pennet=$build/app/pennet
note_tool=$build/bench/bench-note
bare=$build/bench/bare-window
sizes=${SIZES:-16384 262144 1048576}
chars=${CHARS:-200}
notches=${NOTCHES:-60}
rest_seconds=${REST_SECONDS:-4}
# Targets: ms of process CPU per typed character and per wheel notch, ms per second at rest.
key_limit=1.0
rest_limit=10

script=keystroke_cpu
source "$(dirname "$0")/window_steps.sh"
require "$pennet" "$note_tool" "$bare" Xvfb xdotool
# Everything runs on one virtual display.
on_own_display KEYSTROKE_CPU_DISPLAY "$0" "$@"

scratch

# The process's CPU time so far, in ns: the sum over its threads of /proc's scheduler figures.
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'
}
now_ns() { date +%s%N; }
# ms of CPU per second over a span: cpu_rate CPU_NS SPAN_NS
cpu_rate() { awk -v c="$1" -v s="$2" 'BEGIN { printf "%.2f", c / 1e6 / (s / 1e9) }'; }

# verdict WHAT VALUE LIMIT UNIT
verdict() {
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v <= l) }'; then
    echo "verdict: $1 $2 $4 ≤ $3 $4: met"
  else
    echo "verdict: $1 $2 $4 > $3 $4: missed"
  fi
}

# measure LABEL NOTE [PROGRAM]: opens the note (in pennet unless a program is given), then rest, typing
# at the end, wheel notches.
measure() {
  local label=$1 note=$2 program=${3:-$pennet}
  mkdir -p "$tmp/home-$label"
  PENNET_HOME="$tmp/home-$label" HOME="$tmp/home-$label" PENNET_NO_PROMPTS=1 QT_QPA_PLATFORM=xcb \
    "$program" "$note" >"$tmp/$label.out" 2>"$tmp/$label.err" &
  pid=$!
  local win
  if ! win=$(window_of "$pid"); then
    echo "== $label: no window"
    sed 's/^/   /' "$tmp/$label.err" | tail -20
    kill "$pid" 2>/dev/null
    pid=
    return 1
  fi
  xdotool windowfocus --sync "$win"
  sleep 1

  # At rest: focused, caret blinking.
  local c0 t0 c1 t1 rest_rate
  c0=$(cpu_ns "$pid") t0=$(now_ns)
  sleep "$rest_seconds"
  c1=$(cpu_ns "$pid") t1=$(now_ns)
  rest_rate=$(cpu_rate $((c1 - c0)) $((t1 - t0)))

  # Typing at the note's end, five letters and a space at a time.
  xdotool key --window "$win" ctrl+End
  sleep 1
  local text
  text=$(typed_text "$chars")
  c0=$(cpu_ns "$pid") t0=$(now_ns)
  xdotool type --delay 15 "$text"
  sleep 0.5
  c1=$(cpu_ns "$pid") t1=$(now_ns)
  local typing
  typing=$(awk -v c=$((c1 - c0)) -v s=$((t1 - t0)) -v r="$rest_rate" -v n="$chars" \
    'BEGIN { printf "%.2f", (c / 1e6 - r * s / 1e9) / n }')

  # Wheel notches towards the note's start, over the middle of the page.
  xdotool mousemove --window "$win" 640 420
  sleep 1
  c0=$(cpu_ns "$pid") t0=$(now_ns)
  xdotool click --repeat "$notches" --delay 30 4
  sleep 0.5
  c1=$(cpu_ns "$pid") t1=$(now_ns)
  local wheel
  wheel=$(awk -v c=$((c1 - c0)) -v s=$((t1 - t0)) -v r="$rest_rate" -v n="$notches" \
    'BEGIN { printf "%.2f", (c / 1e6 - r * s / 1e9) / n }')

  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=

  echo "== $label"
  echo "  rest: $rest_rate ms of CPU per second"
  echo "  typing at the end: $typing ms of CPU per character ($chars characters)"
  echo "  wheel: $wheel ms of CPU per notch ($notches notches)"
  [ "$program" = "$pennet" ] || return 0
  verdicts+=("$(verdict "$label rest" "$rest_rate" "$rest_limit" "ms/s")")
  verdicts+=("$(verdict "$label typing" "$typing" "$key_limit" "ms/char")")
  verdicts+=("$(verdict "$label wheel" "$wheel" "$key_limit" "ms/notch")")
}

verdicts=()
status=0
for size in $sizes; do
  note="$tmp/mixed-$size.md"
  "$note_tool" "$size" "$note" || exit 1
  measure "mixed-$((size / 1024))KiB" "$note" || status=1
done
# The reference: no verdict, it is the floor the targets stand on.
measure "bare-qt-window-$((size / 1024))KiB" "$note" "$bare" || status=1
echo "== verdicts"
printf '%s\n' "${verdicts[@]}"
exit $status
