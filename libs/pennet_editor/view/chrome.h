// What the window's chrome (the header, the format bar, the popup menu, the controls over the page)
// shares: clicks that run on the Editor, presses that end at a control, and the session's pinned format bar.
#pragma once

#include <functional>
#include <utility>

#include "kit/button.h"
#include "pennet_editor/view.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

// A click handler that runs fn(editor, window, context) inside an update of the Editor; nothing once the
// Editor is gone. The handler holds the Editor weakly: the tree it sits in belongs to the Editor's window.
template <class F>
std::function<void(const ui::ClickEvent&, ui::Window&)> on_editor(const ui::WeakEntity<Editor>& weak, F fn) {
  return [weak, fn = std::move(fn)](const ui::ClickEvent& click, ui::Window& window) {
    weak.update([&](Editor& e, EditorContext& cx) {
      if constexpr (std::is_invocable_v<F&, Editor&, ui::Window&, EditorContext&, const ui::ClickEvent&>)
        fn(e, window, cx, click);
      else fn(e, window, cx);
    });
  };
}

// A left press on this element goes no further: nothing behind it (the header's window move, the page's
// caret) sees it.
inline ui::Div& stop_left_press(ui::Div& div) {
  return div.on_mouse_down(ui::MouseButton::Left,
                           [](const ui::MouseDownEvent&, ui::Window& window) { window.stop_propagation(); });
}

// A left press on this element works as the title bar's: a double press runs the title bar's double-click
// action, any other press starts moving the window.
inline ui::Div& title_bar_press(ui::Div& div) {
  return div.on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent& event, ui::Window& window) {
    if (event.click_count == 2) window.title_bar_double_click();
    else window.start_window_move();
  });
}

// A small rounded control that sits flush with the text before it (its padding hangs out to the left):
// the header's section pill and the sidebar's folder switch, a label and a chevron in a row.
inline ui::Div pill_button(std::string id, const Tokens& t) {
  ui::Div pill = ui::div();
  pill.id(std::move(id))
      .flex_row()
      .items_center()
      .gap(4)
      .px(6)
      .py(2)
      .ml(-6)
      .rounded(6)
      .cursor_pointer()
      .hover_bg(t.color.hover);
  return pill;
}

// The theme's colours for a chrome button whose text and icons are `ink`: the hover background under the
// pointer, the line colour pressed in (and for a disabled button's ink).
inline kit::ButtonColors button_colors(const Tokens& t, ui::Hsla ink) {
  return {ink, t.color.hover, t.color.line, t.color.line, t.color.background};
}

// A chrome button whose text and icons are `ink`.
inline kit::Button chrome_button(std::string id, const Tokens& t, ui::Hsla ink) {
  return kit::Button(std::move(id), button_colors(t, ink));
}

// The look of a panel over the page (menus, the find bar, the wrap bar, quick open): the page's background
// with a line-coloured border, `radius`, raised (bars) or floating (menus).
inline kit::Surface popup_look(const Tokens& t, float radius, kit::Elevation elevation) {
  return kit::popup_surface(t.color.background, t.color.line, radius, elevation);
}

// The session's pinned format bar, through the workspace port; off without one.
inline bool format_pinned(ui::App& app) {
  const auto workspace = services(app).workspace;
  return workspace && workspace->format_pinned(app);
}

}  // namespace pennet_editor::view
