// Pointer and key input as the framework hands it to elements: modifiers, mouse and wheel events, click
// counts, and the phases of dispatch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "ui/geometry.h"

namespace ui {

// The held modifier keys by their macOS names: `command` is Qt's Control modifier and `control` Qt's Meta
// modifier (the same mapping on Linux, so "cmd-s" is Ctrl+S there).
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool control = false;
  bool command = false;
  bool any() const { return shift || alt || control || command; }
  // From a Qt::KeyboardModifiers value.
  static Modifiers from_qt(int qt_modifiers);
  friend bool operator==(Modifiers, Modifiers) = default;
};

// A mouse button.
enum class MouseButton { Left, Right, Middle, Back, Forward };

// A button went down; `click_count` is 1 for a single press, 2 for the second of a double click, and so on.
struct MouseDownEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

// A button came up; its click count is the press's.
struct MouseUpEvent {
  MouseButton button = MouseButton::Left;
  Point position;
  Modifiers modifiers;
  int click_count = 1;
};

// The pointer moved; `pressed_button` is the button held down, if any.
struct MouseMoveEvent {
  Point position;
  std::optional<MouseButton> pressed_button;
  Modifiers modifiers;
  bool dragging() const { return pressed_button == MouseButton::Left; }
};

// A wheel or trackpad scroll: in pixels, or in lines (positive is up/left, as Qt reports it).
struct ScrollDelta {
  Point delta;
  bool lines = false;
  // The delta in pixels, with lines of the given height.
  Point pixels(float line_height) const { return lines ? Point{delta.x * line_height, delta.y * line_height} : delta; }
};

// The height of a line that a wheel scrolls by when it counts in lines.
inline constexpr float kScrollLineHeight = 20;

// A wheel event at a position.
struct ScrollWheelEvent {
  Point position;
  ScrollDelta delta;
  Modifiers modifiers;
};

// A left press and release on one element: both events, so modifiers are read at the release.
struct ClickEvent {
  MouseDownEvent down;
  MouseUpEvent up;
  const Modifiers& modifiers() const { return up.modifiers; }
  int click_count() const { return down.click_count; }
};

// Any pointer event a window dispatches.
using MouseEvent = std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, ScrollWheelEvent>;

// Listeners see an event first in paint order (capture), then topmost first (bubble).
enum class DispatchPhase { Capture, Bubble };

// Counts clicks: a press of the same button within the double-click interval and distance of the previous
// press adds one to its count, anything else starts again at 1. Times are the events' own timestamps.
class ClickCounter {
 public:
  ClickCounter(uint64_t interval_ms, float distance) : interval_ms_(interval_ms), distance_(distance) {}
  int press(MouseButton button, Point position, uint64_t timestamp_ms);

 private:
  uint64_t interval_ms_;
  float distance_;
  std::optional<MouseButton> button_;
  Point position_;
  uint64_t time_ = 0;
  int count_ = 0;
};

}  // namespace ui
