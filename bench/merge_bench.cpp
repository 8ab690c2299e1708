// Three-way merge of notes: a large note with scattered edits on both sides, one with a tenth of its
// lines edited, and a note of everyday size.
//
// `merge_bench --write-inputs=DIR` writes the inputs as DIR/<case>.{base,ours,theirs} instead, so that other
// merge programs can be timed on the same texts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/fs.h"
#include "edited_notes.h"
#include "pennet_doc/merge.h"

namespace {

constexpr size_t kLarge = 8 * 1024 * 1024;

struct Input {
  const char* name;
  bench_notes::Merge3 texts;
};

const std::vector<Input>& inputs() {
  static const std::vector<Input> all = {
      // 50 line edits on each side, 5 of them on lines that both sides edit.
      {"large_50_edits", bench_notes::make_merge(1, kLarge, 50, 50, 5)},
      // Theirs edits a tenth of the lines; ours is as it was.
      {"large_10_percent", bench_notes::make_merge(2, kLarge, 0, 25'000, 0)},
      // Theirs edits a tenth of the lines, ours 50 other lines and 5 of theirs.
      {"large_10_percent_and_50", bench_notes::make_merge(3, kLarge, 50, 25'000, 5)},
      {"small_20k", bench_notes::make_merge(4, 20 * 1024, 5, 5, 2)},
  };
  return all;
}

void BM_Merge(benchmark::State& state) {
  const Input& input = inputs()[state.range(0)];
  state.SetLabel(input.name);
  size_t conflicts = 0;
  for (auto _ : state) {
    pennet_doc::MergeOutput out = pennet_doc::merge::merge(input.texts.base, input.texts.ours, input.texts.theirs);
    conflicts = out.conflicts.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["conflicts"] = static_cast<double>(conflicts);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.texts.ours.size()));
}
BENCHMARK(BM_Merge)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int write_inputs(const std::string& dir) {
  for (const Input& input : inputs()) {
    const std::pair<const char*, const std::string*> files[] = {
        {".base", &input.texts.base}, {".ours", &input.texts.ours}, {".theirs", &input.texts.theirs}};
    for (const auto& [suffix, text] : files) {
      const std::string path = dir + "/" + input.name + suffix;
      if (auto written = base::fs::atomic_write(path, *text); !written) {
        std::fprintf(stderr, "%s\n", written.error().wrap("could not write " + path).to_string().c_str());
        return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kWrite = "--write-inputs=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kWrite, std::strlen(kWrite)) == 0) return write_inputs(argv[i] + std::strlen(kWrite));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
