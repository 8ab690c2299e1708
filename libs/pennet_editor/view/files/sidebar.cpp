// The sidebar column: the top strip that moves the window with its Files and Outline tabs, the title row
// with the folder switch and the new-note button, and the body of the tab shown. Also the Sidebar port
// the application installs.
#include <algorithm>
#include <utility>

#include "kit/icon.h"
#include "pennet_doc/outline.h"
#include "pennet_editor/view/chrome.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/files/ops.h"
#include "ui/div.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace pennet_editor::view::files {

namespace {

// A muted line of text in the Files tab.
ui::Div note_line(const Tokens& t, std::string text) {
  return std::move(
      ui::div().px(t.sidebar.pad_x).text_size(t.sidebar.note_text).text_color(t.color.muted).child(std::move(text)));
}

// A clickable row of the Files tab when the window has no folder.
kit::Button action_row(const Tokens& t, std::string id, std::string label) {
  // The id and label are taken by value and moved on, so callers can pass text they have just
  // built.
  kit::Button row = chrome_button(std::move(id), t, t.color.text);
  row.box()
      .mx(t.sidebar.row_left)
      .px(t.sidebar.pad_x)
      .h(t.sidebar.action_height)
      .justify(ui::Justify::Start)
      .rounded(t.sidebar.radius)
      .text_size(t.sidebar.row_text);
  row.label(std::move(label));
  return row;
}

// One tab of the tab bar. A press on it never moves the window.
ui::Div tab_button(const Tokens& t, std::string id, std::string label, bool outline, const Editor& editor,
                   const ui::WeakEntity<Editor>& weak) {
  // The flag says which tab this button stands for, so one comparison serves both: Files is shown
  // when both sides are false, Outline when both are true.
  const bool shown = editor.sidebar().outline_tab() == outline;
  ui::Div tab = ui::div();
  tab.id(std::move(id)).h(22).px(9).flex_row().items_center().rounded(5).border(1).text_size(t.sidebar.switch_text);
  // The tab not shown keeps a transparent border, so the border takes the same room in both
  // states.
  if (shown) tab.bg(t.color.background).border_color(t.color.line).text_color(t.color.text).font_weight(500);
  else tab.border_color(ui::transparent()).text_color(t.color.muted).hover_text_color(t.color.text).cursor_pointer();
  // The tabs sit in the strip that render_sidebar hands to title_bar_press, so the press has to be
  // stopped here before the strip takes it as the start of a window move.
  stop_left_press(tab);
  tab.on_click(on_editor(weak, [outline](Editor& e, ui::Window&, EditorContext& cx) {
    e.sidebar().set_outline_tab(outline);
    e.sidebar().set_shown(true);
    // Recording comes after both setters, since it saves the window's state and would otherwise
    // store the tab from before the click.
    e.remember_window(cx);
    cx.notify();
  }));
  tab.child(std::move(label));
  return tab;
}

// Without a folder the body offers ways to open one. With a folder it stacks, from top to bottom,
// the scan error, the empty line, the list and the notice of a tree cut short; each appears only
// when it applies, apart from the list, which is added in every case.
ui::AnyElement files_body(Editor& editor, const Tokens& t, EditorContext& cx) {
  const auto weak = cx.weak_entity();
  const FolderView* listed = editor.sidebar().folder();
  if (!listed) {
    ui::Div body = ui::div();
    body.flex_col().gap(t.sidebar.gap).child(note_line(t, "No folder open."));
    // An untitled note with no folder of its own gets no such row. A note in Project gets "Open
    // Project".
    if (const auto note_folder = editor.note_folder()) {
      const std::string parent = *note_folder;
      kit::Button open_parent = action_row(t, "open-parent", "Open " + plain_name(parent).value_or(""));
      open_parent.on_click(on_editor(weak, [parent](Editor& e, ui::Window& window, EditorContext& ecx) {
        // The port is looked up at the click rather than captured at draw time, and the local
        // shared pointer keeps it alive through the call. With no port installed the click does
        // nothing.
        if (const auto port = services(ecx.app()).sidebar) port->open_chosen(e, parent, window, ecx);
      }));
      body.child(std::move(open_parent));
    }
    kit::Button open_folder = action_row(t, "open-folder", "Open Folder…");
    open_folder.on_click(on_editor(weak, [](Editor& e, ui::Window& window, EditorContext& ecx) {
      if (const auto port = services(ecx.app()).sidebar) port->prompt_open(e, true, window, ecx);
    }));
    body.child(std::move(open_folder));
    return ui::into_element(std::move(body));
  }

  const FolderView& view = *listed;
  ui::Div body = ui::div();
  body.id("files").flex_col().flex_1().min_h(0);
  body.drag_over<DraggedItem>([hover = t.color.hover](ui::Style& s) { s.background = hover; });
  // The path captured is that of the folder listed when this was drawn; it goes to drop_on_list
  // along with the item.
  body.on_drop<DraggedItem>([weak, shown = view.path](const DraggedItem& item, ui::Window& window) {
    weak.update([&](Editor& e, EditorContext& ecx) { drop_on_list(shown, item, e, window, ecx); });
  });
  if (view.error) body.child(note_line(t, *view.error));
  // This does not wait for a scan: the line also shows before the first scan has finished, and
  // under the error when the folder cannot be found.
  if (view.rows.empty()) {
    // The hint follows the current key binding, such as ⌘N or Ctrl+N. With no key bound, the text
    // ends after "yet."
    const auto key = ui::key_hint(cx.app(), "pennet_editor::NewNote");
    body.child(note_line(t, "No Markdown files here yet." + (key ? " " + *key + " starts one." : std::string())));
  }
  // The list can call this after files_body has returned, so it captures only the weak handle and
  // fetches the editor and tokens anew. If either is gone, item stays empty and a blank element
  // takes its place.
  auto rows = ui::list(view.list, [weak](size_t index, ui::Window&) -> ui::AnyElement {
    ui::AnyElement item;
    weak.update([&](Editor& e, EditorContext& ecx) {
      if (const auto tokens = tokens::current(ecx.app())) item = render_tree(e, index, *tokens, ecx);
    });
    return item ? std::move(item) : ui::into_element(ui::div());
  });
  body.child(ui::AnyElement(std::move(rows)));
  // The tree is null until a scan has delivered one, so it is tested before its flag is read.
  if (view.tree && view.tree->truncated) body.child(note_line(t, "Too many files to show them all."));
  return ui::into_element(std::move(body));
}

ui::AnyElement outline_body(Editor& editor, const Tokens& t, EditorContext& cx) {
  const auto headings = editor.headings();
  ui::Div body = ui::div();
  body.id("outline").flex_col().flex_1().min_h(0).gap(t.sidebar.outline_gap).overflow_y_scroll();
  if (headings.empty()) {
    body.child(ui::div()
                   .px(t.sidebar.pad_x)
                   .text_size(t.sidebar.note_text)
                   .text_color(t.color.muted)
                   .child("No headings yet."));
    return ui::into_element(std::move(body));
  }
  // Starts at the deepest Markdown level and drops to the shallowest one present, so a note
  // without a level 1 heading still starts at the left edge. Levels 2, 3 and 6 give a base of 2
  // and steps 0, 1 and 4.
  uint8_t base_level = 6;
  for (const auto& h : headings) base_level = std::min(base_level, h.level);
  const auto current = current_heading(editor, headings);
  const auto weak = cx.weak_entity();
  for (size_t i = 0; i < headings.size(); ++i) {
    const auto& h = headings[i];
    ui::Div row = ui::div();
    // flex_none keeps the rows at their height in a long outline, so the column scrolls instead of
    // squeezing them.
    row.id("heading", i)
        .flex_none()
        .min_h(t.sidebar.outline_row)
        .flex_row()
        .items_center()
        .pl(static_cast<float>(indent_steps(h.level, base_level)) * t.sidebar.indent + t.sidebar.outline_left)
        .pr(t.sidebar.pad_x)
        .rounded(t.sidebar.radius)
        .cursor_pointer()
        .text_size(t.sidebar.row_text)
        .text_color(t.color.text)
        .hover_bg(t.color.hover);
    // current is an optional: when the page's top lies above the first heading it is empty, equals
    // no index, and no row is highlighted.
    if (current == i) row.bg(t.color.hover).font_weight(500);
    // The offset is copied because the headings vector lives only as long as this call.
    row.on_click(on_editor(weak, [offset = h.offset](Editor& e, ui::Window& window, EditorContext& ecx) {
      e.jump_to_heading(offset, window, ecx);
    }));
    row.child(ui::div().min_w(0).truncate().child(h.text));
    body.child(std::move(row));
  }
  return ui::into_element(std::move(body));
}

}  // namespace

// Turns the page's top row into a text offset, then takes the last heading at or before it. In "#
// A", "text", "## B" separated by blank lines, the headings' content starts at 2 and 14. With
// "text" on top the offset is 5, which gives heading 0; with "## B" on top it is 14, which gives
// heading 1. Above the first heading there is no result.
std::optional<size_t> current_heading(const Editor& editor, const std::vector<pennet_doc::OutlineItem>& headings) {
  const state::Document& doc = editor.doc;
  const uint64_t count = doc.row_count();
  // Must come before the clamp below, where count - 1 on an unsigned zero would wrap to a huge row
  // number.
  if (count == 0) return std::nullopt;
  // A top row past the end, such as 99 in a note of four rows, is read as the last row.
  const state::DocRow row = doc.row(std::min<uint64_t>(editor.page.top_row(), count - 1));
  Offset start = 0;
  switch (row.tag) {
    case state::DocRow::Tag::Block:
      // Headings are known by their content start (after the "#" marks): a heading row at the top is
      // compared from there, so it counts as current.
      start = row.block < doc.blocks().size() ? doc.blocks()[row.block].content_start : 0;
      break;
    case state::DocRow::Tag::Blank: start = row.start; break;
    case state::DocRow::Tag::Caret: start = row.caret; break;
  }
  std::optional<size_t> current;
  // Stops at the first heading beyond start, so the headings have to be in ascending order of
  // offset.
  for (size_t i = 0; i < headings.size() && headings[i].offset <= start; ++i) current = i;
  return current;
}

ui::AnyElement render_sidebar(Editor& editor, ui::Window&, EditorContext& cx, const Tokens& t) {
  const auto weak = cx.weak_entity();
  const FolderView* listed = editor.sidebar().folder();

  ui::Div strip = ui::div();
  strip.h(t.sidebar.top).shrink_0().flex_row().justify(ui::Justify::End).pt(11);
  // Makes the whole strip a handle for moving the window, except where the tabs stop the press.
  title_bar_press(strip);
  strip.child(ui::div()
                  .flex_row()
                  .p(2)
                  .gap(2)
                  .rounded(t.sidebar.radius)
                  .bg(t.color.hover)
                  .child(tab_button(t, "tab-files", "Files", false, editor, weak))
                  .child(tab_button(t, "tab-outline", "Outline", true, editor, weak)));

  ui::Div title = ui::div();
  title.shrink_0()
      .flex_row()
      .items_center()
      .justify_between()
      .gap(t.sidebar.gap)
      .pl(t.sidebar.pad_x)
      .pr(t.sidebar.pad_x - 4)
      .pt(6)
      .pb(t.sidebar.gap)
      .text_size(t.sidebar.header_text)
      .font_weight(600)
      .text_color(t.color.text);
  // The title follows the tab: the note's name over the outline, the folder's name with its menu
  // over the files. The new-note button is added after either.
  if (editor.sidebar().outline_tab()) {
    title.child(ui::div().min_w(0).truncate().child(editor.note_title()));
  } else {
    ui::Div folder_switch = pill_button("folder-switch", t);
    folder_switch.min_w(0)
        .child(ui::div().min_w(0).truncate().child(listed ? file_label(*listed) : std::string("No folder")))
        .child(kit::icon("icons/chevron-down.svg", 11, t.color.muted));
    folder_switch.on_click(
        on_editor(weak, [](Editor& e, ui::Window& window, EditorContext& ecx) { e.open_folder_menu(window, ecx); }));
    title.child(std::move(folder_switch));
  }
  kit::Button new_note = chrome_button("new-note", t, t.color.text);
  new_note.icon("icons/plus.svg", 14).box().w(24).h(24).flex_none().rounded(6);
  new_note.on_click(
      on_editor(weak, [](Editor& e, ui::Window& window, EditorContext& ecx) { e.new_note(window, ecx); }));
  title.child(std::move(new_note));

  ui::Div column = ui::div();
  column.id("sidebar")
      .w(t.sidebar.width)
      .h_full()
      .flex_none()
      .flex_col()
      .px(t.sidebar.pad_x)
      .pb(t.sidebar.pad_bottom)
      .bg(t.color.sidebar)
      .border_r(1)
      .border_color(t.color.line)
      .cursor_default();
  column.child(std::move(strip));
  column.child(std::move(title));
  // Only the body of the tab shown is built, so the headings are not gathered for the outline
  // while Files is up.
  column.child(editor.sidebar().outline_tab() ? outline_body(editor, t, cx) : files_body(editor, t, cx));
  return ui::into_element(std::move(column));
}

namespace {

// The Sidebar port over the real disk.
class Port final : public Sidebar {
 public:
  // The disk is passed in so that scans and reads can be replaced, as the sidebar tests do to
  // count them or hold them back.
  explicit Port(Disk disk) : disk_(std::move(disk)) {}

  ui::AnyElement render(Editor& editor, ui::Window& window, EditorContext& cx, const Tokens& tokens) override {
    return render_sidebar(editor, window, cx, tokens);
  }
  // The files:: prefix is needed: inside the class the plain name finds this method, which hides
  // the free function that takes the disk.
  void rescan(Editor& editor, EditorContext& cx) override { files::rescan(editor, cx, disk_); }
  void open_file(Editor& editor, const std::string& path, ui::Window& window, EditorContext& cx) override {
    files::open_file(editor, path, window, cx, disk_);
  }
  void prompt_open(Editor& editor, bool folders, ui::Window& window, EditorContext& cx) override {
    // This and the methods below need no disk and pass straight on to the editor. Through them the
    // sidebar's click handlers reach the editor by way of the installed services.
    editor.prompt_open(folders, window, cx);
  }
  void open_chosen(Editor& editor, const std::string& path, ui::Window& window, EditorContext& cx) override {
    editor.open_chosen(path, window, cx);
  }
  bool commit_rename(Editor& editor, bool commit, ui::Window& window, EditorContext& cx) override {
    return editor.commit_rename(commit, window, cx);
  }
  void open_headings_menu(Editor& editor, ui::Window& window, EditorContext& cx) override {
    editor.open_headings_menu(window, cx);
  }

 private:
  Disk disk_;
};

}  // namespace

// Callers get only the Sidebar interface, since Port is local to this file. The shared pointer
// lets the services and a running click handler hold it together.
std::shared_ptr<Sidebar> make_sidebar(Disk disk) { return std::make_shared<Port>(std::move(disk)); }

}  // namespace pennet_editor::view::files
