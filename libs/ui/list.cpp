#include "ui/list.h"

#include <algorithm>

namespace ui {

struct ListState::State {
  size_t count = 0;
  float overdraw = 200;
  std::vector<float> heights;  // below 0: not measured
  double measured_sum = 0;
  size_t measured = 0;
  float width = -1;  // the width the heights were measured at
  ScrollTop top;
  std::optional<size_t> reveal;
  float viewport = 0;
  std::vector<size_t> built;

  float estimate() const { return measured ? float(measured_sum / double(measured)) : kScrollLineHeight; }
  float height_of(size_t i) const { return heights[i] >= 0 ? heights[i] : estimate(); }
  void set_height(size_t i, float h) {
    if (heights[i] >= 0) {
      measured_sum -= heights[i];
      --measured;
    }
    heights[i] = h;
    measured_sum += h;
    ++measured;
  }
  void forget_heights() {
    std::fill(heights.begin(), heights.end(), -1.f);
    measured_sum = 0;
    measured = 0;
  }
  double total() const { return measured_sum + double(count - measured) * estimate(); }
  // The scroll position in pixels from the top of the list, with unmeasured items at the estimate.
  double position(ScrollTop t) const {
    double y = t.offset;
    for (size_t i = 0; i < t.item && i < count; ++i) y += height_of(i);
    return y;
  }
  ScrollTop at(double y) const {
    for (size_t i = 0; i < count; ++i) {
      float h = height_of(i);
      if (y < h) return {i, float(std::max(0.0, y))};
      y -= h;
    }
    return {count ? count - 1 : 0, 0};
  }
};

ListState::ListState(size_t count, float overdraw) : s_(std::make_shared<State>()) {
  s_->overdraw = std::max(0.f, overdraw);
  reset(count);
}

size_t ListState::item_count() const { return s_->count; }
float ListState::overdraw() const { return s_->overdraw; }

void ListState::reset(size_t count) {
  s_->count = count;
  s_->heights.assign(count, -1.f);
  s_->measured_sum = 0;
  s_->measured = 0;
  s_->top = {};
  s_->reveal.reset();
}

void ListState::splice(size_t from, size_t to, size_t count) {
  State& s = *s_;
  to = std::min(to, s.count);
  from = std::min(from, to);
  for (size_t i = from; i < to; ++i) {
    if (s.heights[i] >= 0) {
      s.measured_sum -= s.heights[i];
      --s.measured;
    }
  }
  s.heights.erase(s.heights.begin() + long(from), s.heights.begin() + long(to));
  s.heights.insert(s.heights.begin() + long(from), count, -1.f);
  s.count = s.heights.size();
  // The first visible item keeps its place when it lies after the range; inside it, the view starts at
  // the range's first new item.
  if (s.top.item >= to) s.top.item = s.top.item - (to - from) + count;
  else if (s.top.item >= from) s.top = {from, 0};
  if (s.reveal && *s.reveal >= to) *s.reveal = *s.reveal - (to - from) + count;
}

ListState::ScrollTop ListState::scroll_top() const { return s_->top; }
void ListState::scroll_to(ScrollTop top) { s_->top = top; }

bool ListState::scroll_by(float dy) {
  State& s = *s_;
  if (s.count == 0) return false;
  double now = s.position(s.top);
  double end = std::max(0.0, s.total() - double(s.viewport));
  double to = std::clamp(now + double(dy), 0.0, std::max(end, 0.0));
  if (to == now) return false;
  s.top = s.at(to);
  // Heights not measured yet are estimates: at the end, the layout puts the last item's bottom at the
  // view's bottom from its real height.
  if (to >= end) s.reveal = s.count - 1;
  return true;
}

void ListState::scroll_to_reveal_item(size_t index) { s_->reveal = index; }

std::optional<float> ListState::item_height(size_t index) const {
  if (index >= s_->count || s_->heights[index] < 0) return std::nullopt;
  return s_->heights[index];
}

float ListState::estimated_height() const { return s_->estimate(); }
float ListState::viewport_height() const { return s_->viewport; }
const std::vector<size_t>& ListState::built_items() const { return s_->built; }

// ---- The element

List::List(ListState state, RenderItem render_item) : state_(std::move(state)), render_(std::move(render_item)) {
  style_.grow = 1;
  style_.shrink = 1;
  style_.basis = Length::percent(0);
  style_.min_height = Length::px(0);
  style_.clip_x = style_.clip_y = true;
}

std::unique_ptr<List> list(ListState state, RenderItem render_item) {
  return std::make_unique<List>(std::move(state), std::move(render_item));
}

LayoutId List::request_layout(Window& window) {
  // Items are built in prepaint, once the list knows its size; they inherit the text style of here.
  text_ = window.text_style();
  return window.request_layout(style_, {});
}

List::Item List::build(size_t index, float width, Window& window) {
  ListState::State& s = state_.state();
  Item item{index, render_ ? render_(index, window) : nullptr, 0, 0};
  if (item.element) {
    LayoutEngine& engine = window.layout_engine();
    item.layout = item.element->request_layout(window);
    engine.compute(item.layout, {width, s.viewport});
    item.height = engine.bounds(item.layout).size.height;
  }
  s.set_height(index, item.height);
  return item;
}

void List::reveal(size_t index, float width, Window& window) {
  ListState::State& s = state_.state();
  if (index < s.top.item || (index == s.top.item && s.top.offset > 0)) {
    s.top = {index, 0};
    return;
  }
  // Already in view: nothing moves. Only the items down to the view's bottom are measured for that.
  float y = -s.top.offset;
  for (size_t i = s.top.item; i <= index && y < s.viewport; ++i) {
    float h = build(i, width, window).height;
    if (i == index && y + h <= s.viewport) return;
    y += h;
  }
  // Below the view: the item's bottom goes to the view's bottom (its top, when it is taller than the view).
  float room = s.viewport;
  for (size_t i = index + 1; i-- > 0;) {
    float h = build(i, width, window).height;
    if (h >= room) {
      s.top = {i, i == index ? 0.f : h - room};
      return;
    }
    room -= h;
  }
  s.top = {};
}

void List::prepaint(Bounds bounds, Window& window) {
  ListState::State& s = state_.state();
  items_.clear();
  s.built.clear();
  hitbox_ = window.insert_hitbox(bounds, false);
  s.viewport = bounds.size.height;
  const float width = bounds.size.width;
  if (width != s.width) {
    s.forget_heights();  // heights depend on the width
    s.width = width;
  }
  if (s.count == 0) return;
  window.with_text_style(text_.refinement(), [&] {
    if (s.top.item >= s.count) s.top = {s.count - 1, 0};
    if (s.reveal) {
      reveal(std::min(*s.reveal, s.count - 1), width, window);
      s.reveal.reset();
    }
    auto fill = [&] {
      items_.clear();
      float y = -s.top.offset;
      for (size_t i = s.top.item; i < s.count && y < s.viewport + s.overdraw; ++i) {
        Item item = build(i, width, window);
        item.y = y;
        y += item.height;
        items_.push_back(std::move(item));
      }
      return y;
    };
    float bottom = fill();
    // The list ended above the view's bottom: scroll back so that its last item ends there.
    if (items_.back().index + 1 == s.count && bottom < s.viewport && (s.top.item > 0 || s.top.offset > 0)) {
      float missing = s.viewport - bottom;
      float take = std::min(s.top.offset, missing);
      s.top.offset -= take;
      missing -= take;
      while (missing > 0 && s.top.item > 0) {
        size_t i = s.top.item - 1;
        float h = build(i, width, window).height;
        s.top = {i, std::max(0.f, h - missing)};
        missing -= h;
      }
      fill();
    }
    // Overdraw above the view.
    std::vector<Item> above;
    float y = -s.top.offset;
    for (size_t i = s.top.item; i-- > 0 && y > -s.overdraw;) {
      Item item = build(i, width, window);
      y -= item.height;
      item.y = y;
      above.push_back(std::move(item));
    }
    std::reverse(above.begin(), above.end());
    items_.insert(items_.begin(), std::make_move_iterator(above.begin()), std::make_move_iterator(above.end()));

    Point origin = bounds.origin - window.element_offset();
    window.with_hitbox_parent(*hitbox_, [&] {
      window.with_content_mask(bounds, [&] {
        for (Item& item : items_) {
          s.built.push_back(item.index);
          if (!item.element) continue;
          window.layout_engine().move_to(item.layout, origin + Point{0, item.y});
          item.element->prepaint(window.layout_bounds(item.layout), window);
        }
      });
    });
  });
}

void List::paint(Bounds bounds, Window& window) {
  if (hitbox_) {
    window.on_mouse_event([state = state_, hitbox = *hitbox_](const MouseEvent& e, DispatchPhase phase, Window& w) {
      const auto* wheel = std::get_if<ScrollWheelEvent>(&e);
      if (!wheel || phase != DispatchPhase::Bubble || !w.is_hovered(hitbox)) return;
      ListState s = state;
      if (s.scroll_by(-wheel->delta.pixels(kScrollLineHeight).y)) w.request_frame();
      w.stop_propagation();  // the innermost scroller takes the wheel
    });
  }
  window.with_content_mask(bounds, [&] {
    for (Item& item : items_)
      if (item.element) item.element->paint(window.layout_bounds(item.layout), window);
  });
}

void List::collect_text(std::string& out) const {
  for (const Item& item : items_)
    if (item.element) item.element->collect_text(out);
}

}  // namespace ui
