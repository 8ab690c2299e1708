// The UI framework's frame costs: a sidebar of N rows through the virtual list (build, layout and paint
// into the display list; replay of that list), beside the same rows in a plain column; and a full page of
// wrapped text, built once and replayed at scale 1 and 2.
#include <benchmark/benchmark.h>

#include <string>

#include "base/gcc_warnings.h"
#include "ui_rows.h"

namespace {

constexpr ui::Size kSidebar{260, 900};

ui::AnyElement sidebar(ui::ListState* state, size_t rows) {
  using namespace ui;
  Div column = std::move(div().size_full().flex_col().px(8).bg(rgb(0xf6f6f6)).border_r(1).border_color(rgb(0xdddddd)));
  // The tab bar: bordered, rounded chips.
  column.child(div()
                   .flex_row()
                   .p(2)
                   .gap(2)
                   .rounded(7)
                   .bg(rgb(0xeeeeee))
                   .child(div().h(22).px(9).rounded(5).border(1).border_color(rgb(0xdddddd)).bg(white()).child("Files"))
                   .child(div().h(22).px(9).rounded(5).border(1).child("Outline")));
  if (state) {
    column.child(list(*state, [](size_t i, Window&) { return bench_ui::sidebar_row(i); }));
  } else {
    Div all = std::move(div().id("files").flex_1().min_h(0.f).overflow_hidden().flex_col());
    for (size_t i = 0; i < rows; ++i) all.child(bench_ui::sidebar_row(i));
    column.child(std::move(all));
  }
  return into_element(std::move(column));
}

// A window showing the sidebar of a benchmark's rows (range 0), scrolled to its middle, through the virtual
// list or in a plain column (range 1); its first frame drawn.
struct SidebarWindow {
  explicit SidebarWindow(const benchmark::State& st)
      : rows(size_t(st.range(0))),
        state(rows, 200),
        window(bench_ui::open(kSidebar, [this, virtual_list = st.range(1) != 0](ui::Window&) {
          return sidebar(virtual_list ? &state : nullptr, rows);
        })) {
    state.scroll_to({rows / 2, 0});
    bench_ui::frame(window);
  }
  ~SidebarWindow() { window.close(); }
  size_t rows;
  ui::ListState state;
  ui::Window& window;
};

void BM_SidebarFrame(benchmark::State& st) {
  SidebarWindow s(st);
  for (auto _ : st) bench_ui::frame(s.window);
  st.counters["commands"] = double(s.window.scene().commands().size());
}
BENCHMARK(BM_SidebarFrame)
    ->ArgsProduct({{1000, 5000}, {1}})
    ->Args({1000, 0})
    ->ArgNames({"rows", "virtual"})
    ->Unit(benchmark::kMillisecond);

void BM_SidebarReplay(benchmark::State& st) {
  SidebarWindow s(st);
  bench_ui::Replayer replayer(kSidebar, 2);
  for (auto _ : st) replayer.replay(s.window.scene());
  st.counters["commands"] = double(s.window.scene().commands().size());
}
BENCHMARK(BM_SidebarReplay)
    ->ArgsProduct({{1000, 5000}, {1}})
    ->Args({1000, 0})
    ->ArgNames({"rows", "virtual"})
    ->Unit(benchmark::kMillisecond);

// 100 rounded quads with a 1 px border (chips, tabs, cards), replayed at scale 2: the time per iteration
// divided by 100 is the cost of one.
void BM_BorderedRoundedQuads(benchmark::State& st) {
  ui::Scene scene;
  for (int i = 0; i < 100; ++i) {
    float x = float(i % 10) * 76 + 3.5f, y = float(i / 10) * 90 + 2.25f;
    scene.quad(ui::Quad{ui::bounds(x, y, 70, 28), ui::Corners::all(6), ui::rgb(0xffffff), ui::Edges::all(1),
                        ui::rgb(0xdddddd)});
  }
  bench_ui::Replayer replayer({760, 900}, 2);
  for (auto _ : st) replayer.replay(scene);
}
BENCHMARK(BM_BorderedRoundedQuads)->Unit(benchmark::kMicrosecond);

constexpr ui::Size kPage{760, 1000};

ui::AnyElement page() {
  using namespace ui;
  Div column = std::move(div().size_full().flex_col().px(40).py(30).gap(12).text_size(16).line_height(24));
  for (int p = 0; p < 40; ++p) {
    std::string text;
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    for (int w = 0; w < 60; ++w)
      text += (w ? " " : "") + std::string(w % 3 ? "words" : "paragraph") + std::to_string(p);
    PENNET_GCC12_FALSE_RESTRICT_END
    column.child(div().child(std::move(text)));
  }
  return into_element(std::move(column));
}

void BM_PageOfTextFrame(benchmark::State& st) {
  ui::Window& w = bench_ui::open(kPage, [](ui::Window&) { return page(); });
  bench_ui::frame(w);
  for (auto _ : st) bench_ui::frame(w);
  w.close();
}
BENCHMARK(BM_PageOfTextFrame)->Unit(benchmark::kMillisecond);

void BM_PageOfTextReplay(benchmark::State& st) {
  const float scale = float(st.range(0));
  ui::Window& w = bench_ui::open(kPage, [](ui::Window&) { return page(); });
  bench_ui::frame(w);
  bench_ui::Replayer replayer(kPage, scale);
  for (auto _ : st) replayer.replay(w.scene());
  st.counters["commands"] = double(w.scene().commands().size());
  w.close();
}
BENCHMARK(BM_PageOfTextReplay)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

// What any replay of the page costs before it draws: clearing the image (the window clears its widget).
void BM_PageClearOnly(benchmark::State& st) {
  bench_ui::Replayer replayer(kPage, float(st.range(0)));
  ui::Scene empty;
  for (auto _ : st) replayer.replay(empty);
}
BENCHMARK(BM_PageClearOnly)->Arg(1)->Arg(2)->ArgName("scale")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
