// The editor actions' registration and the handlers of those whose work is the document's, the
// clipboard's, the window's or a neighbour port's.
#include "pennet_editor/view/actions.h"

#include <cstdlib>
#include <string>

#include "base/log.h"
#include "pennet_editor/state/caret_moves.h"
#include "pennet_editor/view.h"
#include "ui/app.h"
#include "ui/clipboard.h"
#include "ui/window.h"

namespace pennet_editor::view {

void register_actions() {
#define PENNET_EDITOR_REGISTER_ACTION(Name)                                                     \
  if (auto done = ui::register_action<::pennet_editor::Name>("pennet_editor::" #Name); !done) { \
    base::log::get("pennet_editor::view")                                                       \
        ->critical("could not register the editor's actions: {}", done.error().to_string());    \
    std::abort();                                                                               \
  }
  PENNET_EDITOR_ACTIONS(PENNET_EDITOR_REGISTER_ACTION)
#undef PENNET_EDITOR_REGISTER_ACTION
}

namespace {

using state::Direction;
using state::Motion;
using state::Unit;
using Style = state::format::BlockStyle;

void show_sidebar(Editor& editor, bool shown, bool outline_tab, EditorContext& cx) {
  editor.sidebar().set_shown(shown);
  editor.sidebar().set_outline_tab(outline_tab);
  if (const auto workspace = services(cx.app()).workspace) workspace->remember_window(editor, cx);
  cx.notify();
}

}  // namespace

// Handlers that are one call, written as tables. HANDLER(Name) opens a handler whose body follows; its
// parameters are e (the Editor), w (the window) and cx (the context).
#define HANDLER(Name) \
  void handle(Editor& e, const ::pennet_editor::Name&, [[maybe_unused]] ui::Window& w, EditorContext& cx)
// One arrow-key step of the caret; Editor::step_caret ends with the after-edit step.
#define STEP(Name, direction, unit, motion) \
  HANDLER(Name) { e.step_caret(Direction::direction, Unit::unit, Motion::motion, cx); }
// A document command, then the after-edit step.
#define EDIT(Name, ...) \
  HANDLER(Name) {       \
    __VA_ARGS__;        \
    e.after_edit(cx);   \
  }
// A block style for the selected blocks; Editor::set_block_style ends with the after-edit step.
#define STYLE(Name, style, level) \
  HANDLER(Name) { e.set_block_style(Style::style, level, w, cx); }

// ---- The caret

STEP(MoveLeft, Backward, Grapheme, Move)
STEP(MoveRight, Forward, Grapheme, Move)
STEP(WordLeft, Backward, Word, Move)
STEP(WordRight, Forward, Word, Move)
STEP(SelectLeft, Backward, Grapheme, Extend)
STEP(SelectRight, Forward, Grapheme, Extend)
STEP(SelectWordLeft, Backward, Word, Extend)
STEP(SelectWordRight, Forward, Word, Extend)

EDIT(DocStart, state::caret_to_doc_edge(e.doc, Direction::Backward, Motion::Move))
EDIT(DocEnd, state::caret_to_doc_edge(e.doc, Direction::Forward, Motion::Move))
EDIT(SelectDocStart, state::caret_to_doc_edge(e.doc, Direction::Backward, Motion::Extend))
EDIT(SelectDocEnd, state::caret_to_doc_edge(e.doc, Direction::Forward, Motion::Extend))
EDIT(SelectAll, state::select_all(e.doc))

// ---- Editing

EDIT(Backspace, e.doc.backspace(Unit::Grapheme))
EDIT(BackspaceWord, e.doc.backspace(Unit::Word))
EDIT(Delete, e.doc.delete_forward(Unit::Grapheme))
EDIT(DeleteWord, e.doc.delete_forward(Unit::Word))
EDIT(Outdent, e.doc.indent(true))
EDIT(LineBreak, e.doc.line_break())
EDIT(Undo, e.doc.undo())
EDIT(Redo, e.doc.redo())
EDIT(Bold, e.doc.toggle_wrap("**"))
EDIT(Italic, e.doc.toggle_wrap("*"))
EDIT(Link, e.doc.link())

// Enter and Tab apply the highlighted slash command when the menu offers one; apply_slash then ran the
// after-edit step itself.
HANDLER(Enter) {
  if (e.apply_slash(std::nullopt, cx)) return;
  e.doc.enter();
  e.after_edit(cx);
}
HANDLER(Indent) {
  if (e.apply_slash(std::nullopt, cx)) return;
  e.doc.indent(false);
  e.after_edit(cx);
}

STYLE(StyleText, Text, 0)
STYLE(StyleHeading1, Heading, 1)
STYLE(StyleHeading2, Heading, 2)
STYLE(StyleHeading3, Heading, 3)
STYLE(BulletList, BulletedList, 0)
STYLE(NumberedList, NumberedList, 0)
STYLE(TaskList, TaskList, 0)

// ---- Clipboard

HANDLER(Copy) {
  const std::string_view text = state::selected_text(e.doc);
  if (text.empty()) return;
  ui::Clipboard::get(cx.app()).write_text(std::string(text));
}

// Exactly the copied text goes. A composition in progress is dropped first (the window then resets the
// platform's input method): deleting the marked range instead would remove text that was never copied
// and leave the copied text in place.
HANDLER(Cut) {
  const std::string_view text = state::selected_text(e.doc);
  if (text.empty()) return;
  ui::Clipboard::get(cx.app()).write_text(std::string(text));
  e.doc.set_marked(std::nullopt);
  e.doc.insert("");
  e.after_edit(cx);
}

// An empty text counts as no text: pasting it would only delete the selection.
HANDLER(Paste) {
  const ui::ClipboardItem item = ui::Clipboard::get(cx.app()).read();
  if (!item.text || item.text->empty()) return;
  e.doc.insert(*item.text);
  e.after_edit(cx);
}

// ---- The note and the window

// An untitled note has nothing to write to. Otherwise the save is forced now; an outcome it reports
// replaces the one shown, stamped with the time.
HANDLER(Save) {
  const auto workspace = services(cx.app()).workspace;
  if (e.sync && workspace) {
    const base::Clock& clock = view::clock(cx.app());
    e.sync->changed_at = clock.now();
    const uint64_t saves = e.sync->saves;
    e.show_outcome(workspace->autosave(e, true), saves, clock.now());
  }
  cx.notify();
}

// A call on a neighbour's port, when one is installed.
#define PORT(Name, port, ...)                                   \
  HANDLER(Name) {                                               \
    if (const auto p = services(cx.app()).port) p->__VA_ARGS__; \
  }
PORT(NewNote, workspace, new_note(e, w, cx))
PORT(GoBack, workspace, go_back(e, w, cx))
PORT(GoForward, workspace, go_forward(e, w, cx))
PORT(ToggleFormat, workspace, toggle_format(e, cx))
PORT(Open, sidebar, prompt_open(e, false, w, cx))
PORT(OpenFolder, sidebar, prompt_open(e, true, w, cx))
PORT(QuickOpen, quick, open(e, w, cx))

HANDLER(ToggleSidebar) { show_sidebar(e, !e.sidebar().shown(), e.sidebar().outline_tab(), cx); }
HANDLER(ShowFiles) { show_sidebar(e, true, false, cx); }
HANDLER(ShowOutline) { show_sidebar(e, true, true, cx); }

void handle(Editor&, const ShowCharacterPalette&, ui::Window& w, EditorContext&) { w.show_character_palette(); }

// Escape closes one thing, the first open of: the popup menu, quick open (the page takes the keyboard
// back), the slash menu (kept closed while the caret stays in that query), the find bar.
HANDLER(Dismiss) {
  if (e.close_menu(cx)) return;
  if (const auto quick = services(cx.app()).quick; quick && quick->is_open(e)) {
    quick->close(e, cx);
    e.focus.focus(w);
    cx.notify();
    return;
  }
  if (e.dismiss_slash(cx)) return;
  e.close_find(w, cx);
}

#undef PORT
#undef STYLE
#undef EDIT
#undef STEP
#undef HANDLER

}  // namespace pennet_editor::view
