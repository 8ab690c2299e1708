// The window's input side: element id scopes, pointer dispatch, focus, the dispatch tree with key
// contexts and actions, text input and the window chrome.
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "ui/window.h"

namespace ui {

// ---- Click counts

int ClickCounter::press(MouseButton button, Point position, uint64_t timestamp_ms) {
  const bool again = count_ > 0 && button_ == button && timestamp_ms >= time_ && timestamp_ms - time_ <= interval_ms_ &&
                     std::fabs(position.x - position_.x) <= distance_ &&
                     std::fabs(position.y - position_.y) <= distance_;
  count_ = again ? count_ + 1 : 1;
  button_ = button;
  position_ = position;
  time_ = timestamp_ms;
  return count_;
}

// ---- Element ids

void Window::with_element_id(const ElementId& id, FunctionRef<void()> fn) {
  id_stack_.push_back(id.to_string());
  fn();
  id_stack_.pop_back();
}

std::string Window::element_path() const {
  std::string out;
  for (const auto& id : id_stack_) {
    if (!out.empty()) out += '/';
    out += id;
  }
  return out;
}

// ---- Mouse

void Window::on_mouse_event(MouseListener fn) {
  next_.mouse_listeners.push_back(std::make_shared<MouseListener>(std::move(fn)));
}

void Window::dispatch_mouse_move(std::optional<Point> position) {
  if (position) {
    dispatch_mouse_event(MouseMoveEvent{*position, held_button_, {}});
    return;
  }
  mouse_.reset();
  for (auto [id, was] : last_.hover_tracks) {
    if (hovered_in(last_, id) != was) {
      request_frame();
      break;
    }
  }
  update_cursor();
}

void Window::dispatch_mouse_down(Point position) {
  dispatch_mouse_event(MouseDownEvent{MouseButton::Left, position, {}, 1});
}

void Window::dispatch_mouse_up(Point position) {
  dispatch_mouse_event(MouseUpEvent{MouseButton::Left, position, {}, 1});
}

void Window::dispatch_mouse_event(const MouseEvent& event) {
  if (closed_) return;
  Point position = std::visit([](const auto& e) { return e.position; }, event);
  mouse_ = position;
  for (auto [id, was] : last_.hover_tracks) {
    if (hovered_in(last_, id) != was) {
      request_frame();
      break;
    }
  }
  update_cursor();

  const auto* down = std::get_if<MouseDownEvent>(&event);
  const auto* up = std::get_if<MouseUpEvent>(&event);
  if (down) held_button_ = down->button;
  if (down && down->button == MouseButton::Left) {
    armed_drag_.reset();
    pressed_.clear();
    for (const auto& e : last_.inspected)
      if (e.hitbox && hovered_in(last_, *e.hitbox)) pressed_.insert(e.path);
    if (!pressed_.empty()) request_frame();
    press_ = *down;
  }
  if (const auto* move = std::get_if<MouseMoveEvent>(&event)) {
    if (armed_drag_ && move->pressed_button == MouseButton::Left) {
      Point d = move->position - armed_drag_->from;
      if (std::hypot(d.x, d.y) >= float(QGuiApplication::styleHints()->startDragDistance())) {
        ArmedDrag armed = std::move(*armed_drag_);
        armed_drag_.reset();
        pressed_.clear();  // a drag is no click
        ElementFn preview = armed.make_preview ? armed.make_preview(move->position, *this) : nullptr;
        drag_ = Drag{armed.type, std::move(armed.payload), std::move(preview)};
      }
    }
    if (drag_) request_frame();  // the preview follows the pointer; targets under it change their looks
  }
  if (const auto* move = std::get_if<MouseMoveEvent>(&event); move && move_from_) {
    Point d = move->position - *move_from_;
    float threshold = float(QGuiApplication::styleHints()->startDragDistance());
    if (move->pressed_button != MouseButton::Left) {
      move_from_.reset();
    } else if (std::hypot(d.x, d.y) >= threshold) {
      move_from_.reset();
      ++system_moves_;
      if (QWindow* handle = qt_content()->window()->windowHandle()) handle->startSystemMove();
    }
  }

  // Listeners of the last frame; a frame drawn by a listener does not change the list being walked.
  auto listeners = last_.mouse_listeners;
  app_.update([&](App&) {
    propagation_stopped_ = false;
    for (const auto& l : listeners) {
      (*l)(event, DispatchPhase::Capture, *this);
      if (propagation_stopped_) break;
    }
    for (auto it = listeners.rbegin(); !propagation_stopped_ && it != listeners.rend(); ++it)
      (**it)(event, DispatchPhase::Bubble, *this);
    propagation_stopped_ = false;
  });

  if (up) {
    if (held_button_ == up->button) held_button_.reset();
    if (up->button == MouseButton::Left) {
      // The drop targets had the release; a release on none abandons the drag.
      armed_drag_.reset();
      if (drag_) {
        drag_.reset();
        request_frame();
      }
      move_from_.reset();
      press_.reset();
      if (!pressed_.empty()) {
        pressed_.clear();
        request_frame();
      }
    }
  }
  check_composition();
}

// ---- Drag and drop

void Window::arm_drag(std::type_index type, std::shared_ptr<const void> payload, PreviewFn make_preview) {
  if (!press_ || armed_drag_ || drag_) return;  // an inner source armed it first
  armed_drag_ = ArmedDrag{type, std::move(payload), std::move(make_preview), press_->position};
}

void Window::cancel_drag() {
  armed_drag_.reset();
  if (!drag_) return;
  drag_.reset();
  request_frame();
}

// ---- Focus

void FocusHandle::focus(Window& window) const { window.focus(*this); }
bool FocusHandle::is_focused(const Window& window) const { return window.is_focused(*this); }
bool FocusHandle::contains_focused(const Window& window) const { return window.contains_focused(*this); }

std::vector<size_t> Window::focus_path(const FrameData& f) const {
  std::vector<size_t> path;
  if (focused_) {
    for (size_t i = f.nodes.size(); i-- > 1;) {
      if (f.nodes[i].focus != *focused_) continue;
      for (std::optional<size_t> n = i; n; n = f.nodes[*n].parent) path.push_back(*n);
      break;
    }
  }
  if (path.empty()) {
    // The focus was not rendered: the root alone, that is the root element's node when it made one.
    if (f.nodes.size() > 1 && f.nodes[1].parent == 0) path.push_back(1);
    path.push_back(0);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

bool Window::contains_in(const FrameData& f, FocusId handle, std::optional<FocusId> focus) const {
  if (!focus || handle == 0) return false;
  if (*focus == handle) return true;
  for (size_t i = f.nodes.size(); i-- > 1;) {
    if (f.nodes[i].focus != *focus) continue;
    for (std::optional<size_t> n = f.nodes[i].parent; n; n = f.nodes[*n].parent)
      if (f.nodes[*n].focus == handle) return true;
    return false;
  }
  return false;
}

bool Window::contains_focused(const FocusHandle& handle) const { return contains_in(last_, handle.id(), focused_); }

void Window::focus(const FocusHandle& handle) {
  set_focus(handle ? std::optional<FocusId>(handle.id()) : std::nullopt);
}

void Window::blur() { set_focus(std::nullopt); }

void Window::set_focus(std::optional<FocusId> focus) {
  if (focus == focused_) return;
  // A composition in the handler that loses the focus is committed there first. The focus mostly moves
  // from inside an update of the handler's owner, and the platform may answer the commit at once, which
  // would enter that owner again: the commit is asked for once the update is over, and whatever the
  // platform commits then goes to the handler that was composing.
  if (composing_ && live_input()) {
    composing_ = false;
    app_.defer([this, target = live_input()->handler](App&) {
      commit_target_ = target;
      ime_->commit();
      commit_target_.reset();
    });
  }
  std::optional<FocusId> before = focused_;
  focused_ = focus;
  request_frame();
  app_.defer([this, before, focus](App&) { focus_changes_.call(before, focus); });
}

Subscription Window::on_focus_in(const FocusHandle& handle, std::function<void(Window&)> fn) {
  FocusId id = handle.id();
  return focus_changes_.add(
      [this, id, fn = std::move(fn)](std::optional<FocusId> before, std::optional<FocusId> after) {
        if (!contains_in(last_, id, before) && contains_in(last_, id, after)) fn(*this);
      });
}

Subscription Window::on_focus_out(const FocusHandle& handle, std::function<void(Window&)> fn) {
  FocusId id = handle.id();
  return focus_changes_.add(
      [this, id, fn = std::move(fn)](std::optional<FocusId> before, std::optional<FocusId> after) {
        if (contains_in(last_, id, before) && !contains_in(last_, id, after)) fn(*this);
      });
}

// ---- Dispatch tree

void Window::with_dispatch_node(FunctionRef<void()> fn) {
  DispatchNode node;
  node.parent = node_stack_.empty() ? 0 : node_stack_.back();
  next_.nodes.push_back(std::move(node));
  node_stack_.push_back(next_.nodes.size() - 1);
  fn();
  node_stack_.pop_back();
}

void Window::set_key_context(std::string context) {
  auto parsed = parse_key_context(context);
  if (!parsed) {
    base::log::get("ui")->error("{}", parsed.error().to_string());
    return;  // the element gets no context
  }
  next_.nodes[node_stack_.empty() ? 0 : node_stack_.back()].context = std::move(*parsed);
}

void Window::track_focus(const FocusHandle& handle) {
  next_.nodes[node_stack_.empty() ? 0 : node_stack_.back()].focus = handle.id();
}

void Window::on_action(std::type_index type, DispatchPhase phase, ActionListener fn) {
  next_.nodes[node_stack_.empty() ? 0 : node_stack_.back()].actions.push_back(ActionEntry{type, phase, std::move(fn)});
}

std::vector<std::string> Window::context_stack() const {
  std::vector<std::string> stack;
  for (size_t n : focus_path(last_))
    if (!last_.nodes[n].context.empty()) stack.push_back(last_.nodes[n].context);
  return stack;
}

// ---- Keys and actions

bool Window::binds(const Keystroke& keystroke) const {
  return !app_.keymap().resolve(keystroke, context_stack()).empty();
}

bool Window::dispatch_keystroke(const Keystroke& keystroke, std::string_view text) {
  if (closed_) return false;
  if (drag_ && keystroke.key == "escape" && !keystroke.modifiers.any()) {
    cancel_drag();
    return true;
  }
  bool handled = false;
  app_.update([&](App&) {
    for (const KeyBinding* b : app_.keymap().resolve(keystroke, context_stack())) {
      if (dispatch_action_now(b->action)) {
        handled = true;
        return;
      }
    }
    // Nothing bound took it: text typed without a command modifier goes to the text input.
#ifdef __APPLE__
    const bool alt_types = true;  // Option types characters on macOS
#else
    const bool alt_types = false;
#endif
    const Modifiers& m = keystroke.modifiers;
    if (text.empty() || m.command || m.control || (m.alt && !alt_types)) return;
    if (std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; })) return;
    if (const InputRegistration* in = live_input()) {
      auto handler = in->handler;
      handler->replace_text_in_range(std::nullopt, text);
      handled = true;
    }
  });
  check_composition();
  return handled;
}

bool Window::dispatch_action_now(const Action& action) {
  std::vector<size_t> path = focus_path(last_);
  // Copies: a listener may draw a frame, which replaces the tree being walked.
  std::vector<ActionListener> capture, bubble;
  for (size_t n : path)
    for (const auto& a : last_.nodes[n].actions)
      if (a.type == action.type() && a.phase == DispatchPhase::Capture) capture.push_back(a.fn);
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    for (const auto& a : last_.nodes[*it].actions)
      if (a.type == action.type() && a.phase == DispatchPhase::Bubble) bubble.push_back(a.fn);
  bool handled = false;
  app_.update([&](App&) {
    propagation_stopped_ = false;
    for (const auto& fn : capture) {
      fn(action, *this);
      if (propagation_stopped_) {
        handled = true;
        break;
      }
    }
    for (size_t i = 0; !handled && i < bubble.size(); ++i) {
      propagate_ = false;
      bubble[i](action, *this);
      if (!propagate_ || propagation_stopped_) handled = true;
    }
    propagate_ = false;
    propagation_stopped_ = false;
    if (!handled) handled = app_.dispatch_app_action(action);
  });
  return handled;
}

void Window::dispatch_action(Action action) {
  if (!app_.updating()) {
    dispatch_action_now(action);
    return;
  }
  // After the outermost update: listeners update entities that may be updating now.
  uint64_t id = id_;
  app_.defer([id, action = std::move(action)](App& app) {
    for (Window* w : app.windows())
      if (w->id() == id && !w->closed()) w->dispatch_action_now(action);
  });
}

// ---- Text input

void Window::handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler, Bounds bounds) {
  next_.input = InputRegistration{handle.id(), std::move(handler), bounds};
}

const Window::InputRegistration* Window::live_input() const {
  const FrameData& f = in_frame_ ? next_ : last_;
  if (!f.input || !f.input->handler || !focused_ || f.input->focus != *focused_) return nullptr;
  return &*f.input;
}

InputHandler* Window::input_handler() const {
  const InputRegistration* in = live_input();
  return in ? in->handler.get() : nullptr;
}

InputHandler* Window::ime_target() const { return commit_target_ ? commit_target_.get() : input_handler(); }

std::optional<Bounds> Window::input_bounds() const {
  const InputRegistration* in = live_input();
  return in ? std::optional<Bounds>(in->bounds) : std::nullopt;
}

void Window::set_ime_bridge(std::unique_ptr<ImeBridge> bridge) { ime_ = std::move(bridge); }

void Window::check_composition() {
  if (!composing_) return;
  InputHandler* h = input_handler();
  // The handler dropped the marked range (an edit, a click, a command) while the platform still composes.
  if (!h || !h->marked_text_range()) {
    composing_ = false;
    ime_->reset();
  }
}

// ---- Window chrome

void Window::start_window_move() {
  if (press_) move_from_ = press_->position;
}

void Window::title_bar_double_click() {
  QWidget* w = qt_content()->window();  // the top-level one
  if (w->isMaximized()) w->showNormal();
  else w->showMaximized();
}

void Window::show_character_palette() {
  // No system character palette on Linux; the input method's own picker is reached by its keys.
}

}  // namespace ui
