// A top-level window: one Qt widget, its root view and the frame pipeline that draws it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/app.h"
#include "ui/damage.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/function_ref.h"
#include "ui/ime.h"
#include "ui/input.h"
#include "ui/keymap.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/scene.h"
#include "ui/style.h"

class QWidget;

namespace ui {

class WindowWidget;

// How a window opens.
struct WindowOptions {
  Size size{1280, 840};           // logical pixels
  std::optional<Point> position;  // centred on the primary screen when not given
  std::string title = "Pennet";
  bool show = true;
  // Without a position, for a window shown at once: cascaded from the last window opened, and kept inside
  // the screen's available area with its frame (place_window), then fitted again once the window manager
  // has framed it.
  bool keep_on_screen = false;
};

// Whether the title bar lies over the window's content, transparent, with the window's buttons drawn over
// it (macOS), so the content leaves them room; elsewhere the window manager draws it above the content.
#ifdef __APPLE__
inline constexpr bool kTitleBarOverContent = true;
#else
inline constexpr bool kTitleBarOverContent = false;
#endif

// Where a window goes: its frame's top-left and its content size, in logical pixels.
struct Placement {
  Point at;
  Size content;
  friend bool operator==(const Placement&, const Placement&) = default;
};
// How far each new window sits right of and below the last one.
inline constexpr float kCascade = 28;
// Fits a window whose frame (what the window manager and the menu bar add to each side of the content)
// is wanted with its top-left at `at` into the screen's available `area`, never above or left of it: the
// content shrinks to what is left right of and below that place, or, when that is less than half of it,
// the frame moves back inside and shrinks only as far as the whole area needs.
Placement fit_window(Bounds area, Point at, Size content, Edges frame);
// A new window: centred in the area, or, after another window (`after`: its frame's top-left), kCascade
// right of and below it, made smaller to fit there while it keeps half its size, else at the area's
// top-left corner; then fitted.
Placement place_window(Bounds area, Size content, Edges frame, std::optional<Point> after);

// Identifies an element across frames: a name, or a name with an index ("menu-item", 3).
struct ElementId {
  std::string name;
  std::optional<uint64_t> index;
  std::string to_string() const { return index ? name + ":" + std::to_string(*index) : name; }
  friend bool operator==(const ElementId&, const ElementId&) = default;
};

using HitboxId = size_t;

// What the inspector reports of one element with an id in the last frame.
struct InspectedElement {
  std::string id;    // the element's own id
  std::string path;  // its id scoped by its ancestors' ids: "header/open-parent"
  Bounds bounds;
  std::string text;
  bool hovered = false;  // under the pointer now, by the last frame's hitboxes
  bool pressed = false;  // the primary button went down on it and is still down
  std::optional<HitboxId> hitbox;
};

// A top-level window: its widget, root view, frames, hitboxes, focus and input dispatch.
class Window {
 public:
  // Opens a window whose root view is a new entity made by build(window, context); V must have
  // `AnyElement render(Window&, Context<V>&)`. The App owns the window until it closes.
  template <class V, class F>
  static Window& open(App& app, WindowOptions options, F&& build);

  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  App& app() const { return app_; }
  uint64_t id() const { return id_; }
  // Releases the root view and closes the window; the App drops the window on a later turn. Called during
  // a frame, it takes effect when the frame is done.
  void close();
  bool closed() const { return closed_; }

  // The root view, when it is of type V.
  template <class V>
  std::optional<Entity<V>> root() const;

  Size size() const;
  float scale_factor() const;
  // Sets the title when it differs from the current one.
  void set_title(std::string_view title);
  const std::string& title() const { return title_; }

  // ---- Frames
  // Asks for a frame. Requests in one turn of the event loop give one frame; a request made during a
  // frame gives exactly one more frame after it.
  void request_frame();
  // Asks for a frame at the screen's next refresh (at once after this frame in back-to-back mode).
  void request_animation_frame();
  void set_back_to_back(bool on) { back_to_back_ = on; }
  // Draws a frame now when one was asked for; for tests and bench stepping. Never re-enters a frame.
  void draw_if_needed();
  uint64_t frame_count() const { return frames_; }
  // No frame is asked for, and the last one drawn was painted to the widget: what the screen shows is
  // current. Tests and tools wait for this instead of for a time.
  bool settled() const;
  bool in_frame() const { return in_frame_; }
  // The last frame's display list, and the same replayed into an image at the window's scale.
  const Scene& scene() const { return scene_; }
  Image snapshot() const;
  // What the last frame changed from the one before (everything after a resize): what the widget was
  // asked to repaint, the rest of its last image being kept.
  const Damage& damage() const;
  // What the screen shows of the window (needs a real display); empty when the platform cannot tell.
  Image grab_screen() const;

  // ---- For elements during a frame
  LayoutEngine& layout_engine() { return layout_; }
  LayoutId request_layout(const Style& style, std::vector<LayoutId> children) {
    return layout_.add(style, std::move(children));
  }
  LayoutId request_measured_layout(const Style& style, MeasureFn measure) {
    return layout_.add_measured(style, std::move(measure));
  }
  // A leaf whose measure depends on nothing but `identity`: a tree that is last frame's, leaf for leaf,
  // takes its boxes from the last frame.
  LayoutId request_measured_layout(const Style& style, std::string identity, MeasureFn measure) {
    return layout_.add_measured(style, std::move(measure), std::move(identity));
  }
  // A node's bounds, moved by the current element offset.
  Bounds layout_bounds(LayoutId id) const { return layout_.bounds(id).offset(element_offset_); }
  Point element_offset() const { return element_offset_; }
  void with_element_offset(Point delta, FunctionRef<void()> fn);

  // The text style that text elements inherit, refined by enclosing elements.
  struct TextStyle {
    float size = 16;
    int weight = 400;
    bool italic = false;
    Hsla color = black();
    std::string family;  // empty: the system UI font
    std::optional<float> line_height;
    bool strikethrough = false;
    bool single_line = false;
    // The line height in pixels: the set one, else 1.3 times the size.
    float line_height_px() const { return line_height.value_or(size * 1.3f); }
    // Every property set: puts this style back in force further down the tree.
    TextStyleRefinement refinement() const {
      return {size, weight, italic, color, family, line_height, strikethrough, single_line};
    }
  };
  const TextStyle& text_style() const { return text_styles_.back(); }
  void with_text_style(const TextStyleRefinement& r, FunctionRef<void()> fn);

  // Content mask: clips painting (and hitboxes) to the bounds intersected with the current mask.
  void with_content_mask(Bounds b, FunctionRef<void()> fn);
  Bounds content_mask() const { return masks_.back(); }
  // Where the frame in progress is.
  enum class Phase { Idle, Layout, Prepaint, Paint };
  Phase phase() const { return phase_; }

  Scene& paint_scene() { return scene_; }
  void paint_quad(const Quad& q) { scene_.quad(q); }
  void paint_shadows(Bounds b, Corners radii, const std::vector<BoxShadow>& shadows);
  void paint_image(Bounds b, Corners radii, Image img) { scene_.image(b, radii, std::move(img)); }

  // Hitboxes are inserted in prepaint, in paint order; later ones are on top.
  HitboxId insert_hitbox(Bounds b, bool occlude);
  void with_hitbox_parent(HitboxId id, FunctionRef<void()> fn);
  // The pointer is in the hitbox and no later hitbox that occludes (and is not inside this one) covers it.
  bool is_hovered(HitboxId id) const;
  // An element whose looks depend on hover registers here in paint; a change asks for a frame.
  void track_hover(HitboxId id);
  void set_cursor_style(CursorStyle style, HitboxId id);
  CursorStyle cursor() const { return cursor_; }

  // Draws the element after the rest of the tree, higher priorities last.
  void defer_draw(AnyElement element, LayoutId layout, int priority);
  // Records an element with an id for the inspector.
  void inspect(InspectedElement e) { next_.inspected.push_back(std::move(e)); }
  // Marks an entity as shown by this frame: its notify asks this window for a frame.
  void record_rendered(EntityId id) { next_.rendered.insert(id); }

  // ---- Scroll offsets of scrolling elements, by element path; kept while the element is drawn
  float scroll_offset(const std::string& path) const;
  void set_scroll_offset(const std::string& path, float offset);

  // ---- Element ids
  // Runs fn with the id pushed on the scope that makes element ids unique: two elements with one id under
  // differently named ancestors are told apart by their paths.
  void with_element_id(const ElementId& id, FunctionRef<void()> fn);
  // The ids from the root to here, joined with "/".
  std::string element_path() const;

  // ---- Inspector
  std::vector<InspectedElement> inspector() const;
  // The element with this path, else the first (in paint order) whose own id it is.
  std::optional<InspectedElement> inspect_id(std::string_view id) const;

  // ---- Mouse
  // A listener registered in paint; it lives until the next frame and sees every pointer event, once in
  // the capture phase (listeners in paint order) and once in the bubble phase (topmost first).
  using MouseListener = std::function<void(const MouseEvent&, DispatchPhase, Window&)>;
  void on_mouse_event(MouseListener fn);
  // Inside a listener: no later listener sees the event, in either phase.
  void stop_propagation() { propagation_stopped_ = true; }
  // Pointer events (from Qt, or synthetic ones in tests), dispatched inside an update. A left press marks
  // the elements with ids under the pointer as pressed until the button comes up; the mark is kept by the
  // element's path, so it survives the frames in between.
  void dispatch_mouse_event(const MouseEvent& event);
  void dispatch_mouse_move(std::optional<Point> position);  // nothing: the pointer left the window
  void dispatch_mouse_down(Point position);
  void dispatch_mouse_up(Point position);
  std::optional<Point> mouse_position() const { return mouse_; }
  bool is_pressed(std::string_view path) const { return pressed_.count(std::string(path)) != 0; }
  // The left press whose button is still down.
  const std::optional<MouseDownEvent>& pending_press() const { return press_; }

  // ---- Drag and drop
  // Builds an element anew in each frame (a drag preview).
  using ElementFn = std::function<AnyElement(Window&)>;
  // Makes a drag's preview when the drag starts, at the pointer's position.
  using PreviewFn = std::function<ElementFn(Point pointer, Window&)>;
  // A drag in progress: its payload, of type `type`, and its preview.
  struct Drag {
    std::type_index type;
    std::shared_ptr<const void> payload;
    ElementFn preview;
  };
  // From a drag source's left press: the drag starts once the pointer moves the drag distance with the
  // button down, and the source then gets no click. The topmost source under the press arms it.
  void arm_drag(std::type_index type, std::shared_ptr<const void> payload, PreviewFn make_preview);
  const Drag* active_drag() const { return drag_ ? &*drag_ : nullptr; }
  // The payload of the drag in progress, when it is of type T.
  template <class T>
  const T* dragged() const {
    return drag_ && drag_->type == std::type_index(typeid(T)) ? static_cast<const T*>(drag_->payload.get()) : nullptr;
  }
  // Abandons the drag (Escape, the window losing the focus).
  void cancel_drag();

  // ---- Focus
  std::optional<FocusId> focused() const { return focused_; }
  void focus(const FocusHandle& handle);
  void blur();
  bool is_focused(const FocusHandle& handle) const { return handle && focused_ == handle.id(); }
  // The handle is focused or tracked by an ancestor of the focused element in the last frame.
  bool contains_focused(const FocusHandle& handle) const;
  // Run after the update that moved the focus into, or out of, the handle's element.
  Subscription on_focus_in(const FocusHandle& handle, std::function<void(Window&)> fn);
  Subscription on_focus_out(const FocusHandle& handle, std::function<void(Window&)> fn);

  // ---- Dispatch tree (built in paint)
  // Runs fn inside a new node of the frame's dispatch tree; elements with a key context, a tracked focus
  // handle or action listeners make one.
  void with_dispatch_node(FunctionRef<void()> fn);
  void set_key_context(std::string context);
  void track_focus(const FocusHandle& handle);
  using ActionListener = std::function<void(const Action&, Window&)>;
  void on_action(std::type_index type, DispatchPhase phase, ActionListener fn);
  // Inside a bubble-phase action listener: the action is not handled here; it goes on outward.
  void propagate() { propagate_ = true; }

  // ---- Keys and actions
  // A keystroke walks the frame's dispatch tree from the root to the focused node: each binding the keymap
  // resolves is tried in turn until one's action is handled; with none, text typed without cmd, ctrl or
  // alt goes to the focused text-input handler. Returns whether anything took it.
  bool dispatch_keystroke(const Keystroke& keystroke, std::string_view text);
  // Whether the keymap has a binding for the keystroke where the focus is.
  bool binds(const Keystroke& keystroke) const;
  // Dispatches an action from the focused node: capture listeners root first, bubble listeners focused
  // node first, then the App's. Asked during an update, it runs after the outermost one.
  void dispatch_action(Action action);
  // The key contexts from the root to the focused node of the last frame, outermost first.
  std::vector<std::string> context_stack() const;

  // ---- Text input
  // Registers the text-input handler for this frame (in paint); it is live while the handle is focused.
  void handle_input(const FocusHandle& handle, std::shared_ptr<InputHandler> handler, Bounds bounds);
  // The live handler and its bounds, if any.
  InputHandler* input_handler() const;
  // Where the platform's composition events go: the live handler, or while a composition is being
  // committed because the focus left it, the handler that was composing.
  InputHandler* ime_target() const;
  std::optional<Bounds> input_bounds() const;
  void set_ime_bridge(std::unique_ptr<ImeBridge> bridge);
  // Called with each input-method event's outcome: whether the platform is composing.
  void set_composing(bool composing) { composing_ = composing; }

  // ---- Window chrome
  // Called from a press: the window manager moves the window once the pointer moved the drag distance with
  // the button down (asked at the press, it would take the release and a second click).
  void start_window_move();
  uint64_t system_moves() const { return system_moves_; }
  // A double click on the custom title bar: toggles maximised (on macOS the user's title-bar setting).
  void title_bar_double_click();
  void show_character_palette();

  // ---- Shell
  void minimize();
  // Shows the window (restored when minimised), raises it and makes it the active window.
  void activate();
  bool is_active() const;
  // The severity a prompt shows.
  enum class PromptLevel { Info, Warning, Critical };
  using PromptAnswer = std::function<void(size_t button, Window&)>;
  // Shows a window-modal message box titled `title` and returns at once. `on_answer` gets the index of the
  // chosen button (Escape chooses the last one); without buttons the box has "OK". The answer of a window
  // that closed first is dropped.
  void prompt(PromptLevel level, std::string title, std::string message, std::string detail,
              std::vector<std::string> buttons, PromptAnswer on_answer);

  // The widget that receives the window's input and draws its frames.
  QWidget* qt_content() const;
  // The top-level widget: the content widget, or the frame that hosts it under the menu bar.
  QWidget* qt_window() const;
  // Internal: puts the menu bar on the window (App::set_menus does it for every window).
  void install_menus(const std::vector<Menu>& menus);
  // Internal: once framed by the window manager, a window kept on screen moves and shrinks into it.
  void fit_on_screen();
  // Internal: the top-level widget moved (the window manager framed it, or the user moved it).
  void frame_moved();
  // Internal: resizes the content, and the frame around it under a menu bar.
  void resize_content(Size size);

  // Internal: the Qt side.
  struct Impl;

 private:
  friend class WindowWidget;
  // A box that takes the pointer, in paint order.
  struct Hitbox {
    Bounds bounds;
    bool occlude = false;
    std::optional<HitboxId> parent;
  };
  // The cursor an element wants while its hitbox is hovered.
  struct CursorRequest {
    CursorStyle style;
    HitboxId hitbox;
  };
  // An action listener of a dispatch node.
  struct ActionEntry {
    std::type_index type;
    DispatchPhase phase;
    ActionListener fn;
  };
  // A node of the dispatch tree: key context, focus handle and action listeners.
  struct DispatchNode {
    std::optional<size_t> parent;
    std::string context;
    FocusId focus = 0;
    std::vector<ActionEntry> actions;
  };
  // The frame's text-input handler, live while its focus handle is focused.
  struct InputRegistration {
    FocusId focus = 0;
    std::shared_ptr<InputHandler> handler;
    Bounds bounds;
  };
  // What a frame records for input and the inspector until the next one.
  struct FrameData {
    std::vector<DispatchNode> nodes{DispatchNode{}};  // node 0 is the root
    std::vector<std::shared_ptr<MouseListener>> mouse_listeners;
    std::optional<InputRegistration> input;
    std::vector<Hitbox> hitboxes;
    std::vector<std::pair<HitboxId, bool>> hover_tracks;
    std::vector<CursorRequest> cursors;
    std::vector<InspectedElement> inspected;
    std::unordered_set<EntityId> rendered;
    std::unordered_map<std::string, float> scroll_offsets;
  };
  // An element to draw after the tree, with its offset and priority.
  struct Deferred {
    AnyElement element;
    LayoutId layout;
    Point offset;
    int priority;
    size_t order;
  };

  Window(App& app, const WindowOptions& options);
  static Window& create(App& app, const WindowOptions& options);
  void set_root(EntityId id, std::function<AnyElement(Window&)> render, std::shared_ptr<void> holder,
                std::type_index type);
  void draw();
  // Works out what the frame just drawn changed and hands that to the widget to repaint.
  void present(bool whole);
  void schedule();
  bool hovered_in(const FrameData& f, HitboxId id) const;
  void update_cursor();
  std::vector<size_t> focus_path(const FrameData& f) const;
  bool contains_in(const FrameData& f, FocusId handle, std::optional<FocusId> focus) const;
  bool dispatch_action_now(const Action& action);
  void set_focus(std::optional<FocusId> focus);
  void check_composition();
  const InputRegistration* live_input() const;

  App& app_;
  uint64_t id_;
  std::unique_ptr<Impl> impl_;
  std::string title_;
  bool closed_ = false;
  bool close_pending_ = false;

  EntityId root_id_ = 0;
  std::function<AnyElement(Window&)> render_root_;
  std::shared_ptr<void> root_holder_;
  std::type_index root_type_ = typeid(void);
  Subscription notify_sub_;

  bool dirty_ = true;
  bool scheduled_ = false;
  bool in_frame_ = false;
  bool back_to_back_ = false;
  uint64_t frames_ = 0;
  uint64_t painted_ = 0;  // the frame the last paint event replayed
  Task animation_;

  Scene scene_;
  LayoutEngine layout_;
  Point element_offset_;
  std::vector<TextStyle> text_styles_;
  std::vector<Bounds> masks_;
  std::vector<HitboxId> hitbox_parents_;
  std::vector<Deferred> deferred_;
  FrameData next_, last_;
  std::optional<Point> mouse_;
  std::unordered_set<std::string> pressed_;
  std::vector<std::string> id_stack_;
  std::vector<size_t> node_stack_;
  bool propagation_stopped_ = false;
  bool propagate_ = false;
  std::optional<MouseDownEvent> press_;
  std::optional<MouseButton> held_button_;
  std::optional<FocusId> focused_;
  CallbackList<std::optional<FocusId>, std::optional<FocusId>> focus_changes_;
  std::unique_ptr<ImeBridge> ime_;
  bool composing_ = false;
  std::shared_ptr<InputHandler> commit_target_;  // set while the platform commits a left composition
  std::optional<Point> move_from_;
  uint64_t system_moves_ = 0;
  // A drag source pressed on, waiting for the pointer to move far enough.
  struct ArmedDrag {
    std::type_index type;
    std::shared_ptr<const void> payload;
    PreviewFn make_preview;
    Point from;
  };
  std::optional<ArmedDrag> armed_drag_;
  std::optional<Drag> drag_;
  bool no_hitboxes_ = false;  // while the drag preview is drawn
  void draw_drag_preview();
  CursorStyle cursor_ = CursorStyle::Arrow;
  Phase phase_ = Phase::Idle;
};

template <class V, class F>
Window& Window::open(App& app, WindowOptions options, F&& build) {
  Window& w = create(app, options);
  Entity<V> view = app.make<V>([&](Context<V>& cx) { return build(w, cx); });
  auto holder = std::make_shared<Entity<V>>(view);
  std::weak_ptr<Entity<V>> weak = holder;
  w.set_root(
      view.id(),
      [weak](Window& win) -> AnyElement {
        auto v = weak.lock();
        if (!v) return nullptr;
        return v->update([&](V& value, Context<V>& cx) { return value.render(win, cx); });
      },
      holder, typeid(V));
  return w;
}

template <class V>
std::optional<Entity<V>> Window::root() const {
  if (!root_holder_ || root_type_ != std::type_index(typeid(V))) return std::nullopt;
  return *static_cast<Entity<V>*>(root_holder_.get());
}

}  // namespace ui
