#!/usr/bin/env bash
# What a typed character and a wheel notch cost in instructions, for comparing two builds when the CPU
# times of keystroke_cpu.sh vary more than the change: the same steps (a generated note opened under Xvfb,
# CHARS characters typed at its end, then NOTCHES wheel notches) with pennet running under callgrind, the
# keys and notches far enough apart that each one makes a frame of its own. Prints, per step, the
# instructions of the whole process per key or notch, and per frame those of the frame (tree, layout,
# prepaint, paint, damage) and of the paint event that draws its damage; with the simulated cache misses.
# Periodic work (autosave, the file check) counts in the whole process's figure, not in the frame's.
#   bench/keystroke_instructions.sh [BUILD_DIR]   (default build/bench; SIZE=1048576 bytes)
# Needs valgrind (callgrind, callgrind_control, callgrind_annotate).
set -u
build=${1:-build/bench}
pennet=$build/app/pennet
note_tool=$build/bench/bench-note
size=${SIZE:-1048576}
chars=${CHARS:-40}
notches=${NOTCHES:-20}

script=keystroke_instructions
source "$(dirname "$0")/window_steps.sh"
require "$pennet" "$note_tool" Xvfb xdotool valgrind callgrind_control callgrind_annotate python3
on_own_display KEYSTROKE_INSTRUCTIONS_DISPLAY "$0" "$@"

scratch

note="$tmp/note.md"
"$note_tool" "$size" "$note" || exit 1
mkdir -p "$tmp/home"
PENNET_HOME="$tmp/home" HOME="$tmp/home" PENNET_NO_PROMPTS=1 QT_QPA_PLATFORM=xcb \
  valgrind --tool=callgrind --instr-atstart=no --cache-sim=yes --callgrind-out-file="$tmp/cg.%p" \
  "$pennet" "$note" >/dev/null 2>"$tmp/err" &
pid=$!
if ! win=$(window_of "$pid" 120); then
  echo "keystroke_instructions: no window" >&2
  tail -20 "$tmp/err" >&2
  exit 1
fi
# Under callgrind the first frames and the note's parse take seconds.
sleep 8
xdotool windowfocus --sync "$win"
xdotool key --window "$win" ctrl+End
sleep 5
callgrind_control -i on "$pid" >/dev/null
xdotool type --delay 200 "$(typed_text "$chars")"
sleep 6
callgrind_control -d typing "$pid" >/dev/null
xdotool mousemove --window "$win" 640 420
sleep 2
callgrind_control -z "$pid" >/dev/null
xdotool click --repeat "$notches" --delay 200 4
sleep 6
callgrind_control -d wheel "$pid" >/dev/null
callgrind_control -i off "$pid" >/dev/null
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=

# report DUMP LABEL COUNT: the process's instructions per key or notch, and the frame's and the paint
# event's per frame.
report() {
  local dump=$1 label=$2 count=$3
  callgrind_annotate --inclusive=yes --tree=caller "$dump" 2>/dev/null | python3 -c '
import re, sys
label, count = sys.argv[1], int(sys.argv[2])
text = sys.stdin.read()
events = re.search(r"^Events shown:\s+(.*)$", text, re.M).group(1).split()
def numbers(line):
    return [int(x.replace(",", "")) for x in re.findall(r"([\d,]+) \([ \d.]+%\)", line)]
total = dict(zip(events, numbers(re.search(r"^(.*)PROGRAM TOTALS", text, re.M).group(1))))
def function(name):
    # The function line of the caller tree ("* file:name") and the call counts of its callers.
    m = re.search(r"^(.*)\*  \?\?\?:" + re.escape(name) + r"[ (\[]", text, re.M)
    if not m:
        return None, 0
    block = text[text.rfind("\n\n", 0, m.start()) + 2 : m.start()]
    calls = sum(int(c) for c in re.findall(r"\((\d+)x\)", block))
    return dict(zip(events, numbers(m.group(1)))), calls
draw, frames = function("ui::Window::draw()")
paint, paints = function("ui::WindowWidget::paintEvent(QPaintEvent*)")
misses = lambda d: d.get("I1mr", 0) + d.get("D1mr", 0) + d.get("D1mw", 0)
print("-- %s: %d frames, %d paint events" % (label, frames, paints))
print("  process: %.0fk instructions, %.1fk L1 misses per %s" % (total["Ir"] / count / 1e3, misses(total) / count / 1e3,
      "key" if label == "typing" else "notch"))
if draw and frames:
    print("  frame: %.0fk instructions, %.1fk L1 misses" % (draw["Ir"] / frames / 1e3, misses(draw) / frames / 1e3))
if paint and paints:
    print("  paint event: %.0fk instructions, %.1fk L1 misses" % (paint["Ir"] / paints / 1e3, misses(paint) / paints / 1e3))
' "$label" "$count"
}
typing=$(ls "$tmp"/cg.*.1 2>/dev/null | head -1)
wheel=$(ls "$tmp"/cg.*.2 2>/dev/null | head -1)
[ -n "$typing" ] && [ -n "$wheel" ] || { echo "keystroke_instructions: no profile was dumped" >&2; exit 1; }
echo "== mixed-$((size / 1024))KiB under callgrind"
report "$typing" typing "$chars"
report "$wheel" wheel "$notches"
