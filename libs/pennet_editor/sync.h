// The link between an open note and its file: outside changes merged into the open text, autosave, and
// recovery drafts while the text cannot be written. Everything runs on the caller's thread (the UI thread)
// and reads time from an injected clock. UI-free.
//
// Also here: the file-system halves of giving an untitled note its file and of renaming a note after its
// title, kept apart from the editor so that a crash test can run them in a child process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "pennet_doc/merge.h"

namespace pennet_editor::state {
class Document;
}

namespace pennet_editor::sync {

// What opening, checking or saving a note reports.
struct Outcome {
  enum class Kind { Recovered, Merged, Problem };
  Kind kind = Kind::Merged;
  std::string message;  // Problem only: a short sentence for the user

  static Outcome recovered() { return {Kind::Recovered, {}}; }
  static Outcome merged() { return {Kind::Merged, {}}; }
  static Outcome problem(std::string message) { return {Kind::Problem, std::move(message)}; }

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// "Recovered", "Merged", or "Problem" with the message quoted in parentheses.
std::string debug(const Outcome& outcome);

// Whether an outcome is a Problem with writing the note (a failed save, a draft that could not be written,
// a file that could not be read back): a later successful save of the note ends it.
bool about_saving(const Outcome& outcome);

// The file's size and modification time as last seen.
struct Stamp {
  uint64_t size = 0;
  int64_t seconds = 0;
  uint32_t nanos = 0;

  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The stamp of the file at `path`, read without opening it; none when its metadata cannot be read.
std::optional<Stamp> read_stamp(std::string_view path);

// How long after a stamp was taken a check must read the file once more before it trusts the stamp: a write
// within the same tick of the file's clock, with the same size, leaves size and time as they were.
inline constexpr base::Nanos kStampSettle = 2 * base::kSecond;

// How long one check may spend merging an outside change before the rest of the merge goes coarse.
inline constexpr base::Nanos kMergeBudget = 400 * base::kMillisecond;

struct Opening;

// One open note's link to its file.
struct FileSync {
  std::string path;
  // The text last read from or written to the file: the merge ancestor.
  std::string base;
  // Regions both the editor and another program changed; a banner offers to settle them. Ranges are in
  // the document text as it stood right after the merge.
  std::vector<pennet_doc::Conflict> conflicts;
  // While conflicts are pending: the text both sides last agreed on. Later merges and the draft take it as
  // their base, so a second outside change or a reopening finds the same conflicts instead of one side.
  std::optional<std::string> agreed;
  // The recovery-draft folder; none: no draft is ever written, read or removed.
  std::optional<std::string> drafts;
  // The last edit not yet saved; none while nothing waits to be written.
  std::optional<base::Instant> changed_at;
  // The file as last seen; none when its metadata could not be read.
  std::optional<Stamp> stamp;
  // When `stamp` was taken, until a check has read the file under it kStampSettle later: the first check
  // that late reads the file even when the stamp is unchanged.
  std::optional<base::Instant> unsettled_since;
  // The document revision right after the last merge a check applied.
  uint64_t merged_at = 0;
  const base::Clock* clock = &base::system_clock();

  // Links a note to its file from the text just read. A recovery draft that differs from the disk is merged
  // into the text to show and reported as Recovered; one equal to the disk is removed.
  static Opening open(std::string path, std::string disk, std::optional<std::string> drafts,
                      const base::Clock& clock = base::system_clock());

  // Looks for an outside change (one metadata call while the file is unchanged, unless forced) and merges
  // it into the document. Conflicts are kept with a draft and report nothing: the banner shows them.
  std::optional<Outcome> check(state::Document& doc, bool force);
  // Writes the document when its last edit is a whole second old (at once when forced). While conflicts are
  // pending only the draft is written, and only when its text or base changed since it was last written.
  std::optional<Outcome> autosave(state::Document& doc, bool force);
  // Settles the conflicts for the disk: only their regions right after the merge, the whole text to the
  // disk's text once the document was edited since.
  void use_theirs(state::Document& doc);
  // Settles the conflicts for the open text, written on the next tick.
  void keep_mine();
  // The note's file now lives at `new_path`; the draft under the old path goes.
  void moved(std::string new_path);
  // Writes the recovery draft of `text`; a failure is reported as a Problem.
  std::optional<Outcome> keep_draft(std::string_view text);
  // Saves `text` over the file while the file still holds `base`.
  base::Result<void> write_file(std::string_view text);

  // Test seam: the points of a check and of a save at which another program's write may land, in order.
  enum class Step { Stamped, Read, SaveStarted, FirstCompared, Created, Written, LastCompared, Renamed, Saved };
  std::function<void(Step)> at_step;

  // The draft on disk as last written: the document revision and the base version it was written from.
  // Not part of the note's state; it only saves rewriting an unchanged draft.
  struct Drafted {
    uint64_t revision = 0;
    uint64_t base_version = 0;
    friend bool operator==(const Drafted&, const Drafted&) = default;
  };
  std::optional<Drafted> drafted;
  // Counts every change of `base`.
  uint64_t base_version = 0;
  // Counts the successful writes of the file.
  uint64_t saves = 0;

 private:
  void step(Step point);
  void set_base(std::string text);
  void remove_draft();
  std::optional<Outcome> draft_document(const state::Document& doc);
};

// What opening a note gives: the file sync, the text to show and what to tell the user.
struct Opening {
  FileSync sync;
  std::string text;
  std::optional<Outcome> outcome;
};

// ---- The file-system halves of naming a note

// Called with the chosen path just before the file is moved there. A test seam: a file made there now
// must survive, and the note takes the next free name.
using BeforeRename = std::function<void(const std::string& target)>;

// Gives a note its file in `folder` (made with its parents): the text goes into a temporary file (mode 0666
// less the umask) that is flushed to the device, then moved without replacing anything to the first free
// name of `slug` (the next one when the name was taken meanwhile), and the folder is flushed. So the note
// appears whole or not at all, and never over another file. Returns the path made.
base::Result<std::string> make_note_file(std::string_view folder, std::string_view slug, std::string_view text,
                                         const BeforeRename& before_rename = {});

// Renames the note at `path` to the first free name of `slug` in its folder, never replacing another file
// (a name taken meanwhile gives the next one). Returns the new path; the old one when the slug already
// names the file.
base::Result<std::string> rename_after(std::string_view path, std::string_view slug,
                                       const BeforeRename& before_rename = {});

}  // namespace pennet_editor::sync
