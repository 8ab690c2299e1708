// The page header: the strip above the page with the history arrows, the breadcrumb of where the note
// lives, its section pill and save state, the "open-parent" button, the format bar with its "Aa" toggle and
// the agents present. It keeps nothing: every frame builds it from the Editor and the theme.
#include <string>
#include <utility>
#include <vector>

#include "base/fs.h"
#include "base/utf8.h"
#include "kit/icon.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/chrome.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// The folder holding the note: its path without the last component; none for a lone name.
std::optional<std::string> parent_folder(std::string_view path) {
  const auto parts = base::fs::components(path);
  if (parts.size() < 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!out.empty() && out != "/") out.push_back('/');
    out += parts[i];
  }
  return out;
}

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

}  // namespace

ui::Div nav_button(ui::Hsla hover, const Tokens& tokens, std::string id, std::string icon_path, bool enabled) {
  ui::Div button = ui::div();
  button.id(std::move(id)).size(26).flex_none().flex_row().items_center().justify_center().rounded(6);
  if (enabled) button.cursor_pointer().hover_bg(hover);
  stop_left_press(button);
  button.child(kit::icon(std::move(icon_path), 15, enabled ? tokens.color.text : tokens.color.line));
  return button;
}

std::string Editor::save_state() {
  if (!path) return new_in ? "Named from its title as you type" : "Not saved";
  if (sync) {
    const std::tuple from{doc.revision(), sync->base_version, sync->base.data(), sync->base.size()};
    if (header_memo.base_from != from) {
      // std::string's equality looks at the lengths before the bytes.
      header_memo.matches_base = doc.text_equals(sync->base);
      header_memo.base_from = from;
    }
    if (!header_memo.matches_base) return "Editing";
  }
  return auto_named ? "Saved · named from its title" : "Saved";
}

const std::string& Editor::header_title() {
  auto from = std::pair(doc.revision(), path);
  if (header_memo.title_from != from) {
    header_memo.title = note_title();
    header_memo.title_from = std::move(from);
  }
  return header_memo.title;
}

ui::AnyElement Editor::render_page(const Tokens& t, ui::Window&, EditorContext& cx) {
  const auto weak = cx.weak_entity();
  const std::string title = header_title();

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

  const auto history = [&](const char* id, const char* icon_path, bool enabled, bool back_step) {
    ui::Div button = nav_button(t.color.hover, t, id, icon_path, enabled);
    button.on_click(on_editor(weak, [back_step](Editor& e, ui::Window& w, EditorContext& c) {
      const auto workspace = services(c.app()).workspace;
      if (!workspace) return;
      if (back_step) workspace->go_back(e, w, c);
      else workspace->go_forward(e, w, c);
    }));
    return button;
  };
  header.child(history("back", "icons/chevron-left.svg", !back.empty(), true));
  header.child(history("forward", "icons/chevron-right.svg", !forward.empty(), false));

  // ---- Crumbs, each with the id ("crumb", n) in order
  ui::Div crumbs = ui::div();
  crumbs.min_w(0).overflow_hidden().ml(4).flex_row().items_center().gap(6);
  uint64_t crumb_count = 0;
  // A crumb neither grows nor shrinks unless it says so, and is muted unless it says so.
  const auto add = [&](ui::Div c) { crumbs.child(std::move(c.id("crumb", crumb_count++))); };
  const auto plain = [](std::string text) { return std::move(ui::div().flex_none().child(std::move(text))); };
  const auto separator = [&] { add(std::move(plain("›").text_color(t.color.muted))); };
  const size_t depth = path ? base::fs::components(*path).size() : 0;
  const size_t folder_depth = folder ? base::fs::components(folder->path).size() : 0;
  if (!path) {
    if (folder) {
      add(plain(file_label(*folder)));
      separator();
    }
    add(std::move(plain(title).text_color(t.color.text)));
  } else if (folder && depth > folder_depth && base::fs::starts_with(*path, folder->path)) {
    // The folders between the window's folder and the note, then the title.
    const auto parts = base::fs::components(*path);
    for (size_t i = folder_depth; i + 1 < parts.size(); ++i) {
      add(plain(base::utf8::decode_lossy(parts[i])));
      separator();
    }
    add(std::move(plain(title).max_w(260).truncate().text_color(t.color.text)));
  } else {
    const auto parent = parent_folder(*path);
    ui::Div where = ui::div();
    where.min_w(0).shrink().truncate().child((parent ? session::tilde(*parent) : std::string()) + " / ");
    add(std::move(where));
    add(std::move(plain(window_title(path)).text_color(t.color.text)));
  }
  if (section && section->level >= 2 && section->text != title) {
    separator();
    ui::Div pill = pill_button("section", t);
    pill.flex_none().text_color(t.color.text);
    stop_left_press(pill);
    pill.on_click(on_editor(weak, [](Editor& e, ui::Window& w, EditorContext& c) {
      if (const auto sidebar_port = services(c.app()).sidebar) sidebar_port->open_headings_menu(e, w, c);
    }));
    pill.child(ui::div().max_w(220).truncate().child(section->text));
    pill.child(icon("chevron-down", 11, t.color.muted));
    crumbs.child(std::move(pill));
  }
  crumbs.child(ui::div().id("save-state").flex_none().ml(6).child(save_state()));
  header.child(std::move(crumbs));
  header.child(ui::div().flex_1());

  // ---- The lone note's folder
  if (path && !folder) {
    if (const auto parent = parent_folder(*path)) {
      ui::Div open = ui::div();
      open.id("open-parent")
          .flex_none()
          .flex_row()
          .items_center()
          .gap(6)
          .px(10)
          .py(4)
          .rounded(7)
          .cursor_pointer()
          .bg(t.color.hover)
          .text_color(t.color.text)
          .font_weight(500);
      stop_left_press(open);
      open.on_click(on_editor(weak, [folder_path = *parent](Editor& e, ui::Window& w, EditorContext& c) {
        if (const auto sidebar_port = services(c.app()).sidebar) sidebar_port->open_chosen(e, folder_path, w, c);
      }));
      open.child(icon("folder", 14, t.color.text));
      open.child("Open " + folder_name(*parent) + " as a folder");
      header.child(std::move(open));
    }
  }

  // ---- Format bar and its toggle
  header.child(format_bar.render(doc, format_pinned(cx.app()), t, weak));
  const bool active = format_bar.shown() || format_pinned(cx.app());
  ui::Div toggle = ui::div();
  toggle.id("format-toggle")
      .flex_none()
      .h(t.format.button)
      .px(8)
      .flex_row()
      .items_center()
      .rounded(6)
      .cursor_pointer()
      .text_size(t.format.text)
      .font_weight(600);
  if (active) toggle.bg(t.color.accent).text_color(t.color.on_accent);
  else toggle.text_color(t.color.text).hover_bg(t.color.hover);
  stop_left_press(toggle);
  toggle.on_click(on_editor(weak, [](Editor& e, ui::Window&, EditorContext& c) {
    if (const auto workspace = services(c.app()).workspace) workspace->toggle_format(e, c);
  }));
  toggle.child("Aa");
  header.child(std::move(toggle));

  // ---- Agents present
  if (!agents.agents.empty()) {
    ui::Div row = ui::div();
    row.id("agents")
        .flex_none()
        .flex_row()
        .items_center()
        .gap(12)
        .text_size(t.agents.chip_text)
        .font_weight(500)
        .text_color(t.color.text);
    for (uint64_t i = 0; i < agents.agents.size(); ++i) {
      row.child(ui::div()
                    .flex_row()
                    .items_center()
                    .gap(5)
                    .child(ui::div().flex_none().size(8).rounded(4).bg(agent_color(t, i)))
                    .child(agents.agents[i].name));
    }
    if (agents.fresh > 0)
      row.child(ui::div().px(9).py(3).rounded(12).bg(t.color.hover).child(std::to_string(agents.fresh) + " new"));
    header.child(std::move(row));
  }
  return ui::into_element(std::move(header));
}

}  // namespace pennet_editor::view
