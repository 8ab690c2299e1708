// The slash menu: following the caret's "/query", its highlight and Escape; the matching commands' rows in
// a window of `slash.visible` around the highlight, and beside them the preview of what the highlighted
// command writes into the file.
#include "pennet_editor/view/slash_menu.h"

#include <algorithm>
#include <string>
#include <utility>

#include "pennet_doc/slash.h"
#include "pennet_editor/state/caret_moves.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/chrome.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

// Scrolls only as far as needed to keep the highlight in view. With `visible` 8 and 20 matches,
// row 5 gives rows 0 to 7, and row 10 gives first 3 and count 8, so the highlight sits on the last
// line shown.
RowWindow slash_window(uint64_t visible, uint64_t matches, uint64_t row) {
  const uint64_t v = std::max<uint64_t>(visible, 1);
  // The comparison comes before the subtraction because the values are unsigned and `row - (v -
  // 1)` would wrap for a small row. Capping at `matches` keeps `matches - first` from wrapping
  // when the row is past the end; the count is then 0.
  const uint64_t first = std::min(row >= v - 1 ? row - (v - 1) : 0, matches);
  return {first, std::min(v, matches - first)};
}

// ---- The menu's state

void SlashMenu::follow(std::optional<std::pair<uint64_t, std::string>> query) {
  // Leaving the query also forgets the dismissed "/", so a caret that comes back to it later opens
  // the menu again.
  if (!query) {
    query_.reset();
    dismissed_.reset();
    return;
  }
  auto& [start, word] = *query;
  // Escape closed the menu for this "/": it stays closed while the caret is in its query.
  if (dismissed_ == start) return;
  // `start_` keeps its old value after the menu closes, so it only counts while `query_` is set.
  // Following the same "/" with the same text returns early, which preserves the row chosen with
  // the arrows; any other text falls through to the reset of the highlight.
  if (query_ && start_ == start) {
    if (*query_ == word) return;
    query_ = std::move(word);
  } else {
    query_ = std::move(word);
    start_ = start;
  }
  row_ = 0;
}

bool SlashMenu::dismiss() {
  if (!query_) return false;
  query_.reset();
  // Clearing `query_` leaves `start_` intact, so it still names the "/" that `follow` has to
  // ignore from now on.
  dismissed_ = start_;
  return true;
}

void SlashMenu::reset() {
  query_.reset();
  // The cached preview is keyed by revision and command, not by note, so it has to go here:
  // another note with the same revision number would otherwise be shown this one's text.
  preview_.reset();
}

bool SlashMenu::step(state::Direction direction) {
  if (!query_) return false;
  // The matches are recomputed from the query rather than stored, so the wrap always uses the
  // current count. Without a resulting row the highlight stays where it was.
  const auto row = state::wrap_row(row_, pennet_doc::slash::matching(*query_).size(), direction);
  if (!row) return false;
  row_ = *row;
  return true;
}

const pennet_doc::Command* SlashMenu::command(std::optional<uint64_t> row) const {
  if (!query_) return nullptr;
  const auto matches = pennet_doc::slash::matching(*query_);
  const uint64_t chosen = row.value_or(row_);
  // The bound check is needed for both sources of the row: a caller's index and `row_`, which
  // `highlight` stores unchecked.
  return chosen < matches.size() ? matches[chosen] : nullptr;
}

bool Editor::dismiss_slash(EditorContext& cx) {
  if (!slash_menu.dismiss()) return false;
  // A redraw is requested only when a menu really closed; otherwise the caller gets false and
  // nothing is repainted.
  cx.notify();
  return true;
}

namespace {

// A caption of the preview.
ui::Div caption(const Tokens& t, std::string text) {
  ui::Div c = ui::div();
  c.text_size(t.slash.note).text_color(t.color.muted).child(std::move(text));
  return c;
}

// One row of the miniature table: three cells sharing the width, each with one bar.
ui::Div miniature_row(const Tokens& t, bool header) {
  ui::Div row = ui::div();
  row.flex_row().h(22).items_center().gap(10).px(10);
  if (header) row.border_b(1).border_color(t.color.line);
  // Each cell takes an equal share of the width, while its bar has a fixed width: 30 in the
  // header, 40 in the body.
  for (int i = 0; i < 3; ++i)
    row.child(ui::div().flex_1().child(
        ui::div().w(header ? 30 : 40).h(5).rounded(3).bg(header ? t.color.line : t.color.hover)));
  return row;
}

// One command of the list, at its index among all matches.
ui::Div command_row(const pennet_doc::Command& command, uint64_t index, bool highlighted, const Tokens& t,
                    const ui::WeakEntity<Editor>& editor) {
  ui::Div chip = ui::div();
  chip.size(t.slash.icon)
      .flex_none()
      .flex_row()
      .items_center()
      .justify_center()
      .rounded(t.slash.icon_radius)
      .bg(highlighted ? t.color.text : t.color.hover)
      .text_size(11.5f)
      .font_weight(600)
      .text_color(highlighted ? t.color.on_accent : t.color.text)
      .child(std::string(command.icon));
  ui::Div words = ui::div();
  words.min_w(0)
      .flex_col()
      .child(ui::div()
                 .text_size(t.slash.title)
                 .font_weight(500)
                 .text_color(t.color.text)
                 .child(std::string(command.title)))
      .child(ui::div().text_size(t.slash.note).text_color(t.color.muted).child(std::string(command.description)));
  ui::Div row = ui::div();
  // The id and the click handler use the index among all matches, not the position on screen, so a
  // click still picks the right command once the list has scrolled.
  row.id("slash-row", index)
      .h(t.slash.row)
      .flex_none()
      .flex_row()
      .items_center()
      .gap(10)
      .px(8)
      .rounded(7)
      .cursor_pointer()
      .child(std::move(chip))
      .child(std::move(words))
      .on_click(on_editor(editor, [index](Editor& e, ui::Window& window, EditorContext& cx) {
        e.apply_slash(index, cx);
        // The click landed on the menu, so the focus is handed back to the page for typing to go
        // on there.
        e.focus.focus(window);
      }));
  if (highlighted) row.bg(t.color.hover);
  return row;
}

}  // namespace

ui::AnyElement render_slash_preview(const pennet_doc::Command& command, std::string_view text, const Tokens& t,
                                    std::string mono) {
  // The table is recognised by its exact title, so a change to that title in the command list must
  // be made here too, or the miniature disappears.
  const bool table = command.title == "Table";
  ui::Div preview = ui::div();
  preview.id("slash-preview")
      .flex_1()
      .min_w(0)
      .flex_col()
      .p(16)
      .bg(t.color.panel)
      .border_l(1)
      .border_color(t.color.line);
  if (table) {
    preview.child(caption(t, "In the page"));
    ui::Div mini = ui::div();
    mini.id("slash-miniature").flex_col().mt(8).w(220).py(2).rounded(t.table.radius).bg(t.color.background);
    mini.child(miniature_row(t, true)).child(miniature_row(t, false)).child(miniature_row(t, false));
    preview.child(std::move(mini));
    preview.child(caption(t, "In the file").mt(16));
  } else {
    preview.child(caption(t, "Writes this to the file"));
  }
  // The text is copied into the element because `text` is only a view, here of the menu's cached
  // preview, which a later render may replace.
  preview.child(ui::div()
                    .id("slash-preview-text")
                    .mt(10)
                    .grow()
                    .font_family(std::move(mono))
                    .text_size(t.slash.preview)
                    .line_height(t.slash.preview_line)
                    .text_color(t.color.text)
                    .child(std::string(text)));
  preview.child(caption(t, "Undo removes it in one step."));
  return ui::into_element(std::move(preview));
}

ui::AnyElement SlashMenu::render(ui::Point at, const state::Document& doc, const Tokens& t,
                                 const ui::WeakEntity<Editor>& weak, ui::App& app) {
  if (!query_) return nullptr;
  const auto matches = pennet_doc::slash::matching(*query_);
  // This covers an empty match list as well as a highlight past the end, and must come before
  // `matches[row_]` is read.
  if (row_ >= matches.size()) return nullptr;
  // The reference is to the command itself, not to an entry of the local `matches`, so its address
  // can serve as part of the preview's key across frames.
  const pennet_doc::Command& chosen = *matches[row_];
  // The expansion reads the whole note (a sheet's new id): made once per revision and command.
  if (!preview_ || preview_->revision != doc.revision() || preview_->command != &chosen)
    preview_ = Preview{doc.revision(), &chosen, chosen.expand(doc.text()).first};

  ui::Div list = ui::div();
  list.w(t.slash.list).flex_none().flex_col().p(6);
  const RowWindow shown = slash_window(t.slash.visible, matches.size(), row_);
  for (uint64_t i = shown.first; i < shown.first + shown.count; ++i)
    list.child(command_row(*matches[i], i, i == row_, t, weak));

  ui::Div menu = ui::div();
  // The height follows `slash.visible`, not the rows on show, so the menu does not shrink as the
  // query narrows the matches. The added 14 equals the list's padding of 6 above and below plus
  // the border of 1 on both edges.
  menu.id("slash-menu")
      .absolute()
      .left(at.x)
      .top(at.y)
      .w(t.slash.width)
      .h(float(t.slash.visible) * t.slash.row + 14)
      .flex_row()
      .bg(t.color.background)
      .border(1)
      .border_color(t.color.line)
      .rounded(t.slash.radius)
      .shadow_lg()
      .overflow_hidden()
      .cursor_default();
  stop_left_press(menu);  // the page beneath keeps its caret
  menu.child(std::move(list));
  menu.child(render_slash_preview(chosen, preview_->text, t, t.mono(app)));
  return ui::into_element(std::move(menu));
}

}  // namespace pennet_editor::view
