// The popup menu: opening and closing it, the block-style and insert menus of the format bar, choosing an
// item, and the floating panel the window draws over everything while a menu is open.
#include "pennet_editor/view/overlays/menu.h"

#include <string>
#include <utility>
#include <vector>

#include "pennet_doc/slash.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/chrome.h"
#include "ui/div.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

using state::format::BlockStyle;
using state::format::StyleLevel;

// The block-style menu's rows: style, level, label, the action whose key is its hint, and preview.
struct StyleRow {
  StyleLevel style;
  const char* label;
  const char* action;
  menu::Preview preview;
};
constexpr StyleRow kStyleRows[] = {
    {{BlockStyle::Text, 0}, "Text", "pennet_editor::StyleText", menu::Preview::Plain},
    {{BlockStyle::Heading, 1}, "Heading 1", "pennet_editor::StyleHeading1", menu::Preview::Heading},
    {{BlockStyle::Heading, 2}, "Heading 2", "pennet_editor::StyleHeading2", menu::Preview::Heading},
    {{BlockStyle::Heading, 3}, "Heading 3", "pennet_editor::StyleHeading3", menu::Preview::Heading},
    {{BlockStyle::Quote, 0}, "Quote", nullptr, menu::Preview::Quote},
    {{BlockStyle::CodeBlock, 0}, "Code block", nullptr, menu::Preview::Code},
};

// Whether the block already has the style a menu row offers (for a heading, at the same level).
bool has_style(StyleLevel current, StyleLevel row) {
  return current.style == row.style && (row.style != BlockStyle::Heading || current.level == row.level);
}

ui::Div menu_row(const menu::Entry& entry, uint64_t index, float width, const Tokens& t, ui::App& app) {
  ui::Div label = ui::div();
  label.flex_none().max_w(width * 0.62f).truncate();
  switch (entry.preview) {
    case menu::Preview::Plain: break;
    case menu::Preview::Heading:
      if (entry.level == 1) label.text_size(20).font_weight(int(t.text.heading_weight));
      else if (entry.level == 2) label.text_size(17).font_weight(int(t.text.heading_weight));
      else label.text_size(15).font_weight(600);
      break;
    case menu::Preview::Quote: label.pl(9).border_l(t.quote.bar).border_color(t.color.line); break;
    case menu::Preview::Code: label.font_family(t.mono(app)).text_size(12.5f); break;
  }
  label.child(entry.label);

  ui::Div row = ui::div();
  row.id("menu-item", index)
      .min_h(t.menu.row)
      .flex_row()
      .items_center()
      .justify_between()
      .gap(12)
      .pl(10 + entry.indent)
      .pr(10)
      .rounded(6)
      .cursor_pointer()
      .hover_bg(t.color.hover);
  if (entry.selected) row.bg(t.color.hover);
  row.child(std::move(label));
  if (entry.hint) {
    row.child(ui::div()
                  .min_w(0)
                  .shrink()
                  .truncate()
                  .text_size(t.menu.hint)
                  .font_weight(400)
                  .text_color(t.color.muted)
                  .child(*entry.hint));
  }
  return row;
}

}  // namespace

ui::Point below_header(const ui::Window& window, float back, const Tokens* tokens) {
  const float x = window.mouse_position() ? window.mouse_position()->x : 0;
  return {x - back, (tokens ? tokens->header.height : 0) - 4};
}

void PopupMenu::open(std::vector<menu::Entry> entries, ui::Point origin, float width) {
  menu_.reset();  // the old entries go first
  menu_ = menu::Menu{std::move(entries), origin, width};
}

bool PopupMenu::close() {
  if (!menu_) return false;
  menu_.reset();
  return true;
}

std::optional<menu::Menu> PopupMenu::take() {
  std::optional<menu::Menu> taken = std::move(menu_);
  menu_.reset();
  return taken;
}

void Editor::open_menu(std::vector<menu::Entry> entries, ui::Point origin, float width, EditorContext& cx) {
  popup_menu.open(std::move(entries), origin, width);
  cx.notify();
}

bool Editor::close_menu(EditorContext& cx) {
  if (!popup_menu.close()) return false;
  cx.notify();
  return true;
}

void Editor::open_style_menu(ui::Window& window, EditorContext& cx) {
  const StyleLevel current = doc.block_style();
  std::vector<menu::Entry> entries;
  for (const StyleRow& row : kStyleRows) {
    const StyleLevel offered = row.style;
    menu::Entry entry =
        menu::Entry::item(row.label, menu::action([offered](Editor& e, ui::Window& w, EditorContext& c) {
                            // The style the block has already stays, so the menu never turns a block back into text; a
                            // code block is always passed on (it takes the fences away).
                            if (offered.style != BlockStyle::CodeBlock && has_style(e.doc.block_style(), offered))
                              return;
                            e.set_block_style(offered.style, offered.level, w, c);
                          }));
    entry.selected = has_style(current, offered);
    entry.preview = row.preview;
    entry.level = offered.level;
    if (row.action) entry.hint = ui::key_hint(cx.app(), row.action);
    entries.push_back(std::move(entry));
  }
  const auto tokens = tokens::current(cx.app());
  open_menu(std::move(entries), below_header(window, 14, tokens.get()), 220, cx);
}

void Editor::open_insert_menu(ui::Window& window, EditorContext& cx) {
  std::vector<menu::Entry> entries;
  for (const auto& command : pennet_doc::slash::commands()) {
    std::string title(command.title);
    menu::Entry entry = menu::Entry::item(
        title, menu::action([title](Editor& e, ui::Window& w, EditorContext& c) { e.insert_command(title, w, c); }));
    entry.hint = std::string(command.icon);
    entries.push_back(std::move(entry));
  }
  const auto tokens = tokens::current(cx.app());
  open_menu(std::move(entries), below_header(window, 180, tokens.get()), 230, cx);
}

void Editor::choose_menu_item(uint64_t index, std::optional<ui::Modifiers> released_with, ui::Window& window,
                              EditorContext& cx) {
  // The menu closes before the action runs, so that the action may open another one.
  std::optional<menu::Menu> taken_menu = popup_menu.take();
  if (!taken_menu) return;
  const menu::Menu& taken = *taken_menu;
  if (index < taken.entries.size() && taken.entries[index].kind == menu::Entry::Kind::Item) {
    const menu::Entry& entry = taken.entries[index];
    const bool alt = released_with && released_with->alt;
    const menu::MenuAction run = alt && entry.alt_action ? entry.alt_action : entry.action;
    if (run) (*run)(*this, window, cx);
  }
  cx.notify();
}

ui::AnyElement PopupMenu::render(const Tokens& t, const ui::WeakEntity<Editor>& weak, ui::App& app) const {
  if (!menu_) return nullptr;
  const menu::Menu* menu = &*menu_;

  ui::Div panel = ui::div();
  panel.id("menu")
      .w(menu->width)
      .p(t.menu.pad)
      .flex_col()
      .text_size(t.menu.text)
      .text_color(t.color.text)
      .cursor_default()
      .occlude();
  kit::surface(panel, popup_look(t, t.menu.radius, kit::Elevation::Floating));
  // A press of any button outside the panel closes the menu and goes on to what lies under it; a left
  // press inside it ends there.
  panel.on_mouse_down_out([weak](const ui::MouseDownEvent&, ui::Window&) {
    weak.update([](Editor& e, EditorContext& c) { e.close_menu(c); });
  });
  stop_left_press(panel);

  for (uint64_t i = 0; i < menu->entries.size(); ++i) {
    const menu::Entry& entry = menu->entries[i];
    switch (entry.kind) {
      case menu::Entry::Kind::Item:
        panel.child(
            menu_row(entry, i, menu->width, t, app)
                .on_click(on_editor(weak, [i](Editor& e, ui::Window& w, EditorContext& c, const ui::ClickEvent& click) {
                  e.choose_menu_item(i, click.modifiers(), w, c);
                })));
        break;
      case menu::Entry::Kind::Title:
        panel.child(ui::div().px(10).py(4).text_size(t.menu.hint).text_color(t.color.muted).child(entry.label));
        break;
      case menu::Entry::Kind::Separator: panel.child(ui::div().h(1).mx(6).my(5).bg(t.color.line)); break;
    }
  }
  return ui::deferred(ui::anchored(menu->origin, 8, ui::into_element(std::move(panel))), 2);
}

}  // namespace pennet_editor::view
