// Evaluation of a workbook of 10,000 formulas over 100,000 values: per-row arithmetic, 100-cell sums,
// conditions, sorted lookups over 50,000 rows and a chain through the formulas.
#include <string>

#include <benchmark/benchmark.h>

#include "calc/workbook.h"

namespace {

constexpr uint64_t kRows = 50'000;  // two columns of values
constexpr uint64_t kFormulas = 10'000;

std::string formula(uint64_t i) {
  std::string r = std::to_string(i);
  switch (i % 5) {
    case 0: return "=A" + r + "*B" + r + "+1";
    case 1: return "=SUM(A" + r + ":A" + std::to_string(i + 99) + ")";
    case 2: return "=IF(A" + r + ">B" + r + ",A" + r + "-B" + r + ",0)";
    case 3: return "=VLOOKUP(A" + r + "+0.5,$A$1:$B$50000,2)";
    default: return "=D" + std::to_string(i - 1) + "+1";
  }
}

calc::Workbook make_book() {
  calc::Workbook book("pennet", "en", "UTC", "en");
  for (uint64_t r = 1; r <= kRows; ++r) {
    (void)book.set_input(0, r, 1, std::to_string(r));
    (void)book.set_input(0, r, 2, std::to_string(r * 7 % 1000));
  }
  for (uint64_t i = 1; i <= kFormulas; ++i) (void)book.set_input(0, i, 4, formula(i));
  return book;
}

void BM_Evaluate(benchmark::State& state) {
  calc::Workbook book = make_book();
  for (auto _ : state) {
    book.evaluate();
    benchmark::DoNotOptimize(book.formatted_value(0, kFormulas, 4));
  }
  state.counters["formulas/s"] = benchmark::Counter(double(kFormulas), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMillisecond);

void BM_BuildAndEvaluate(benchmark::State& state) {
  for (auto _ : state) {
    calc::Workbook book = make_book();
    book.evaluate();
    benchmark::DoNotOptimize(book.formatted_value(0, kFormulas, 4));
  }
}
BENCHMARK(BM_BuildAndEvaluate)->Unit(benchmark::kMillisecond);

// SEARCH with a wildcard that never completes, over the longest text a cell holds.
void BM_SearchWildcardLongText(benchmark::State& state) {
  calc::Workbook book("pennet", "en", "UTC", "en");
  (void)book.set_input(0, 1, 1, "=REPT(\"a\",32767)");
  (void)book.set_input(0, 1, 2, "=SEARCH(\"a*b\",A1)");
  for (auto _ : state) {
    book.evaluate();
    benchmark::DoNotOptimize(book.formatted_value(0, 1, 2));
  }
}
BENCHMARK(BM_SearchWildcardLongText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
