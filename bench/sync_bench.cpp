// File sync on the UI thread: a check that merges an outside change into a large open note (read, merge,
// apply to the document), and the sync work of a tick while conflicts are pending and nothing is new.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "base/fs.h"
#include "base/temp_dir.h"
#include "edited_notes.h"
#include "pennet_doc/draft.h"
#include "pennet_editor/state.h"
#include "pennet_editor/sync.h"

namespace {

using pennet_editor::state::Document;
using pennet_editor::sync::FileSync;

// Just under the 8 MiB a note may have, edits included.
constexpr size_t kLarge = 8 * 1024 * 1024 - 64 * 1024;

struct Case {
  const char* name;
  bench_notes::Merge3 texts;
};

const Case& check_case(int64_t index) {
  static const Case cases[] = {
      // 50 line edits on each side, 5 of them on lines both sides edit.
      {"8MiB_50_edits_each", bench_notes::make_merge(1, kLarge, 50, 50, 5)},
      // Theirs is another note altogether: the merge runs into its budget.
      {"8MiB_unrelated", [] {
         bench_notes::Merge3 m = bench_notes::make_merge(1, kLarge, 50, 0, 0);
         m.theirs = bench_notes::make_merge(7, kLarge, 0, 0, 0).base;
         return m;
       }()},
  };
  return cases[index];
}

// FileSync::check of an outside change: the file is read, merged three ways and applied to the document.
void BM_CheckOutsideChange(benchmark::State& state) {
  const Case& c = check_case(state.range(0));
  state.SetLabel(c.name);
  base::TempDir dir;
  const std::string path = dir.file("note.md");
  size_t conflicts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!base::fs::atomic_write(path, c.texts.base)) state.SkipWithError("could not write the note");
    FileSync sync = FileSync::open(path, c.texts.base, std::nullopt).sync;
    std::optional<Document> doc(std::in_place, c.texts.ours);
    if (!base::fs::atomic_write(path, c.texts.theirs)) state.SkipWithError("could not write the note");
    sync.stamp.reset();  // the file counts as changed, whatever the file system's time resolution
    state.ResumeTiming();
    benchmark::DoNotOptimize(sync.check(*doc, false));
    state.PauseTiming();
    conflicts = sync.conflicts.size();
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["conflicts"] = static_cast<double>(conflicts);
}
BENCHMARK(BM_CheckOutsideChange)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

// The sync work of a tick with conflicts pending and nothing new to draft: autosave (the draft is up to date,
// so nothing is written) and a check of the unchanged file (one metadata call).
void BM_TickWithConflictsPending(benchmark::State& state) {
  const bench_notes::Merge3 texts = bench_notes::make_merge(1, kLarge, 50, 50, 5);
  base::TempDir dir;
  const std::string path = dir.file("note.md");
  const std::string drafts = dir.file("drafts");
  if (!base::fs::atomic_write(path, texts.base)) state.SkipWithError("could not write the note");
  FileSync sync = FileSync::open(path, texts.base, drafts).sync;
  Document doc(texts.ours);
  sync.changed_at = base::system_clock().now().saturating_sub(2 * base::kSecond);
  if (!base::fs::atomic_write(path, texts.theirs)) state.SkipWithError("could not write the note");
  sync.stamp.reset();
  (void)sync.check(doc, false);
  if (sync.conflicts.empty()) state.SkipWithError("the merge found no conflicts");
  const std::string draft = pennet_doc::draft::draft_path(drafts, path);
  const auto before = base::fs::metadata(draft);
  for (auto _ : state) {
    benchmark::DoNotOptimize(sync.autosave(doc, false));
    benchmark::DoNotOptimize(sync.check(doc, false));
  }
  if (base::fs::metadata(draft) != before) state.SkipWithError("the draft was written again");
  state.counters["conflicts"] = static_cast<double>(sync.conflicts.size());
}
BENCHMARK(BM_TickWithConflictsPending)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
