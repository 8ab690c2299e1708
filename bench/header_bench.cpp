// The page header with the format bar shown, alone in an offscreen 1280 × 60 window (the note's text
// element is left out): a frame (render, layout, paint into the display list) on an untitled 1 MiB and
// 8 MiB note and on 1 MiB and 8 MiB notes with a file whose text equals the file's. The header's title and
// save state look at the whole note only when it changed, so the 8 MiB figures should match the 1 MiB ones.
// Each run reports p50/p95/p99 in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edited_notes.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/fake_services.h"
#include "ui/div.h"
#include "ui/window.h"

namespace {

using pennet_editor::view::Editor;
using Clock = std::chrono::steady_clock;

// A window root of the header only.
struct HeaderRoot {
  ui::Entity<Editor> editor;
  ui::AnyElement render(ui::Window& window, ui::Context<HeaderRoot>&) {
    window.record_rendered(editor.id());
    return editor.update([&](Editor& e, pennet_editor::view::EditorContext& cx) {
      const auto tokens = pennet_editor::tokens::current(cx.app());
      return ui::into_element(ui::div().flex_col().size_full().child(e.render_page(*tokens, window, cx)));
    });
  }
};

struct World {
  ui::App app;
  pennet_editor::view::fake::Installed fakes;
  std::map<std::pair<int, bool>, ui::Window*> windows;

  World() {
    kit::init(app);
    pennet_editor::tokens::init(app);
    fakes.install(app, base::system_clock());
  }
  ui::Window& window(int mib, bool saved) {
    auto& w = windows[{mib, saved}];
    if (!w) {
      bench_notes::Generator g(11);
      std::string text;
      for (const auto& line : g.note(size_t(mib) << 20)) text += line;
      // A note with a file: the fake workspace links it with the text as the file's.
      std::optional<std::string> path;
      if (saved) path = "/notes/header-bench-" + std::to_string(mib) + ".md";
      const auto editor = app.make<Editor>([&](ui::Context<Editor>& cx) { return Editor(text, path, cx); });
      editor.update([](Editor& e, pennet_editor::view::EditorContext&) { e.format_bar.set_shown(true); });
      ui::WindowOptions options = pennet_editor::view::window_options(path);
      options.show = false;
      options.size = {1280, 60};
      w = &ui::Window::open<HeaderRoot>(app, options,
                                        [&](ui::Window&, ui::Context<HeaderRoot>&) { return HeaderRoot{editor}; });
    }
    return *w;
  }
};

World* world = nullptr;

void BM_HeaderFrame(benchmark::State& state) {
  ui::Window& w = world->window(int(state.range(0)), state.range(1) != 0);
  w.request_frame();
  w.draw_if_needed();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    w.request_frame();
    w.draw_if_needed();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["p99_ms"] = at(0.99);
}

BENCHMARK(BM_HeaderFrame)->ArgNames({"MiB", "saved"})->Args({1, 0})->Args({8, 0})->Args({1, 1})->Args({8, 1});

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::unsetenv("PENNET_THEME");
  World w;
  world = &w;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  world = nullptr;
  return 0;
}
