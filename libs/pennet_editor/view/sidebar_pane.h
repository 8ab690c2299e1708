// The sidebar's state in a window: whether the column shows and on which tab, the folder its Files tab
// lists (its tree, the rows in view, the expanded folders and the notes marked as changed), and which of
// the loads it started is the newest. The files module (view/files) reads and draws it; the Editor and the
// files module change it only through these methods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pennet_doc/tree.h"
#include "ui/list.h"

namespace pennet_editor::view {

// The folder the sidebar lists.
struct FolderView {
  FolderView() = default;
  // The folder at `path`, nothing read yet.
  explicit FolderView(std::string path) : path(std::move(path)) {}

  std::string path;
  std::optional<pennet_doc::Tree> tree;  // none until a scan has finished
  std::optional<std::string> error;      // the last scan's failure
  bool scanning = false;
  bool notes_folder = false;                 // the folder is the notes folder
  std::unordered_set<std::string> expanded;  // the folders whose children the Files tab shows
  std::unordered_set<std::string> changed;   // notes changed since the user last had them open
  std::vector<pennet_doc::tree::Line> rows;  // the visible rows, from the tree and the expanded set
  ui::ListState list;                        // the Files tab's scrolling list of rows
};

// "Notes" for the notes folder, else the folder's last component, else its whole path.
std::string file_label(const FolderView& folder);

// Which run of rows a rebuild replaced: the rows before `prefix` and the last rows after it stayed; of
// the old rows `removed` went, `inserted` new ones came in their place.
struct RowChange {
  size_t prefix = 0;
  size_t removed = 0;
  size_t inserted = 0;
  friend bool operator==(const RowChange&, const RowChange&) = default;
};
// Rows are the same when their paths are (component by component) and both are folders or both notes.
RowChange row_change(const std::vector<pennet_doc::tree::Line>& old_rows,
                     const std::vector<pennet_doc::tree::Line>& new_rows);

// Whether the row is marked as changed: a changed note, or a collapsed folder holding one.
bool row_changed(const FolderView& folder, const pennet_doc::tree::Line& line);

class SidebarPane {
 public:
  bool shown() const { return shown_; }
  bool outline_tab() const { return outline_tab_; }
  void set_shown(bool shown) { shown_ = shown; }
  void set_outline_tab(bool outline_tab) { outline_tab_ = outline_tab; }

  // The listed folder; none when the window lists none.
  const FolderView* folder() const { return folder_ ? &*folder_ : nullptr; }
  std::optional<std::string> folder_path() const;
  // Lists another folder in place of the one listed (none: the window lists no folder).
  void list(std::optional<FolderView> folder);

  // Marks a scan of the listed folder as running; false, marking nothing, without a folder or while one runs.
  bool start_scan();
  // A finished scan of `scanned`: dropped when another folder is listed by now, else it replaces the
  // listing, and the first tree shows the open note's row. False when nothing changed (an unchanged tree,
  // or a dropped scan).
  bool take_scan(const std::string& scanned, base::Result<pennet_doc::Tree> result,
                 const std::optional<std::string>& open_note);

  // A click on a folder row: it expands, or collapses when it was expanded.
  void toggle_expanded(const std::string& folder_path);
  // The folder's children show from the next listing on.
  void expand(const std::string& folder_path);
  // A note inside the listed folder: the folders leading to it expand and its row is scrolled into view.
  void expand_to(const std::string& note);
  // The notes marked as changed.
  void set_changed(std::unordered_set<std::string> changed);

  // Starts a load of a note into the window; only the newest one started is applied.
  uint64_t start_load() { return ++loads_; }
  bool newest_load(uint64_t load) const { return load == loads_; }
  uint64_t loads() const { return loads_; }

 private:
  // Rebuilds the visible rows from the tree and the expanded set, telling the list only the replaced run.
  void sync_rows();
  // Scrolls the list to the first row of this path, when there is one.
  void reveal_row(const std::string& path);

  std::optional<FolderView> folder_;
  bool shown_ = false;
  bool outline_tab_ = false;
  uint64_t loads_ = 0;
};

}  // namespace pennet_editor::view
