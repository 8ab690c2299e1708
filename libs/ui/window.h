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
#include "ui/element.h"
#include "ui/layout.h"
#include "ui/scene.h"
#include "ui/style.h"

namespace ui {

class WindowWidget;

struct WindowOptions {
  Size size{1280, 840};              // logical pixels
  std::optional<Point> position;     // centred on the primary screen when not given
  std::string title = "Pennet";
  bool show = true;
};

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
  std::string id;
  Bounds bounds;
  std::string text;
  bool hovered = false;  // under the pointer now, by the last frame's hitboxes
  bool pressed = false;  // the primary button went down on it and is still down
  std::optional<HitboxId> hitbox;
};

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
  bool in_frame() const { return in_frame_; }
  // The last frame's display list, and the same replayed into an image at the window's scale.
  const Scene& scene() const { return scene_; }
  Image snapshot() const;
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
  // A node's bounds, moved by the current element offset.
  Bounds layout_bounds(LayoutId id) const { return layout_.bounds(id).offset(element_offset_); }
  Point element_offset() const { return element_offset_; }
  void with_element_offset(Point delta, const std::function<void()>& fn);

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
  };
  const TextStyle& text_style() const { return text_styles_.back(); }
  void with_text_style(const TextStyleRefinement& r, const std::function<void()>& fn);

  // Content mask: clips painting (and hitboxes) to the bounds intersected with the current mask.
  void with_content_mask(Bounds b, const std::function<void()>& fn);
  Bounds content_mask() const { return masks_.back(); }
  enum class Phase { Idle, Layout, Prepaint, Paint };
  Phase phase() const { return phase_; }

  Scene& paint_scene() { return scene_; }
  void paint_quad(const Quad& q) { scene_.quad(q); }
  void paint_shadows(Bounds b, Corners radii, const std::vector<BoxShadow>& shadows);
  void paint_image(Bounds b, Corners radii, Image img) { scene_.image(b, radii, std::move(img)); }

  // Hitboxes are inserted in prepaint, in paint order; later ones are on top.
  HitboxId insert_hitbox(Bounds b, bool occlude);
  void with_hitbox_parent(HitboxId id, const std::function<void()>& fn);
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

  // ---- Inspector and input
  std::vector<InspectedElement> inspector() const;
  std::optional<InspectedElement> inspect_id(std::string_view id) const;
  std::optional<Point> mouse_position() const { return mouse_; }
  // Pointer moves and primary-button presses (from Qt, or synthetic ones in tests). A press marks the
  // elements with ids under the pointer as pressed until the button comes up; the mark is kept by id, so it
  // survives the frames in between.
  void dispatch_mouse_move(std::optional<Point> position);
  void dispatch_mouse_down(Point position);
  void dispatch_mouse_up(Point position);
  bool is_pressed(std::string_view id) const { return pressed_.count(std::string(id)) != 0; }

  // Internal: the Qt side.
  struct Impl;

 private:
  friend class WindowWidget;
  struct Hitbox {
    Bounds bounds;
    bool occlude = false;
    std::optional<HitboxId> parent;
  };
  struct CursorRequest {
    CursorStyle style;
    HitboxId hitbox;
  };
  struct FrameData {
    std::vector<Hitbox> hitboxes;
    std::vector<std::pair<HitboxId, bool>> hover_tracks;
    std::vector<CursorRequest> cursors;
    std::vector<InspectedElement> inspected;
    std::unordered_set<EntityId> rendered;
  };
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
  void schedule();
  bool hovered_in(const FrameData& f, HitboxId id) const;
  void update_cursor();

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
