// The rows of the Files tab: a folder row with its chevron, a note row with its title and meta line, and
// the marks of notes changed since they were last seen.
#include <utility>

#include "base/fs.h"
#include "base/utf8.h"
#include "kit/icon.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/chrome.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/files/ops.h"
#include "pennet_editor/view/time.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view::files {

namespace {

using pennet_doc::tree::Line;

// The radius of 4 is more than half the side of 7, so the square draws as a circle. flex_none
// keeps a long name or title beside it from squeezing it.
ui::Div changed_dot(const Tokens& t) {
  return std::move(ui::div().w(7).h(7).flex_none().rounded(4).bg(t.color.changed));
}

}  // namespace

// A title that is missing or empty falls back to the file name without its extension, and a name
// with no stem is shown whole: "plan.v2.md" gives "plan.v2", while ".md" stays ".md".
std::string shown_title(const Line& line) {
  if (line.info && line.info->title && !line.info->title->empty()) return *line.info->title;
  if (auto stem = name_stem(line.name)) return *stem;
  return line.name;
}

// The order of the checks decides what is shown. Without info the line is empty, and without a
// time it is the excerpt alone, even for a changed note. For a changed note the notice then takes
// the excerpt's place, and an empty excerpt leaves no trailing separator. A note from 11:00 with
// the excerpt "Buy milk" reads "11:00 AM · Buy milk".
std::string meta_line(const Line& line, bool changed, const base::Clock& clock) {
  if (!line.info) return "";
  if (!line.info->modified) return line.info->excerpt;
  std::string when = relative_time(*line.info->modified, clock);
  if (changed) return "Changed outside Pennet · " + when;
  if (line.info->excerpt.empty()) return when;
  return when + " · " + line.info->excerpt;
}

// A note is looked up by its exact path string, so the changed set must spell paths as the rows
// do. With a/b/other.md changed, the mark sits on "a" while that is collapsed, on "b" once "a" is
// expanded, and on the note once both are.
bool row_changed(const FolderView& view, const Line& line) {
  if (!line.folder) return view.changed.count(line.path) > 0;
  // An expanded folder lists its changed notes below it.
  if (line.expanded) return false;
  for (const std::string& note : view.changed)
    if (base::fs::starts_with(note, line.path)) return true;
  return false;
}

// Called for one list index at a time from the row callback in files_body. An index past the rows,
// or a folder that is gone, gives an empty element instead of reading out of range. The view and
// line references point into the editor's folder, so the handlers below capture copies of what
// they need.
ui::AnyElement render_tree(Editor& editor, size_t index, const Tokens& t, EditorContext& cx) {
  if (!editor.folder || index >= editor.folder->rows.size()) return ui::into_element(ui::div());
  const FolderView& view = *editor.folder;
  const Line& line = view.rows[index];
  const bool changed = row_changed(view, line);
  // PathEq decides whether the paths match, not plain string equality. An untitled note has no
  // path, so no row counts as open then.
  const bool open = !line.folder && editor.path && session::PathEq{}(*editor.path, line.path);
  const auto weak = cx.weak_entity();

  ui::Div row = ui::div();
  row.id("tree-line", index)
      .w_full()
      .flex_row()
      .items_center()
      .rounded(t.sidebar.radius)
      .cursor_pointer()
      .hover_bg(t.color.hover);
  if (open) row.bg(t.color.hover);
  // The path is captured rather than the index, because a rescan can move the rows between this
  // draw and the click.
  row.on_click(on_editor(weak, [path = line.path, folder = line.folder](
                                   Editor& e, ui::Window& window, EditorContext& ecx, const ui::ClickEvent& event) {
    tree_row(path, folder, event.click_count(), e, window, ecx);
  }));

  if (line.folder) {
    row.h(t.sidebar.row_height)
        .gap(t.sidebar.chevron_gap)
        .pl(static_cast<float>(line.depth) * t.sidebar.indent + t.sidebar.row_left)
        .pr(t.sidebar.pad_x)
        .text_size(t.sidebar.row_text)
        .font_weight(500)
        .text_color(t.color.text)
        .drag_over<DraggedItem>([hover = t.color.line](ui::Style& s) { s.background = hover; })
        .on_drop<DraggedItem>([weak, folder_path = line.path](const DraggedItem& item, ui::Window& window) {
          weak.update([&](Editor& e, EditorContext& ecx) { drop_on_folder(folder_path, item, e, window, ecx); });
        });
    row.child(ui::div()
                  .w(t.sidebar.chevron)
                  .flex_none()
                  .flex_row()
                  .justify_center()
                  .child(kit::icon(line.expanded ? "icons/chevron-down.svg" : "icons/chevron-right.svg", kit::kIconSize,
                                   t.color.muted)));
    // min_w(0) lets the name shrink below its text width. Without it truncate would have nothing
    // to cut, and a long name would push the dot out of the row.
    row.child(ui::div().min_w(0).truncate().child(line.name));
    if (changed) row.child(ui::div().ml(4).child(changed_dot(t)));
  } else {
    const std::string title = shown_title(line);
    row.h(t.sidebar.doc_height)
        .pl(static_cast<float>(line.depth) * t.sidebar.indent + t.sidebar.doc_pad)
        .pr(t.sidebar.doc_pad);
    // Note rows take the right press and can be dragged; folder rows have neither and only accept
    // drops.
    row.on_mouse_down(ui::MouseButton::Right,
                      [weak, path = line.path, title](const ui::MouseDownEvent&, ui::Window& window) {
                        weak.update([&](Editor& e, EditorContext& ecx) { row_menu(path, title, e, window, ecx); });
                      });
    // The same DraggedItem type links this to the drop handlers on folder rows and on the list
    // body, which receive the path and title stored here.
    row.on_drag<DraggedItem>(
        DraggedItem{line.path, title},
        [](const DraggedItem& item, ui::Point at, ui::Window& window) { return start_drag(item.title, at, window); });
    ui::Div column = ui::div();
    column.flex_col().flex_1().min_w(0);
    ui::Div title_line = ui::div();
    title_line.flex_row().items_center().justify_between().gap(6);
    // The rename field stands in place of the title while the note is renamed.
    if (const auto* field = editor.rename_field().input_in_row(line.path)) {
      title_line.child(ui::div()
                           .id("rename")
                           .flex_1()
                           .min_w(0)
                           .px(4)
                           .rounded(4)
                           .border(1)
                           .border_color(t.color.line)
                           .bg(t.color.background)
                           .text_size(t.sidebar.doc_title)
                           .font_weight(500)
                           .text_color(t.color.text)
                           .child(kit::text_input(*field)));
    } else {
      title_line.child(ui::div()
                           .min_w(0)
                           .truncate()
                           .text_size(t.sidebar.doc_title)
                           .font_weight(changed || open ? 600 : 500)
                           .text_color(t.color.text)
                           .child(title));
    }
    // Added after either branch, so the dot also stays while the note is being renamed;
    // justify_between puts it at the right end.
    if (changed) title_line.child(changed_dot(t));
    column.child(std::move(title_line));
    column.child(ui::div()
                     .truncate()
                     .text_size(t.sidebar.doc_meta)
                     .text_color(t.color.muted)
                     .child(meta_line(line, changed, view::clock(cx.app()))));
    row.child(std::move(column));
  }
  // The gap of 2 is padding inside the list item but outside the row, so it counts in the item's
  // height and the hover background does not cover it.
  return ui::into_element(ui::div().w_full().pb(2).child(std::move(row)));
}

}  // namespace pennet_editor::view::files
