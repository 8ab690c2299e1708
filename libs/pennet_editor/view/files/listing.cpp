// The Files tab's listing: scans of the listed folder on the background executor, and what a finished
// scan changes in the window.
#include <memory>
#include <utility>

#include "pennet_editor/view/files.h"
#include "pennet_editor/view/services.h"
#include "ui/entity.h"

namespace pennet_editor::view::files {

namespace {

// An open quick-open panel lists the folder as scanned now: one opened before the first scan finished
// would otherwise find none of its notes.
void quick_follows(Editor& editor, EditorContext& cx) {
  if (const auto quick = services(cx.app()).quick; quick && quick->is_open(editor)) quick->folder_scanned(editor, cx);
}

}  // namespace

void rescan(Editor& editor, EditorContext& cx, const Disk& disk) {
  SidebarPane& sidebar = editor.sidebar();
  if (!sidebar.start_scan()) return;
  const FolderView& listed = *sidebar.folder();
  std::string folder = listed.path;
  // The previous tree lets the scan keep the facts of notes whose files did not change.
  auto previous = listed.tree ? std::make_shared<const pennet_doc::Tree>(*listed.tree) : nullptr;
  cx.background<base::Result<pennet_doc::Tree>>(
        [scan = disk.scan, folder, previous] { return scan(folder, previous.get()); },
        [folder](Editor& e, EditorContext& ecx, base::Result<pennet_doc::Tree> result) {
          take_scan(e, folder, std::move(result), ecx);
        })
      .detach();
}

void take_scan(Editor& editor, const std::string& scanned, base::Result<pennet_doc::Tree> result, EditorContext& cx) {
  if (!editor.sidebar().take_scan(scanned, std::move(result), editor.path)) return;
  quick_follows(editor, cx);
  editor.mark_changed(cx);
  cx.notify();
}

}  // namespace pennet_editor::view::files
