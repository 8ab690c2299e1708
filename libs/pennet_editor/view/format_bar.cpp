// The format bar in the page header: the caret block's style with its menu, the inline wraps, the three
// list styles, a new table, the insert menu and the pin. Built afresh every frame from the note and the
// session's pin; every button ends with the after-edit step and gives the keyboard back to the page.
// Also the inline wrap bar over a selection.
#include "pennet_editor/view/format_bar.h"

#include <string>
#include <utility>

#include "pennet_doc/slash.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/chrome.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

using state::format::BlockStyle;

// flex_none keeps the rule at its 1 px width when the row is short of space.
ui::AnyElement divider(const Tokens& t) {
  return ui::into_element(ui::div().flex_none().w(1).h(16).mx(6).bg(t.color.line));
}

// A button of the inline wrap bar: toggles its marker around the selection.
ui::Div wrap_button(const Tokens& t, const ui::WeakEntity<Editor>& editor, std::string id, ui::Div label,
                    std::string_view marker) {
  ui::Div button = ui::div();
  // The handler copies only the view, not the characters, so the marker must outlive the button.
  // The callers pass string literals, which do.
  button.id(std::move(id))
      .w(t.toolbar.button)
      .h(t.toolbar.height)
      .flex_row()
      .items_center()
      .justify_center()
      .rounded(6)
      .cursor_pointer()
      .hover_bg(t.color.hover)
      .child(std::move(label))
      .on_click(
          on_editor(editor, [marker](Editor& e, ui::Window& w, EditorContext& c) { e.wrap_from_bar(marker, w, c); }));
  return button;
}

// A square button of the bar; `active` draws it pressed in.
ui::Div bar_button(const Tokens& t, std::string id, bool active) {
  // Returns the bare frame: the caller adds the content and the click handler.
  ui::Div button = ui::div();
  button.id(std::move(id))
      .flex_none()
      .size(t.format.button)
      .flex_row()
      .items_center()
      .justify_center()
      .rounded(6)
      .text_size(14)
      .text_color(t.color.text)
      .cursor_pointer()
      .hover_bg(t.color.hover);
  // The pressed look is a standing background in the divider's colour, distinct from the hover
  // colour set above.
  if (active) button.bg(t.color.line);
  return button;
}

}  // namespace

// Shared by the wrap buttons of both bars. The edit comes first, then after_edit brings the rest
// of the editor in line with the changed text, and last the page takes the focus so that typing
// goes on there.
void Editor::wrap_from_bar(std::string_view marker, ui::Window& window, EditorContext& cx) {
  // The empty marker is the link button's: a link has no single marker to toggle, so it takes its
  // own path.
  if (marker.empty()) doc.link();
  else doc.toggle_wrap(marker);
  after_edit(cx);
  focus.focus(window);
}

// Finds the command by its exact title, case included, and inserts its expansion as a block. With
// no such title it returns false and leaves the note and the focus as they were.
bool Editor::insert_command(std::string_view title, ui::Window& window, EditorContext& cx) {
  for (const auto& command : pennet_doc::slash::commands()) {
    if (command.title != title) continue;
    // The expansion is given the whole note because it can depend on it: in a note that already
    // has id=sheet1, a new sheet gets id=sheet2. The caret is an offset within the expanded text,
    // not within the note.
    const auto [text, caret] = command.expand(doc.text());
    doc.insert_block(text, caret);
    after_edit(cx);
    focus.focus(window);
    return true;
  }
  return false;
}

// Reads the note once, then builds the row from left to right. The click handlers run after this
// call has returned, so they copy the marker or style they need and are handed the editor at click
// time; none keeps a reference to doc or t.
ui::AnyElement FormatBar::render(const state::Document& doc, bool pinned, const Tokens& t,
                                 const ui::WeakEntity<Editor>& weak) const {
  // A pinned bar is drawn even when shown_ is false; with neither, there is no element at all.
  if (!shown_ && !pinned) return nullptr;

  // Supplies both the style button's label and the pressed state of the list buttons.
  const state::format::StyleLevel block = doc.block_style();
  const pennet_doc::Style inline_style = doc.inline_style();

  ui::Div bar = ui::div();
  bar.id("format-bar").flex_none().flex_row().items_center().gap(t.format.gap).text_color(t.color.text);
  // Nothing behind the bar sees a left press on it: neither the page's caret nor the header's window move.
  stop_left_press(bar);

  ui::Div style = ui::div();
  style.id("format-style")
      .flex_none()
      .h(t.format.button)
      .px(8)
      .flex_row()
      .items_center()
      .gap(6)
      .rounded(6)
      .text_size(t.format.text)
      .font_weight(500)
      .cursor_pointer()
      .hover_bg(t.color.hover)
      .child(std::string(state::format::label(block)))
      .child(icon("chevron-down", 12, t.color.muted))
      .on_click(on_editor(weak, [](Editor& e, ui::Window& w, EditorContext& c) { e.open_style_menu(w, c); }));
  bar.child(std::move(style));
  bar.child(divider(t));

  // The outer lambda may capture by reference since it runs only within this call; the click
  // handler inside copies the marker.
  const auto wrap = [&](const char* id, bool active, std::string_view marker, ui::AnyElement content) {
    ui::Div button = bar_button(t, id, active);
    button.child(std::move(content)).on_click(on_editor(weak, [marker](Editor& e, ui::Window& w, EditorContext& c) {
      e.wrap_from_bar(marker, w, c);
    }));
    return button;
  };
  bar.child(
      wrap("format-bold", inline_style.strong != 0, "**", ui::into_element(ui::div().font_weight(700).child("B"))));
  bar.child(wrap("format-italic", inline_style.emphasis != 0, "*", ui::into_element(ui::div().italic().child("I"))));
  bar.child(wrap("format-strike", inline_style.strikethrough != 0, "~~",
                 ui::into_element(ui::div().line_through().child("S"))));
  bar.child(wrap("format-code", inline_style.code != 0, "`", icon("code", t.format.icon, t.color.text)));
  bar.child(wrap("format-link", inline_style.link != 0, "", icon("link", t.format.icon, t.color.text)));
  bar.child(divider(t));

  // Only the style is compared, so at most one of the three list buttons is pressed, and none in a
  // block of another style.
  const auto list = [&](const char* id, BlockStyle list_style, const char* icon_name) {
    ui::Div button = bar_button(t, id, block.style == list_style);
    button.child(icon(icon_name, t.format.icon, t.color.text))
        .on_click(on_editor(weak, [list_style](Editor& e, ui::Window& w, EditorContext& c) {
          e.set_block_style(list_style, 0, w, c);
        }));
    return button;
  };
  bar.child(list("format-bullets", BlockStyle::BulletedList, "list"));
  bar.child(list("format-numbers", BlockStyle::NumberedList, "list-ordered"));
  bar.child(list("format-tasks", BlockStyle::TaskList, "list-todo"));
  bar.child(divider(t));

  // The title must equal that of a command in slash::commands(), otherwise the click changes
  // nothing.
  bar.child(bar_button(t, "format-table", false)
                .child(icon("table", t.format.icon, t.color.text))
                .on_click(on_editor(
                    weak, [](Editor& e, ui::Window& w, EditorContext& c) { e.insert_command("Table", w, c); })));
  bar.child(
      bar_button(t, "format-more", false)
          .child(icon("ellipsis", t.format.icon, t.color.text))
          .on_click(on_editor(weak, [](Editor& e, ui::Window& w, EditorContext& c) { e.open_insert_menu(w, c); })));
  // The icon shows what a click will do: pin-off while pinned, pin otherwise.
  bar.child(bar_button(t, "format-pin", pinned)
                .child(icon(pinned ? "pin-off" : "pin", 14, pinned ? t.color.text : t.color.muted))
                .on_click(on_editor(weak, [](Editor& e, ui::Window&, EditorContext& c) {
                  // The workspace port is optional; without it the click does nothing. Pinning is
                  // no text edit, so after_edit is not called here.
                  if (const auto port = services(c.app()).workspace) port->pin_format(e, c);
                })));
  return ui::into_element(std::move(bar));
}

// Draws at the given point without a visibility check, so the caller decides when the bar appears.
// The app is needed only to look up the monospace font.
ui::AnyElement FormatBar::render_wrap(ui::Point at, const Tokens& t, const ui::WeakEntity<Editor>& weak, ui::App& app) {
  ui::Div bar = ui::div();
  bar.absolute()
      .left(at.x)
      .top(at.y)
      .flex_row()
      .items_center()
      .gap(2)
      .p(4)
      .bg(t.color.background)
      .border(1)
      .border_color(t.color.line)
      .rounded(t.toolbar.radius)
      .shadow_md()
      .text_size(t.toolbar.text)
      .text_color(t.color.text)
      .cursor_default();
  // A press that reached the page could move the caret and lose the selection the buttons are
  // about to wrap.
  stop_left_press(bar);
  ui::Div bold = ui::div();
  bold.font_weight(700).child("B");
  ui::Div italic = ui::div();
  italic.italic().child("I");
  ui::Div strike = ui::div();
  strike.line_through().child("S");
  ui::Div code = ui::div();
  // This label sets its own text size in place of the bar's t.toolbar.text.
  code.font_family(t.mono(app)).text_size(11.5f).child("{ }");
  // The markers are the same as in the header bar, so both toggle alike; there is no link button
  // here.
  bar.child(wrap_button(t, weak, "wrap-bold", std::move(bold), "**"));
  bar.child(wrap_button(t, weak, "wrap-italic", std::move(italic), "*"));
  bar.child(wrap_button(t, weak, "wrap-strike", std::move(strike), "~~"));
  bar.child(wrap_button(t, weak, "wrap-code", std::move(code), "`"));
  return ui::into_element(std::move(bar));
}

}  // namespace pennet_editor::view
