// The building blocks of element trees: div containers, text leaves, deferred and anchored elements.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/element.h"
#include "ui/function_ref.h"
#include "ui/style.h"
#include "ui/text.h"
#include "ui/window.h"

namespace ui {

class Div;
AnyElement into_element(AnyElement e);
AnyElement into_element(Div& d);  // takes the builder's contents
AnyElement into_element(Div&& d);
AnyElement into_element(std::string text);
AnyElement into_element(const char* text);

// A box with a Style and children. Builder methods return the Div so calls chain; adding a Div as a child
// moves it.
class Div final : public Element {
 public:
  Div() = default;
  Div(Div&&) = default;
  Div& operator=(Div&&) = default;

  // ---- Identity and children
  Div& id(std::string name) {
    id_ = ElementId{std::move(name), std::nullopt};
    return *this;
  }
  Div& id(std::string name, uint64_t index) {
    id_ = ElementId{std::move(name), index};
    return *this;
  }
  template <class E>
  Div& child(E&& e) {
    if (auto el = into_element(std::forward<E>(e))) children_.push_back(std::move(el));
    return *this;
  }
  // Adds the child only when it holds something.
  Div& child_if(bool cond, AnyElement e) {
    if (cond && e) children_.push_back(std::move(e));
    return *this;
  }
  Div& children(std::vector<AnyElement> es) {
    for (auto& e : es)
      if (e) children_.push_back(std::move(e));
    return *this;
  }
  Style& style() { return style_; }
  const std::optional<ElementId>& element_id() const { return id_; }

  // ---- Flex layout
  Div& flex_row() {
    return set([](Style& s) { s.direction = FlexDirection::Row; });
  }
  Div& flex_col() {
    return set([](Style& s) { s.direction = FlexDirection::Column; });
  }
  Div& flex_1() {  // grow and shrink from a zero basis
    return set([](Style& s) { s.grow = 1, s.shrink = 1, s.basis = Length::percent(0); });
  }
  Div& flex_none() {
    return set([](Style& s) { s.grow = 0, s.shrink = 0; });
  }
  Div& grow(float g = 1) {
    return set([g](Style& s) { s.grow = g; });
  }
  Div& shrink(float f = 1) {
    return set([f](Style& s) { s.shrink = f; });
  }
  Div& shrink_0() { return shrink(0); }
  Div& basis(Length l) {
    return set([l](Style& s) { s.basis = l; });
  }
  Div& gap(float g) {
    return set([g](Style& s) { s.gap_x = g, s.gap_y = g; });
  }
  Div& gap_x(float g) {
    return set([g](Style& s) { s.gap_x = g; });
  }
  Div& gap_y(float g) {
    return set([g](Style& s) { s.gap_y = g; });
  }
  Div& items(Align a) {
    return set([a](Style& s) { s.align_items = a; });
  }
  Div& items_center() { return items(Align::Center); }
  Div& items_start() { return items(Align::Start); }
  Div& self_align(Align a) {
    return set([a](Style& s) { s.align_self = a; });
  }
  Div& justify(Justify j) {
    return set([j](Style& s) { s.justify = j; });
  }
  Div& justify_center() { return justify(Justify::Center); }
  Div& justify_between() { return justify(Justify::SpaceBetween); }

  // ---- Sizes
  Div& w(Length l) {
    return set([l](Style& s) { s.width = l; });
  }
  Div& h(Length l) {
    return set([l](Style& s) { s.height = l; });
  }
  Div& w(float v) { return w(Length::px(v)); }
  Div& h(float v) { return h(Length::px(v)); }
  Div& size(float v) { return w(v).h(v); }
  Div& w_full() { return w(Length::full()); }
  Div& h_full() { return h(Length::full()); }
  Div& size_full() { return w_full().h_full(); }
  Div& min_w(Length l) {
    return set([l](Style& s) { s.min_width = l; });
  }
  Div& min_h(Length l) {
    return set([l](Style& s) { s.min_height = l; });
  }
  Div& max_w(Length l) {
    return set([l](Style& s) { s.max_width = l; });
  }
  Div& max_h(Length l) {
    return set([l](Style& s) { s.max_height = l; });
  }
  Div& min_w(float v) { return min_w(Length::px(v)); }
  Div& min_h(float v) { return min_h(Length::px(v)); }
  Div& max_w(float v) { return max_w(Length::px(v)); }
  Div& max_h(float v) { return max_h(Length::px(v)); }

  // ---- Padding and margins
  Div& p(float v) {
    return set([v](Style& s) { s.padding = Edges::all(v); });
  }
  Div& px(float v) {
    return set([v](Style& s) { s.padding.left = v, s.padding.right = v; });
  }
  Div& py(float v) {
    return set([v](Style& s) { s.padding.top = v, s.padding.bottom = v; });
  }
  Div& pt(float v) {
    return set([v](Style& s) { s.padding.top = v; });
  }
  Div& pr(float v) {
    return set([v](Style& s) { s.padding.right = v; });
  }
  Div& pb(float v) {
    return set([v](Style& s) { s.padding.bottom = v; });
  }
  Div& pl(float v) {
    return set([v](Style& s) { s.padding.left = v; });
  }
  Div& m(float v) {
    return set([v](Style& s) { s.margin = Edges::all(v); });
  }
  Div& mx(float v) {
    return set([v](Style& s) { s.margin.left = v, s.margin.right = v; });
  }
  Div& my(float v) {
    return set([v](Style& s) { s.margin.top = v, s.margin.bottom = v; });
  }
  Div& mt(float v) {
    return set([v](Style& s) { s.margin.top = v; });
  }
  Div& mr(float v) {
    return set([v](Style& s) { s.margin.right = v; });
  }
  Div& mb(float v) {
    return set([v](Style& s) { s.margin.bottom = v; });
  }
  Div& ml(float v) {
    return set([v](Style& s) { s.margin.left = v; });
  }

  // ---- Position and overflow
  Div& absolute() {
    return set([](Style& s) { s.position = Position::Absolute; });
  }
  Div& relative() {
    return set([](Style& s) { s.position = Position::Relative; });
  }
  Div& left(float v) {
    return set([v](Style& s) { s.left = v; });
  }
  Div& top(float v) {
    return set([v](Style& s) { s.top = v; });
  }
  Div& right(float v) {
    return set([v](Style& s) { s.right = v; });
  }
  Div& bottom(float v) {
    return set([v](Style& s) { s.bottom = v; });
  }
  Div& inset(float v) { return left(v).top(v).right(v).bottom(v); }
  Div& overflow_hidden() {
    return set([](Style& s) { s.clip_x = true, s.clip_y = true; });
  }
  Div& overflow_x_hidden() {
    return set([](Style& s) { s.clip_x = true; });
  }
  Div& overflow_y_hidden() {
    return set([](Style& s) { s.clip_y = true; });
  }
  // Clips the children and scrolls them vertically with the wheel. The offset is kept across frames by the
  // element's id, so the element needs one (without, it only clips).
  Div& overflow_y_scroll() {
    scroll_y_ = true;
    return overflow_hidden();
  }

  // ---- Looks
  Div& bg(Hsla c) {
    return set([c](Style& s) { s.background = c; });
  }
  Div& hover_bg(Hsla c) {
    return set([c](Style& s) { s.hover_background = c; });
  }
  // The colour of this box's own text leaves while the pointer is over it.
  Div& hover_text_color(Hsla c) {
    return set([c](Style& s) { s.hover_text_color = c; });
  }
  Div& border(float w) {
    return set([w](Style& s) { s.border_widths = Edges::all(w); });
  }
  Div& border_t(float w) {
    return set([w](Style& s) { s.border_widths.top = w; });
  }
  Div& border_r(float w) {
    return set([w](Style& s) { s.border_widths.right = w; });
  }
  Div& border_b(float w) {
    return set([w](Style& s) { s.border_widths.bottom = w; });
  }
  Div& border_l(float w) {
    return set([w](Style& s) { s.border_widths.left = w; });
  }
  Div& border_color(Hsla c) {
    return set([c](Style& s) { s.border_color = c; });
  }
  Div& rounded(float r) {
    return set([r](Style& s) { s.radii = Corners::all(r); });
  }
  Div& rounded_t(float r) {
    return set([r](Style& s) { s.radii.top_left = r, s.radii.top_right = r; });
  }
  Div& rounded_b(float r) {
    return set([r](Style& s) { s.radii.bottom_left = r, s.radii.bottom_right = r; });
  }
  Div& radii(Corners c) {
    return set([c](Style& s) { s.radii = c; });
  }
  Div& shadow(std::vector<BoxShadow> sh) {
    return set([&sh](Style& s) { s.shadows = std::move(sh); });
  }
  // Two black layers at 10 %: (0, 4) blur 6 spread -1 and (0, 2) blur 4 spread -2.
  Div& shadow_md();
  // Two black layers at 10 %: (0, 10) blur 15 spread -3 and (0, 4) blur 6 spread -4.
  Div& shadow_lg();
  Div& cursor(CursorStyle c) {
    return set([c](Style& s) { s.cursor = c; });
  }
  Div& cursor_pointer() { return cursor(CursorStyle::PointingHand); }
  Div& cursor_text() { return cursor(CursorStyle::IBeam); }
  Div& cursor_default() { return cursor(CursorStyle::Arrow); }
  Div& occlude() {
    return set([](Style& s) { s.occlude = true; });
  }

  // ---- Inherited text style
  Div& text_size(float v) {
    return set([v](Style& s) { s.text.size = v; });
  }
  Div& font_weight(int w) {
    return set([w](Style& s) { s.text.weight = w; });
  }
  Div& italic(bool on = true) {
    return set([on](Style& s) { s.text.italic = on; });
  }
  Div& text_color(Hsla c) {
    return set([c](Style& s) { s.text.color = c; });
  }
  Div& font_family(std::string f) {
    return set([&f](Style& s) { s.text.family = std::move(f); });
  }
  Div& line_height(float v) {
    return set([v](Style& s) { s.text.line_height = v; });
  }
  Div& line_through(bool on = true) {
    return set([on](Style& s) { s.text.strikethrough = on; });
  }
  // One line, cut with an ellipsis when it does not fit.
  Div& truncate() {
    return set([](Style& s) { s.text.single_line = true; });
  }

  // ---- Input (listeners are registered when the element paints and live for that frame)
  // A mouse listener made once the element's hitbox and path are known.
  using MouseSpec = std::function<Window::MouseListener(HitboxId hitbox, const std::string& path)>;
  using MouseDownFn = std::function<void(const MouseDownEvent&, Window&)>;
  using MouseUpFn = std::function<void(const MouseUpEvent&, Window&)>;
  // Bubble phase, while the pointer is over the element.
  Div& on_mouse_down(MouseButton button, MouseDownFn fn);
  Div& on_mouse_up(MouseButton button, MouseUpFn fn);
  Div& on_mouse_move(std::function<void(const MouseMoveEvent&, Window&)> fn);
  Div& on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&)> fn);
  // Capture phase, while the pointer is not over the element; the event goes on to what lies under it.
  Div& on_mouse_down_out(MouseDownFn fn);
  Div& on_mouse_up_out(MouseButton button, MouseUpFn fn);
  // A left press and release both on this element (it needs an id: the press is marked by its path).
  Div& on_click(std::function<void(const ClickEvent&, Window&)> fn);
  // A raw listener, in both phases, for every pointer event.
  Div& on_any_mouse_event(Window::MouseListener fn);

  // ---- Drag and drop (payloads are matched by type)
  // Makes this element a drag source of `payload`: a left press moved past the drag distance starts the
  // drag, and the element then gets no click. `make_preview` gives what is drawn under the pointer.
  template <class T>
  Div& on_drag(T payload, std::function<Window::ElementFn(const T&, Point, Window&)> make_preview) {
    auto shared = std::make_shared<const T>(std::move(payload));
    return drag_source(typeid(T), shared, [shared, make = std::move(make_preview)](Point at, Window& w) {
      return make ? make(*shared, at, w) : nullptr;
    });
  }
  // Restyles this element while a drag of type T is over it (its looks: the layout is the frame's).
  template <class T>
  Div& drag_over(std::function<void(Style&)> restyle) {
    drag_over_.push_back({typeid(T), std::move(restyle)});
    return *this;
  }
  // Runs fn when a drag of type T is released over this element: the topmost target first, then the
  // ones around it, until one calls Window::stop_propagation().
  template <class T>
  Div& on_drop(std::function<void(const T&, Window&)> fn) {
    return drop_target(
        typeid(T), [fn = std::move(fn)](const void* payload, Window& w) { fn(*static_cast<const T*>(payload), w); });
  }

  // Makes this element a node of the dispatch tree with a key context ("PennetEditor"); a text that is
  // not a context name is logged and the element gets none.
  Div& key_context(std::string context);
  Div& track_focus(const FocusHandle& handle);
  // Bubble phase: runs while the focus is on this element or inside it, unless an inner one handled it.
  template <class A, class F>
  Div& on_action(F fn) {
    return add_action<A>(DispatchPhase::Bubble, std::move(fn));
  }
  template <class A, class F>
  Div& capture_action(F fn) {
    return add_action<A>(DispatchPhase::Capture, std::move(fn));
  }

  // ---- Element
  LayoutId request_layout(Window& window) override;
  void prepaint(Bounds bounds, Window& window) override;
  void paint(Bounds bounds, Window& window) override;
  void collect_text(std::string& out) const override;

 private:
  template <class F>
  Div& set(F&& f) {
    f(style_);
    return *this;
  }
  void with_clip(Bounds bounds, Window& window, FunctionRef<void()> fn) const;
  bool needs_hitbox() const {
    return id_ || style_.hover_background || style_.hover_text_color || style_.cursor || style_.occlude ||
           !mouse_.empty() || scroll_y_ || !drag_over_.empty();
  }
  Div& drag_source(std::type_index type, std::shared_ptr<const void> payload, Window::PreviewFn make_preview);
  Div& drop_target(std::type_index type, std::function<void(const void*, Window&)> fn);
  // How far the children scroll: the kept offset, clamped to how far they reach below the box.
  float scroll_offset(Bounds bounds, Window& window);
  bool needs_node() const { return context_ || focus_ || !actions_.empty(); }
  void paint_self(Bounds bounds, Window& window);
  // An action listener waiting for the element to paint.
  struct ActionSpec {
    std::type_index type;
    DispatchPhase phase;
    Window::ActionListener fn;
  };
  // A listener of action A in the phase, that A's type alone reaches.
  template <class A, class F>
  Div& add_action(DispatchPhase phase, F fn) {
    actions_.push_back({std::type_index(typeid(A)), phase, [fn = std::move(fn)](const Action& a, Window& w) {
                          if (const A* v = a.as<A>()) fn(*v, w);
                        }});
    return *this;
  }

  Style style_;
  std::optional<ElementId> id_;
  std::vector<AnyElement> children_;
  std::vector<LayoutId> child_layouts_;
  std::optional<HitboxId> hitbox_;
  std::vector<MouseSpec> mouse_;
  std::vector<ActionSpec> actions_;
  std::optional<std::string> context_;
  std::optional<FocusHandle> focus_;
  // A restyle while a drag of a type hovers the element.
  struct DragOver {
    std::type_index type;
    std::function<void(Style&)> restyle;
  };
  std::vector<DragOver> drag_over_;
  bool scroll_y_ = false;
  float scroll_max_ = 0;   // of this frame, for the wheel
  Point children_offset_;  // the scroll offset as an element offset of the children
};

inline Div div() { return Div(); }

// A text leaf in the inherited text style: wraps at its width and keeps explicit newlines; on one line
// with an ellipsis inside a truncating box.
// A byte range of a text leaf drawn at another font weight.
struct Emphasis {
  uint64_t start = 0;
  uint64_t end = 0;
  int weight = 700;
  friend bool operator==(const Emphasis&, const Emphasis&) = default;
};

class Text final : public Element {
 public:
  explicit Text(std::string text, std::vector<Emphasis> emphasis = {})
      : text_(std::move(text)), emphasis_(std::move(emphasis)) {}
  LayoutId request_layout(Window& window) override;
  void prepaint(Bounds, Window&) override {}
  void paint(Bounds bounds, Window& window) override;
  void collect_text(std::string& out) const override { out += text_; }
  // Paints the text in another colour than the one it inherited (its box is hovered).
  void recolor(Hsla color) {
    style_.color = color;
    shaped_.clear();
  }

 private:
  // The lines shaped at one wrap width: layout asks for a few widths, several times each, and paint once
  // more.
  struct Shaped {
    std::optional<float> wrap;
    std::vector<ShapedLinePtr> lines;
  };
  TextRun run(uint64_t len) const;
  // The runs of the first `len` bytes: the inherited style, with the emphasised ranges at their weights.
  std::vector<TextRun> runs(uint64_t len) const;
  const std::vector<ShapedLinePtr>& shape(std::optional<float> width) const;
  // What its measure depends on, for the layout to tell a leaf that measures as last frame's.
  std::string measure_identity() const;
  std::string text_;
  std::vector<Emphasis> emphasis_;  // ascending, not overlapping, on character boundaries
  Window::TextStyle style_;
  mutable std::vector<Shaped> shaped_;
};

inline AnyElement text(std::string s) { return std::make_unique<Text>(std::move(s)); }
// A text leaf with some byte ranges at other weights (the matched characters of a search result, say).
inline AnyElement emphasized_text(std::string s, std::vector<Emphasis> emphasis) {
  return std::make_unique<Text>(std::move(s), std::move(emphasis));
}

// Draws its child after the rest of the window (higher priorities later), so it lies over everything.
AnyElement deferred(AnyElement child, int priority = 0);

// Places its child with the top-left corner at a point in window coordinates, moved back inside the
// window so that it keeps `margin` from every edge.
AnyElement anchored(Point position, float margin, AnyElement child);

}  // namespace ui
