// Three-way merge of notes: a large note (8 MiB, and 1 MiB) with scattered edits on both sides, one with a
// tenth of its lines edited, and a note of everyday size.
//
// BM_MergeBesideGit times `git merge-file -p` on the same inputs (written to a temporary folder) in the
// same iterations, and reports our time as a share of git's.
//
// `merge_bench --write-inputs=DIR` writes the inputs as DIR/<case>.{base,ours,theirs} instead, so that other
// merge programs can be timed on the same texts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/fs.h"
#include "edited_notes.h"
#include "pennet_doc/merge.h"

extern char** environ;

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
      // The first case on a 1 MiB note.
      {"1mib_50_edits", bench_notes::make_merge(5, kLarge / 8, 50, 50, 5)},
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
BENCHMARK(BM_Merge)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

int write_inputs(const std::string& dir);

// Runs `git merge-file -p OURS BASE THEIRS` with its output thrown away; false when git could not be run.
bool run_git_merge(const std::string& prefix) {
  const std::string ours = prefix + ".ours", base = prefix + ".base", theirs = prefix + ".theirs";
  const char* argv[] = {"git", "merge-file", "-p", ours.c_str(), base.c_str(), theirs.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // git exits with the number of conflicts; only a signal or a failure to start counts as an error.
  return WIFEXITED(status) && WEXITSTATUS(status) < 127;
}

void BM_MergeBesideGit(benchmark::State& state) {
  const Input& input = inputs()[state.range(0)];
  state.SetLabel(input.name);
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("merge_bench." + std::to_string(getpid()))).string();
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  if (write_inputs(dir) != 0) {
    state.SkipWithError("could not write the inputs");
    return;
  }
  double ours_seconds = 0, git_seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    pennet_doc::MergeOutput out = pennet_doc::merge::merge(input.texts.base, input.texts.ours, input.texts.theirs);
    benchmark::DoNotOptimize(out);
    const auto t1 = std::chrono::steady_clock::now();
    if (!run_git_merge(dir + "/" + input.name)) {
      state.SkipWithError("git merge-file could not be run");
      break;
    }
    const auto t2 = std::chrono::steady_clock::now();
    const double ours_s = std::chrono::duration<double>(t1 - t0).count();
    ours_seconds += ours_s;
    git_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(ours_s);
  }
  std::filesystem::remove_all(dir, ignored);
  if (git_seconds > 0) {
    state.counters["git_ms"] = git_seconds * 1e3 / static_cast<double>(state.iterations());
    state.counters["share_of_git"] = ours_seconds / git_seconds;
  }
}
BENCHMARK(BM_MergeBesideGit)->DenseRange(0, 3)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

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
