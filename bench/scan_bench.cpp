// Scanning a notes folder of 5,000 notes in 200 folders: a first scan reads every note's start, a rescan
// with the previous tree (modification times unchanged) reads none.
#include <benchmark/benchmark.h>

#include <string>

#include "base/temp_dir.h"
#include "pennet_doc/tree.h"

namespace {

constexpr int kFolders = 200;
constexpr int kNotesPerFolder = 25;

std::string note_text(int folder, int note) {
  std::string id = std::to_string(folder) + "." + std::to_string(note);
  std::string text = "---\ntags: [bench]\n---\n# Note " + id + "\n\nThe first paragraph of note " + id +
                     " says what the note is about, in a line or two of *plain* words.\n\n";
  for (int section = 0; section < 8; ++section) {
    text += "## Section " + std::to_string(section) + "\n\n- a point\n- another point with `code`\n\n";
    text += "Some more text that nobody reads during a scan, because the scan stops early.\n\n";
  }
  return text;
}

// Generated once per run and removed at exit.
const base::TempDir& notes_folder() {
  static const base::TempDir dir;
  static const bool filled = [] {
    for (int f = 0; f < kFolders; ++f)
      for (int n = 0; n < kNotesPerFolder; ++n)
        dir.write("folder " + std::to_string(f) + "/note " + std::to_string(n) + ".md", note_text(f, n));
    return true;
  }();
  (void)filled;
  return dir;
}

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
