// The Files tab's listing: scans of the shown folder on the background executor, what a finished scan
// replaces, and the visible rows rebuilt so that the list re-measures only the rows that changed.
#include <algorithm>
#include <utility>

#include "base/fs.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/services.h"
#include "ui/entity.h"

namespace pennet_editor::view::files {

namespace {

bool same_row(const pennet_doc::tree::Line& a, const pennet_doc::tree::Line& b) {
  return a.folder == b.folder && session::PathEq{}(a.path, b.path);
}

// An open quick-open panel lists the folder as scanned now: one opened before the first scan finished
// would otherwise find none of its notes.
void quick_follows(Editor& editor, EditorContext& cx) {
  if (const auto quick = services(cx.app()).quick; quick && quick->is_open(editor)) quick->folder_scanned(editor, cx);
}

}  // namespace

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

void sync_file_list(FolderView& view) {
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

void reveal_row(FolderView& view, const std::string& path) {
  for (size_t i = 0; i < view.rows.size(); ++i) {
    if (session::PathEq{}(view.rows[i].path, path)) {
      view.list.scroll_to_reveal_item(i);
      return;
    }
  }
}

void rescan(Editor& editor, EditorContext& cx, const Disk& disk) {
  if (!editor.folder || editor.folder->scanning) return;
  editor.folder->scanning = true;
  std::string folder = editor.folder->path;
  // The previous tree lets the scan keep the facts of notes whose files did not change.
  auto previous = editor.folder->tree ? std::make_shared<const pennet_doc::Tree>(*editor.folder->tree) : nullptr;
  cx.background<base::Result<pennet_doc::Tree>>(
        [scan = disk.scan, folder, previous] { return scan(folder, previous.get()); },
        [folder](Editor& e, EditorContext& ecx, base::Result<pennet_doc::Tree> result) {
          take_scan(e, folder, std::move(result), ecx);
        })
      .detach();
}

void take_scan(Editor& editor, const std::string& scanned, base::Result<pennet_doc::Tree> result, EditorContext& cx) {
  // The folder shown now is another one: its scanning flag is its own.
  if (!editor.folder || editor.folder->path != scanned) return;
  FolderView& view = *editor.folder;
  view.scanning = false;
  if (!result) {
    view.tree.reset();
    view.error = result.error().to_string();
    sync_file_list(view);
    quick_follows(editor, cx);
    editor.mark_changed(cx);
    cx.notify();
    return;
  }
  const bool first = !view.tree;
  if (!first && *view.tree == *result) return;
  view.tree = std::move(*result);
  view.error.reset();
  sync_file_list(view);
  if (first && editor.path) reveal_row(view, *editor.path);
  quick_follows(editor, cx);
  editor.mark_changed(cx);
  cx.notify();
}

}  // namespace pennet_editor::view::files
