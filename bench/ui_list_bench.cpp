// The virtual list: one frame of a 5,000-row list scrolled to its middle, and one frame after a 10-row
// splice in view. Counters: rows built per frame (the view and the 200 px overdraw only).
#include <benchmark/benchmark.h>

#include "ui_rows.h"

namespace {

void BM_ListFrameAtTheMiddle(benchmark::State& st) {
  ui::ListState state(5000, 200);
  state.scroll_to({2500, 0});
  ui::Window& w = bench_ui::open({260, 800}, [&](ui::Window&) {
    return ui::into_element(ui::div().size_full().flex_col().child(
        ui::list(state, [](size_t i, ui::Window&) { return bench_ui::sidebar_row(i); })));
  });
  bench_ui::frame(w);
  for (auto _ : st) bench_ui::frame(w);
  st.counters["built"] = double(state.built_items().size());
  w.close();
}
BENCHMARK(BM_ListFrameAtTheMiddle)->Unit(benchmark::kMicrosecond);

void BM_ListFrameAfterASplice(benchmark::State& st) {
  ui::ListState state(5000, 200);
  state.scroll_to({2500, 0});
  uint64_t generation = 0;
  ui::Window& w = bench_ui::open({260, 800}, [&](ui::Window&) {
    return ui::into_element(ui::div().size_full().flex_col().child(ui::list(state, [&](size_t i, ui::Window&) {
      // Rows of the replaced range are new rows: their text differs at each splice.
      return bench_ui::sidebar_row(i >= 2505 && i < 2515 ? i + 10000 * (generation % 7) : i);
    })));
  });
  bench_ui::frame(w);
  for (auto _ : st) {
    ++generation;
    state.splice(2505, 2515, 10);
    bench_ui::frame(w);
  }
  st.counters["built"] = double(state.built_items().size());
  w.close();
}
BENCHMARK(BM_ListFrameAfterASplice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
