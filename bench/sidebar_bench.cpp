// The sidebar over a folder of 5,000 notes in 200 folders: showing the folder in a window until the first
// frame with rows, an unchanged rescan (the scan with the previous tree and the comparison of the trees),
// and the first note of a folder by the lazy walk against the full scan's pick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/temp_dir.h"
#include "notes_folder.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"
#include "ui/window.h"

namespace {

using bench_notes::kFolders;
using bench_notes::notes_folder;
using pennet_editor::view::Editor;
using pennet_editor::view::EditorContext;

struct Env {
  base::TempDir home;
  ui::App* app = nullptr;
  ui::Window* window = nullptr;
};

Env& env() {
  static Env* e = [] {
    auto* made = new Env;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("HOME", made->home.path().c_str(), 1);
    ::setenv("PENNET_HOME", made->home.file("support").c_str(), 1);
    ::unsetenv("PENNET_THEME");
    made->app = new ui::App();
    pennet_editor::tokens::init(*made->app);
    pennet_editor::view::store::init(*made->app);
    pennet_editor::view::Services services;
    services.sidebar = pennet_editor::view::files::make_sidebar();
    made->app->set_global(std::move(services));
    ui::WindowOptions options = pennet_editor::view::window_options(std::nullopt);
    options.show = false;
    made->window = &ui::Window::open<Editor>(
        *made->app, options, [](ui::Window&, EditorContext& cx) { return Editor("# Bench\n", std::nullopt, cx); });
    return made;
  }();
  return *e;
}

// From show_folder to a drawn frame that holds the first rows.
void BM_ShowFolderToFirstFrameWithRows(benchmark::State& state) {
  Env& e = env();
  const std::string folder = notes_folder().path();
  auto editor = *e.window->root<Editor>();
  for (auto _ : state) {
    editor.update([&](Editor& ed, EditorContext& cx) {
      ed.sidebar().list(std::nullopt);
      ed.show_folder(folder, *e.window, cx);
    });
    e.window->request_frame();
    e.window->draw_if_needed();  // the render starts the first scan
    const bool listed = e.app->run_until(
        [&] {
          e.window->draw_if_needed();
          return e.window->inspect_id("tree-line:0").has_value();
        },
        20000);
    if (!listed) state.SkipWithError("no rows");
  }
}
BENCHMARK(BM_ShowFolderToFirstFrameWithRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 5-second poll when nothing changed: a scan reusing every note's facts, then the tree comparison.
void BM_UnchangedRescan(benchmark::State& state) {
  const std::string folder = notes_folder().path();
  const auto previous = pennet_doc::tree::scan(folder);
  if (!previous) return state.SkipWithError("scan failed");
  for (auto _ : state) {
    auto tree = pennet_doc::tree::scan(folder, &*previous);
    if (!tree || !(*tree == *previous)) state.SkipWithError("the tree changed");
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_UnchangedRescan)->Unit(benchmark::kMillisecond);

// The note a window on the folder opens first, by the lazy walk ...
void BM_FirstNoteLazy(benchmark::State& state) {
  const std::string folder = notes_folder().path();
  for (auto _ : state) {
    auto note = pennet_doc::tree::first_note(folder);
    if (!note) state.SkipWithError("no note");
    benchmark::DoNotOptimize(note);
  }
}
BENCHMARK(BM_FirstNoteLazy)->Unit(benchmark::kMicrosecond);

// ... and by a full scan.
void BM_FirstNoteByFullScan(benchmark::State& state) {
  const std::string folder = notes_folder().path();
  for (auto _ : state) {
    auto tree = pennet_doc::tree::scan(folder);
    if (!tree || tree->nodes.size() != kFolders) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(tree->nodes.front().children->front().path);
  }
}
BENCHMARK(BM_FirstNoteByFullScan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
