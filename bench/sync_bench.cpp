// File sync on the UI thread: a check that merges an outside change into a large open note (read, merge,
// apply to the document), the sync work of a tick while conflicts are pending and nothing is new, and
// entering and leaving a large note in an editor (seen copy, changed lines, place, session).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/fs.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "edited_notes.h"
#include "pennet_doc/draft.h"
#include "pennet_editor/session.h"
#include "pennet_editor/state.h"
#include "pennet_editor/sync.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"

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
      {"8MiB_unrelated",
       [] {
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

// An offscreen App with the workspace port and a Store whose support folder is temporary.
struct EditorApp {
  base::TempDir home;
  base::TempDir support;
  base::ScopedEnv env{
      {"HOME", home.path()}, {"PENNET_HOME", support.path()}, {"PENNET_DRAFTS", support.file("drafts")}};
  ui::App& app = []() -> ui::App& {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static ui::App the_app;
    return the_app;
  }();

  EditorApp() {
    pennet_editor::tokens::init(app);
    pennet_editor::view::Services services;
    services.workspace = pennet_editor::view::make_workspace(base::system_clock());
    app.set_global(std::move(services));
    pennet_editor::view::store::init(app);
  }
  // An editor on home/note.md, written with the text first.
  ui::Entity<pennet_editor::view::Editor> open(const std::string& text, benchmark::State& state) {
    path = home.file("note.md");
    if (!base::fs::atomic_write(path, text)) state.SkipWithError("could not write the note");
    return app.make<pennet_editor::view::Editor>(
        [&](ui::Context<pennet_editor::view::Editor>& cx) { return pennet_editor::view::Editor(text, path, cx); });
  }
  static void enter(const ui::Entity<pennet_editor::view::Editor>& editor) {
    editor.update(
        [](pennet_editor::view::Editor& e, ui::Context<pennet_editor::view::Editor>& cx) { e.enter_document(cx); });
  }

  std::string path;
};

// Entering an 8 MiB note whose seen copy differs in 50 lines: the seen copy read, the changed lines
// diffed, the new seen copy written, the recent lists and the place saved in the session.
void BM_EnterDocument(benchmark::State& state) {
  EditorApp env;
  const bench_notes::Merge3 texts = bench_notes::make_merge(1, kLarge, 50, 0, 0);
  auto editor = env.open(texts.ours, state);
  size_t marks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pennet_editor::session::keep_seen(env.path, texts.base);
    state.ResumeTiming();
    EditorApp::enter(editor);
    state.PauseTiming();
    marks = editor.update([](pennet_editor::view::Editor& e, auto&) { return e.page.changed_lines().size(); });
    state.ResumeTiming();
  }
  if (marks != 50) state.SkipWithError("the changed lines were not marked");
  state.counters["marks"] = static_cast<double>(marks);
}
BENCHMARK(BM_EnterDocument)->Iterations(5)->Unit(benchmark::kMillisecond);

// Leaving an 8 MiB note unchanged since it was entered: the forced save finds nothing to write and the
// seen copy is read once and not written again; only the session records the place.
void BM_LeaveUnchangedDocument(benchmark::State& state) {
  EditorApp env;
  auto editor = env.open(bench_notes::make_merge(1, kLarge, 0, 0, 0).base, state);
  EditorApp::enter(editor);
  const std::string path = env.path;
  const std::string seen = pennet_editor::session::seen_path(*pennet_editor::session::seen_dir(), path);
  const auto seen_before = base::fs::metadata(seen);
  const auto note_before = base::fs::metadata(path);
  for (auto _ : state) {
    editor.update([&](pennet_editor::view::Editor& e, auto&) { e.leave_document(env.app); });
  }
  if (!seen_before || base::fs::metadata(seen) != seen_before) state.SkipWithError("the seen copy was written");
  if (base::fs::metadata(path) != note_before) state.SkipWithError("the note was written");
}
BENCHMARK(BM_LeaveUnchangedDocument)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
