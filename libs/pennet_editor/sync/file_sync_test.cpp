// FileSync on a fake clock over temporary files: when edits are written, what an outside change does to the
// open text, the conflict buttons, recovery drafts, and saves that fail.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/temp_dir.h"
#include "base/test_files.h"
#include "pennet_doc/draft.h"
#include "pennet_doc/file.h"
#include "pennet_editor/state.h"
#include "pennet_editor/sync.h"

namespace pennet_editor::sync {
namespace {

using base::test_files::contents;

constexpr base::Nanos kMs = base::kMillisecond;

// One open note: its file, the drafts folder, a fake clock, the FileSync and the editor's Document.
class Note : public ::testing::Test {
 protected:
  void open(const std::string& disk) {
    path = dir.write("note.md", disk);
    reopen();
  }
  // Opens the file as it is now, as a new window would.
  void reopen() {
    Opening o = FileSync::open(path, contents(path), drafts, clock);
    sync = std::move(o.sync);
    opened = o.outcome;
    doc.emplace(std::move(o.text), clock);
  }
  // A user edit: the text changes and the edit time is stamped, as the editor's after-edit step does.
  void type(std::string_view text) {
    doc->replace(doc->text().size(), doc->text().size(), text);
    sync.changed_at = clock.now();
  }
  // Another program writes the file; its modification time moves on a second so the stamp differs even on
  // file systems with coarse times.
  void outside(const std::string& text) {
    ASSERT_TRUE(base::fs::atomic_write(path, text));
    touch(path, 1);
  }
  static void touch(const std::string& file, int seconds_ahead) {
    const auto meta = base::fs::metadata(file);
    ASSERT_TRUE(meta);
    timespec times[2] = {{meta->mtime_sec + seconds_ahead, 0}, {meta->mtime_sec + seconds_ahead, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  // "title" becomes "title!" here and "title?" on disk: one conflict, kept with a draft, nothing reported.
  void clash_on_the_title() {
    open("title\n");
    doc->place_caret(5);
    doc->insert("!");
    sync.changed_at = clock.now();
    outside("title?\n");
    ASSERT_FALSE(sync.check(*doc, false));
    ASSERT_EQ(sync.conflicts.size(), 1u);
  }
  // "more" is typed, the file is deleted and the save a second later fails: "Couldn't save".
  void save_with_the_file_gone() {
    type("more\n");
    ASSERT_TRUE(base::fs::remove_file(path));
    clock.advance(base::kSecond);
    const auto outcome = sync.autosave(*doc, false);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->message.starts_with("Couldn't save: ")) << outcome->message;
  }
  std::optional<pennet_doc::Draft> draft() {
    auto d = pennet_doc::draft::read(drafts, path);
    return d ? *d : std::nullopt;
  }
  bool draft_exists() { return base::fs::exists(pennet_doc::draft::draft_path(drafts, path)); }

  base::TempDir dir;
  base::TempDir support;
  std::string drafts = support.file("drafts");
  std::string path;
  base::FakeClock clock;
  FileSync sync;
  std::optional<Outcome> opened;
  std::optional<state::Document> doc;
};

// An edit is written on the first tick at least one whole second after it, whatever the tick's phase; edits
// every 200 ms hold the save off until they stop.
TEST_F(Note, AutosaveWaitsForAWholeSecondOfSilence) {
  struct Case {
    base::Nanos phase;  // from the edit to the next tick
    int typing_ms;      // how long edits come every 200 ms before the pause
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {50 * kMs, 0}, {125 * kMs, 0}, {249 * kMs, 0}, {100 * kMs, 3000}}) {
    SCOPED_TRACE("phase " + std::to_string(c.phase / kMs) + " ms, typing " + std::to_string(c.typing_ms) + " ms");
    open("Start\n");
    for (int t = 0; t <= c.typing_ms; t += 200) {
      type("x");
      if (t < c.typing_ms) {
        clock.advance(200 * kMs);
        EXPECT_FALSE(sync.autosave(*doc, false));
        EXPECT_EQ(contents(path), "Start\n") << "written while typing";
      }
    }
    const base::Instant last_edit = clock.now();
    clock.advance(c.phase);
    std::optional<base::Nanos> written;
    for (int tick = 0; tick < 8 && !written; ++tick, clock.advance(250 * kMs)) {
      EXPECT_FALSE(sync.autosave(*doc, false));
      if (contents(path) != "Start\n") written = clock.now().saturating_since(last_edit);
    }
    ASSERT_TRUE(written);
    EXPECT_GE(*written, base::kSecond);
    EXPECT_LT(*written, 1250 * kMs);
    EXPECT_EQ(contents(path), doc->text());
    EXPECT_FALSE(sync.changed_at);
    EXPECT_EQ(sync.base, doc->text());
  }
}

// A file touched without a change of text is read once: the new stamp is kept and nothing is reported.
TEST_F(Note, TouchedFileWithEqualText) {
  open("Same\n");
  touch(path, 5);
  EXPECT_FALSE(sync.check(*doc, false));
  EXPECT_EQ(sync.stamp, read_stamp(path));
  EXPECT_EQ(doc->revision(), 0u);
  EXPECT_EQ(doc->history().undo_steps().size(), 0u);
  EXPECT_FALSE(sync.changed_at);
}

// Outside changes are merged into the open text: cleanly (Merged; unsaved edits written a second later) or
// with conflicts (the user's text kept, a draft, nothing reported: the banner shows the conflicts).
TEST_F(Note, OutsideChangeMerges) {
  struct Case {
    const char* name;
    std::string mine;  // typed at the end before the check; empty: no edit
    std::string theirs;
    std::string merged;
    bool conflict;
  };
  const std::string base = "one\ntwo\nthree\n";
  for (const Case& c : std::vector<Case>{
           {"clean, nothing unsaved", "", "ONE\ntwo\nthree\n", "ONE\ntwo\nthree\n", false},
           {"clean, unsaved edit", "four\n", "ONE\ntwo\nthree\n", "ONE\ntwo\nthree\nfour\n", false},
           {"same line", "!", "one\ntwo\nthree?\n", "one\ntwo\nthree!\n", true},
       }) {
    SCOPED_TRACE(c.name);
    open(base);
    if (!c.mine.empty()) {
      if (c.conflict) {
        // Typed into the last line itself.
        doc->place_caret(base.size() - 1);
        doc->insert(c.mine);
        sync.changed_at = clock.now();
      } else {
        type(c.mine);
      }
    }
    const auto edited = sync.changed_at;
    outside(c.theirs);
    clock.advance(100 * kMs);
    const auto outcome = sync.check(*doc, false);
    EXPECT_EQ(sync.base, c.theirs);
    if (!c.conflict) {
      EXPECT_EQ(outcome, Outcome::merged());
      EXPECT_EQ(doc->text(), c.merged);
      EXPECT_TRUE(sync.conflicts.empty());
      // The edit time is kept: the merged text is written one second after the user's edit.
      EXPECT_EQ(sync.changed_at, edited);
      clock.advance(base::kSecond);
      EXPECT_FALSE(sync.autosave(*doc, false));
      EXPECT_EQ(contents(path), c.merged);
      EXPECT_FALSE(draft_exists());
    } else {
      const std::string& mine = c.merged;
      EXPECT_FALSE(outcome);
      EXPECT_EQ(doc->text(), mine);
      ASSERT_EQ(sync.conflicts.size(), 1u);
      EXPECT_EQ(sync.conflicts[0].theirs, "?");
      ASSERT_TRUE(draft());
      EXPECT_EQ(draft()->text, mine);
      // The text both sides last agreed on, so that a reopening finds the same conflict.
      EXPECT_EQ(draft()->base, base);
      // The file is never written while conflicts are pending.
      clock.advance(2 * base::kSecond);
      EXPECT_FALSE(sync.autosave(*doc, false));
      EXPECT_EQ(contents(path), c.theirs);
    }
    ASSERT_TRUE(base::fs::remove_file(path));
    (void)pennet_doc::draft::remove(drafts, path);
  }
}

// An outside change of many separate lines is applied as one step: the merged text, the caret carried
// through every change before it, and one undo back to the text before.
TEST_F(Note, ManyOutsideEditsApplyAsOneStep) {
  std::string base, theirs;
  for (int i = 0; i < 40; ++i) {
    base += "line " + std::to_string(i) + "\n";
    theirs += "line " + std::to_string(i) + (i % 2 ? "!" : "") + "\n";
  }
  open(base);
  const uint64_t caret = base.find("line 30");
  doc->place_caret(caret + 2);
  outside(theirs);
  EXPECT_EQ(sync.check(*doc, false), Outcome::merged());
  EXPECT_EQ(doc->text(), theirs);
  EXPECT_EQ(doc->head(), caret + 2 + 15);  // lines 1, 3, … 29 gained a character before it
  EXPECT_EQ(doc->anchor(), doc->head());
  EXPECT_EQ(doc->history().undo_steps().size(), 1u);
  doc->undo();
  EXPECT_EQ(doc->text(), base);
}

// "Use theirs" right after the merge takes the disk's text in the conflict regions only; after more typing
// the ranges are stale and the whole text goes back to the disk's. Either way it is written on the next tick.
TEST_F(Note, UseTheirs) {
  for (const bool typed_after : {false, true}) {
    SCOPED_TRACE(typed_after ? "stale" : "fresh");
    open("title\nbody\n");
    doc->place_caret(4);
    doc->insert("X");  // "titlXe"
    type("more\n");
    outside("TITLE\nbody\n");
    ASSERT_FALSE(sync.check(*doc, false));
    ASSERT_EQ(sync.conflicts.size(), 1u);
    if (typed_after) type("later\n");
    const uint64_t before = doc->revision();
    sync.use_theirs(*doc);
    EXPECT_TRUE(sync.conflicts.empty());
    EXPECT_GT(doc->revision(), before);
    EXPECT_EQ(doc->text(), typed_after ? "TITLE\nbody\n" : "TITLE\nbody\nmore\n");
    EXPECT_FALSE(sync.autosave(*doc, false));
    EXPECT_EQ(contents(path), doc->text());
    EXPECT_FALSE(draft_exists());
    ASSERT_TRUE(base::fs::remove_file(path));
  }
}

// "Keep mine" writes the open text over the file on the next tick and removes the draft.
TEST_F(Note, KeepMine) {
  clash_on_the_title();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(draft_exists());
  sync.keep_mine();
  EXPECT_TRUE(sync.conflicts.empty());
  EXPECT_FALSE(sync.autosave(*doc, false));
  EXPECT_EQ(contents(path), "title!\n");
  EXPECT_FALSE(draft_exists());
}

// A conflict left pending when the editor goes survives the restart: the draft keeps the text both sides
// last agreed on as its base, so reopening shows the same conflict with both texts, however often the
// editor is dropped and reopened, and "Keep mine" or "Use theirs" still end it.
TEST_F(Note, PendingConflictSurvivesRestarts) {
  for (const bool mine : {true, false}) {
    SCOPED_TRACE(mine ? "keep mine" : "use theirs");
    clash_on_the_title();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (int restart = 0; restart < 2; ++restart) {
      SCOPED_TRACE("restart " + std::to_string(restart));
      clock.advance(2 * base::kSecond);
      EXPECT_FALSE(sync.autosave(*doc, false));  // only the draft while the conflict is pending
      EXPECT_EQ(contents(path), "title?\n");
      reopen();  // the editor was dropped without settling the conflict
      EXPECT_EQ(opened, Outcome::recovered());
      EXPECT_EQ(doc->text(), "title!\n");
      ASSERT_EQ(sync.conflicts.size(), 1u);
      EXPECT_EQ(sync.conflicts[0].theirs, "?");
      EXPECT_EQ(doc->text().substr(sync.conflicts[0].start, sync.conflicts[0].end - sync.conflicts[0].start), "!");
      EXPECT_EQ(sync.base, "title?\n");
    }
    if (mine) {
      sync.keep_mine();
    } else {
      sync.use_theirs(*doc);
    }
    EXPECT_FALSE(sync.autosave(*doc, false));
    EXPECT_EQ(contents(path), mine ? "title!\n" : "title?\n");
    EXPECT_FALSE(draft_exists());
    reopen();
    EXPECT_FALSE(opened);
    EXPECT_TRUE(sync.conflicts.empty());
    ASSERT_TRUE(base::fs::remove_file(path));
  }
}

// Another program writes the file at one point of the sequence: right after the key, after the edit time is
// stamped, inside the tick's check, or at any step of the save, by replacing the file or by rewriting it in
// place, without moving its time on. A write that lands before the save has put the editor's text in place
// is a conflict with both texts (the editor's in the document, the other in the conflict and on disk); one
// that lands after it is a newer change of what was saved, merged and reported. Never a silent loss.
TEST_F(Note, OutsideWriteAtEveryPointOfTheSequence) {
  enum class At { KeyHandled, EditStamped, Tick };
  using S = FileSync::Step;
  struct Point {
    At at;
    std::optional<S> step;  // At::Tick: where in the check or the save
  };
  std::vector<Point> points{{At::KeyHandled, {}}, {At::EditStamped, {}}};
  for (S step : {S::Stamped, S::Read, S::SaveStarted, S::FirstCompared, S::Created, S::Written, S::LastCompared,
                 S::Renamed, S::Saved})
    points.push_back({At::Tick, step});
  struct Case {
    std::string base;
    size_t from, to;  // the user's edit
    std::string typed;
    std::string theirs;
    std::string kept;  // the document with the conflict: the editor's text and every change that does not clash
    std::string conflict_theirs;
  };
  for (const Case& c : std::vector<Case>{
           {"x = 1\n", 4, 5, "2", "x = 3\n", "x = 2\n", "3"},
           // The word "alpha" changed outside only and merges; the end of the line clashes.
           {"gamma alpha gamma delta\n", 23, 23, " epsilon", "gamma CHANGED OUTSIDE\n",
            "gamma CHANGED gamma delta epsilon\n", "OUTSIDE"},
       }) {
    std::string ours = c.base;
    ours.replace(c.from, c.to - c.from, c.typed);
    for (const bool in_place : {false, true}) {
      for (const Point& p : points) {
        SCOPED_TRACE(c.base + (in_place ? " in place" : " replaced") + " at " + std::to_string(int(p.at)) + "/" +
                     std::to_string(p.step ? int(*p.step) : -1));
        open(c.base);
        // Opened a while ago: the first check reads the file once, as the stamp has settled.
        clock.advance(kStampSettle);
        bool written = false;
        auto write = [&] {
          if (written) return;
          written = true;
          if (in_place) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.theirs;
          } else {
            ASSERT_TRUE(base::fs::atomic_write(path, c.theirs));
          }
        };
        sync.at_step = [&](FileSync::Step s) {
          if (p.at == At::Tick && s == *p.step) write();
        };
        doc->replace(c.from, c.to, c.typed);
        if (p.at == At::KeyHandled) write();
        sync.changed_at = clock.now();
        if (p.at == At::EditStamped) write();
        // Ticks as the editor runs them, the first one checking: a check before the save and after it.
        std::vector<Outcome> outcomes;
        for (uint64_t tick = 4; tick < 4 + 16; ++tick) {
          clock.advance(250 * kMs);
          if (auto o = sync.autosave(*doc, false)) outcomes.push_back(*o);
          if (tick % 4 == 0) {
            if (auto o = sync.check(*doc, false)) outcomes.push_back(*o);
          }
        }
        ASSERT_TRUE(written);
        const bool after_save = p.at == At::Tick && (*p.step == S::Renamed || *p.step == S::Saved);
        if (after_save) {
          EXPECT_TRUE(sync.conflicts.empty());
          EXPECT_EQ(doc->text(), c.theirs);
          EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::merged()});
          EXPECT_EQ(contents(path), c.theirs);
          doc->undo();
          EXPECT_EQ(doc->text(), ours) << "the editor's text is one undo away";
        } else {
          EXPECT_TRUE(outcomes.empty()) << debug(outcomes.front());
          EXPECT_EQ(doc->text(), c.kept);
          ASSERT_EQ(sync.conflicts.size(), 1u);
          EXPECT_EQ(sync.conflicts[0].theirs, c.conflict_theirs);
          EXPECT_EQ(contents(path), c.theirs);
          ASSERT_TRUE(draft());
          EXPECT_EQ(draft()->text, c.kept);
          EXPECT_EQ(draft()->base, c.base);
        }
        sync.at_step = nullptr;
        ASSERT_TRUE(base::fs::remove_file(path));
        (void)pennet_doc::draft::remove(drafts, path);
      }
    }
  }
}

// A write within the same tick of the file's clock as the editor's own save, with the same size, leaves the
// stamp as it was; the first check once the stamp has settled still reads the file, and merges the write.
TEST_F(Note, SameSizeWriteInTheTickOfTheSave) {
  open("x = 1\n");
  doc->replace(4, 5, "2");
  sync.changed_at = clock.now();
  clock.advance(base::kSecond);
  ASSERT_FALSE(sync.autosave(*doc, false));
  ASSERT_EQ(contents(path), "x = 2\n");
  const auto saved = read_stamp(path);
  ASSERT_TRUE(saved);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "x = 3\n";
  timespec times[2] = {{saved->seconds, long(saved->nanos)}, {saved->seconds, long(saved->nanos)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(read_stamp(path), saved);
  // The checks while the stamp settles read nothing (a long note is not read again every second).
  std::vector<FileSync::Step> steps;
  sync.at_step = [&](FileSync::Step s) { steps.push_back(s); };
  const base::Instant saved_at = clock.now();
  for (clock.advance(250 * kMs); clock.now().saturating_since(saved_at) < kStampSettle; clock.advance(250 * kMs))
    EXPECT_FALSE(sync.check(*doc, false));
  EXPECT_EQ(doc->text(), "x = 2\n");
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(sync.check(*doc, false), Outcome::merged());
  EXPECT_EQ(doc->text(), "x = 3\n");
  EXPECT_FALSE(sync.unsettled_since);
  // Settled, an unchanged stamp spares the read.
  steps.clear();
  clock.advance(base::kSecond);
  EXPECT_FALSE(sync.check(*doc, false));
  EXPECT_TRUE(steps.empty());
  sync.at_step = nullptr;
}

// A deleted file keeps the writing in a draft and says so at every check (once a second) until it is back.
TEST_F(Note, DeletedFile) {
  open("text\n");
  type("more\n");
  ASSERT_TRUE(base::fs::remove_file(path));
  for (int second = 0; second < 3; ++second) {
    const auto outcome = sync.check(*doc, false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Outcome::Kind::Problem);
    EXPECT_TRUE(outcome->message.starts_with("note.md: Cannot locate this file"));
    EXPECT_TRUE(outcome->message.ends_with(". Your writing is kept in a recovery draft.")) << outcome->message;
    clock.advance(base::kSecond);
  }
  ASSERT_TRUE(draft());
  EXPECT_EQ(draft()->text, "text\nmore\n");
  dir.write("note.md", "text\n");
  EXPECT_FALSE(sync.check(*doc, false));
  EXPECT_FALSE(sync.autosave(*doc, false));
  EXPECT_EQ(contents(path), "text\nmore\n");
  EXPECT_FALSE(draft_exists());
}

// A note typed past the size limit is saved; its file then cannot be read back, which every check says once
// the save's stamp has settled, but while the file is the one saved no draft repeats it (a draft of
// megabytes per check stalled the window).
// Another program's file over the limit is kept from as any unreadable file is: one draft per revision.
TEST_F(Note, NoteSavedPastTheSizeLimit) {
  open("text\n");
  type(std::string(pennet_doc::file::kOpenLimit, 'x'));
  clock.advance(base::kSecond);
  EXPECT_FALSE(sync.autosave(*doc, false));
  EXPECT_EQ(contents(path).size(), pennet_doc::file::kOpenLimit + 5);
  // Once the save's stamp has settled, the check reads the file back.
  clock.advance(kStampSettle);
  for (int tick = 0; tick < 3; ++tick) {
    const auto outcome = sync.check(*doc, false);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->message, "note.md: Pennet opens documents up to 8 MiB.");
    EXPECT_FALSE(draft_exists());
    clock.advance(base::kSecond);
  }

  outside(std::string(pennet_doc::file::kOpenLimit + 1, 'y'));
  const auto outcome = sync.check(*doc, false);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->message, "note.md: Pennet opens documents up to 8 MiB. Your writing is kept in a recovery draft.");
  ASSERT_TRUE(draft_exists());
  ASSERT_TRUE(base::fs::remove_file(pennet_doc::draft::draft_path(drafts, path)));
  EXPECT_TRUE(sync.check(*doc, false));
  EXPECT_FALSE(draft_exists()) << "the same revision is drafted once";
  type("z");
  EXPECT_TRUE(sync.check(*doc, false));
  EXPECT_TRUE(draft_exists()) << "a new revision is drafted again";
}

// Opening a note takes its draft back: an equal one is removed silently, a different one is merged with
// the disk and reported; an unreadable one is reported and the disk text shown.
TEST_F(Note, DraftsAtOpen) {
  path = dir.write("note.md", "a\nb\n");
  ASSERT_TRUE(pennet_doc::draft::write(drafts, path, "a\nb\n", "a\nb\n"));
  reopen();
  EXPECT_FALSE(opened);
  EXPECT_FALSE(draft_exists());

  // The draft added a line at the end; the disk changed the first one since.
  ASSERT_TRUE(pennet_doc::draft::write(drafts, path, "a\nb\n", "a\nb\nc\n"));
  dir.write("note.md", "A\nb\n");
  reopen();
  EXPECT_EQ(opened, Outcome::recovered());
  EXPECT_EQ(doc->text(), "A\nb\nc\n");
  EXPECT_EQ(sync.base, "A\nb\n");
  EXPECT_EQ(sync.changed_at, clock.now().saturating_sub(base::kSecond));
  EXPECT_TRUE(draft_exists()) << "the draft stays until a save succeeds";
  EXPECT_FALSE(sync.autosave(*doc, false));
  EXPECT_EQ(contents(path), "A\nb\nc\n");
  EXPECT_FALSE(draft_exists());

  support.write("drafts/" + base::fs::file_name(pennet_doc::draft::draft_path(drafts, path)), "{not json");
  reopen();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->kind, Outcome::Kind::Problem);
  EXPECT_EQ(doc->text(), "A\nb\nc\n");
}

// A draft larger than a note can be is not taken back: the note opens with the disk's text, the strip says
// why, and the draft stays where it is.
TEST_F(Note, DraftLargerThanANoteIsLeftInPlace) {
  path = dir.write("note.md", "a\n");
  ASSERT_TRUE(pennet_doc::draft::write(drafts, path, "a\n", std::string(pennet_doc::file::kOpenLimit + 1, 'x')));
  reopen();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->kind, Outcome::Kind::Problem);
  EXPECT_TRUE(opened->message.ends_with("holds more than a note can (8 MiB); it was left in place")) << opened->message;
  EXPECT_EQ(doc->text(), "a\n");
  EXPECT_TRUE(draft_exists());
}

// A note whose file name is not UTF-8 keeps its unsaved writing in a draft like any other, and a reopening
// takes it back.
TEST_F(Note, DraftOfANoteNamedInBytesThatAreNotUtf8) {
  path = dir.write("bad\xffname.md", "text\n");
  reopen();
  save_with_the_file_gone();
  ASSERT_TRUE(draft());
  EXPECT_EQ(draft()->path, path);
  dir.write("bad\xffname.md", "text\n");
  reopen();
  EXPECT_EQ(opened, Outcome::recovered());
  EXPECT_EQ(doc->text(), "text\nmore\n");
}

// A save refused because another program changed the file merges that change and writes again.
TEST_F(Note, SaveFailingOnOutsideChangeMergesAndWrites) {
  open("one\ntwo\n");
  type("three\n");
  // Changed behind the check's back: same size and time, so only the save notices.
  const auto stamp = sync.stamp;
  ASSERT_TRUE(base::fs::atomic_write(path, "ONE\ntwo\n"));
  clock.advance(base::kSecond);
  EXPECT_EQ(sync.autosave(*doc, false), Outcome::merged());
  EXPECT_EQ(doc->text(), "ONE\ntwo\nthree\n");
  EXPECT_EQ(contents(path), "ONE\ntwo\nthree\n");
  EXPECT_FALSE(sync.changed_at);
  EXPECT_NE(sync.stamp, stamp);
}

// A save that fails otherwise (here the file is gone) keeps a draft and says why; the next tick tries again.
TEST_F(Note, SaveFailingOtherwise) {
  open("text\n");
  save_with_the_file_gone();
  EXPECT_TRUE(sync.changed_at);
  EXPECT_TRUE(draft_exists());
  dir.write("note.md", "text\n");
  EXPECT_FALSE(sync.autosave(*doc, false));
  EXPECT_EQ(contents(path), "text\nmore\n");
  EXPECT_FALSE(draft_exists());
}

// With conflicts pending each tick asks for the draft, but it is rewritten only when the text or the base
// changed since it was last written.
TEST_F(Note, UnchangedDraftIsNotRewritten) {
  clash_on_the_title();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::string file = pennet_doc::draft::draft_path(drafts, path);
  ASSERT_TRUE(base::fs::remove_file(file));
  for (int tick = 0; tick < 6; ++tick, clock.advance(250 * kMs)) EXPECT_FALSE(sync.autosave(*doc, false));
  EXPECT_FALSE(base::fs::exists(file)) << "an unchanged draft was written again";
  type("x");
  clock.advance(base::kSecond);
  EXPECT_FALSE(sync.autosave(*doc, false));
  ASSERT_TRUE(draft());
  EXPECT_EQ(draft()->text, "title!\nx");
  // A new base (the file changed again) rewrites it too; the draft's base stays the text both sides last
  // agreed on.
  ASSERT_TRUE(base::fs::remove_file(file));
  outside("title??\n");
  EXPECT_FALSE(sync.check(*doc, false));
  ASSERT_TRUE(draft());
  EXPECT_EQ(draft()->base, "title\n");
  EXPECT_EQ(sync.base, "title??\n");
  ASSERT_EQ(sync.conflicts.size(), 1u);
  EXPECT_EQ(sync.conflicts[0].theirs, "??");
}

// The Save action while the text equals the file writes nothing and removes a stale draft; a forced save
// with nothing pending does nothing.
TEST_F(Note, ForcedSaveWithNothingToWrite) {
  open("same\n");
  ASSERT_TRUE(pennet_doc::draft::write(drafts, path, "same\n", "other\n"));
  EXPECT_FALSE(sync.autosave(*doc, true));
  EXPECT_TRUE(draft_exists());
  sync.changed_at = clock.now();
  EXPECT_FALSE(sync.autosave(*doc, true));
  EXPECT_FALSE(sync.changed_at);
  EXPECT_FALSE(draft_exists());
}

// A moved note drops the draft under its old path and reads the stamp of the new one.
TEST_F(Note, Moved) {
  open("text\n");
  type("more");
  ASSERT_TRUE(sync.keep_draft(doc->text()) == std::nullopt);
  const std::string old = path;
  const std::string moved = dir.file("moved.md");
  ASSERT_TRUE(base::fs::rename(old, moved));
  sync.moved(moved);
  EXPECT_FALSE(base::fs::exists(pennet_doc::draft::draft_path(drafts, old)));
  EXPECT_EQ(sync.path, moved);
  EXPECT_EQ(sync.stamp, read_stamp(moved));
  EXPECT_TRUE(sync.changed_at);
  clock.advance(base::kSecond);
  EXPECT_FALSE(sync.autosave(*doc, false));
  EXPECT_EQ(contents(moved), "text\nmore");
}

TEST(Outcome, DebugForm) {
  EXPECT_EQ(debug(Outcome::recovered()), "Recovered");
  EXPECT_EQ(debug(Outcome::merged()), "Merged");
  EXPECT_EQ(debug(Outcome::problem("Couldn't save: \"x\"")), "Problem(\"Couldn't save: \\\"x\\\"\")");
}

}  // namespace
}  // namespace pennet_editor::sync
