// What the editor-window benchmarks share: an App with the kit, the built-in theme and recording ports,
// hidden editor windows on generated notes, drawing one frame, and the percentiles they report.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edited_notes.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/fake_services.h"
#include "pennet_editor/view/keys.h"
#include "ui/window.h"

namespace bench_windows {

// A generated note of about `bytes` bytes (prose, lists and headings), the same on every machine.
inline std::string generated_note(size_t bytes) {
  bench_notes::Generator g(11);
  std::string text;
  for (const auto& line : g.note(bytes)) text += line;
  return text;
}

// The App of a benchmark, with the system clock and the editor's key bindings.
struct EditorApp {
  ui::App app;
  pennet_editor::view::fake::Installed fakes;

  EditorApp() {
    kit::init(app);
    pennet_editor::tokens::init(app);
    pennet_editor::view::bind_keys(app);
    fakes.install(app, base::system_clock());
  }
  // A hidden 1280 × 840 editor window on the text, its page focused.
  ui::Window& open(const std::string& text, const std::string& path) {
    ui::WindowOptions options = pennet_editor::view::window_options(std::nullopt);
    options.show = false;
    ui::Window& w = ui::Window::open<pennet_editor::view::Editor>(
        app, options, [&](ui::Window&, ui::Context<pennet_editor::view::Editor>& cx) {
          return pennet_editor::view::Editor(text, path, cx);
        });
    w.focus(w.root<pennet_editor::view::Editor>()->read().focus);
    return w;
  }
};

inline void frame(ui::Window& w) {
  w.request_frame();
  w.draw_if_needed();
}

// Milliseconds per sample, reported as p50, p95 and p99.
struct Samples {
  std::vector<double> ms;
  void add(std::chrono::steady_clock::time_point start) {
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  void report(benchmark::State& state) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double p) {
      return ms.empty() ? 0 : ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["p99_ms"] = at(0.99);
  }
};

}  // namespace bench_windows

namespace bench_windows {

// The body of a benchmark's main: offscreen windows and the built-in theme, the world made for the run
// (reachable through `world` while it lasts), a legend line, then the benchmarks.
template <class World>
int run(int argc, char** argv, World*& world, const std::string& legend) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::unsetenv("PENNET_THEME");
  World w;
  world = &w;
  benchmark::Initialize(&argc, argv);
  std::printf("%s\n", legend.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  world = nullptr;
  return 0;
}

}  // namespace bench_windows
