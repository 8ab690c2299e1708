#include "ui/damage.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "ui/qt_paint.h"
#include "ui/scene.h"
#include "ui/text.h"

namespace ui {

namespace {

// Positions are compared at 1/64 of a logical pixel: closer than that, two frames draw the same pixels.
constexpr float kGrid = 64;
// Half away from zero, like llround, without a call per position.
int64_t grid(float v) {
  const double x = double(v) * kGrid;
  return int64_t(x + (x < 0 ? -0.5 : 0.5));
}

// Areas whose damage is more rectangles than this are repainted as their bounding box: a paint per
// rectangle costs more than the pixels it saves.
constexpr int kMostRects = 32;

// The fewest commands that must agree on one offset before a clipped area counts as scrolled.
constexpr int kFewestScrollVotes = 3;

struct Hasher {
  uint64_t h = 1469598103934665603ull;
  Hasher& add(uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return *this;
  }
  Hasher& add(float v) { return add(uint64_t(std::bit_cast<uint32_t>(v == 0 ? 0.f : v))); }
  Hasher& add(const Hsla& c) { return add(c.h).add(c.s).add(c.l).add(c.a); }
  Hasher& add(const Corners& c) { return add(c.top_left).add(c.top_right).add(c.bottom_right).add(c.bottom_left); }
  Hasher& add(const Edges& e) { return add(e.top).add(e.right).add(e.bottom).add(e.left); }
  Hasher& add(Size s) { return add(s.width).add(s.height); }
  Hasher& add_grid(const Bounds& b) {
    return add(uint64_t(grid(b.left())))
        .add(uint64_t(grid(b.top())))
        .add(uint64_t(grid(b.right())))
        .add(uint64_t(grid(b.bottom())));
  }
};

// One drawing command of a frame: what it draws (not where), where it is, and the pixels it may touch.
struct Item {
  uint64_t content = 0;
  int64_t x = 0, y = 0;  // its position on the grid
  Bounds visible;        // what it may paint, inside its clip
  Bounds clip;
  // What of `visible` is compared: all of it, or in a scrolled area only what the moved pixels cover
  // (the rest is painted anew anyway), so that a row the clip cut before the move still matches.
  Bounds compared;
  // Where it paints one colour throughout (a plain fill): pixels moved inside it stay what they were.
  Bounds uniform;
  const TextCmd* text = nullptr;
};

uint64_t key_of(const Item& it) {
  return Hasher{}.add(it.content).add(uint64_t(it.x)).add(uint64_t(it.y)).add_grid(it.compared).h;
}

Bounds grow(const Bounds& b, float d) { return b.inset(-d); }

bool inside(const Bounds& inner, const Bounds& outer) {
  return inner.left() >= outer.left() && inner.top() >= outer.top() && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

bool meets(const Bounds& a, const Bounds& b) { return !a.intersect(b).empty(); }

// What a command draws, apart from its place, and its place.
std::optional<std::pair<uint64_t, Point>> content_of(const Command& c) {
  if (auto* q = std::get_if<Quad>(&c))
    return std::pair{Hasher{}
                         .add(uint64_t(1))
                         .add(q->bounds.size)
                         .add(q->radii)
                         .add(q->background)
                         .add(q->border_widths)
                         .add(q->border_color)
                         .h,
                     q->bounds.origin};
  if (auto* s = std::get_if<ShadowCmd>(&c))
    return std::pair{Hasher{}
                         .add(uint64_t(2))
                         .add(s->bounds.size)
                         .add(s->radii)
                         .add(s->shadow.color)
                         .add(s->shadow.offset.x)
                         .add(s->shadow.offset.y)
                         .add(s->shadow.blur)
                         .add(s->shadow.spread)
                         .h,
                     s->bounds.origin};
  if (auto* i = std::get_if<ImageCmd>(&c))
    return std::pair{Hasher{}
                         .add(uint64_t(3))
                         .add(i->bounds.size)
                         .add(i->radii)
                         .add(uint64_t(reinterpret_cast<uintptr_t>(i->image.key())))
                         .add(uint64_t(i->image.empty() ? 0 : i->image.qimage().cacheKey()))
                         .h,
                     i->bounds.origin};
  if (auto* t = std::get_if<TextCmd>(&c))
    return std::pair{Hasher{}
                         .add(uint64_t(4))
                         .add(uint64_t(reinterpret_cast<uintptr_t>(t->line.get())))
                         .add(t->line_height)
                         .add(uint64_t(t->backgrounds))
                         .h,
                     t->origin};
  return std::nullopt;
}

std::vector<Item> items_of(const Scene& scene) {
  std::vector<Item> out;
  out.reserve(scene.commands().size());
  std::vector<Bounds> clips{scene.viewport().value_or(Scene().clip())};
  for (const Command& c : scene.commands()) {
    if (auto* push = std::get_if<PushClip>(&c)) {
      clips.push_back(clips.back().intersect(push->bounds));
      continue;
    }
    if (std::holds_alternative<PopClip>(c)) {
      if (clips.size() > 1) clips.pop_back();
      continue;
    }
    auto reach = detail::reach_of(c);
    auto content = content_of(c);
    if (!reach || !content) continue;
    Bounds visible = reach->intersect(clips.back());
    if (visible.empty()) continue;
    Bounds uniform;
    if (auto* q = std::get_if<Quad>(&c); q && !q->radii.any() && !(q->border_widths.any() && q->border_color.visible()))
      uniform = Bounds::from_corners({std::ceil(q->bounds.left()), std::ceil(q->bounds.top())},
                                     {std::floor(q->bounds.right()), std::floor(q->bounds.bottom())})
                    .intersect(clips.back());
    out.push_back(Item{content->first, grid(content->second.x), grid(content->second.y), visible, clips.back(), visible,
                       uniform, std::get_if<TextCmd>(&c)});
  }
  return out;
}

// The clipped area most of whose commands moved by one vertical offset, and that offset; none when the
// offset is not a whole number of device pixels (moving pixels would then not give the same image).
std::optional<ScrollMove> find_scroll(const std::vector<Item>& before, const std::vector<Item>& after, float scale) {
  if (!(scale > 0) || std::abs(scale - std::round(scale)) > 1e-3f) return std::nullopt;
  // Where each command of the last frame was, by what it draws, its column and its clip: sorted by that,
  // in paint order within one.
  const auto column_key = [](const Item& it) {
    return Hasher{}.add(it.content).add(uint64_t(it.x)).add_grid(it.clip).h;
  };
  std::vector<std::pair<uint64_t, int64_t>> was;
  was.reserve(before.size());
  for (const Item& it : before) was.emplace_back(column_key(it), it.y);
  std::stable_sort(was.begin(), was.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  struct Vote {
    Bounds clip;
    int64_t dy = 0;
    int count = 0;
  };
  std::unordered_map<uint64_t, Vote> votes;
  constexpr size_t kCandidates = 4;  // repeated commands (rules, bullets) vote for a few offsets only
  for (const Item& it : after) {
    const uint64_t key = column_key(it);
    auto found = std::lower_bound(was.begin(), was.end(), key, [](const auto& w, uint64_t k) { return w.first < k; });
    for (size_t k = 0; found != was.end() && found->first == key && k < kCandidates; ++k, ++found) {
      const int64_t dy = it.y - found->second;
      Vote& v = votes[Hasher{}.add_grid(it.clip).add(uint64_t(dy)).h];
      v.clip = it.clip;
      v.dy = dy;
      ++v.count;
    }
  }
  const Vote* best = nullptr;
  for (const auto& [key, v] : votes)
    if (v.dy != 0 && (!best || v.count > best->count)) best = &v;
  if (!best || best->count < kFewestScrollVotes) return std::nullopt;
  if (auto still = votes.find(Hasher{}.add_grid(best->clip).add(uint64_t(0)).h);
      still != votes.end() && still->second.count >= best->count)
    return std::nullopt;
  // Whole logical pixels, so that the platform can move them too.
  const float dy = float(best->dy) / kGrid;
  if (std::abs(dy - std::round(dy)) * scale > 1e-3f) return std::nullopt;
  // The moved pixels are those of the whole logical pixels inside the clip.
  const float l = std::ceil(best->clip.left()), t = std::ceil(best->clip.top());
  const float r = std::floor(best->clip.right()), b = std::floor(best->clip.bottom());
  if (r <= l || b <= t || std::abs(dy) >= b - t) return std::nullopt;
  return ScrollMove{bounds(l, t, r - l, b - t), std::round(dy)};
}

// A line of text shaped anew in the same place (a paragraph being typed in): the sub-lines that draw
// what they drew before keep their pixels; the others are damaged where either frame paints them.
QRegion changed_sub_lines(const Item& before, const Item& after) {
  const TextCmd &a = *before.text, &b = *after.text;
  const size_t n = std::max(a.line->sub_line_count(), b.line->sub_line_count());
  QRegion out;
  // From `left` on: typing on in a sub-line repaints the word typed in and what follows it.
  const auto band = [](const TextCmd& t, const Item& it, size_t k, float left) {
    if (k >= t.line->sub_line_count()) return Bounds{};
    const float reach = t.line->font_size() / 2 + 1;
    return Bounds{{t.origin.x + left, t.origin.y + float(k) * t.line_height},
                  {std::max(0.f, t.line->width() - left), t.line_height}}
        .inset(-reach)
        .intersect(it.visible);
  };
  for (size_t k = 0; k < n; ++k) {
    const bool both = k < a.line->sub_line_count() && k < b.line->sub_line_count();
    if (both && a.line->sub_line_key(k) == b.line->sub_line_key(k)) continue;
    const float left = both ? b.line->same_left_of(k, *a.line) : 0;
    out += detail::outward_rect(band(a, before, k, left));
    out += detail::outward_rect(band(b, after, k, left));
  }
  return out;
}

// Where a line of text is drawn, and how, apart from what it draws.
uint64_t text_place(const Item& it) {
  return Hasher{}
      .add(uint64_t(it.x))
      .add(uint64_t(it.y))
      .add(it.text->line_height)
      .add(uint64_t(it.text->backgrounds))
      .add(it.text->line->font_size())
      .add_grid(it.clip)
      .h;
}

std::vector<Bounds> to_rects(const QRegion& region) {
  std::vector<Bounds> out;
  if (region.rectCount() > kMostRects) {
    const QRect r = region.boundingRect();
    out.push_back(detail::to_bounds(r));
    return out;
  }
  for (const QRect& r : region) out.push_back(detail::to_bounds(r));
  return out;
}

// The whole pixels inside the bounds.
QRect inward(const Bounds& b) {
  const int l = int(std::ceil(b.left())), t = int(std::ceil(b.top()));
  return QRect(l, t, std::max(0, int(std::floor(b.right())) - l), std::max(0, int(std::floor(b.bottom())) - t));
}

QRegion region_of(const std::vector<Bounds>& rects) {
  QRegion region;
  for (const Bounds& b : rects)
    if (!b.empty()) region += detail::outward_rect(b);
  return region;
}

// Moves the pixels of a device-pixel rectangle by dy rows; what leaves the rectangle is dropped.
void move_rows(QImage& image, QRect area, int dy) {
  area &= image.rect();
  if (area.isEmpty() || dy == 0 || std::abs(dy) >= area.height()) return;
  const int bytes = area.width() * 4;
  const int x = area.x() * 4;
  auto row = [&](int y, int from) { std::memcpy(image.scanLine(y) + x, image.constScanLine(from) + x, size_t(bytes)); };
  if (dy < 0) {
    for (int y = area.top(); y <= area.bottom() + dy; ++y) row(y, y - dy);
  } else {
    for (int y = area.bottom(); y >= area.top() + dy; --y) row(y, y - dy);
  }
}

}  // namespace

namespace detail {

QRect outward_rect(const Bounds& b) {
  const int l = int(std::floor(b.left())), t = int(std::floor(b.top()));
  return QRect(l, t, int(std::ceil(b.right())) - l, int(std::ceil(b.bottom())) - t);
}

Bounds to_bounds(const QRect& r) { return bounds(float(r.x()), float(r.y()), float(r.width()), float(r.height())); }

std::optional<Bounds> reach_of(const Command& c) {
  // One pixel more on each side: edges are snapped to whole device pixels and antialiased.
  if (auto* q = std::get_if<Quad>(&c)) return grow(q->bounds, 1);
  if (auto* s = std::get_if<ShadowCmd>(&c)) {
    const float pad = std::ceil(std::max(0.f, s->shadow.blur) * 1.5f) + 1;
    return grow(s->bounds.offset(s->shadow.offset), pad + std::max(0.f, s->shadow.spread) + 1);
  }
  if (auto* i = std::get_if<ImageCmd>(&c)) return grow(i->bounds, 1);
  if (auto* t = std::get_if<TextCmd>(&c)) {
    if (!t->line) return std::nullopt;
    // Glyphs may stand out of the line box by half the font size (italics, wavy underlines).
    const Bounds box{t->origin, {t->line->width(), float(t->line->sub_line_count()) * t->line_height}};
    return grow(box, t->line->font_size() / 2 + 1);
  }
  return std::nullopt;
}

void repaint_region(const Scene& scene, QPainter& painter, float scale, const std::vector<Bounds>& rects,
                    Hsla background) {
  const QRegion region = region_of(rects);
  if (region.isEmpty()) return;
  painter.save();
  painter.setClipRegion(region);
  const Rgba8 bg = to_rgba8(background);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect& r : region) painter.fillRect(r, QColor(bg.r, bg.g, bg.b, bg.a));
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  std::vector<Bounds> only;
  for (const QRect& r : region) only.push_back(detail::to_bounds(r));
  replay(scene, painter, scale, &only);
  painter.restore();
}

}  // namespace detail

std::vector<Bounds> Damage::repaint() const {
  std::vector<Bounds> out = rects;
  if (scroll) {
    const Bounds& a = scroll->area;
    const float dy = scroll->dy;
    // The strip the move uncovers: at the top when the pixels went down, at the bottom when they went up.
    out.push_back(dy > 0 ? bounds(a.left(), a.top(), a.size.width, dy)
                         : bounds(a.left(), a.bottom() + dy, a.size.width, -dy));
  }
  return out;
}

Damage diff_scenes(const Scene& before, const Scene& after, float scale) {
  std::vector<Item> old_items = items_of(before), new_items = items_of(after);
  Damage d;
  d.scroll = find_scroll(old_items, new_items, scale);
  QRegion region;
  if (d.scroll) {
    Bounds a = d.scroll->area;
    const float dy = d.scroll->dy;
    const int64_t gdy = grid(dy);
    // A plain fill inside the area that stayed where it was (a page's background): moving its pixels
    // changed only those near its edges.
    std::unordered_multimap<uint64_t, size_t> fills;
    for (size_t i = 0; i < old_items.size(); ++i)
      if (!old_items[i].uniform.empty() && inside(old_items[i].visible, a)) fills.emplace(key_of(old_items[i]), i);
    struct Still {
      Bounds was, is, uniform;
    };
    std::vector<Still> still;
    bool backed = false;  // a still fill lies under the whole area
    if (!fills.empty()) {
      for (Item& it : new_items) {
        if (it.uniform.empty() || !inside(it.visible, a)) continue;
        auto found = fills.find(key_of(it));
        if (found == fills.end()) continue;
        Item& was = old_items[found->second];
        fills.erase(found);
        still.push_back({was.visible, it.visible, it.uniform});
        backed = backed || inside(a, it.uniform);
        was.visible = was.compared = it.visible = it.compared = Bounds{};
      }
    }
    if (backed) {
      // Over a still fill only the columns that hold something else need their pixels moved.
      std::optional<Bounds> used;
      const auto add = [&](const Item& it) {
        if (it.visible.empty() || !inside(it.visible, a)) return;
        used = used ? Bounds::from_corners({std::min(used->left(), it.visible.left()), a.top()},
                                           {std::max(used->right(), it.visible.right()), a.bottom()})
                    : Bounds::from_corners({it.visible.left(), a.top()}, {it.visible.right(), a.bottom()});
      };
      for (const Item& it : old_items) add(it);
      for (const Item& it : new_items) add(it);
      if (used) {
        const float l = std::max(a.left(), std::floor(used->left())), r = std::min(a.right(), std::ceil(used->right()));
        if (r > l) a = bounds(l, a.top(), r - l, a.size.height);
      }
      d.scroll->area = a;
    }
    const Bounds moved = a.intersect(a.offset({0, dy}));
    for (const Still& f : still) {
      QRegion edges = QRegion(detail::outward_rect(f.was.offset({0, dy}).intersect(moved))) +
                      detail::outward_rect(f.is.intersect(moved));
      edges -= inward(f.uniform.intersect(f.uniform.offset({0, dy})));
      region += edges;
    }
    for (Item& it : old_items) {
      if (it.compared.empty()) continue;
      if (inside(it.visible, a)) {
        // Its pixels moved with the area.
        it.y += gdy;
        it.visible = it.visible.offset({0, dy}).intersect(a);
        it.compared = it.visible.intersect(moved);
      } else if (meets(it.visible, a) && !inside(a, it.uniform)) {
        // Partly in the area: the part inside went with the pixels and left other pixels behind.
        const Bounds part = it.visible.intersect(a);
        region += detail::outward_rect(part);
        region += detail::outward_rect(part.offset({0, dy}).intersect(a));
      }
    }
    for (Item& it : new_items) {
      if (it.visible.empty()) continue;
      if (inside(it.visible, a)) it.compared = it.visible.intersect(moved);
      else if (meets(it.visible, a) && !inside(a, it.uniform)) region += detail::outward_rect(it.visible.intersect(a));
    }
  }
  // The last frame's commands by key, each with how many of them the new frame has not matched yet.
  std::vector<std::pair<uint64_t, int>> left;
  left.reserve(old_items.size());
  for (const Item& it : old_items)
    if (!it.compared.empty()) left.emplace_back(key_of(it), 1);
  std::sort(left.begin(), left.end());
  size_t kept = 0;
  for (size_t i = 0; i < left.size(); ++i) {
    if (kept > 0 && left[kept - 1].first == left[i].first) ++left[kept - 1].second;
    else left[kept++] = left[i];
  }
  left.resize(kept);
  const auto find_left = [&](uint64_t key) {
    auto found = std::lower_bound(left.begin(), left.end(), key, [](const auto& l, uint64_t k) { return l.first < k; });
    return found != left.end() && found->first == key ? found : left.end();
  };
  std::vector<const Item*> fresh, gone;
  for (const Item& it : new_items) {
    auto found = it.compared.empty() ? left.end() : find_left(key_of(it));
    if (found != left.end() && found->second > 0) {
      --found->second;
      continue;
    }
    // In a scrolled area, what lies in the uncovered strip is painted with it.
    if (!it.compared.empty()) fresh.push_back(&it);
  }
  for (const Item& it : old_items) {
    if (it.compared.empty()) continue;
    auto found = find_left(key_of(it));
    if (found->second > 0) {
      --found->second;
      gone.push_back(&it);
    }
  }
  // Text shaped anew where it was, in a frame that did not scroll: only its changed sub-lines.
  std::unordered_multimap<uint64_t, const Item*> old_text;
  if (!d.scroll)
    for (const Item* it : gone)
      if (it->text && it->text->line) old_text.emplace(text_place(*it), it);
  std::unordered_set<const Item*> paired;
  for (const Item* it : fresh) {
    if (!old_text.empty() && it->text && it->text->line) {
      if (auto found = old_text.find(text_place(*it)); found != old_text.end()) {
        region += changed_sub_lines(*found->second, *it);
        paired.insert(found->second);
        old_text.erase(found);
        continue;
      }
    }
    region += detail::outward_rect(it->compared);
  }
  for (const Item* it : gone)
    if (!paired.count(it)) region += detail::outward_rect(it->visible);
  d.rects = to_rects(region);
  return d;
}

void apply_damage(Image& image, const Scene& after, const Damage& damage, float scale, Hsla background) {
  if (image.empty()) return;
  auto& q = const_cast<QImage&>(image.qimage());
  if (damage.scroll) {
    const Bounds& a = damage.scroll->area;
    move_rows(q,
              QRect(int(std::lround(a.left() * scale)), int(std::lround(a.top() * scale)),
                    int(std::lround(a.size.width * scale)), int(std::lround(a.size.height * scale))),
              int(std::lround(damage.scroll->dy * scale)));
  }
  QPainter painter(&q);
  painter.scale(scale, scale);
  detail::repaint_region(after, painter, scale, damage.repaint(), background);
}

}  // namespace ui
