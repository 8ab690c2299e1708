// The window's element tree, built each frame from the Editor and the current theme: the root with the
// window's key context and actions, the sidebar, the page column and the page with the text, its strip
// (banner or notice) and the chrome drawn over the text, and the quick-open panel. Also Escape in the
// window's single-line inputs.
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "kit/input.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/chrome.h"
#include "pennet_editor/view/keys.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// The actions whose listeners sit on the page, in the order they are registered.
// clang-format off
#define PENNET_EDITOR_PAGE_ACTIONS(X)                                                                          \
  X(MoveLeft) X(MoveRight) X(SelectLeft) X(SelectRight) X(WordLeft) X(WordRight) X(SelectWordLeft)            \
  X(SelectWordRight) X(MoveUp) X(MoveDown) X(SelectUp) X(SelectDown) X(LineStart) X(LineEnd)                  \
  X(SelectLineStart) X(SelectLineEnd) X(DocStart) X(DocEnd) X(SelectDocStart) X(SelectDocEnd) X(Backspace)    \
  X(BackspaceWord) X(Delete) X(DeleteWord) X(BackspaceLine) X(DeleteLine) X(Enter) X(Bold) X(Link)            \
  X(StyleText) X(StyleHeading1) X(StyleHeading2)                                                              \
  X(StyleHeading3) X(BulletList) X(NumberedList) X(TaskList) X(Italic) X(LineBreak) X(Indent) X(Outdent)      \
  X(SelectAll) X(Undo) X(Redo) X(Save) X(Copy) X(Cut) X(Paste) X(ShowCharacterPalette)
// clang-format on

// The actions whose listeners sit on the root, active wherever the focus is in the window.
// clang-format off
#define PENNET_EDITOR_WINDOW_ACTIONS(X)                                                                        \
  X(ToggleSidebar) X(ShowFiles) X(ShowOutline) X(Open) X(OpenFolder) X(Find) X(FindNext) X(FindPrevious)      \
  X(NewNote) X(QuickOpen) X(GoBack) X(GoForward) X(ToggleFormat) X(Dismiss)
// clang-format on

// Every action with a handler has its listener in one of the two lists.
#define PENNET_EDITOR_COUNT(Name) +1
static_assert(0 PENNET_EDITOR_PAGE_ACTIONS(PENNET_EDITOR_COUNT) PENNET_EDITOR_WINDOW_ACTIONS(PENNET_EDITOR_COUNT) ==
              0 PENNET_EDITOR_HANDLED_ACTIONS(PENNET_EDITOR_COUNT) PENNET_EDITOR_CARET_ACTIONS(PENNET_EDITOR_COUNT)
                  PENNET_EDITOR_FIND_ACTIONS(PENNET_EDITOR_COUNT));
#undef PENNET_EDITOR_COUNT

// A listener of action A that runs its handler inside an update of the Editor, in the bubble phase; a
// released Editor makes it do nothing.
template <class A>
void listen(ui::Div& div, const ui::WeakEntity<Editor>& editor) {
  div.on_action<A>([editor](const A& action, ui::Window& window) {
    editor.update([&](Editor& e, EditorContext& cx) { handle(e, action, window, cx); });
  });
}

// The page's mouse (view/mouse.cpp): caret, selection and scrolling, and the orbit and zoom of a 3D model
// under the pointer. None of the listeners stops the event. Moves are taken wherever the pointer is, so a
// drag goes on past the window's edges; the handler ignores them unless a drag or an orbit is under way.
void listen_mouse(ui::Div& page, const ui::WeakEntity<Editor>& editor) {
  page.on_mouse_down(ui::MouseButton::Left, [editor](const ui::MouseDownEvent& event, ui::Window& window) {
    editor.update([&](Editor& e, EditorContext& cx) { e.mouse_down(event, window, cx); });
  });
  page.on_any_mouse_event([editor](const ui::MouseEvent& event, ui::DispatchPhase phase, ui::Window&) {
    const auto* move = std::get_if<ui::MouseMoveEvent>(&event);
    if (!move || phase != ui::DispatchPhase::Bubble) return;
    editor.update([&](Editor& e, EditorContext& cx) { e.mouse_move(*move, cx); });
  });
  const auto up = [editor](const ui::MouseUpEvent&, ui::Window&) {
    editor.update([](Editor& e, EditorContext& cx) { e.mouse_up(cx); });
  };
  page.on_mouse_up(ui::MouseButton::Left, up);
  page.on_mouse_up_out(ui::MouseButton::Left, up);
  page.on_scroll_wheel([editor](const ui::ScrollWheelEvent& event, ui::Window&) {
    editor.update([&](Editor& e, EditorContext& cx) { e.scroll_wheel(event, cx); });
  });
}

// The click of a chrome button that edits: the edit, the after-edit step, and the keyboard back to the page.
std::function<void(const ui::ClickEvent&, ui::Window&)> chrome_click(ui::WeakEntity<Editor> editor,
                                                                     std::function<void(Editor&)> edit) {
  return [editor = std::move(editor), edit = std::move(edit)](const ui::ClickEvent&, ui::Window& window) {
    editor.update([&](Editor& e, EditorContext& cx) {
      edit(e);
      e.after_edit(cx);
      e.focus.focus(window);
    });
  };
}

// A table button placed at its anchor in the page.
kit::Button table_button(ui::Point at, const Tokens& t, std::string id, std::string label) {
  kit::Button button = chrome_button(std::move(id), t, t.color.muted);
  button.box().absolute().left(at.x).top(at.y).h(22).px(8).rounded(6).text_size(12);
  button.label(std::move(label));
  stop_left_press(button.box());
  return button;
}

}  // namespace

std::string conflict_banner_text(uint64_t conflicts) {
  const std::string where = conflicts == 1 ? "a place" : std::to_string(conflicts) + " places";
  return "The file changed on disk in " + where +
         " you were also editing. Your text is kept there; everything else merged in.";
}

ui::AnyElement Editor::render(ui::Window& window, EditorContext& cx) {
  // One theme for the whole frame: a reloaded one shows at the next frame.
  const auto tokens = tokens::current(cx.app());
  const Tokens& t = *tokens;
  const base::Instant now = view::clock(cx.app()).now();
  const Services& ports = services(cx.app());

  // An untitled note's window follows its heading while it is typed. Finding the heading may walk every
  // block of a note without one, so it is looked for only when the text changed; a note's title changes
  // with its path.
  if (path ? path != titled_path : title_revision != doc.revision()) {
    std::string wanted = path ? window_title(path) : note_title();
    title_revision = path ? std::nullopt : std::optional(doc.revision());
    titled_path = path;
    if (page_header.retitle(wanted)) window.set_title(wanted);
  }
  // The folder is read once the Files tab first shows it.
  const FolderView* listed = sidebar_.folder();
  if (listed && !listed->tree && !listed->error && sidebar_.shown() && !sidebar_.outline_tab()) rescan(cx);
  notice_strip.keep_timer(now, sync && !sync->conflicts.empty(), cx);

  // The find bar's hits follow the note: an edit since they were found means a search now.
  if (find_bar.is_open() && find_bar.hits_revision() != doc.revision()) refind(false, cx);

  const auto weak = cx.weak_entity();
  ui::AnyElement header = render_page(t, window, cx);

  ui::Div page = ui::div();
  page.key_context(std::string(kEditorContext))
      .track_focus(focus)
      .relative()
      .size_full()
      .bg(t.color.background)
      .cursor_text();
#define PENNET_EDITOR_LISTEN(Name) listen<::pennet_editor::Name>(page, weak);
  PENNET_EDITOR_PAGE_ACTIONS(PENNET_EDITOR_LISTEN)
#undef PENNET_EDITOR_LISTEN
  listen_mouse(page, weak);
  page.child(std::make_unique<EditorElement>(cx.entity()));
  page.child(render_strip(t, now, cx));
  for (const auto& [note, top] : overlays.placements)
    if (note < agents.notes().size()) page.child(render_note_card(note, top, t));
  if (overlays.toolbar_at) page.child(FormatBar::render_wrap(*overlays.toolbar_at, t, weak, cx.app()));
  if (overlays.table_box) {
    const auto& [row_at, column_at] = *overlays.table_box;
    page.child(table_button(row_at, t, "table-add-row", "+ Row").on_click(chrome_click(weak, [](Editor& e) {
      e.doc.add_table_row();
    })));
    page.child(table_button(column_at, t, "table-add-column", "+ Column").on_click(chrome_click(weak, [](Editor& e) {
      e.doc.add_table_column();
    })));
  }
  if (overlays.slash_at) page.child(slash_menu.render(*overlays.slash_at, doc, t, weak, cx.app()));

  ui::Div body = ui::div();
  body.flex_1().min_h(0).relative().child(std::move(page)).child(find_bar.render(t, weak));

  ui::Div column = ui::div();
  column.flex_col().flex_1().min_w(0).h_full().child(std::move(header)).child(std::move(body));

  ui::Div root = ui::div();
  root.flex_row().key_context(std::string(kWindowContext)).size_full().bg(t.color.background);
  if (!t.font.ui.empty()) root.font_family(t.font.ui);
#define PENNET_EDITOR_LISTEN(Name) listen<::pennet_editor::Name>(root, weak);
  PENNET_EDITOR_WINDOW_ACTIONS(PENNET_EDITOR_LISTEN)
#undef PENNET_EDITOR_LISTEN
  root.on_action<kit::Escape>([weak](const kit::Escape&, ui::Window& window) {
    weak.update([&](Editor& e, EditorContext& cx) { e.input_escape(window, cx); });
  });
  if (sidebar_.shown() && ports.sidebar) root.child(ports.sidebar->render(*this, window, cx, t));
  root.child(std::move(column));
  root.child(popup_menu.render(t, weak, cx.app()));
  if (ports.quick) root.child(ports.quick->render(*this, window, cx, t, window.size().width));
  return ui::into_element(std::move(root));
}

void Editor::input_escape(ui::Window& window, EditorContext& cx) {
  const Services& ports = services(cx.app());
  const bool renamed = ports.sidebar && ports.sidebar->commit_rename(*this, false, window, cx);
  if (!renamed) {
    if (!(ports.quick && ports.quick->is_open(*this))) {
      close_find(window, cx);  // which gives the page the focus back when the bar was open
      return;
    }
    ports.quick->close(*this, cx);
  }
  focus.focus(window);
  cx.notify();
}

}  // namespace pennet_editor::view
