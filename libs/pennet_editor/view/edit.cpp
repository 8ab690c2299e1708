// The steps that end the editor's edits and caret commands, the arrow keys' caret step, the slash menu's
// state and block styles.
#include <algorithm>

#include "pennet_doc/slash.h"
#include "pennet_editor/view.h"

namespace pennet_editor::view {

namespace {

// What every edit and caret command ends with, whether or not the text changed.
void reveal_and_refresh(Editor& editor, EditorContext& cx) {
  editor.page.set_reveal(true);
  editor.page.set_goal_x(std::nullopt);
  editor.refresh_slash();
  cx.notify();
}

}  // namespace

void Editor::after_edit(EditorContext& cx) {
  if (doc.revision() != seen_revision) {
    seen_revision = doc.revision();
    const base::Instant now = view::clock(cx.app()).now();
    edited_at = now;
    page.clear_changed();
    if (sync) sync->changed_at = now;
  }
  reveal_and_refresh(*this, cx);
}

void Editor::after_outside_change(EditorContext& cx) {
  if (doc.revision() == seen_revision) return;
  // Not the user's edit: neither the naming delay nor the autosave delay starts, and the marks of lines
  // changed while away stay.
  seen_revision = doc.revision();
  reveal_and_refresh(*this, cx);
}

void Editor::step_caret(state::Direction direction, state::Unit unit, state::Motion motion, EditorContext& cx) {
  state::step_caret(doc, direction, unit, motion);
  after_edit(cx);
}

void Editor::refresh_slash() {
  const state::Selection s = doc.selection();
  std::optional<std::pair<uint64_t, std::string>> query;
  if (s.anchor == s.head) query = pennet_doc::slash::query_at(doc.text_through_line(s.head), doc.blocks(), s.head);
  slash_menu.follow(std::move(query));
}

bool Editor::apply_slash(std::optional<uint64_t> row, EditorContext& cx) {
  const pennet_doc::Command* chosen = slash_menu.command(row);
  // The query always ends at the caret; a menu left behind by a change that skipped the refresh applies
  // nothing rather than replacing a range that is no longer the query.
  if (!chosen || slash_menu.start() > doc.head()) return false;
  const auto [text, caret_in_text] = chosen->expand(doc.text());
  const auto breaks = static_cast<uint64_t>(std::count(text.begin(), text.begin() + caret_in_text, '\n'));
  const state::Offset start = slash_menu.start();
  doc.replace(start, doc.head(), text);
  // replace wrote each line feed as the note's line ending; the caret mark moved by the extra bytes.
  doc.place_caret(start + caret_in_text + (doc.line_ending().size() - 1) * breaks);
  doc.set_marked(std::nullopt);
  slash_menu.close();
  after_edit(cx);
  return true;
}

void Editor::set_block_style(state::format::BlockStyle style, uint8_t level, ui::Window& window, EditorContext& cx) {
  doc.set_block_style(style, level);
  after_edit(cx);
  focus.focus(window);
}

}  // namespace pennet_editor::view
