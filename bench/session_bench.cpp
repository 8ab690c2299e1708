// The session file and the lines changed while away. The store saves the session on the UI thread after
// every change to the working set, so saving a large working set must stay well inside a frame; loading
// runs once at start-up. changed_lines runs when a note is entered and is bounded by its deadline.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "base/temp_dir.h"
#include "edited_notes.h"
#include "pennet_editor/session.h"

namespace {

using pennet_editor::Place;
using pennet_editor::Session;
using pennet_editor::WindowState;

// 20,000 places, full recent lists and 8 windows.
const Session& large_session() {
  static const Session s = [] {
    Session s;
    std::mt19937 rng(7);
    for (int i = 0; i < 20'000; ++i) {
      const std::string path =
          "/Users/someone/Documents/Pennet/folder " + std::to_string(i % 97) + "/note " + std::to_string(i) + ".md";
      s.places.emplace(path, Place{rng() % 100'000, rng() % 100'000, static_cast<float>(rng() % 4000) / 16.0f,
                                   1'700'000'000'000 + rng() % 100'000'000});
      if (s.recent_files.size() < pennet_editor::session::kRecentFiles) s.recent_files.push_back(path);
    }
    for (size_t i = 0; i < pennet_editor::session::kRecentFolders; ++i)
      s.recent_folders.push_back("/Users/someone/Documents/Pennet/folder " + std::to_string(i));
    for (int i = 0; i < 8; ++i) s.windows.push_back(WindowState{s.recent_folders[i], s.recent_files[i], i % 2 == 0});
    s.notes = "/Users/someone/Documents/Pennet";
    return s;
  }();
  return s;
}

void BM_SessionSave(benchmark::State& state) {
  const Session& s = large_session();
  base::TempDir dir;
  const std::string path = dir.file("session.json");
  for (auto _ : state) {
    auto saved = s.save(path);
    if (!saved) state.SkipWithError(saved.error().to_string().c_str());
  }
  state.counters["bytes"] = static_cast<double>(s.serialize()->size());
}
BENCHMARK(BM_SessionSave)->Unit(benchmark::kMillisecond);

void BM_SessionLoad(benchmark::State& state) {
  base::TempDir dir;
  const std::string path = dir.file("session.json");
  if (!large_session().save(path)) state.SkipWithError("could not save");
  size_t places = 0;
  for (auto _ : state) {
    Session s = Session::load(path);
    places = s.places.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["places"] = static_cast<double>(places);
}
BENCHMARK(BM_SessionLoad)->Unit(benchmark::kMillisecond);

void run_changed_lines(benchmark::State& state, const std::string& seen, const std::string& text) {
  size_t ranges = 0;
  for (auto _ : state) {
    auto out = pennet_editor::session::changed_lines(seen, text);
    ranges = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["ranges"] = static_cast<double>(ranges);
}

// An 8 MiB note with 50 lines edited since it was seen: the diff finishes well before its deadline.
void BM_ChangedLinesEdited(benchmark::State& state) {
  static const bench_notes::Merge3 texts = bench_notes::make_merge(11, 8 * 1024 * 1024, 0, 50, 0);
  run_changed_lines(state, texts.base, texts.theirs);
}
BENCHMARK(BM_ChangedLinesEdited)->Unit(benchmark::kMillisecond);

// Two unrelated 8 MiB texts of lines drawn from a few dozen distinct ones: nothing can be set aside as
// unique and the shortest edit is long, so the 100 ms deadline ends the search. Lines are of prose length
// (about 50 bytes, some 170,000 lines), or of 8 bytes (a million lines) for the worst case.
void BM_ChangedLinesUnrelated(benchmark::State& state) {
  const std::string filler = state.range(0) == 0 ? " the quick brown fox jumps over a lazy dog" : "";
  const auto texts = [&] {
    std::mt19937 rng(8);
    std::string a, b;
    while (a.size() < 8 * 1024 * 1024) {
      a += "line " + std::to_string(rng() % 40) + filler + "\n";
      b += "line " + std::to_string(rng() % 40) + filler + "\n";
    }
    return std::pair{a, b};
  }();
  state.SetLabel(state.range(0) == 0 ? "50-byte lines" : "8-byte lines");
  run_changed_lines(state, texts.first, texts.second);
}
BENCHMARK(BM_ChangedLinesUnrelated)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
