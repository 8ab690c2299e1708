/*
 * Carries an element tree through the three passes of a frame: request_layout, prepaint and paint,
 * in that order, since each reads what the one before it stored. A Div collects its children's
 * layout ids in the first pass, takes a hitbox and a scroll offset in the second, and in the third
 * registers its listeners, draws its box and then its children. Text leaves copy the inherited
 * style at layout and share one cache of shaped lines between measuring and painting. Two wrappers
 * change where a child ends up: one hands it to the window to draw later, the other shifts it to a
 * point within the window.
 */
#include "ui/div.h"

#include <algorithm>

#include "base/unicode.h"

namespace ui {

AnyElement into_element(AnyElement e) { return e; }
// Builder calls return Div&, so a chained temporary arrives here as an lvalue. It has to be moved:
// Div declares move operations only and cannot be copied. A named Div passed as a child is left
// emptied.
AnyElement into_element(Div& d) { return std::make_unique<Div>(std::move(d)); }
AnyElement into_element(Div&& d) { return std::make_unique<Div>(std::move(d)); }
AnyElement into_element(std::string s) { return text(std::move(s)); }
AnyElement into_element(const char* s) { return text(s); }

Div& Div::shadow_md() {
  return shadow({BoxShadow{hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, BoxShadow{hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}});
}

Div& Div::shadow_lg() {
  return shadow({BoxShadow{hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, BoxShadow{hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}});
}

LayoutId Div::request_layout(Window& window) {
  // child_layouts_ runs parallel to children_: prepaint and paint look up child i's bounds by the
  // same index, so children must not be added or removed after this pass.
  child_layouts_.clear();
  // The children have to ask for layout inside this scope, because a Text reads
  // window.text_style() at that moment and keeps the result.
  window.with_text_style(style_.text, [&] {
    for (auto& c : children_) child_layouts_.push_back(c->request_layout(window));
  });
  return window.request_layout(style_, child_layouts_);
}

// Runs fn inside this box's overflow clip (on the clipped axes only), or as it is when nothing clips.
void Div::with_clip(Bounds bounds, Window& window, FunctionRef<void()> fn) const {
  if (!style_.clip_x && !style_.clip_y) {
    fn();
    return;
  }
  // An unclipped axis borrows its extent from the current mask. With only clip_y set, a 100x50 box
  // at (10, 20) under a mask of 800x600 at (0, 0) gives a mask at (0, 20) of 800x50.
  Bounds far = window.content_mask();
  Bounds mask{
      {style_.clip_x ? bounds.left() : far.left(), style_.clip_y ? bounds.top() : far.top()},
      {style_.clip_x ? bounds.size.width : far.size.width, style_.clip_y ? bounds.size.height : far.size.height}};
  window.with_content_mask(mask, fn);
}

// Measures the lowest child edge plus the bottom padding and border against the box. For a box
// from 100 to 300 whose last child ends at 450, with padding 10 and no border, scroll_max_ is 460
// - 300 = 160. A kept offset of 200 is clamped to 160 and written back, so content that shrinks
// does not leave the view scrolled past its end. It must run before the children's own offset is
// applied.
float Div::scroll_offset(Bounds bounds, Window& window) {
  float bottom = bounds.top();
  for (LayoutId c : child_layouts_) bottom = std::max(bottom, window.layout_bounds(c).bottom());
  bottom += style_.padding.bottom + style_.border_widths.bottom;
  scroll_max_ = std::max(0.f, bottom - bounds.bottom());
  std::string path = window.element_path();
  float offset = std::clamp(window.scroll_offset(path), 0.f, scroll_max_);
  window.set_scroll_offset(path, offset);
  return offset;
}

void Div::prepaint(Bounds bounds, Window& window) {
  hitbox_.reset();
  children_offset_ = {};
  // The box's hitbox goes in before its children's, which are then inserted with this one as their
  // parent.
  if (needs_hitbox()) hitbox_ = window.insert_hitbox(bounds, style_.occlude);
  auto children = [&] {
    window.with_element_offset(children_offset_, [&] {
      for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->prepaint(window.layout_bounds(child_layouts_[i]), window);
    });
  };
  auto body = [&] {
    // Worked out inside the id scope, because the offset is stored under element_path(). The sign
    // flips: scrolling down by 160 moves the children up by 160.
    if (scroll_y_ && id_) children_offset_ = {0, -scroll_offset(bounds, window)};
    if (hitbox_) window.with_hitbox_parent(*hitbox_, [&] { with_clip(bounds, window, children); });
    else with_clip(bounds, window, children);
  };
  if (id_) window.with_element_id(*id_, body);
  else body();
}

void Div::paint(Bounds bounds, Window& window) {
  auto in_node = [&] {
    if (!needs_node()) {
      paint_self(bounds, window);
      return;
    }
    // Context, focus and actions are set before paint_self, and the children paint inside the same
    // scope, so their nodes nest within this one.
    window.with_dispatch_node([&] {
      if (context_) window.set_key_context(*context_);
      if (focus_) window.track_focus(*focus_);
      // The handlers are moved out, so one Div can register its actions for a single paint; the
      // tree is expected to be built again for the next frame.
      for (auto& a : actions_) window.on_action(a.type, a.phase, std::move(a.fn));
      actions_.clear();
      paint_self(bounds, window);
    });
  };
  if (id_) window.with_element_id(*id_, in_node);
  else in_node();
}

void Div::paint_self(Bounds bounds, Window& window) {
  if (hitbox_) {
    std::string path = id_ ? window.element_path() : std::string();  // clicks need the element's own id
    // Each stored spec becomes a real listener only now that the hitbox and path exist. A
    // non-empty mouse_ makes needs_hitbox() true, so listeners added before prepaint find a hitbox
    // here.
    for (auto& make : mouse_) window.on_mouse_event(make(*hitbox_, path));
  }
  mouse_.clear();
  bool hovered = hitbox_ && window.is_hovered(*hitbox_);
  if (hitbox_ && (style_.hover_background || style_.hover_text_color || style_.cursor)) window.track_hover(*hitbox_);
  if (hitbox_ && style_.cursor) window.set_cursor_style(*style_.cursor, *hitbox_);

  // looks points at style_ until a drag of a matching type is over the box; then style_ is copied
  // once and every matching restyle is applied to the copy in the order added. The clip and the
  // cursor still come from style_, so a restyle does not affect them.
  const Style* looks = &style_;
  Style restyled;
  if (hovered && window.active_drag()) {
    for (const auto& d : drag_over_) {
      if (d.type != window.active_drag()->type) continue;
      if (looks == &style_) restyled = style_, looks = &restyled;
      d.restyle(restyled);
    }
  }
  window.paint_shadows(bounds, looks->radii, looks->shadows);
  // A hover background wins over the plain one even during a drag, so a drag restyle on a box that
  // has one must change hover_background to be seen.
  Hsla background = hovered && looks->hover_background ? *looks->hover_background : looks->background;
  window.paint_quad(Quad{bounds, looks->radii, background, looks->border_widths, looks->border_color});

  if (hitbox_ && scroll_y_ && id_) {
    // The listener captures copies of the hitbox, path and limit, not the Div, so it does not
    // depend on the element staying alive.
    window.on_mouse_event([hitbox = *hitbox_, path = window.element_path(), max = scroll_max_](
                              const MouseEvent& e, DispatchPhase phase, Window& w) {
      const auto* wheel = std::get_if<ScrollWheelEvent>(&e);
      if (!wheel || phase != DispatchPhase::Bubble || !w.is_hovered(hitbox)) return;
      float now = w.scroll_offset(path);
      // With now at 40, a wheel delta of -30 pixels gives 70, held between 0 and max. At either
      // end nothing changes and no frame is requested, yet the event is still stopped, so an outer
      // scroller does not take over.
      float to = std::clamp(now - wheel->delta.pixels(kScrollLineHeight).y, 0.f, max);
      if (to != now) {
        w.set_scroll_offset(path, to);
        w.request_frame();
      }
      w.stop_propagation();  // the innermost scroller takes the wheel
    });
  }
  // Must come before the children paint. It reaches direct Text children only; text inside a
  // nested Div or a wrapper keeps its colour. Colour is not part of the measure, so the layout
  // stays valid.
  if (hovered && looks->hover_text_color) {
    for (auto& c : children_)
      if (auto* leaf = dynamic_cast<Text*>(c.get())) leaf->recolor(*looks->hover_text_color);
  }
  auto children = [&] {
    // The same offset as in prepaint, so that what is drawn lines up with the hitboxes.
    window.with_element_offset(children_offset_, [&] {
      for (size_t i = 0; i < children_.size(); ++i)
        children_[i]->paint(window.layout_bounds(child_layouts_[i]), window);
    });
  };
  with_clip(bounds, window, children);
  if (id_) {
    std::string t;
    collect_text(t);
    window.inspect(
        InspectedElement{id_->to_string(), window.element_path(), bounds, std::move(t), hovered, false, hitbox_});
  }
}

// ---- Input

Div& Div::on_any_mouse_event(Window::MouseListener fn) {
  // The hitbox is ignored, so fn also gets events while the pointer is elsewhere and must check
  // for itself.
  mouse_.push_back([fn = std::move(fn)](HitboxId, const std::string&) { return fn; });
  return *this;
}

namespace {

// A listener that calls fn with events of type E in one phase, when the hitbox's hover is as wanted.
template <class E, class F>
Window::MouseListener filtered(HitboxId hitbox, DispatchPhase phase, bool hovered, F fn) {
  return [hitbox, phase, hovered, fn = std::move(fn)](const MouseEvent& event, DispatchPhase at, Window& w) {
    const E* e = std::get_if<E>(&event);
    // Hover is tested when the event arrives, not when the listener was made.
    if (e && at == phase && w.is_hovered(hitbox) == hovered) fn(*e, w);
  };
}

// The same, for events of one button.
template <class E, class F>
Div::MouseSpec of_button(MouseButton button, DispatchPhase phase, bool hovered, F fn) {
  return [=](HitboxId h, const std::string&) {
    return filtered<E>(h, phase, hovered, [button, fn](const E& e, Window& w) {
      if (e.button == button) fn(e, w);
    });
  };
}

}  // namespace

Div& Div::on_mouse_down(MouseButton button, MouseDownFn fn) {
  mouse_.push_back(of_button<MouseDownEvent>(button, DispatchPhase::Bubble, true, std::move(fn)));
  return *this;
}

Div& Div::on_mouse_up(MouseButton button, MouseUpFn fn) {
  mouse_.push_back(of_button<MouseUpEvent>(button, DispatchPhase::Bubble, true, std::move(fn)));
  return *this;
}

Div& Div::on_mouse_move(std::function<void(const MouseMoveEvent&, Window&)> fn) {
  mouse_.push_back([fn = std::move(fn)](HitboxId h, const std::string&) {
    return filtered<MouseMoveEvent>(h, DispatchPhase::Bubble, true, fn);
  });
  return *this;
}

Div& Div::on_scroll_wheel(std::function<void(const ScrollWheelEvent&, Window&)> fn) {
  mouse_.push_back([fn = std::move(fn)](HitboxId h, const std::string&) {
    return filtered<ScrollWheelEvent>(h, DispatchPhase::Bubble, true, fn);
  });
  return *this;
}

// Takes a press of any button, unlike on_mouse_up_out, which is bound to one.
Div& Div::on_mouse_down_out(MouseDownFn fn) {
  mouse_.push_back([fn = std::move(fn)](HitboxId h, const std::string&) {
    return filtered<MouseDownEvent>(h, DispatchPhase::Capture, false, fn);
  });
  return *this;
}

Div& Div::on_mouse_up_out(MouseButton button, MouseUpFn fn) {
  mouse_.push_back(of_button<MouseUpEvent>(button, DispatchPhase::Capture, false, std::move(fn)));
  return *this;
}

Div& Div::on_click(std::function<void(const ClickEvent&, Window&)> fn) {
  // The path links the release to a press that may have come in an earlier frame, on an earlier
  // build of the same element. Without an id the path is empty and the click never fires.
  mouse_.push_back([fn = std::move(fn)](HitboxId h, const std::string& path) {
    return filtered<MouseUpEvent>(h, DispatchPhase::Bubble, true, [path, fn](const MouseUpEvent& up, Window& w) {
      // A click is a left press and release on the same element: the press marked it by its path.
      if (up.button != MouseButton::Left || path.empty() || !w.is_pressed(path) || !w.pending_press()) return;
      fn(ClickEvent{*w.pending_press(), up}, w);
    });
  });
  return *this;
}

Div& Div::drag_source(std::type_index type, std::shared_ptr<const void> payload, Window::PreviewFn make_preview) {
  mouse_.push_back(
      of_button<MouseDownEvent>(MouseButton::Left, DispatchPhase::Bubble, true,
                                [type, payload = std::move(payload), make = std::move(make_preview)](
                                    const MouseDownEvent&, Window& w) { w.arm_drag(type, payload, make); }));
  return *this;
}

// The type comparison is what makes the cast in on_drop valid, since the payload travels as const
// void*. Types must match exactly: a payload of a derived type does not reach a target for its
// base.
Div& Div::drop_target(std::type_index type, std::function<void(const void*, Window&)> fn) {
  mouse_.push_back(of_button<MouseUpEvent>(MouseButton::Left, DispatchPhase::Bubble, true,
                                           [type, fn = std::move(fn)](const MouseUpEvent&, Window& w) {
                                             const Window::Drag* drag = w.active_drag();
                                             if (!drag || drag->type != type) return;
                                             auto payload = drag->payload;  // the handler may end the drag
                                             fn(payload.get(), w);
                                           }));
  return *this;
}

Div& Div::key_context(std::string context) {
  context_ = std::move(context);
  return *this;
}

Div& Div::track_focus(const FocusHandle& handle) {
  focus_ = handle;
  return *this;
}

void Div::collect_text(std::string& out) const {
  for (const auto& c : children_) c->collect_text(out);
}

// ---- Text

TextRun Text::run(uint64_t len) const {
  TextRun run;
  run.len = len;
  run.font = Font{style_.family, style_.weight, style_.italic};
  run.color = style_.color;
  if (style_.strikethrough) run.strikethrough = StrikethroughStyle{style_.color, 1};
  return run;
}

// Cuts the bytes into consecutive runs whose lengths add up to len. With len 10 and ranges 2-4,
// 3-6 and 6-12, the second is skipped because it starts before 4, and the last is cut at 10: plain
// 2, weighted 2, plain 2, weighted 4.
std::vector<TextRun> Text::runs(uint64_t len) const {
  std::vector<TextRun> out;
  uint64_t at = 0;
  auto add = [&](uint64_t end, std::optional<int> weight) {
    end = std::min(end, len);
    if (end <= at) return;
    TextRun r = run(end - at);
    if (weight) r.font.weight = *weight;
    out.push_back(std::move(r));
    at = end;
  };
  for (const Emphasis& e : emphasis_) {
    if (e.start < at) continue;  // out of order or overlapping: left plain
    add(e.start, std::nullopt);
    add(e.end, e.weight);
  }
  add(len, std::nullopt);
  // Empty text still gets one zero-length run, which carries the font and colour.
  if (out.empty()) out.push_back(run(0));
  return out;
}

// The returned reference points into shaped_, so it holds only until the next call that adds to or
// clears the cache. Single-line text ignores the width and therefore needs one entry.
const std::vector<ShapedLinePtr>& Text::shape(std::optional<float> width) const {
  const std::optional<float> wrap = style_.single_line ? std::nullopt : width;
  for (const Shaped& s : shaped_)
    if (s.wrap == wrap) return s.lines;
  if (shaped_.size() >= 8) shaped_.clear();  // a width that keeps changing within a frame
  auto lines = TextSystem::get().shape_text(text_, style_.size, runs(text_.size()), wrap);
  // A failed shaping is cached as no lines: the text then measures zero high and paints nothing
  // until the cache is cleared.
  shaped_.push_back({wrap, lines ? std::move(*lines) : std::vector<ShapedLinePtr>{}});
  return shaped_.back().lines;
}

namespace {

template <class T>
void append_bytes(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

// A style field that starts to affect the measure must be added here too, or the layout may take a
// changed leaf for an unchanged one.
std::string Text::measure_identity() const {
  // All that the measure reads: the text, its emphasis and the inherited style but for its colour.
  std::string out;
  out.reserve(text_.size() + style_.family.size() + 32 + emphasis_.size() * sizeof(Emphasis));
  out += text_;
  out += '\0';
  out += style_.family;
  out += '\0';
  append_bytes(out, style_.size);
  append_bytes(out, style_.weight);
  // An unset line height is written as -1, and the flag 8 below tells it from an explicit -1.
  // Italic single-line text with no line height set gives 1 | 4 = 5.
  append_bytes(out, style_.line_height.value_or(-1.f));
  out += char((style_.italic ? 1 : 0) | (style_.strikethrough ? 2 : 0) | (style_.single_line ? 4 : 0) |
              (style_.line_height ? 8 : 0));
  for (const Emphasis& e : emphasis_) {
    // Written field by field, because the struct may end in padding bytes whose values are
    // unspecified and would make equal ranges look different.
    append_bytes(out, e.start);
    append_bytes(out, e.end);
    append_bytes(out, e.weight);
  }
  return out;
}

LayoutId Text::request_layout(Window& window) {
  style_ = window.text_style();
  // Lines shaped under the previous style are of no use once style_ is replaced.
  shaped_.clear();
  // The callback keeps a pointer to this leaf, so the leaf must stay alive and in place while the
  // layout may still measure it.
  return window.request_measured_layout(Style{}, measure_identity(), [this](std::optional<float> width) {
    float w = 0, h = 0, lh = style_.line_height_px();
    const auto& lines = shape(width);
    for (const auto& l : lines) {
      w = std::max(w, l->width());
      h += float(l->sub_line_count()) * lh;
    }
    if (width && *width <= 0 && !style_.single_line) {
      // Min-content: as narrow as the widest word; words are broken only when a box is narrower than that.
      w = TextSystem::get().min_content_width(text_, style_.size, runs(text_.size()));
    } else if (width && !style_.single_line) {
      w = std::min(w, *width);  // fractional advances may pass the wrap width by a hair
    }
    // Rounding up keeps the box from being narrower than its text: 41.2 becomes 42, so painting at
    // that width does not wrap the last word.
    return Size{std::ceil(w), h};
  });
}

namespace {

// The longest grapheme-aligned prefix of the text that fits with an ellipsis after it. The prefix's advance
// in the shaped line plus the ellipsis's width points at the cut; shaping the cut text then confirms it,
// stepping a grapheme at a time (kerning at the cut may differ by a hair).
std::string ellipsize(const std::string& text, const ShapedLine& shaped, float width, float size, const TextRun& run) {
  static const std::string kEllipsis = "\xE2\x80\xA6";
  TextSystem& ts = TextSystem::get();
  auto shaped_width = [&](const std::string& s) {
    TextRun r = run;
    r.len = s.size();
    return ts.shape_line(s, size, {r})->width();
  };
  auto fits = [&](uint64_t end) { return shaped_width(text.substr(0, end) + kEllipsis) <= width; };
  const float ellipsis = shaped_width(kEllipsis);
  std::vector<uint64_t> cuts = base::unicode::grapheme_boundaries(text);
  if (cuts.empty()) return kEllipsis;
  // cuts[0] is the empty prefix, taken even when the ellipsis alone does not fit.
  size_t at = size_t(std::upper_bound(cuts.begin(), cuts.end(), width - ellipsis,
                                      [&](float room, uint64_t cut) { return room < shaped.x_for_index(cut); }) -
                     cuts.begin());
  // upper_bound gives the first cut that lies beyond the room, so the one before it is the last
  // that fits. With width 100 and an ellipsis of 10 the room is 90; cuts at 0, 40, 85 and 120 give
  // index 3, hence 2. Negative room gives 0.
  at = at > 0 ? at - 1 : 0;
  while (at > 0 && !fits(cuts[at])) --at;
  while (at + 1 < cuts.size() && fits(cuts[at + 1])) ++at;
  return text.substr(0, cuts[at]) + kEllipsis;
}

}  // namespace

void Text::paint(Bounds bounds, Window& window) {
  float lh = style_.line_height_px();
  auto lines = shape(bounds.size.width);
  // Half a pixel of slack keeps rounding from cutting text that fits: in a width of 100, a line of
  // 100.4 is drawn whole and one of 100.6 is cut. Text that shapes to several lines is not
  // shortened.
  if (style_.single_line && lines.size() == 1 && lines[0]->width() > bounds.size.width + 0.5f) {
    std::string cut = ellipsize(text_, *lines[0], bounds.size.width, style_.size, run(0));
    // The kept prefix keeps its emphasis; the ellipsis (three bytes) is drawn plain.
    std::vector<TextRun> cut_runs = cut.size() > 3 ? runs(cut.size() - 3) : std::vector<TextRun>{};
    // The run lengths must add up to the cut text: 12 bytes are runs(9) plus these 3. When only
    // the ellipsis is left, the list starts empty, which avoids a zero-length run.
    cut_runs.push_back(run(3));
    lines = {TextSystem::get().shape_line(cut, style_.size, cut_runs)};
  }
  float y = bounds.top();
  for (const auto& l : lines) {
    paint_line(window, l, {bounds.left(), y}, lh);
    // A shaped line may be wrapped into several rows, so three rows at a line height of 20 advance
    // y by 60, matching the height measured at layout.
    y += float(l->sub_line_count()) * lh;
  }
}

// ---- Deferred and anchored

namespace {

// Its child is laid out in its normal place in the tree, but prepaint gives the child and its
// layout id to the window, which takes over from there. That is why paint is empty and
// collect_text must allow for a null child_.
class Deferred final : public Element {
 public:
  Deferred(AnyElement child, int priority) : child_(std::move(child)), priority_(priority) {}
  LayoutId request_layout(Window& window) override { return layout_ = child_->request_layout(window); }
  void prepaint(Bounds, Window& window) override { window.defer_draw(std::move(child_), layout_, priority_); }
  void paint(Bounds, Window&) override {}
  void collect_text(std::string& out) const override {
    if (child_) child_->collect_text(out);
  }

 private:
  AnyElement child_;
  int priority_;
  LayoutId layout_ = 0;
};

class Anchored final : public Element {
 public:
  Anchored(Point position, float margin, AnyElement child)
      : position_(position), margin_(margin), child_(std::move(child)) {}
  LayoutId request_layout(Window& window) override {
    child_layout_ = child_->request_layout(window);
    Style s;
    // An absolute wrapper takes no space among its siblings; its corner at (0, 0) is only a
    // starting point, as prepaint works out the real position.
    s.position = Position::Absolute;
    s.left = 0;
    s.top = 0;
    return window.request_layout(s, {child_layout_});
  }
  void prepaint(Bounds, Window& window) override {
    Bounds child = window.layout_bounds(child_layout_);
    Size win = window.size();
    // With a margin of 8 and a window 800 wide, a child 200 wide wanted at 700 would end at 900,
    // past 792, so it moves to 592. The minimum is applied last: a child too large for the window
    // starts at the margin and overflows on the far side.
    auto fit = [&](float at, float extent, float room) {
      if (at + extent > room - margin_) at = room - margin_ - extent;
      return std::max(at, margin_);
    };
    Point want{fit(position_.x, child.size.width, win.width), fit(position_.y, child.size.height, win.height)};
    // The shift is the wanted corner minus the laid-out one. It is kept so that paint uses the
    // same shift as prepaint.
    offset_ = want - child.origin;
    window.with_element_offset(offset_, [&] { child_->prepaint(window.layout_bounds(child_layout_), window); });
  }
  void paint(Bounds, Window& window) override {
    window.with_element_offset(offset_, [&] { child_->paint(window.layout_bounds(child_layout_), window); });
  }
  void collect_text(std::string& out) const override { child_->collect_text(out); }

 private:
  Point position_;
  float margin_;
  AnyElement child_;
  LayoutId child_layout_ = 0;
  Point offset_;
};

}  // namespace

AnyElement deferred(AnyElement child, int priority) {
  // A null child yields a null element, which Div's child methods drop, so both wrappers can rely
  // on having a child when they are laid out.
  if (!child) return nullptr;
  return std::make_unique<Deferred>(std::move(child), priority);
}

AnyElement anchored(Point position, float margin, AnyElement child) {
  if (!child) return nullptr;
  return std::make_unique<Anchored>(position, margin, std::move(child));
}

}  // namespace ui
