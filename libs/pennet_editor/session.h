#pragma once
// The user's working set as it survives a restart (recent notes and folders, where the user was in each
// note, the open windows, the chosen notes folder, the format-bar pin), the seen copies that mark what
// changed while the user was away, the notes folder with its migration from the older application, and
// small helpers that turn note text into names and paths.
//
// UI-free: the store owns one Session and calls into it on the UI thread. Paths are byte strings held as
// the callers give them; every comparison of two paths is made component by component (base::fs).

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/fs.h"
#include "pennet_doc/tree.h"

namespace pennet_editor {

// Where the user was in one note. Offsets are stored as given; the reader clamps them to the note.
struct Place {
  uint64_t caret = 0;  // byte offset of the caret
  uint64_t top = 0;    // byte offset of the start of the first visible line
  float dy = 0.0f;     // how far the view was scrolled past that line
  uint64_t seen = 0;   // when the note was last open, milliseconds since the Unix epoch

  friend bool operator==(const Place&, const Place&) = default;
};

// One window to restore at the next start.
struct WindowState {
  std::optional<std::string> folder;  // the sidebar's folder
  std::optional<std::string> file;    // the note shown
  bool sidebar = false;

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

namespace session {

// Hash and equality of paths by their components, so /a//b/ and /a/b are one key.
struct PathHash {
  size_t operator()(std::string_view path) const;
};
struct PathEq {
  bool operator()(std::string_view a, std::string_view b) const;
};

using Places = std::unordered_map<std::string, Place, PathHash, PathEq>;

inline constexpr size_t kRecentFiles = 60;
inline constexpr size_t kRecentFolders = 12;

}  // namespace session

// The persisted working set, in the field order of session.json.
struct Session {
  std::vector<std::string> recent_files;    // newest first
  std::vector<std::string> recent_folders;  // newest first
  session::Places places;
  std::vector<WindowState> windows;
  std::optional<std::string> notes;  // the chosen notes folder; none means the default
  bool format_pinned = false;

  friend bool operator==(const Session&, const Session&) = default;

  // Reads session.json. Never fails: anything wrong with the file gives the default Session.
  static Session load(std::string_view path);
  // Writes the whole session atomically (owner-only, no flush), creating the parent folders. `fail_at` is a
  // test seam that makes one stage of the replace fail.
  base::Result<void> save(std::string_view path, const std::function<bool(base::fs::WriteStage)>& fail_at = {}) const;
  // The file's bytes as save writes them. An entry whose path is not UTF-8 cannot be stored: it is left out
  // with a warning in the log (a window whole; the notes folder becomes the default), the rest is written.
  base::Result<std::string> serialize() const;

  // Follows a rename or move from `old_path` to `new_path` through the lists, places, windows and the
  // seen copies. `notes` is left as it is: it names the folder the user chose.
  void moved(std::string_view old_path, std::string_view new_path);
  // Forgets a deleted note or folder (and everything under it) in the lists and places.
  void removed(std::string_view path);
  // The newest recent note under `folder` that is still a regular file.
  std::optional<std::string> last_in(std::string_view folder) const;
  // Whether the note's file changed more than a second after the user last had it open.
  bool changed_since_seen(std::string_view path, const std::optional<pennet_doc::FileTime>& modified) const;
  // Moves Documents/Kallo to Documents/Pennet when that is safe and makes the working set follow it.
  // The pair (old, new) as built from HOME when it moved.
  std::optional<std::pair<std::string, std::string>> migrate_notes();
};

namespace session {

// Working set ---------------------------------------------------------------------------------------

// Makes `path` the newest entry of a recent list, dropping any equal entry and the oldest beyond `cap`.
void remember_recent(std::vector<std::string>& list, std::string_view path, size_t cap);

// `path` with its leading `old_root` replaced by `new_root`; unchanged when it does not lie under it.
std::string reroot(std::string_view path, std::string_view old_root, std::string_view new_root);

// Seen copies -----------------------------------------------------------------------------------------

// A byte range of a note's text.
struct Range {
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const Range&, const Range&) = default;
};

// The seen folder: "seen" in the support folder; none without one.
std::optional<std::string> seen_dir();
// The seen copy of a note: the FNV-1a hash of the path's bytes as 16 hex digits, then ".md".
std::string seen_path(std::string_view seen_folder, std::string_view note);
// The note's text as the user last had it; none when there is no readable UTF-8 copy.
std::optional<std::string> last_seen(std::string_view note);
// Makes `text` the note's seen copy; does not write when the copy already holds it. Failures are logged.
void keep_seen(std::string_view note, std::string_view text);
// The lines of `text` that differ from `seen`: whole lines without their last line break, in order, not
// overlapping. The diff gives up looking for the smallest difference 100 ms after the call starts.
std::vector<Range> changed_lines(std::string_view seen, std::string_view text,
                                 const base::Clock& clock = base::system_clock());

// Note names and link paths ---------------------------------------------------------------------------

// The title of a note: its first non-blank line without heading, quote and list marks and inline marks.
std::optional<std::string> title_of(std::string_view text);
// A file-name stem from a title: lower-case letters and digits joined by single '-', about 60 at most.
std::string slug(std::string_view title);
// The first of slug.md, slug-2.md, … in `folder` that does not exist or is `current` itself.
std::string free_name(std::string_view folder, std::string_view slug,
                      const std::optional<std::string_view>& current = std::nullopt);
// The path of `target` relative to the folder `base`, as written in a Markdown link.
std::string relative_link(std::string_view base, std::string_view target);
// The path for display, with the home folder written as "~".
std::string tilde(std::string_view path);

// Moves a path to the Trash. On macOS through /usr/bin/trash; elsewhere through the handler the UI layer
// installs (the desktop's trash service), and without one it fails.
base::Result<void> trash(std::string_view path);
using TrashHandler = std::function<base::Result<void>(std::string_view path)>;
void set_trash_handler(TrashHandler handler);

// Notes folder ----------------------------------------------------------------------------------------

// Documents/Pennet when anything is there, else Documents/Kallo when that is a folder, else
// Documents/Pennet (not created). None without HOME.
std::optional<std::string> default_notes();
// Whether a process named exactly "kallo" runs now; false when pgrep cannot be run.
bool old_app_running();

}  // namespace session
}  // namespace pennet_editor
