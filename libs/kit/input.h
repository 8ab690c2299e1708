// The kit's single-line text input: an entity with its own focus handle, key context "Input" and text-input
// handler, undo, mouse selection, a blinking caret, and events for its owner.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/input.h"
#include "ui/task.h"

namespace ui {
class InputHandler;
class Window;
}  // namespace ui

namespace kit {

// ---- Actions of the key context "Input"

// How far a caret motion or a deletion reaches: one grapheme, one word, or the edge of the line.
enum class Unit { Char, Word, Line };

// Moves the caret; with `extend` the anchor stays and the selection grows or shrinks.
struct Move {
  Unit by = Unit::Char;
  bool forward = false;
  bool extend = false;
  friend bool operator==(const Move&, const Move&) = default;
};
// Deletes the selection, or from the caret as far as `by` reaches.
struct Delete {
  Unit by = Unit::Char;
  bool forward = false;
  friend bool operator==(const Delete&, const Delete&) = default;
};
// Selects the whole text.
struct SelectAll {
  friend bool operator==(const SelectAll&, const SelectAll&) = default;
};
// Copies the selection to the clipboard.
struct Copy {
  friend bool operator==(const Copy&, const Copy&) = default;
};
// Copies the selection to the clipboard and deletes it.
struct Cut {
  friend bool operator==(const Cut&, const Cut&) = default;
};
// Inserts the clipboard's text, on one line.
struct Paste {
  friend bool operator==(const Paste&, const Paste&) = default;
};
// Takes back the last edit step.
struct Undo {
  friend bool operator==(const Undo&, const Undo&) = default;
};
// Does again the last step taken back.
struct Redo {
  friend bool operator==(const Redo&, const Redo&) = default;
};
// Enter with its modifiers: `secondary` is cmd. The input reports it to its owner as an InputEvent.
struct Enter {
  bool shift = false;
  bool secondary = false;
  friend bool operator==(const Enter&, const Enter&) = default;
};
// Escape in an input. The input has no listener for it: it goes out to the window's root, whose owner
// decides what closes.
struct Escape {
  friend bool operator==(const Escape&, const Escape&) = default;
};

// Registers the actions above and binds their keys in the context "Input", once per App.
void bind_input_keys(ui::App& app);

// ---- The input

// What an input tells its subscribers: its text changed by the user, Enter (with its flags), the focus
// came or went.
struct InputEvent {
  // Which of the four happened.
  enum class Kind { Change, Enter, Focus, Blur };
  Kind kind = Kind::Change;
  bool shift = false;
  bool secondary = false;
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

// A byte range of the text.
struct TextRange {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The caret's blink: solid for this long after a change or a restart, then off and on in turn.
inline constexpr base::Nanos kBlinkHold = 500 * base::kMillisecond;
inline constexpr base::Nanos kBlinkPhase = 530 * base::kMillisecond;
// Typing at the caret joins the last undo step unless this much time passed since it.
inline constexpr base::Nanos kUndoPause = 1 * base::kSecond;

// A single-line text input: text and selection in UTF-8 byte offsets (UTF-16 only at the text-input
// interface), a placeholder shown while empty, and an undo history. Made with new_input() and drawn with
// text_input(); its owner subscribes to its InputEvents.
class TextInput {
 public:
  TextInput(ui::Context<TextInput>& cx, std::string placeholder);

  ui::AnyElement render(ui::Window& window, ui::Context<TextInput>& cx);

  // ---- Priming by the owner
  // Replaces the whole text (on one line), caret at its end. No Change event, and the undo history is
  // cleared: this is not the user's edit.
  void set_text(std::string_view text, ui::Context<TextInput>& cx);
  // Gives the input the window's keyboard focus and restarts the caret's blink.
  void focus(ui::Window& window, ui::Context<TextInput>& cx);
  void restart_blink(ui::Context<TextInput>& cx);
  // Selects the whole text.
  void select_all(ui::Context<TextInput>& cx);

  const std::string& text() const { return text_; }
  const std::string& placeholder() const { return placeholder_; }
  const ui::FocusHandle& focus_handle() const { return focus_; }
  uint64_t anchor() const { return anchor_; }
  uint64_t head() const { return head_; }
  TextRange selection() const { return {std::min(anchor_, head_), std::max(anchor_, head_)}; }
  // The input method's composition, if any.
  std::optional<TextRange> marked() const { return marked_; }
  // Whether the caret shows at `now` (when focused).
  bool caret_visible(base::Instant now) const;

  // ---- Editing, as the actions run it
  void move(const Move& m, ui::Context<TextInput>& cx);
  void erase(const Delete& d, ui::Context<TextInput>& cx);
  void copy(ui::App& app) const;
  void cut(ui::Context<TextInput>& cx);
  void paste(ui::Context<TextInput>& cx);
  void undo(ui::Context<TextInput>& cx);
  void redo(ui::Context<TextInput>& cx);

  // Where the last frame painted the input; read by the mouse and the text-input interface.
  struct Painted;

 private:
  friend class InputAdapter;
  // The kind of an undo step, for merging.
  enum class StepKind { Other, Typing, Compose };
  // Text and selection, as an undo step saves them.
  struct Snapshot {
    std::string text;
    uint64_t anchor = 0, head = 0;
  };
  // One undo step: the state before and after it, when it was last extended, and its kind.
  struct Step {
    Snapshot before, after;
    base::Instant at;
    StepKind kind = StepKind::Other;
  };

  Snapshot snapshot() const { return {text_, anchor_, head_}; }
  // Takes the last step of `from` back (or again) and hands it to `to`.
  void travel(std::vector<Step>& from, std::vector<Step>& to, bool back, ui::Context<TextInput>& cx);
  void restore(const Snapshot& s);
  // Replaces the bytes from start to end with `text` (on one line) and puts the caret after it.
  void replace(uint64_t start, uint64_t end, std::string_view text, StepKind kind, ui::Context<TextInput>& cx);
  void record(Snapshot before, StepKind kind, bool merges, ui::Context<TextInput>& cx);
  // After every change of the text: the blink restarts, subscribers hear of it, the input repaints.
  void changed(ui::Context<TextInput>& cx);
  // After the caret moved without an edit.
  void moved(ui::Context<TextInput>& cx);
  void set_caret(uint64_t anchor, uint64_t head);
  // Where a motion or deletion from the caret ends.
  uint64_t reach(Unit by, bool forward) const;
  void listen_for_focus(ui::Window& window, ui::Context<TextInput>& cx);
  void schedule_blink(bool focused, ui::Context<TextInput>& cx);
  // Mouse: a press at a window point, and a drag to one.
  void press(const ui::MouseDownEvent& e, ui::Window& window, ui::Context<TextInput>& cx);
  void drag(ui::Point p, ui::Context<TextInput>& cx);
  uint64_t index_at(float x) const;

  std::string placeholder_;
  std::string text_;
  uint64_t anchor_ = 0, head_ = 0;
  std::optional<TextRange> marked_;
  ui::FocusHandle focus_;
  std::vector<Step> undo_, redo_;
  // Typing may still join the last undo step: no caret move, focus change or other edit came between.
  bool merge_open_ = false;
  bool dragging_ = false;
  base::Instant blink_start_;
  ui::Task blink_;
  base::Instant blink_due_;
  std::shared_ptr<Painted> painted_;
  std::shared_ptr<ui::InputHandler> adapter_;
  std::map<uint64_t, std::pair<ui::Subscription, ui::Subscription>> focus_subs_;  // by window id
  ui::Subscription theme_sub_;
};

// A new input showing `placeholder` while its text is empty.
ui::Entity<TextInput> new_input(ui::App& app, std::string placeholder);

// The input's element. Size, family and weight come from the enclosing element's text style; it takes its
// parent's width and one line's height.
ui::AnyElement text_input(const ui::Entity<TextInput>& input);

}  // namespace kit
