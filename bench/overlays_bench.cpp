// Find and the slash menu on large notes, in offscreen 1280 × 840 windows: (a) outline::find_all alone
// and (b) the refind that one keystroke in the find field runs (the field's change event, the search, the
// current hit selected), for a frequent and a rare query; (c) a frame with the slash menu open on "Sheet"
// against (d) the same frame with the menu closed. Generated 1 MiB and 8 MiB notes. Each run reports
// p50/p95/p99 in milliseconds; (c) also counts how often the preview's expansion was made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "editor_windows.h"
#include "kit/input.h"
#include "pennet_doc/outline.h"
#include "pennet_editor/view/overlays/find.h"

namespace {

using bench_windows::frame;
using bench_windows::Samples;
using pennet_editor::view::Editor;
using pennet_editor::view::EditorContext;
using Clock = std::chrono::steady_clock;

enum Note { kOneMiB, kEightMiB };
// A query found on nearly every line (the cap stops the search early) and one found nowhere (a full pass).
enum Query { kFrequent, kRare };
const char* const kQueries[] = {"e", "qqzxj"};

// The notes with "/Sheet" on their first line, for the slash menu, one window each, made once.
struct World : bench_windows::EditorApp {
  std::map<Note, ui::Window*> windows;
  ui::Window& window(Note note) {
    auto& w = windows[note];
    if (!w) {
      const std::string text =
          "/Sheet\n\n" + bench_windows::generated_note(note == kOneMiB ? (1u << 20) : (8u << 20) - 64);
      w = &open(text, "/notes/overlays-" + std::to_string(int(note)) + ".md");
    }
    return *w;
  }
};

World* world = nullptr;

// (a) The search alone, over the editor's own text.
void BM_FindAll(benchmark::State& state) {
  ui::Window& w = world->window(Note(state.range(0)));
  const std::string& text = w.root<Editor>()->read().doc.text();
  const std::string query = kQueries[state.range(1)];
  Samples s;
  uint64_t hits = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto found = pennet_doc::outline::find_all(text, query, pennet_editor::view::kFindLimit);
    s.add(start);
    hits = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["hits"] = double(hits);
  s.report(state);
}

// (b) One keystroke's refind: the field's text changes, its change event reaches the editor, which
// searches the note and selects the current hit.
void BM_RefindAfterKeystroke(benchmark::State& state) {
  ui::Window& w = world->window(Note(state.range(0)));
  const ui::Entity<Editor> editor = *w.root<Editor>();
  editor.update([&](Editor& e, EditorContext& cx) {
    e.doc.place_caret(0);
    e.open_find(w, cx);
  });
  const std::string query = kQueries[state.range(1)];
  const ui::Entity<kit::TextInput> field = editor.read().find_bar.input();
  Samples s;
  for (auto _ : state) {
    editor.update([](Editor& e, EditorContext&) { e.doc.place_caret(0); });
    const auto start = Clock::now();
    field.update([&](kit::TextInput& in, ui::Context<kit::TextInput>& cx) {
      in.set_text(query, cx);
      cx.emit(kit::InputEvent{kit::InputEvent::Kind::Change});
    });
    s.add(start);
  }
  state.counters["hits"] = double(editor.read().find_bar.hits().size());
  s.report(state);
  editor.update([&](Editor& e, EditorContext& cx) { e.close_find(w, cx); });
}

// (c) and (d): frames with the slash menu open on "Sheet" at the top of the note, or closed.
void BM_SlashMenuFrame(benchmark::State& state) {
  ui::Window& w = world->window(Note(state.range(0)));
  const ui::Entity<Editor> editor = *w.root<Editor>();
  const bool open = state.range(1) != 0;
  editor.update([&](Editor& e, EditorContext& cx) {
    e.doc.place_caret(open ? 6 : 0);
    // A menu opened afresh: no preview made yet.
    e.slash_menu.reset();
    e.refresh_slash();
    cx.notify();
  });
  for (int i = 0; i < 3; ++i) frame(w);
  if (open && !(editor.read().slash_menu.is_open() && editor.read().overlays.slash_at))
    state.SkipWithError("the menu did not open");
  // A new expansion is a new string: its buffer moves.
  uint64_t expansions = 0;
  const auto buffer = [&]() -> const char* {
    const std::string* preview = editor.read().slash_menu.preview_text();
    return preview ? preview->data() : nullptr;
  };
  const char* last = buffer();
  Samples s;
  for (auto _ : state) {
    const auto start = Clock::now();
    frame(w);
    s.add(start);
    if (buffer() != last) ++expansions, last = buffer();
  }
  state.counters["expansions"] = double(expansions);
  s.report(state);
}

void search_args(benchmark::internal::Benchmark* b) {
  for (const Note note : {kOneMiB, kEightMiB})
    for (const Query q : {kFrequent, kRare}) b->Args({note, q});
  b->ArgNames({"note", "rare"});
  b->Iterations(100);
  b->Unit(benchmark::kMillisecond);
}

void menu_args(benchmark::internal::Benchmark* b) {
  for (const Note note : {kOneMiB, kEightMiB})
    for (const int open : {0, 1}) b->Args({note, open});
  b->ArgNames({"note", "open"});
  b->Iterations(300);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FindAll)->Apply(search_args);
BENCHMARK(BM_RefindAfterKeystroke)->Apply(search_args);
BENCHMARK(BM_SlashMenuFrame)->Apply(menu_args);

}  // namespace

int main(int argc, char** argv) {
  return bench_windows::run(
      argc, argv, world,
      std::string("note 0: 1 MiB of prose, lists and headings; 1: 8 MiB of the same; query 0: \"") + kQueries[0] +
          "\", 1: \"" + kQueries[1] + "\"");
}
