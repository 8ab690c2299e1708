// Scanning a notes folder of 5,000 notes in 200 folders: a first scan reads every note's start, a rescan
// with the previous tree (modification times unchanged) reads none.
#include <benchmark/benchmark.h>

#include "notes_folder.h"
#include "pennet_doc/tree.h"

namespace {

using bench_notes::kFolders;
using bench_notes::kNotesPerFolder;
using bench_notes::notes_folder;

void BM_FirstScan(benchmark::State& state) {
  const auto& dir = notes_folder();
  for (auto _ : state) {
    auto tree = pennet_doc::tree::scan(dir.path());
    if (!tree || tree->nodes.size() != kFolders) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(tree);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kNotesPerFolder);
}
BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond);

void BM_Rescan(benchmark::State& state) {
  const auto& dir = notes_folder();
  auto previous = pennet_doc::tree::scan(dir.path());
  if (!previous) {
    state.SkipWithError("scan failed");
    return;
  }
  for (auto _ : state) {
    auto tree = pennet_doc::tree::scan(dir.path(), &*previous);
    if (!tree || tree->nodes.size() != kFolders) state.SkipWithError("scan failed");
    benchmark::DoNotOptimize(tree);
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kNotesPerFolder);
}
BENCHMARK(BM_Rescan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
