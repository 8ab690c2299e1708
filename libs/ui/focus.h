// Keyboard focus inside a window: handles that elements track, and the questions asked of them.
#pragma once

#include <cstdint>
#include <memory>

namespace ui {

class Window;

using FocusId = uint64_t;

// A place that can hold a window's keyboard focus, made by App::focus_handle(). Copies name the same
// place. An element that tracks it becomes its node in the window's dispatch tree; the questions below
// are answered from the last frame's tree. The Qt keyboard focus stays on the window's widget.
class FocusHandle {
 public:
  FocusHandle() = default;
  explicit FocusHandle(FocusId id) : id_(id) {}
  FocusId id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

  // Gives this handle the window's focus; focus-in and focus-out listeners run after the current update.
  void focus(Window& window) const;
  bool is_focused(const Window& window) const;
  // This handle is focused, or an element inside the one tracking it is.
  bool contains_focused(const Window& window) const;

  friend bool operator==(const FocusHandle&, const FocusHandle&) = default;

 private:
  FocusId id_ = 0;
};

}  // namespace ui
