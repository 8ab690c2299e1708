// The support folder and recovery drafts: where the program keeps its own files, and the unsaved text
// of a note kept with the base it was edited from, so that a later opening can merge it back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/fs.h"
#include "pennet_doc/merge.h"

namespace pennet_doc {

// A recovery draft: the note's unsaved text and the text it was edited from.
struct Draft {
  uint32_t version = 1;  // only 1 is written and accepted
  std::string path;      // the note's path as the caller gave it
  std::string base;      // the note's text as last read from or written to its file
  std::string text;      // the editor's text that was not saved

  friend bool operator==(const Draft&, const Draft&) = default;
};

// A draft merged with the note's text on disk.
struct Recovery {
  std::string text;                 // the draft's text with every non-clashing change on disk applied
  std::string disk;                 // the note's text on disk that the draft was merged with
  std::vector<Conflict> conflicts;  // ranges in `text`
};

namespace draft {

// The support folder: $PENNET_HOME whenever it is set (even empty). Otherwise the per-user data
// folder's "Pennet" when anything exists there, else the older "Kallo" beside it when that is a folder,
// else "Pennet" (not created). None without a home. Nothing is created or checked beyond that.
std::optional<std::string> app_dir();

// Renames the older application's folder to the new name when only the old one exists and
// $PENNET_HOME is unset; never replaces anything. The pair (old, new) when it moved, else none.
std::optional<std::pair<std::string, std::string>> migrate_app_dir();

// The drafts folder: $PENNET_DRAFTS whenever it is set, else "drafts" in the support folder.
std::optional<std::string> default_dir();

// "{stem}-{hash:016x}.json" in `dir`: the note's file-name stem reduced to its first 32 letters and
// digits, and the 64-bit FNV-1a hash of the note path's bytes.
std::string draft_path(std::string_view dir, std::string_view note);

// The note's draft; none when there is none. A draft that does not parse, or that belongs to another
// note or format version, is an error and stays on disk.
base::Result<std::optional<Draft>> read(std::string_view dir, std::string_view note);

// Writes the note's draft atomically (owner-only, flushed to the device), creating the drafts folder.
// `fail_at` is a test seam that makes one stage of the replace fail.
base::Result<void> write(std::string_view dir, std::string_view note, std::string_view base, std::string_view text,
                         const std::function<bool(base::fs::WriteStage)>& fail_at = {});

// Deletes the note's draft; no draft is no error.
base::Result<void> remove(std::string_view dir, std::string_view note);

// Merges the draft's unsaved text with what the file holds now, the draft's base as common ancestor.
Recovery recover(const Draft& draft, std::string_view disk, const base::Clock& clock = base::system_clock());

}  // namespace draft
}  // namespace pennet_doc
