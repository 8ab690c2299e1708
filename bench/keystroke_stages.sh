#!/usr/bin/env bash
# Where the CPU of typing and of wheel notches goes in a real window: the same steps as keystroke_cpu.sh
# (a generated note opened under Xvfb, CHARS characters typed at its end with xdotool, then NOTCHES wheel
# notches over the page), each recorded with `perf record --call-graph dwarf` on the running process. Prints,
# per step, the process's samples by thread and the main thread's samples by stage: each sample counts
# for the innermost stage on its call stack (text shaping inside the frame is "shape text", the rest of
# the editor's prepaint "editor prepaint", and so on), so the stages add up to the main thread's time.
#   bench/keystroke_stages.sh [BUILD_DIR]   (default build/bench; SIZES="1048576 8388608" in bytes)
#   KEEP=dir bench/keystroke_stages.sh      (keeps the perf data there, for `perf report -i`)
# Needs perf allowed to record the user's processes (perf_event_paranoid ≤ 1, or root).
set -u
build=${1:-build/bench}
pennet=$build/app/pennet
note_tool=$build/bench/bench-note
sizes=${SIZES:-1048576 8388608}
chars=${CHARS:-200}
notches=${NOTCHES:-60}
frequency=${FREQUENCY:-2000}

script=keystroke_stages
source "$(dirname "$0")/window_steps.sh"
require "$pennet" "$note_tool" Xvfb xdotool perf python3
on_own_display KEYSTROKE_STAGES_DISPLAY "$0" "$@"

tmp=$(mktemp -d)
keep=${KEEP:-}
[ -n "$keep" ] && mkdir -p "$keep"
pid=
recorder=
cleanup() {
  [ -n "$recorder" ] && kill -INT "$recorder" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# The stages, innermost first: a sample counts for the first rule whose text is in one of its frames,
# looked for from the innermost frame out.
cat >"$tmp/stages.py" <<'EOF'
import collections, re, sys

RULES = [
    ("shape text", "build_line"),
    ("editor prepaint (rows, caret, scroll)", "EditorElement::prepaint"),
    ("editor paint (display list)", "EditorElement::paint"),
    ("tree build (views' render)", "Editor::render"),
    ("tree build (views' render)", "Window::open<"),
    ("layout", "LayoutEngine::compute"),
    ("layout requests", "request_layout"),
    ("chrome prepaint", "Div::prepaint"),
    ("chrome paint", "Div::paint"),
    ("damage (diff of display lists)", "diff_scenes"),
    ("present", "Window::present"),
    ("frame: rest (frame data, teardown)", "ui::Window::draw"),
    ("paint event: replay of the damage", "repaint_region"),
    ("paint event: rest", "WindowWidget::paintEvent"),
    ("backing store: begin paint (X round trip)", "QBackingStore::beginPaint"),
    ("backing store: flush to X", "QWidgetRepaintManager::flush"),
    ("Qt repaint manager: rest", "paintAndFlush"),
    ("key: edit and dispatch", "dispatch_keystroke"),
    ("key: Qt delivery", "processKeyEvent"),
    ("wheel: dispatch and scroll", "dispatch_mouse_event"),
    ("recovery draft", "draft::write"),
    ("file sync: rest", "FileSync::"),
    ("X events", "QXcbConnection::processXcbEvents"),
    ("posted events: rest", "sendPostedEvents"),
    ("event loop (poll, glib)", "g_main_context_iteration"),
]

def frames(sample):
    out = []
    for line in sample.strip().split("\n")[1:]:
        parts = line.strip().split(" ", 1)
        if len(parts) > 1:
            out.append(re.sub(r"\+0x[0-9a-f]+", "", parts[1].split(" (")[0]))
    return out

threads = collections.Counter()
stages = collections.Counter()
main = 0
for sample in open(sys.argv[1]).read().split("\n\n"):
    head = sample.strip().split("\n")[0] if sample.strip() else ""
    if not head:
        continue
    comm = head.split()[0]
    threads[comm] += 1
    if comm != "pennet":
        continue
    main += 1
    stage = "other"
    for f in frames(sample):
        hit = next((name for name, key in RULES if key in f), None)
        if hit:
            stage = hit
            break
    stages[stage] += 1
total = sum(threads.values()) or 1
print("  threads: " + ", ".join("%s %.0f%%" % (t, 100 * n / total) for t, n in threads.most_common()))
for name, n in stages.most_common():
    print("  %5.1f%%  %s" % (100 * n / max(main, 1), name))
EOF

# record NAME COMMAND...: runs the command while perf records the process.
record() {
  local name=$1
  shift
  perf record -q -F "$frequency" -g --call-graph dwarf,16384 -p "$pid" -o "$tmp/$name.data" >/dev/null 2>&1 &
  recorder=$!
  sleep 0.5
  "$@"
  sleep 0.5
  kill -INT "$recorder" 2>/dev/null
  wait "$recorder" 2>/dev/null
  recorder=
  echo "-- $name"
  perf script -i "$tmp/$name.data" 2>/dev/null >"$tmp/$name.txt"
  python3 "$tmp/stages.py" "$tmp/$name.txt"
  [ -n "$keep" ] && cp "$tmp/$name.data" "$keep/"
}

type_text() { xdotool type --delay 15 "$1"; }
wheel() { xdotool click --repeat "$notches" --delay 30 4; }

status=0
for size in $sizes; do
  label="mixed-$((size / 1024))KiB"
  note="$tmp/$label.md"
  "$note_tool" "$size" "$note" || exit 1
  mkdir -p "$tmp/home-$label"
  PENNET_HOME="$tmp/home-$label" HOME="$tmp/home-$label" PENNET_NO_PROMPTS=1 QT_QPA_PLATFORM=xcb \
    "$pennet" "$note" >/dev/null 2>"$tmp/$label.err" &
  pid=$!
  echo "== $label"
  if ! win=$(window_of "$pid"); then
    echo "  no window"
    status=1
    kill "$pid" 2>/dev/null
    pid=
    continue
  fi
  xdotool windowfocus --sync "$win"
  sleep 1
  xdotool key --window "$win" ctrl+End
  sleep 1
  text=$(typed_text "$chars")
  record "$label-typing" type_text "$text"
  xdotool mousemove --window "$win" 640 420
  sleep 1
  record "$label-wheel" wheel
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
done
exit $status
