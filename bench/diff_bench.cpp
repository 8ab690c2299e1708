// Myers diff of line tokens: an 8 MiB note against edited copies, and two unrelated texts, where the
// deadline has to end the search.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "diff/diff.h"
#include "edited_notes.h"
#include "pennet_doc/merge.h"

namespace {

void run(benchmark::State& state, const std::string& a, const std::string& b) {
  const auto old_lines = pennet_doc::merge::split_lines(a);
  const auto new_lines = pennet_doc::merge::split_lines(b);
  size_t ops = 0;
  for (auto _ : state) {
    const diff::Deadline deadline{base::system_clock(), base::system_clock().now().saturating_add(base::kSecond)};
    const std::vector<diff::Op> out = diff::diff(old_lines, new_lines, deadline);
    ops = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["ops"] = static_cast<double>(ops);
}

void BM_DiffEditedLines(benchmark::State& state) {
  static const bench_notes::Merge3 texts = bench_notes::make_merge(5, 8 * 1024 * 1024, 0, 25'000, 0);
  static const bench_notes::Merge3 few = bench_notes::make_merge(6, 8 * 1024 * 1024, 0, 50, 0);
  const bench_notes::Merge3& t = state.range(0) == 0 ? few : texts;
  state.SetLabel(state.range(0) == 0 ? "50 lines edited" : "10% of lines edited");
  run(state, t.base, t.theirs);
}
BENCHMARK(BM_DiffEditedLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Lines drawn from a few dozen distinct ones in two independent orders: no line is unique, so nothing can
// be set aside, and the shortest edit is long. The one-second deadline ends the search.
void BM_DiffUnrelated(benchmark::State& state) {
  static const auto texts = [] {
    std::mt19937 rng(8);
    std::string a, b;
    for (int i = 0; i < 100'000; ++i) {
      a += "line " + std::to_string(rng() % 40) + "\n";
      b += "line " + std::to_string(rng() % 40) + "\n";
    }
    return std::pair{a, b};
  }();
  run(state, texts.first, texts.second);
}
BENCHMARK(BM_DiffUnrelated)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
