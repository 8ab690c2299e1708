// Jumps to a heading of the note, from the outline's rows, the headings menu and quick open; the headings
// menu of the page header's section button.
#include <algorithm>
#include <span>
#include <vector>

#include "pennet_doc/outline.h"
#include "pennet_editor/view.h"
#include "ui/window.h"

namespace pennet_editor::view {

size_t indent_steps(uint8_t level, uint8_t base_level) {
  return level > base_level ? std::min<size_t>(level - base_level, 4) : 0;
}

std::vector<pennet_doc::OutlineItem> Editor::headings() const {
  // The blocks are not kept side by side: each heading block is outlined on its own.
  std::vector<pennet_doc::OutlineItem> out;
  for (const pennet_doc::Block& block : doc.blocks()) {
    if (block.kind != pennet_doc::BlockKind::Heading) continue;
    for (auto& item :
         pennet_doc::outline::outline(doc.text_through_line(block.end), std::span<const pennet_doc::Block>(&block, 1)))
      out.push_back(std::move(item));
  }
  return out;
}

void Editor::jump_to_heading(Offset offset, ui::Window& window, EditorContext& cx) {
  push_history();
  jump_to(offset);
  focus.focus(window);
  cx.notify();
}

void Editor::open_headings_menu(ui::Window& window, EditorContext& cx) {
  const auto headings = this->headings();
  if (headings.empty()) return;
  const auto tokens = tokens::current(cx.app());
  // Levels step in as in the Outline tab.
  const float indent = tokens ? tokens->sidebar.indent : 0;
  uint8_t base_level = 6;
  for (const auto& h : headings) base_level = std::min(base_level, h.level);
  std::vector<menu::Entry> entries;
  entries.reserve(headings.size());
  for (const auto& h : headings) {
    menu::Entry entry =
        menu::Entry::item(h.text, menu::action([offset = h.offset](Editor& e, ui::Window& w, EditorContext& c) {
                            e.jump_to_heading(offset, w, c);
                          }));
    entry.indent = static_cast<float>(indent_steps(h.level, base_level)) * indent;
    entry.selected = page_header.section() && page_header.section()->offset == h.offset;
    entries.push_back(std::move(entry));
  }
  open_menu(std::move(entries), below_header(window, 14, tokens.get()), 260, cx);
}

}  // namespace pennet_editor::view
