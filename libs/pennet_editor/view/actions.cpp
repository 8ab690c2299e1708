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
#define PENNET_EDITOR_REGISTER_ACTION(Name)                                                          \
  if (auto done = ui::register_action<::pennet_editor::Name>("pennet_editor::" #Name); !done) {                       \
    base::log::get("pennet_editor::view")->critical("could not register the editor's actions: {}", \
                                                    done.error().to_string());                       \
    std::abort();                                                                                    \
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
  editor.sidebar = shown;
  editor.outline_tab = outline_tab;
  if (const auto workspace = services(cx.app()).workspace) workspace->remember_window(editor, cx);
  cx.notify();
}

}  // namespace

// ---- The caret

void handle(Editor& e, const MoveLeft&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Backward, Unit::Grapheme, Motion::Move, cx);
}
void handle(Editor& e, const MoveRight&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Forward, Unit::Grapheme, Motion::Move, cx);
}
void handle(Editor& e, const WordLeft&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Backward, Unit::Word, Motion::Move, cx);
}
void handle(Editor& e, const WordRight&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Forward, Unit::Word, Motion::Move, cx);
}
void handle(Editor& e, const SelectLeft&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Backward, Unit::Grapheme, Motion::Extend, cx);
}
void handle(Editor& e, const SelectRight&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Forward, Unit::Grapheme, Motion::Extend, cx);
}
void handle(Editor& e, const SelectWordLeft&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Backward, Unit::Word, Motion::Extend, cx);
}
void handle(Editor& e, const SelectWordRight&, ui::Window&, EditorContext& cx) {
  e.step_caret(Direction::Forward, Unit::Word, Motion::Extend, cx);
}

void handle(Editor& e, const DocStart&, ui::Window&, EditorContext& cx) {
  state::caret_to_doc_edge(e.doc, Direction::Backward, Motion::Move);
  e.after_edit(cx);
}
void handle(Editor& e, const DocEnd&, ui::Window&, EditorContext& cx) {
  state::caret_to_doc_edge(e.doc, Direction::Forward, Motion::Move);
  e.after_edit(cx);
}
void handle(Editor& e, const SelectDocStart&, ui::Window&, EditorContext& cx) {
  state::caret_to_doc_edge(e.doc, Direction::Backward, Motion::Extend);
  e.after_edit(cx);
}
void handle(Editor& e, const SelectDocEnd&, ui::Window&, EditorContext& cx) {
  state::caret_to_doc_edge(e.doc, Direction::Forward, Motion::Extend);
  e.after_edit(cx);
}
void handle(Editor& e, const SelectAll&, ui::Window&, EditorContext& cx) {
  state::select_all(e.doc);
  e.after_edit(cx);
}

// ---- Editing

void handle(Editor& e, const Backspace&, ui::Window&, EditorContext& cx) {
  e.doc.backspace(false);
  e.after_edit(cx);
}
void handle(Editor& e, const BackspaceWord&, ui::Window&, EditorContext& cx) {
  e.doc.backspace(true);
  e.after_edit(cx);
}
void handle(Editor& e, const Delete&, ui::Window&, EditorContext& cx) {
  e.doc.delete_forward(false);
  e.after_edit(cx);
}
void handle(Editor& e, const DeleteWord&, ui::Window&, EditorContext& cx) {
  e.doc.delete_forward(true);
  e.after_edit(cx);
}
// Enter and Tab apply the highlighted slash command when the menu offers one; apply_slash then ran the
// after-edit step itself.
void handle(Editor& e, const Enter&, ui::Window&, EditorContext& cx) {
  if (e.apply_slash(std::nullopt, cx)) return;
  e.doc.enter();
  e.after_edit(cx);
}
void handle(Editor& e, const Indent&, ui::Window&, EditorContext& cx) {
  if (e.apply_slash(std::nullopt, cx)) return;
  e.doc.indent(false);
  e.after_edit(cx);
}
void handle(Editor& e, const Outdent&, ui::Window&, EditorContext& cx) {
  e.doc.indent(true);
  e.after_edit(cx);
}
void handle(Editor& e, const LineBreak&, ui::Window&, EditorContext& cx) {
  e.doc.line_break();
  e.after_edit(cx);
}
void handle(Editor& e, const Undo&, ui::Window&, EditorContext& cx) {
  e.doc.undo();
  e.after_edit(cx);
}
void handle(Editor& e, const Redo&, ui::Window&, EditorContext& cx) {
  e.doc.redo();
  e.after_edit(cx);
}

// ---- Clipboard

void handle(Editor& e, const Copy&, ui::Window&, EditorContext& cx) {
  const std::string_view text = state::selected_text(e.doc);
  if (text.empty()) return;
  ui::Clipboard::get(cx.app()).write_text(std::string(text));
}

// Exactly the copied text goes. A composition in progress is dropped first (the window then resets the
// platform's input method): deleting the marked range instead would remove text that was never copied
// and leave the copied text in place.
void handle(Editor& e, const Cut&, ui::Window&, EditorContext& cx) {
  const std::string_view text = state::selected_text(e.doc);
  if (text.empty()) return;
  ui::Clipboard::get(cx.app()).write_text(std::string(text));
  e.doc.set_marked(std::nullopt);
  e.doc.insert("");
  e.after_edit(cx);
}

// An empty text counts as no text: pasting it would only delete the selection.
void handle(Editor& e, const Paste&, ui::Window&, EditorContext& cx) {
  const ui::ClipboardItem item = ui::Clipboard::get(cx.app()).read();
  if (!item.text || item.text->empty()) return;
  e.doc.insert(*item.text);
  e.after_edit(cx);
}

// ---- Inline and block formatting

void handle(Editor& e, const Bold&, ui::Window&, EditorContext& cx) {
  e.doc.toggle_wrap("**");
  e.after_edit(cx);
}
void handle(Editor& e, const Italic&, ui::Window&, EditorContext& cx) {
  e.doc.toggle_wrap("*");
  e.after_edit(cx);
}
void handle(Editor& e, const Link&, ui::Window&, EditorContext& cx) {
  e.doc.link();
  e.after_edit(cx);
}
void handle(Editor& e, const StyleText&, ui::Window& w, EditorContext& cx) { e.set_block_style(Style::Text, 0, w, cx); }
void handle(Editor& e, const StyleHeading1&, ui::Window& w, EditorContext& cx) {
  e.set_block_style(Style::Heading, 1, w, cx);
}
void handle(Editor& e, const StyleHeading2&, ui::Window& w, EditorContext& cx) {
  e.set_block_style(Style::Heading, 2, w, cx);
}
void handle(Editor& e, const StyleHeading3&, ui::Window& w, EditorContext& cx) {
  e.set_block_style(Style::Heading, 3, w, cx);
}
void handle(Editor& e, const BulletList&, ui::Window& w, EditorContext& cx) {
  e.set_block_style(Style::BulletedList, 0, w, cx);
}
void handle(Editor& e, const NumberedList&, ui::Window& w, EditorContext& cx) {
  e.set_block_style(Style::NumberedList, 0, w, cx);
}
void handle(Editor& e, const TaskList&, ui::Window& w, EditorContext& cx) {
  e.set_block_style(Style::TaskList, 0, w, cx);
}

// ---- The note and the window

// An untitled note has nothing to write to. Otherwise the save is forced now; an outcome it reports
// replaces the one shown, stamped with the time.
void handle(Editor& e, const Save&, ui::Window&, EditorContext& cx) {
  const auto workspace = services(cx.app()).workspace;
  if (e.sync && workspace) {
    const base::Clock& clock = view::clock(cx.app());
    e.sync->changed_at = clock.now();
    if (auto outcome = workspace->autosave(e, true)) e.status.emplace(std::move(*outcome), clock.now());
  }
  cx.notify();
}

void handle(Editor& e, const NewNote&, ui::Window& w, EditorContext& cx) {
  if (const auto workspace = services(cx.app()).workspace) workspace->new_note(e, w, cx);
}
void handle(Editor& e, const GoBack&, ui::Window& w, EditorContext& cx) {
  if (const auto workspace = services(cx.app()).workspace) workspace->go_back(e, w, cx);
}
void handle(Editor& e, const GoForward&, ui::Window& w, EditorContext& cx) {
  if (const auto workspace = services(cx.app()).workspace) workspace->go_forward(e, w, cx);
}
void handle(Editor& e, const ToggleFormat&, ui::Window&, EditorContext& cx) {
  if (const auto workspace = services(cx.app()).workspace) workspace->toggle_format(e, cx);
}
void handle(Editor& e, const Open&, ui::Window& w, EditorContext& cx) {
  if (const auto sidebar = services(cx.app()).sidebar) sidebar->prompt_open(e, false, w, cx);
}
void handle(Editor& e, const OpenFolder&, ui::Window& w, EditorContext& cx) {
  if (const auto sidebar = services(cx.app()).sidebar) sidebar->prompt_open(e, true, w, cx);
}
void handle(Editor& e, const pennet_editor::QuickOpen&, ui::Window& w, EditorContext& cx) {
  if (const auto quick = services(cx.app()).quick) quick->open(e, w, cx);
}

void handle(Editor& e, const ToggleSidebar&, ui::Window&, EditorContext& cx) {
  show_sidebar(e, !e.sidebar, e.outline_tab, cx);
}
void handle(Editor& e, const ShowFiles&, ui::Window&, EditorContext& cx) { show_sidebar(e, true, false, cx); }
void handle(Editor& e, const ShowOutline&, ui::Window&, EditorContext& cx) { show_sidebar(e, true, true, cx); }

void handle(Editor&, const ShowCharacterPalette&, ui::Window& w, EditorContext&) { w.show_character_palette(); }

}  // namespace pennet_editor::view
