#include "ui/div.h"

#include <algorithm>

#include "base/unicode.h"

namespace ui {

AnyElement into_element(AnyElement e) { return e; }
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
  child_layouts_.clear();
  window.with_text_style(style_.text, [&] {
    for (auto& c : children_) child_layouts_.push_back(c->request_layout(window));
  });
  return window.request_layout(style_, child_layouts_);
}

void Div::prepaint(Bounds bounds, Window& window) {
  hitbox_.reset();
  if (needs_hitbox()) hitbox_ = window.insert_hitbox(bounds, style_.occlude);
  auto children = [&] {
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->prepaint(window.layout_bounds(child_layouts_[i]), window);
  };
  auto masked = [&] {
    if (style_.clip_x || style_.clip_y) {
      Bounds far = window.content_mask();
      Bounds mask{{style_.clip_x ? bounds.left() : far.left(), style_.clip_y ? bounds.top() : far.top()},
                  {style_.clip_x ? bounds.size.width : far.size.width, style_.clip_y ? bounds.size.height : far.size.height}};
      window.with_content_mask(mask, children);
    } else {
      children();
    }
  };
  if (hitbox_) window.with_hitbox_parent(*hitbox_, masked);
  else masked();
}

void Div::paint(Bounds bounds, Window& window) {
  bool hovered = hitbox_ && window.is_hovered(*hitbox_);
  if (hitbox_ && (style_.hover_background || style_.cursor)) window.track_hover(*hitbox_);
  if (hitbox_ && style_.cursor) window.set_cursor_style(*style_.cursor, *hitbox_);

  window.paint_shadows(bounds, style_.radii, style_.shadows);
  Hsla background = hovered && style_.hover_background ? *style_.hover_background : style_.background;
  window.paint_quad(Quad{bounds, style_.radii, background, style_.border_widths, style_.border_color});

  auto children = [&] {
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->paint(window.layout_bounds(child_layouts_[i]), window);
  };
  if (style_.clip_x || style_.clip_y) {
    Bounds far = window.content_mask();
    Bounds mask{{style_.clip_x ? bounds.left() : far.left(), style_.clip_y ? bounds.top() : far.top()},
                {style_.clip_x ? bounds.size.width : far.size.width, style_.clip_y ? bounds.size.height : far.size.height}};
    window.with_content_mask(mask, children);
  } else {
    children();
  }
  if (id_) {
    std::string t;
    collect_text(t);
    window.inspect(InspectedElement{id_->to_string(), bounds, std::move(t), hovered});
  }
}

void Div::collect_text(std::string& out) const {
  for (const auto& c : children_) c->collect_text(out);
}

// ---- Text

std::vector<ShapedLinePtr> Text::shape(std::optional<float> width) const {
  TextRun run;
  run.len = text_.size();
  run.font = Font{style_.family, style_.weight, style_.italic};
  run.color = style_.color;
  if (style_.strikethrough) run.strikethrough = StrikethroughStyle{style_.color, 1};
  auto lines = TextSystem::get().shape_text(text_, style_.size, {run}, style_.single_line ? std::nullopt : width);
  return lines ? std::move(*lines) : std::vector<ShapedLinePtr>{};
}

LayoutId Text::request_layout(Window& window) {
  style_ = window.text_style();
  return window.request_measured_layout(Style{}, [this](std::optional<float> width) {
    float w = 0, h = 0, lh = style_.line_height_px();
    for (const auto& l : shape(width)) {
      w = std::max(w, l->width());
      h += float(l->sub_line_count()) * lh;
    }
    // Wrapping at a width never makes the text wider than it: fractional advances can exceed it slightly.
    if (width && !style_.single_line) w = std::min(w, std::max(*width, 0.f));
    return Size{std::ceil(w), h};
  });
}

namespace {

// The longest grapheme-aligned prefix of the text that fits with an ellipsis after it.
std::string ellipsize(const std::string& text, float width, float size, const TextRun& run) {
  static const std::string kEllipsis = "\xE2\x80\xA6";
  TextSystem& ts = TextSystem::get();
  auto fits = [&](uint64_t end) {
    std::string s = text.substr(0, end) + kEllipsis;
    TextRun r = run;
    r.len = s.size();
    return ts.shape_line(s, size, {r})->width() <= width;
  };
  std::vector<uint64_t> cuts = base::unicode::grapheme_boundaries(text);
  size_t lo = 0, hi = cuts.size();  // cuts[lo] fits (the empty prefix is taken even when it does not)
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (fits(cuts[mid])) lo = mid;
    else hi = mid;
  }
  return text.substr(0, cuts.empty() ? 0 : cuts[lo]) + kEllipsis;
}

}  // namespace

void Text::paint(Bounds bounds, Window& window) {
  float lh = style_.line_height_px();
  auto lines = shape(bounds.size.width);
  if (style_.single_line && lines.size() == 1 && lines[0]->width() > bounds.size.width + 0.5f) {
    TextRun run;
    run.font = Font{style_.family, style_.weight, style_.italic};
    run.color = style_.color;
    if (style_.strikethrough) run.strikethrough = StrikethroughStyle{style_.color, 1};
    std::string cut = ellipsize(text_, bounds.size.width, style_.size, run);
    run.len = cut.size();
    lines = {TextSystem::get().shape_line(cut, style_.size, {run})};
  }
  float y = bounds.top();
  for (const auto& l : lines) {
    paint_line(window, l, {bounds.left(), y}, lh);
    y += float(l->sub_line_count()) * lh;
  }
}

// ---- Deferred and anchored

namespace {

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
    s.position = Position::Absolute;
    s.left = 0;
    s.top = 0;
    return window.request_layout(s, {child_layout_});
  }
  void prepaint(Bounds, Window& window) override {
    Bounds child = window.layout_bounds(child_layout_);
    Size win = window.size();
    auto fit = [&](float at, float extent, float room) {
      if (at + extent > room - margin_) at = room - margin_ - extent;
      return std::max(at, margin_);
    };
    Point want{fit(position_.x, child.size.width, win.width), fit(position_.y, child.size.height, win.height)};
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
  if (!child) return nullptr;
  return std::make_unique<Deferred>(std::move(child), priority);
}

AnyElement anchored(Point position, float margin, AnyElement child) {
  if (!child) return nullptr;
  return std::make_unique<Anchored>(position, margin, std::move(child));
}

}  // namespace ui
