// The Editor at the window's text-input interface: typing, input-method composition and the platform's
// questions about the note, in UTF-16 positions converted to byte offsets; and the priming of the kit's
// single-line inputs when a panel opens.
#include <algorithm>
#include <memory>
#include <utility>

#include "kit/input.h"
#include "pennet_editor/view.h"
#include "ui/ime.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// The Editor as the window's InputHandler for one frame. Every operation runs inside an update of the
// Editor through a weak handle; once the Editor is gone each answers as for an empty note.
class EditorInput final : public ui::InputHandler {
 public:
  explicit EditorInput(ui::WeakEntity<Editor> editor) : editor_(std::move(editor)) {}

  // 0: from the smaller to the larger end, reversed when the caret lies before the anchor.
  ui::Utf16Selection selected_text_range(bool) override {
    return with(ui::Utf16Selection(), [](Editor& e, EditorContext&) {
      const state::Selection s = e.doc.selection();
      const Offset start = std::min(s.anchor, s.head);
      const Offset end = std::max(s.anchor, s.head);
      return ui::Utf16Selection{{e.page.to_utf16(e.doc, start), e.page.to_utf16(e.doc, end)}, s.head < s.anchor};
    });
  }

  // 1
  std::optional<ui::Utf16Range> marked_text_range() override {
    return with(std::optional<ui::Utf16Range>(), [](Editor& e, EditorContext&) -> std::optional<ui::Utf16Range> {
      const auto& marked = e.doc.marked();
      if (!marked) return std::nullopt;
      return ui::Utf16Range{e.page.to_utf16(e.doc, marked->start), e.page.to_utf16(e.doc, marked->end)};
    });
  }

  // 2: always a text; the range actually answered goes back through `adjusted`.
  std::string text_for_range(ui::Utf16Range range, ui::Utf16Range& adjusted) override {
    adjusted = {};
    return with(std::string(), [&](Editor& e, EditorContext&) {
      const pennet_doc::Range r = e.page.from_utf16(e.doc, range);
      adjusted = {e.page.to_utf16(e.doc, r.start), e.page.to_utf16(e.doc, r.end)};
      return std::string(e.doc.text_through_line(r.end).substr(r.start, r.end - r.start));
    });
  }

  // 3: typing. An unpinned format bar hides as the user types on.
  void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text) override {
    with_editor([&](Editor& e, EditorContext& cx) {
      if (range) {
        const pennet_doc::Range r = e.page.from_utf16(e.doc, *range);
        e.doc.replace(r.start, r.end, text);
      } else {
        e.doc.insert(text);
      }
      if (e.format_bar.shown()) {
        const auto workspace = services(cx.app()).workspace;
        if (!workspace || !workspace->format_pinned(cx.app())) e.format_bar.set_shown(false);
      }
      e.after_edit(cx);
    });
  }

  // 4: a composition. The selected range counts within the composing text, each end converted alone.
  void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                      std::optional<ui::Utf16Range> selected) override {
    with_editor([&](Editor& e, EditorContext& cx) {
      std::optional<pennet_doc::Range> r;
      if (range) r = e.page.from_utf16(e.doc, *range);
      std::optional<pennet_doc::Range> inside;
      if (selected)
        inside = pennet_doc::Range{pennet_doc::utf16::to_utf8(text, selected->start),
                                   pennet_doc::utf16::to_utf8(text, selected->end)};
      e.doc.compose(r, text, inside);
      e.after_edit(cx);
    });
  }

  // 5: the text stays and no frame is asked for.
  void unmark_text() override {
    with_editor([](Editor& e, EditorContext&) { e.doc.set_marked(std::nullopt); });
  }

  // 6 is the framework's: an item's text goes through slot 3 without a range.

  // 7: beside the caret's place in the last frame, 2 px wide and one line high.
  std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range) override {
    return with(std::optional<ui::Bounds>(), [&](Editor& e, EditorContext&) { return e.caret_bounds(range.start); });
  }

  // 9: the note offset under the point in the last frame, on a character boundary, in UTF-16 units.
  std::optional<uint64_t> character_index_for_point(ui::Point point) override {
    return with(std::optional<uint64_t>(), [&](Editor& e, EditorContext&) -> std::optional<uint64_t> {
      const auto offset = e.offset_at(point);
      if (!offset) return std::nullopt;
      return e.page.to_utf16(e.doc, e.doc.clamp(*offset));
    });
  }

 private:
  template <class R, class F>
  R with(R none, F&& fn) {
    std::optional<R> answer;
    editor_.update([&](Editor& e, EditorContext& cx) { answer.emplace(fn(e, cx)); });
    return answer ? std::move(*answer) : std::move(none);
  }
  template <class F>
  void with_editor(F&& fn) {
    editor_.update(std::forward<F>(fn));
  }

  ui::WeakEntity<Editor> editor_;
};

}  // namespace

std::optional<ui::Bounds> Editor::caret_bounds(uint64_t position) {
  const auto& geometry = page.rows();
  if (!geometry || geometry->empty()) return std::nullopt;
  // Only the start counts: the candidate window goes beside where the text is composed.
  const Offset offset = page.to_utf8(doc, position);
  for (const PlacedRow& row : *geometry) {
    if (!row.holds(offset)) continue;
    const ui::Point at = row.point_of(offset);
    return ui::bounds(at.x, at.y, 2, row.line_height);
  }
  return std::nullopt;
}

std::shared_ptr<ui::InputHandler> input_handler(const ui::Entity<Editor>& editor) {
  return std::make_shared<EditorInput>(editor.downgrade());
}

void fill_input(const ui::Entity<kit::TextInput>& input, std::optional<std::string_view> text, ui::Window& window) {
  input.update([&](kit::TextInput& in, ui::Context<kit::TextInput>& cx) {
    if (text) in.set_text(*text, cx);
    in.focus(window, cx);
    in.restart_blink(cx);
    in.select_all(cx);
    cx.notify();
  });
}

void focus_input(const ui::Entity<kit::TextInput>& input, ui::Window& window) {
  input.update([&](kit::TextInput& in, ui::Context<kit::TextInput>& cx) {
    in.focus(window, cx);
    in.restart_blink(cx);
  });
}

}  // namespace pennet_editor::view
