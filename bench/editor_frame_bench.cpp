// One editor frame on large notes, in an offscreen 1280 × 840 window: (a) the frame after a caret move
// (render, layout, prepaint, paint into the display list), (b) a typed character (Document::insert, the
// reveal, the notify) to the end of the next frame, (c) that frame replayed into an image, (d) a drag step
// and (e) a Down-arrow step to their painted frames, and (f) a keystroke sent to the window as a QKeyEvent,
// through the keymap and the editor's text input to the painted frame, with the input method's questions Qt
// asks after it. Generated 1 MiB and 8 MiB notes with the view and caret at the start, middle and end, and an
// 8 MiB note that is one code block. Each run reports p50/p95/p99 in milliseconds and the hot spots per
// frame: Document::row calls, rows placed and rows laid out anew, the shaping cache's hit rate, visual lines laid out
// and drawn, section lookups.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor_windows.h"
#include "ui/input.h"
#include "ui/text.h"

namespace {

using bench_windows::frame;
using pennet_editor::view::Editor;
namespace state = pennet_editor::state;
using Clock = std::chrono::steady_clock;

enum Note { kOneMiB, kEightMiB, kEightMiBCode };

std::string note_text(Note note) {
  std::string text = bench_windows::generated_note(note == kOneMiB ? (1u << 20) : (8u << 20) - 64);
  if (note == kEightMiBCode) text = "```\n" + text + "```\n";
  return text;
}

// The App and one window per note, made once.
struct World : bench_windows::EditorApp {
  std::map<Note, ui::Window*> windows;

  ui::Window& window(Note note) {
    auto& w = windows[note];
    // A note with a file, as notes are: the window takes its title from the path.
    if (!w) w = &open(note_text(note), "/notes/bench-" + std::to_string(int(note)) + ".md");
    return *w;
  }
};

World* world = nullptr;

// A line start near a fraction of the text.
uint64_t line_near(const std::string& text, double fraction) {
  uint64_t at = uint64_t(double(text.size()) * fraction);
  if (at >= text.size()) return text.size();
  const auto nl = text.rfind('\n', at);
  return nl == std::string::npos ? 0 : nl + 1;
}

void place(const ui::Entity<Editor>& editor, uint64_t offset) {
  editor.update([&](Editor& e, ui::Context<Editor>& cx) {
    e.doc.place_caret(offset);
    e.page.set_reveal(true);
    cx.notify();
  });
}

// Samples in milliseconds and the per-frame counters, reported as benchmark counters.
struct Samples : bench_windows::Samples {
  uint64_t row_calls = 0, rows = 0, lines = 0, drawn_lines = 0, sections = 0, frames = 0;
  // Rows laid out anew by the frames after the first (the others keep their layouts).
  uint64_t laid_out = 0;
  std::optional<uint64_t> made;
  ui::TextSystem::Stats shaping_before;

  void report(benchmark::State& state) {
    bench_windows::Samples::report(state);
    if (!frames) return;
    const auto shaping = ui::TextSystem::get().stats();
    const double hits = double(shaping.hits - shaping_before.hits),
                 misses = double(shaping.misses - shaping_before.misses);
    state.counters["row_calls"] = double(row_calls) / double(frames);
    state.counters["rows"] = double(rows) / double(frames);
    if (frames > 1) state.counters["laid_out"] = double(laid_out) / double(frames - 1);
    state.counters["shape_hit%"] = hits + misses > 0 ? 100 * hits / (hits + misses) : 100;
    state.counters["lines"] = double(lines) / double(frames);
    state.counters["culled"] = double(lines - drawn_lines) / double(frames);
    state.counters["sections"] = double(sections);
  }
  // What the frame just drawn cost in rows and lines, and whether it looked up the section heading.
  void count(const Editor& e, uint64_t calls_before, std::pair<uint64_t, uint64_t> key_before, float height) {
    ++frames;
    if (made) laid_out += e.page.layouts_made() - *made;
    made = e.page.layouts_made();
    row_calls += e.doc.row_calls() - calls_before;
    if (e.page_header.section_key() != key_before) ++sections;
    if (!e.page.rows()) return;
    rows += e.page.rows()->size();
    for (const auto& g : *e.page.rows()) {
      for (const auto& line : g.lines) {
        const uint64_t visual = line.layout ? line.layout->sub_line_count() : 1;
        lines += visual;
        const float top = g.origin.y + line.y, bottom = top + float(visual) * g.line_height;
        if (bottom > 0 && top < height) drawn_lines += visual;
      }
    }
  }
};

// The window of the run's note with the caret on a line near the run's position, after one frame.
// Its fields are taken by name, not by a structured binding: clang before 16 cannot capture a binding in a
// lambda.
struct Start {
  ui::Window& w;
  ui::Entity<Editor> editor;
  uint64_t at;
};
Start start(benchmark::State& state) {
  ui::Window& w = world->window(Note(state.range(0)));
  ui::Entity<Editor> editor = *w.root<Editor>();
  const uint64_t at = line_near(editor.read().doc.text(), double(state.range(1)) / 100);
  place(editor, at);
  frame(w);
  return {w, editor, at};
}

// Times `step` (which changes the editor and asks for a frame) to the end of the frame it asked for, once
// per iteration, with the frame's counters.
template <class Step>
void time_frames(benchmark::State& state, ui::Window& w, const ui::Entity<Editor>& editor, Step step) {
  Samples s;
  s.shaping_before = ui::TextSystem::get().stats();
  for (auto _ : state) {
    const uint64_t calls = editor.read().doc.row_calls();
    const auto key = editor.read().page_header.section_key();
    const auto start = Clock::now();
    step();
    w.draw_if_needed();
    s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    s.count(editor.read(), calls, key, w.size().height);
  }
  s.report(state);
}

// (a) The frame after a caret move, between two neighbouring lines.
void BM_CaretMoveFrame(benchmark::State& state) {
  Start started = start(state);
  ui::Window& w = started.w;
  ui::Entity<Editor>& editor = started.editor;
  const uint64_t a = started.at;
  const std::string& text = editor.read().doc.text();
  const uint64_t b =
      std::min<uint64_t>(text.find('\n', a) == std::string::npos ? a : text.find('\n', a) + 1, text.size());
  bool flip = false;
  time_frames(state, w, editor, [&] {
    place(editor, (flip = !flip) ? b : a);
    w.request_frame();
  });
}

// (b) A typed character to the end of the next frame, and (c) that frame replayed into an image.
void BM_TypedCharacterFrame(benchmark::State& state) {
  auto [w, editor, at] = start(state);
  Samples s, replay;
  s.shaping_before = ui::TextSystem::get().stats();
  for (auto _ : state) {
    const uint64_t calls = editor.read().doc.row_calls();
    const auto key = editor.read().page_header.section_key();
    const auto start = Clock::now();
    editor.update([](Editor& e, ui::Context<Editor>& cx) {
      e.doc.insert("x");
      e.page.set_reveal(true);
      cx.notify();
    });
    w.draw_if_needed();
    const auto painted = Clock::now();
    s.ms.push_back(std::chrono::duration<double, std::milli>(painted - start).count());
    s.count(editor.read(), calls, key, w.size().height);
    benchmark::DoNotOptimize(w.snapshot());
    replay.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - painted).count());
  }
  s.report(state);
  std::sort(replay.ms.begin(), replay.ms.end());
  state.counters["replay_p50_ms"] = replay.ms[replay.ms.size() / 2];
  state.counters["replay_p95_ms"] = replay.ms[std::min(replay.ms.size() - 1, replay.ms.size() * 95 / 100)];
  // Back to the note as generated, for the next run.
  editor.update([](Editor& e, ui::Context<Editor>&) {
    while (!e.doc.history().undo_steps().empty()) e.doc.undo();
  });
}

// (d) A drag step: a pointer move with the left button down finds the offset under it in the last frame's
// rows, moves the selection's head there and reveals it, then the painted frame.
void BM_DragFrame(benchmark::State& state) {
  Start started = start(state);
  ui::Window& w = started.w;
  ui::Entity<Editor>& editor = started.editor;
  const float x = w.size().width / 2;
  editor.update([&](Editor& e, ui::Context<Editor>& cx) {
    e.mouse_down(ui::MouseDownEvent{ui::MouseButton::Left, {x, 200}, {}, 1}, w, cx);
  });
  frame(w);
  bool flip = false;
  time_frames(state, w, editor, [&] {
    const ui::MouseMoveEvent move{{x, (flip = !flip) ? 420.f : 640.f}, ui::MouseButton::Left, {}};
    editor.update([&](Editor& e, ui::Context<Editor>& cx) { e.mouse_move(move, cx); });
  });
  editor.update([](Editor& e, ui::Context<Editor>& cx) { e.mouse_up(cx); });
}

// (e) The Down arrow: one visual line down from the last frame's rows, then the painted frame; at the
// note's end the caret goes back to where it started.
void BM_DownArrowFrame(benchmark::State& state) {
  Start started = start(state);
  ui::Window& w = started.w;
  ui::Entity<Editor>& editor = started.editor;
  const uint64_t at = started.at;
  time_frames(state, w, editor, [&] {
    editor.update([&](Editor& e, ui::Context<Editor>& cx) {
      const uint64_t before = e.doc.head();
      e.move_vertically(state::Direction::Forward, state::Motion::Move, cx);
      if (e.doc.head() == before) e.doc.place_caret(at);
    });
  });
}

// The input method's questions after a keystroke, as Qt asks them when it updates the platform's state.
constexpr Qt::InputMethodQuery kImeQueries[] = {Qt::ImEnabled,          Qt::ImCursorRectangle,  Qt::ImCursorPosition,
                                                Qt::ImAnchorPosition,   Qt::ImSurroundingText,  Qt::ImCurrentSelection,
                                                Qt::ImAbsolutePosition, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor};

// (f) A keystroke through the window: the QKeyEvent, the keymap (no binding takes "x"), the editor's text
// input, the after-edit step, the input method's questions in UTF-16 positions, and the painted frame.
void BM_KeystrokeThroughWindow(benchmark::State& state) {
  const Note note = Note(state.range(0));
  ui::Window& w = world->window(note);
  ui::Entity<Editor> editor = *w.root<Editor>();
  w.focus(editor.read().focus);
  const uint64_t at = line_near(editor.read().doc.text(), double(state.range(1)) / 100);
  place(editor, at);
  frame(w);
  QWidget* widget = w.qt_content();
  Samples s, ime;
  s.shaping_before = ui::TextSystem::get().stats();
  for (auto _ : state) {
    const uint64_t calls = editor.read().doc.row_calls();
    const auto key = editor.read().page_header.section_key();
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(widget, &press);
    const auto typed = Clock::now();
    for (const auto q : kImeQueries) benchmark::DoNotOptimize(widget->inputMethodQuery(q));
    ime.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - typed).count());
    w.draw_if_needed();
    s.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    s.count(editor.read(), calls, key, w.size().height);
  }
  if (editor.read().doc.revision() == 0) state.SkipWithError("the keystrokes did not reach the note");
  s.report(state);
  std::sort(ime.ms.begin(), ime.ms.end());
  state.counters["ime_p50_ms"] = ime.ms[ime.ms.size() / 2];
  state.counters["ime_p95_ms"] = ime.ms[std::min(ime.ms.size() - 1, ime.ms.size() * 95 / 100)];
  editor.update([](Editor& e, ui::Context<Editor>&) {
    while (!e.doc.history().undo_steps().empty()) e.doc.undo();
  });
}

void positions(benchmark::internal::Benchmark* b) {
  for (const Note note : {kOneMiB, kEightMiB})
    for (const int at : {0, 50, 100}) b->Args({note, at});
  b->ArgNames({"note", "at%"});
  b->Iterations(300);
  b->Unit(benchmark::kMillisecond);
}

// The one-block note lays its whole block out in every frame: a few frames give its figures.
void one_block(benchmark::internal::Benchmark* b) {
  for (const int at : {0, 50, 100}) b->Args({kEightMiBCode, at});
  b->ArgNames({"note", "at%"});
  b->Iterations(10);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CaretMoveFrame)->Apply(positions);
BENCHMARK(BM_TypedCharacterFrame)->Apply(positions);
BENCHMARK(BM_DragFrame)->Apply(positions);
BENCHMARK(BM_DownArrowFrame)->Apply(positions);
BENCHMARK(BM_KeystrokeThroughWindow)->Apply(positions);
BENCHMARK(BM_CaretMoveFrame)->Apply(one_block);
BENCHMARK(BM_TypedCharacterFrame)->Apply(one_block);

}  // namespace

int main(int argc, char** argv) {
  return bench_windows::run(
      argc, argv, world,
      "note 0: 1 MiB of prose, lists and headings; 1: 8 MiB of the same; 2: 8 MiB in one code block");
}
