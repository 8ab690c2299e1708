// The page header: the strip above the page with the history arrows, the breadcrumb of where the note
// lives, its section pill and save state, the "open-parent" button, the format bar with its "Aa" toggle and
// the agents present, built every frame from the Editor and the theme in named steps; what it keeps between
// frames is in PageHeader (view/page_header.h).
#include <string>
#include <utility>
#include <vector>

#include "base/fs.h"
#include "base/utf8.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/chrome.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// The last component of a folder, for the "open-parent" button; empty for the root.
std::string folder_name(std::string_view folder) {
  const auto parts = base::fs::components(folder);
  if (parts.empty() || parts.back() == "/") return {};
  return base::utf8::decode_lossy(parts.back());
}

// The header's left padding before its own 6 px. The window buttons lie over the header's left end only
// where the title bar is drawn over the content, and only while no sidebar stands under them.
float header_inset(bool sidebar, const Tokens& t) {
  return ui::kTitleBarOverContent && !sidebar ? t.header.inset_closed : t.header.pad;
}

// The header's row: its height, paddings, text and the title bar's press.
ui::Div header_bar(bool sidebar, const Tokens& t) {
  ui::Div header = ui::div();
  header.id("header")
      .flex_none()
      .h(t.header.height)
      .flex_row()
      .items_center()
      .gap(6)
      .pl(header_inset(sidebar, t) - 6)
      .pr(t.header.pad)
      .bg(t.color.background)
      .text_size(t.header.text)
      .text_color(t.color.muted);
  // A press that no control took works as the title bar's.
  title_bar_press(header);
  return header;
}

// A history arrow that steps back (else forward) through the workspace.
kit::Button history_button(const Tokens& t, const ui::WeakEntity<Editor>& weak, const char* id, const char* icon_path,
                           bool enabled, bool back_step) {
  kit::Button button = nav_button(t.color.hover, t, id, icon_path, enabled);
  // A disabled arrow still reports its click: the workspace decides that it goes nowhere.
  button.box().on_click(on_editor(weak, [back_step](Editor& e, ui::Window& w, EditorContext& c) {
    const auto workspace = services(c.app()).workspace;
    if (!workspace) return;
    if (back_step) workspace->go_back(e, w, c);
    else workspace->go_forward(e, w, c);
  }));
  return button;
}

// The section pill: the heading of the section at the top of the page; a click opens the headings menu.
ui::Div section_pill(const std::string& text, const Tokens& t, const ui::WeakEntity<Editor>& weak) {
  ui::Div pill = pill_button("section", t);
  pill.flex_none().text_color(t.color.text);
  stop_left_press(pill);
  pill.on_click(on_editor(weak, [](Editor& e, ui::Window& w, EditorContext& c) {
    if (const auto sidebar_port = services(c.app()).sidebar) sidebar_port->open_headings_menu(e, w, c);
  }));
  pill.child(ui::div().max_w(220).truncate().child(text));
  pill.child(icon("chevron-down", 11, t.color.muted));
  return pill;
}

// "Open {folder} as a folder": a lone note's folder shown in the window's sidebar.
kit::Button open_parent_button(const std::string& parent, const Tokens& t, const ui::WeakEntity<Editor>& weak) {
  kit::Button open = chrome_button("open-parent", t, t.color.text);
  open.box().flex_none().gap(6).px(10).py(4).rounded(7).bg(t.color.hover).font_weight(500);
  stop_left_press(open.box());
  open.on_click(on_editor(weak, [folder_path = parent](Editor& e, ui::Window& w, EditorContext& c) {
    if (const auto sidebar_port = services(c.app()).sidebar) sidebar_port->open_chosen(e, folder_path, w, c);
  }));
  open.child(icon("folder", 14, t.color.text));
  open.child(ui::into_element("Open " + folder_name(parent) + " as a folder"));
  return open;
}

// The "Aa" toggle of the format bar, filled while the bar shows.
kit::Button format_toggle(bool active, const Tokens& t, const ui::WeakEntity<Editor>& weak) {
  // On, the toggle is drawn in the accent colour, under the pointer too.
  kit::ButtonColors colors = button_colors(t, active ? t.color.on_accent : t.color.text);
  if (active) colors.hover = t.color.accent;
  kit::Button toggle("format-toggle", colors);
  toggle.box().flex_none().h(t.format.button).px(8).rounded(6).text_size(t.format.text).font_weight(600);
  if (active) toggle.box().bg(t.color.accent);
  stop_left_press(toggle.box());
  toggle.on_click(on_editor(weak, [](Editor& e, ui::Window&, EditorContext& c) {
    if (const auto workspace = services(c.app()).workspace) workspace->toggle_format(e, c);
  }));
  toggle.label("Aa");
  return toggle;
}

// The agents present, each a dot in its colour and its name, then how many of their items are new.
ui::Div agents_present(const Agents& agents, const Tokens& t) {
  ui::Div row = ui::div();
  row.id("agents")
      .flex_none()
      .flex_row()
      .items_center()
      .gap(12)
      .text_size(t.agents.chip_text)
      .font_weight(500)
      .text_color(t.color.text);
  for (uint64_t i = 0; i < agents.present().size(); ++i) {
    row.child(ui::div()
                  .flex_row()
                  .items_center()
                  .gap(5)
                  .child(ui::div().flex_none().size(8).rounded(4).bg(agent_color(t, i)))
                  .child(agents.present()[i].name));
  }
  if (agents.fresh() > 0)
    row.child(ui::div().px(9).py(3).rounded(12).bg(t.color.hover).child(std::to_string(agents.fresh()) + " new"));
  return row;
}

// Where the note lives: the folders from the window's folder down, else its own folder, then its title;
// the section pill and the save state.
ui::Div crumbs(Editor& e, const std::string& title, const Tokens& t, const ui::WeakEntity<Editor>& weak) {
  // Each crumb has the id ("crumb", n) in order.
  ui::Div crumbs = ui::div();
  crumbs.min_w(0).overflow_hidden().ml(4).flex_row().items_center().gap(6);
  uint64_t crumb_count = 0;
  // A crumb neither grows nor shrinks unless it says so, and is muted unless it says so.
  const auto add = [&](ui::Div c) { crumbs.child(std::move(c.id("crumb", crumb_count++))); };
  const auto plain = [](std::string text) { return std::move(ui::div().flex_none().child(std::move(text))); };
  const auto separator = [&] { add(std::move(plain("›").text_color(t.color.muted))); };
  const FolderView* folder = e.sidebar().folder();
  const size_t depth = e.path ? base::fs::components(*e.path).size() : 0;
  const size_t folder_depth = folder ? base::fs::components(folder->path).size() : 0;
  if (!e.path) {
    if (folder) {
      add(plain(file_label(*folder)));
      separator();
    }
    add(std::move(plain(title).text_color(t.color.text)));
  } else if (folder && depth > folder_depth && base::fs::starts_with(*e.path, folder->path)) {
    // The folders between the window's folder and the note, then the title.
    const auto parts = base::fs::components(*e.path);
    for (size_t i = folder_depth; i + 1 < parts.size(); ++i) {
      add(plain(base::utf8::decode_lossy(parts[i])));
      separator();
    }
    add(std::move(plain(title).max_w(260).truncate().text_color(t.color.text)));
  } else {
    const auto parent = folder_of(*e.path);
    ui::Div where = ui::div();
    where.min_w(0).shrink().truncate().child((parent ? session::tilde(*parent) : std::string()) + " / ");
    add(std::move(where));
    add(std::move(plain(window_title(e.path)).text_color(t.color.text)));
  }
  const auto& section = e.page_header.section();
  if (section && section->level >= 2 && section->text != title) {
    separator();
    crumbs.child(section_pill(section->text, t, weak));
  }
  crumbs.child(ui::div().id("save-state").flex_none().ml(6).child(e.save_state()));
  return crumbs;
}

}  // namespace

kit::Button nav_button(ui::Hsla hover, const Tokens& tokens, std::string id, std::string icon_path, bool enabled) {
  kit::ButtonColors colors = button_colors(tokens, tokens.color.text);
  colors.hover = hover;
  kit::Button button(std::move(id), colors);
  button.icon(std::move(icon_path), 15).disabled(!enabled).box().size(26).flex_none().rounded(6);
  stop_left_press(button.box());
  return button;
}

std::string Editor::save_state() {
  if (!path) return new_in ? "Named from its title as you type" : "Not saved";
  if (sync && !page_header.matches_base(doc, *sync)) return "Editing";
  return auto_named ? "Saved · named from its title" : "Saved";
}

const std::string& Editor::header_title() {
  return page_header.title(doc.revision(), path, [this] { return note_title(); });
}

ui::AnyElement Editor::render_page(const Tokens& t, ui::Window&, EditorContext& cx) {
  const auto weak = cx.weak_entity();
  ui::Div header = header_bar(sidebar_.shown(), t);
  header.child(history_button(t, weak, "back", "icons/chevron-left.svg", !history_.back().empty(), true));
  header.child(history_button(t, weak, "forward", "icons/chevron-right.svg", !history_.forward().empty(), false));
  header.child(crumbs(*this, header_title(), t, weak));
  header.child(ui::div().flex_1());
  if (path && !sidebar_.folder()) {
    if (const auto parent = folder_of(*path)) header.child(open_parent_button(*parent, t, weak));
  }
  header.child(format_bar.render(doc, format_pinned(cx.app()), t, weak));
  header.child(format_toggle(format_bar.shown() || format_pinned(cx.app()), t, weak));
  if (!agents.present().empty()) header.child(agents_present(agents, t));
  return ui::into_element(std::move(header));
}

}  // namespace pennet_editor::view
