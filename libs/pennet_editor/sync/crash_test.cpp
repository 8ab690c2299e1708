// Crash safety of naming and autosave: a child process makes a note's file, then keeps changing its text and
// title, saving through FileSync, renaming the file after the title and now and then writing a recovery
// draft, and reports every version it saved; it is killed at random points of that work. After every kill
// the folder holds one note (none only while it was being made) with one whole version: the last one the
// child reported saved or the one after it. Every draft is whole.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/kill_loop.h"
#include "base/temp_dir.h"
#include "pennet_doc/draft.h"
#include "pennet_doc/file.h"
#include "pennet_editor/session.h"
#include "pennet_editor/state.h"
#include "pennet_editor/sync.h"

namespace pennet_editor::sync {
namespace {

constexpr int kKills = 600;
// The first kills each start from an empty folder, so that they fall into the making of the note too.
constexpr int kMakingKills = 100;
constexpr int kTitles = 5;

std::string title(uint64_t version) { return "Note " + std::to_string(version % kTitles); }

// A version of the note that names itself: its title, its number, then lines whose count and letters
// depend on the number, so that no cut or mix of two versions is a version.
std::string version_text(uint64_t version) {
  std::string s = "# " + title(version) + "\n\nversion " + std::to_string(version) + "\n";
  const uint64_t lines = 50 + (version * 37) % 150;
  const char letter = static_cast<char>('a' + version % 26);
  for (uint64_t i = 0; i < lines; ++i) s += std::string(1 + i % 50, letter) + " " + std::to_string(i) + "\n";
  return s;
}

// The version a text claims to be, when it is that version exactly.
std::optional<uint64_t> whole_version(std::string_view text) {
  const std::string_view tag = "\nversion ";
  const size_t at = text.find(tag);
  if (at == std::string_view::npos) return std::nullopt;
  uint64_t version = 0;
  const char* from = text.data() + at + tag.size();
  if (std::from_chars(from, text.data() + text.size(), version).ec != std::errc()) return std::nullopt;
  if (version_text(version) != text) return std::nullopt;
  return version;
}

std::vector<std::string> notes_in(const std::string& folder) {
  std::vector<std::string> out;
  if (auto entries = base::fs::list_dir(folder))
    for (const auto& e : *entries)
      if (e.name.ends_with(".md")) out.push_back(base::fs::join(folder, e.name));
  return out;
}

// The child: takes up the note where the last child was killed, or makes it, then changes it forever. It
// reports the version it took up or made, then every version it saved and named.
[[noreturn]] void write_forever(const std::string& folder, const std::string& drafts,
                                const base::kill_loop::Progress& progress) {
  const std::vector<std::string> found = notes_in(folder);
  if (found.size() > 1) ::_exit(2);
  uint64_t version = 0;
  std::string path;
  if (found.empty()) {
    auto made = make_note_file(folder, session::slug(title(0)), version_text(0));
    if (!made) ::_exit(3);
    path = *made;
  } else {
    path = found.front();
    auto read = pennet_doc::file::read(path);
    if (!read) ::_exit(4);
    auto v = whole_version(read->text);
    if (!v) ::_exit(5);
    version = *v;
  }
  auto read = pennet_doc::file::read(path);
  if (!read) ::_exit(6);
  Opening opening = FileSync::open(read->path, read->text, drafts);
  FileSync sync = std::move(opening.sync);
  // A draft a killed child left under this name is taken back; its conflicts are settled for the text.
  if (!sync.conflicts.empty()) sync.keep_mine();
  state::Document doc(opening.text);
  progress.report(version);
  for (;;) {
    ++version;
    doc.replace(0, doc.text().size(), version_text(version));
    sync.changed_at = base::system_clock().now();
    if (version % 3 == 0 && sync.keep_draft(doc.text())) ::_exit(7);
    if (sync.autosave(doc, true)) ::_exit(8);
    auto renamed = rename_after(sync.path, session::slug(title(version)));
    if (!renamed) ::_exit(9);
    if (*renamed != sync.path) sync.moved(*renamed);
    progress.report(version);
  }
}

TEST(CrashSafety, KilledNamingAndAutosaveLeaveOneWholeNote) {
  base::TempDir dir;
  const std::string drafts = dir.file("drafts");
  ASSERT_TRUE(base::fs::create_dirs(drafts));
  ASSERT_TRUE(base::fs::create_dirs(dir.file("notes")));
  // Drafts are filed under the note's canonical path.
  const std::string folder = *base::fs::canonical(dir.file("notes"));
  std::vector<std::string> names;
  for (uint64_t t = 0; t < kTitles; ++t) names.push_back(session::slug(title(t)) + ".md");
  bool made = false;
  // Whether the folder held the note when the child now killed started: then it must still hold it.
  bool had_note = false;
  int without_note = 0;
  std::vector<uint64_t> seen;
  const auto counts = base::kill_loop::kill_repeatedly(
      kKills, {folder, drafts},
      [&](const base::kill_loop::Progress& progress) { write_forever(folder, drafts, progress); },
      [&](const base::kill_loop::Seen& child) {
        const bool making = child.kill < kMakingKills;
        const std::vector<std::string> found = notes_in(folder);
        ASSERT_LE(found.size(), 1u) << "two notes after a kill";
        if (found.empty()) {
          EXPECT_FALSE(had_note) << "the note vanished";
          EXPECT_FALSE(child.last) << "the note vanished after the child made it";
          ++without_note;
          return;
        }
        made = true;
        had_note = true;
        auto text = base::fs::read_file(found.front(), 1 << 24);
        ASSERT_TRUE(text);
        const auto version = whole_version(*text);
        ASSERT_TRUE(version) << "not a whole version: " << text->size() << " bytes";
        // Named after a title, though not always its own: the kill may fall between the save and the rename.
        EXPECT_NE(std::find(names.begin(), names.end(), base::fs::file_name(found.front())), names.end());
        // A save the child finished stays; at most the one it was making when killed went through too.
        if (child.last) {
          EXPECT_GE(*version, *child.last) << "a finished save was lost";
          EXPECT_LE(*version, *child.last + 1) << "a version the child never wrote";
        }
        if (!making && !seen.empty()) {
          EXPECT_GE(*version, seen.back()) << "the note went back";
        }
        seen.push_back(*version);
        // Every draft the child may have left under any of the note's names is whole.
        for (const std::string& name : names) {
          auto draft = pennet_doc::draft::read(drafts, base::fs::join(folder, name));
          ASSERT_TRUE(draft) << draft.error().to_string();
          if (!*draft) continue;
          EXPECT_TRUE(whole_version((*draft)->text)) << "a broken draft text";
          EXPECT_TRUE(whole_version((*draft)->base)) << "a broken draft base";
        }
        if (making && child.kill + 1 < kMakingKills) {
          // The next child makes the note again.
          ASSERT_TRUE(base::fs::remove_file(found.front()));
          // Its versions count from the start again.
          had_note = false;
          seen.clear();
          auto entries = base::fs::list_dir(drafts);
          ASSERT_TRUE(entries);
          for (const auto& e : *entries) ASSERT_TRUE(base::fs::remove_file(base::fs::join(drafts, e.name)));
        }
      });
  EXPECT_EQ(counts.kills, kKills);
  EXPECT_TRUE(made);
  EXPECT_GT(counts.interrupted, 0) << "no kill fell into a write";
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.back(), seen.front()) << "the writer never got anywhere";
  RecordProperty("kills", counts.kills);
  RecordProperty("kills_during_a_write", counts.interrupted);
  RecordProperty("kills_before_the_note_was_made", without_note);
  RecordProperty("versions_saved", counts.reports);
  std::printf(
      "kills: %d, during a write: %d, before the note was made: %d, versions reported: %d, last version: %llu\n",
      counts.kills, counts.interrupted, without_note, counts.reports, static_cast<unsigned long long>(seen.back()));
}

}  // namespace
}  // namespace pennet_editor::sync
