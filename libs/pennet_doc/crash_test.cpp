// Crash safety of saving: a child process saves (or writes drafts) in a loop, reporting every write it
// finished, and is killed at random points of its writes; after every kill the note (or draft) must hold
// the old or the new text in full.
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/kill_loop.h"
#include "base/temp_dir.h"
#include "pennet_doc/draft.h"
#include "pennet_doc/file.h"

namespace pennet_doc {
namespace {

constexpr int kKills = 250;

// Two texts of different lengths and letters, so that a mix or a cut of them is never one of them.
std::string text_a() {
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "line " + std::to_string(i) + " of the first text\n";
  return s;
}
std::string text_b() { return std::string(50'000, 'b') + "\n"; }

using base::kill_loop::Progress;
using base::kill_loop::Seen;

// Forks `writer` `kKills` times, kills it at a random point of its work and runs `check` after each kill.
// Some kills must have fallen into a write (left a temporary file), or the test proved nothing.
void kill_repeatedly(const std::string& dir, const std::function<void(const Progress&)>& writer,
                     const std::function<void(const Seen&)>& check) {
  const auto counts = base::kill_loop::kill_repeatedly(kKills, {dir}, writer, check);
  EXPECT_GT(counts.interrupted, 0) << "no kill fell into a write";
  testing::Test::RecordProperty("kills", counts.kills);
  testing::Test::RecordProperty("kills_during_a_write", counts.interrupted);
  testing::Test::RecordProperty("writes_finished", counts.reports);
}

TEST(CrashSafety, KilledSaveLeavesOldOrNewNote) {
  base::TempDir dir;
  const std::string a = text_a(), b = text_b();
  std::string note = dir.write("note.md", a);
  kill_repeatedly(
      dir.path(),
      [&](const Progress& progress) {
        auto current = file::read(note);
        if (!current) ::_exit(2);
        std::string text = current->text;
        progress.report();
        for (;;) {
          std::string next = text == a ? b : a;
          if (!file::save(note, text, next)) ::_exit(3);
          text = next;
          progress.report();
        }
      },
      [&](const Seen&) {
        auto now = file::read(note);
        ASSERT_TRUE(now) << now.error().to_string();
        EXPECT_TRUE(now->text == a || now->text == b) << "a note of " << now->text.size() << " bytes";
      });
}

TEST(CrashSafety, KilledDraftWriteLeavesOldOrNewDraft) {
  base::TempDir dir;
  // Smaller texts: JSON escaping and parsing would otherwise take most of each round.
  const std::string a = text_a().substr(0, 8000), b = text_b().substr(0, 5000);
  const std::string note = "/notes/n.md";
  ASSERT_TRUE(draft::write(dir.path(), note, "base", a));
  kill_repeatedly(
      dir.path(),
      [&](const Progress& progress) {
        for (int i = 0;; ++i) {
          if (!draft::write(dir.path(), note, "base", i % 2 ? a : b)) ::_exit(3);
          progress.report();
        }
      },
      [&](const Seen&) {
        auto now = draft::read(dir.path(), note);
        ASSERT_TRUE(now) << now.error().to_string();
        ASSERT_TRUE(now->has_value());
        EXPECT_EQ((*now)->base, "base");
        EXPECT_TRUE((*now)->text == a || (*now)->text == b) << "a draft text of " << (*now)->text.size() << " bytes";
      });
}

}  // namespace
}  // namespace pennet_doc
