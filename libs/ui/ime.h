// The text-input interface a focused element registers each frame: typing, input-method composition
// (marked text) and the questions the platform asks about the text. Positions are UTF-16 code units from
// the start of the handler's text; texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/clipboard.h"
#include "ui/geometry.h"

namespace ui {

// A range of UTF-16 positions.
struct Utf16Range {
  uint64_t start = 0;
  uint64_t end = 0;
  uint64_t length() const { return end > start ? end - start : 0; }
  friend bool operator==(Utf16Range, Utf16Range) = default;
};

// A selection as the platform sees it; `reversed` when the caret lies before the anchor.
struct Utf16Selection {
  Utf16Range range;
  bool reversed = false;
  uint64_t head() const { return reversed ? range.start : range.end; }
  friend bool operator==(Utf16Selection, Utf16Selection) = default;
};

// Edges of the candidate window's inset (slot 17).
struct ImeInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// The eighteen operations, in slot order. Slots 6, 8, 10 and 12 to 17 have defaults; slot 11 (the element's
// bounds) is answered by the window from the registration and never reaches the handler.
class InputHandler {
 public:
  virtual ~InputHandler() = default;
  // 0: the selection (always one).
  virtual Utf16Selection selected_text_range(bool ignore_disabled_input) = 0;
  // 1: the marked (composing) range, if any.
  virtual std::optional<Utf16Range> marked_text_range() = 0;
  // 2: the text of a range; `adjusted` receives the range actually answered.
  virtual std::string text_for_range(Utf16Range range, Utf16Range& adjusted) = 0;
  // 3: replaces a range (else the marked text, else the selection) with text.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
  // 4: replaces as 3 and marks the new text; `selected` is a range inside the new text.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                              std::optional<Utf16Range> selected) = 0;
  // 5: forgets the marked range, keeping the text.
  virtual void unmark_text() = 0;
  // 6: a pasted or dropped item: its text as slot 3 without a range.
  virtual void insert_clipboard_item(const ClipboardItem& item) {
    if (item.text) replace_text_in_range(std::nullopt, *item.text);
  }
  // 7: where the input method places its candidate window for a range, in window coordinates.
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
  // 8: rectangles of a range's text, given the element's bounds.
  virtual std::vector<Bounds> rects_for_range(Bounds element_bounds) {
    (void)element_bounds;
    return {};
  }
  // 9: the UTF-16 position under a window point.
  virtual std::optional<uint64_t> character_index_for_point(Point point) = 0;
  // 10: the platform selects a range.
  virtual void select_range(Utf16Range range) { (void)range; }
  // 12: an accessibility description of the text.
  virtual std::optional<std::string> accessibility_text() { return std::nullopt; }
  // 13: text input is accepted (asked without a window).
  virtual bool accepts_text_input() { return true; }
  // 14: marked text is supported.
  virtual bool supports_marked_text() { return true; }
  // 15: the baseline offset of a range's text.
  virtual std::optional<float> baseline_for_range() { return std::nullopt; }
  // 16: printable keys go to the input method before the keymap sees their text.
  virtual bool prefers_ime_for_printable_keys() { return true; }
  // 17: insets of the candidate window.
  virtual ImeInsets candidate_insets() { return {}; }
};

// The platform input method as the window needs it: Qt's in the program, a recording one in tests.
class ImeBridge {
 public:
  virtual ~ImeBridge() = default;
  // Drops the platform's composition (the handler ended it on its own).
  virtual void reset() = 0;
  // Commits the platform's composition (focus leaves a composing handler).
  virtual void commit() = 0;
  // The text, selection or cursor rectangle changed.
  virtual void update() {}
};

}  // namespace ui
