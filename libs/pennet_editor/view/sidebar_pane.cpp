// The sidebar's listing: what a finished scan replaces, the visible rows rebuilt so that the list
// re-measures only the rows that changed, and the folder's label and changed-note marks.
#include "pennet_editor/view/sidebar_pane.h"

#include <algorithm>
#include <utility>

#include "base/fs.h"
#include "base/utf8.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/paths.h"

namespace pennet_editor::view {

namespace {

bool same_row(const pennet_doc::tree::Line& a, const pennet_doc::tree::Line& b) {
  return a.folder == b.folder && session::PathEq{}(a.path, b.path);
}

}  // namespace

std::string file_label(const FolderView& folder) {
  if (folder.notes_folder) return "Notes";
  if (auto name = plain_name(folder.path)) return *name;
  return base::utf8::decode_lossy(folder.path);
}

RowChange row_change(const std::vector<pennet_doc::tree::Line>& old_rows,
                     const std::vector<pennet_doc::tree::Line>& new_rows) {
  const size_t shorter = std::min(old_rows.size(), new_rows.size());
  size_t prefix = 0;
  while (prefix < shorter && same_row(old_rows[prefix], new_rows[prefix])) ++prefix;
  // The run kept at the end never reaches into the one kept at the start.
  size_t suffix = 0;
  while (suffix < shorter - prefix &&
         same_row(old_rows[old_rows.size() - 1 - suffix], new_rows[new_rows.size() - 1 - suffix]))
    ++suffix;
  return {prefix, old_rows.size() - prefix - suffix, new_rows.size() - prefix - suffix};
}

bool row_changed(const FolderView& folder, const pennet_doc::tree::Line& line) {
  if (!line.folder) return folder.changed.count(line.path) > 0;
  // An expanded folder lists its changed notes below it.
  if (line.expanded) return false;
  for (const std::string& note : folder.changed)
    if (base::fs::starts_with(note, line.path)) return true;
  return false;
}

std::optional<std::string> SidebarPane::folder_path() const {
  if (!folder_) return std::nullopt;
  return folder_->path;
}

void SidebarPane::list(std::optional<FolderView> folder) { folder_ = std::move(folder); }

bool SidebarPane::start_scan() {
  if (!folder_ || folder_->scanning) return false;
  folder_->scanning = true;
  return true;
}

bool SidebarPane::take_scan(const std::string& scanned, base::Result<pennet_doc::Tree> result,
                            const std::optional<std::string>& open_note) {
  // The folder listed now is another one: its scanning flag is its own.
  if (!folder_ || folder_->path != scanned) return false;
  FolderView& view = *folder_;
  view.scanning = false;
  if (!result) {
    view.tree.reset();
    view.error = result.error().to_string();
    sync_rows();
    return true;
  }
  const bool first = !view.tree;
  if (!first && *view.tree == *result) return false;
  view.tree = std::move(*result);
  view.error.reset();
  sync_rows();
  if (first && open_note) reveal_row(*open_note);
  return true;
}

void SidebarPane::toggle_expanded(const std::string& folder_path) {
  if (!folder_) return;
  if (!folder_->expanded.erase(folder_path)) folder_->expanded.insert(folder_path);
  sync_rows();
}

void SidebarPane::expand(const std::string& folder_path) {
  if (folder_) folder_->expanded.insert(folder_path);
}

void SidebarPane::expand_to(const std::string& note) {
  if (!folder_ || !base::fs::starts_with(note, folder_->path)) return;
  for (std::string& f : pennet_doc::tree::folders_to(folder_->path, note)) folder_->expanded.insert(std::move(f));
  sync_rows();
  reveal_row(note);
}

void SidebarPane::set_changed(std::unordered_set<std::string> changed) {
  if (folder_) folder_->changed = std::move(changed);
}

void SidebarPane::sync_rows() {
  FolderView& view = *folder_;
  std::vector<pennet_doc::tree::Line> rows;
  if (view.tree) pennet_doc::tree::flatten_lines(view.tree->nodes, 0, view.expanded, rows);
  // A list that had no rows starts at its top: a splice would keep the view on the item that followed the
  // (empty) replaced run, which is past the end.
  if (view.rows.empty()) {
    view.list.reset(rows.size());
  } else {
    const RowChange change = row_change(view.rows, rows);
    view.list.splice(change.prefix, change.prefix + change.removed, change.inserted);
  }
  view.rows = std::move(rows);
}

void SidebarPane::reveal_row(const std::string& path) {
  for (size_t i = 0; i < folder_->rows.size(); ++i) {
    if (session::PathEq{}(folder_->rows[i].path, path)) {
      folder_->list.scroll_to_reveal_item(i);
      return;
    }
  }
}

}  // namespace pennet_editor::view
