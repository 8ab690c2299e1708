// Points, sizes, rectangles, edges, corners and colours in logical pixels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ui {

// A point in logical pixels.
struct Point {
  float x = 0;
  float y = 0;
  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(Point, Point) = default;
};

// A width and height in logical pixels.
struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(Size, Size) = default;
};

// A rectangle: origin (top-left) and size.
struct Bounds {
  Point origin;
  Size size;

  static Bounds from_corners(Point a, Point b) { return {{a.x, a.y}, {b.x - a.x, b.y - a.y}}; }
  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  bool empty() const { return !(size.width > 0 && size.height > 0); }
  // Half-open: the right and bottom edges belong to the next box.
  bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
  Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
  Bounds offset(Point d) const { return {origin + d, size}; }
  Bounds inset(float d) const { return {{origin.x + d, origin.y + d}, {size.width - 2 * d, size.height - 2 * d}}; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

inline Bounds bounds(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// Top, right, bottom, left: the CSS order.
struct Edges {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;
  static Edges all(float v) { return {v, v, v, v}; }
  bool any() const { return top > 0 || right > 0 || bottom > 0 || left > 0; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

// Four corner radii.
struct Corners {
  float top_left = 0;
  float top_right = 0;
  float bottom_right = 0;
  float bottom_left = 0;
  static Corners all(float r) { return {r, r, r, r}; }
  bool any() const { return top_left > 0 || top_right > 0 || bottom_right > 0 || bottom_left > 0; }
  friend bool operator==(const Corners&, const Corners&) = default;
};

// A colour as hue, saturation, lightness and alpha, each 0 to 1.
struct Hsla {
  float h = 0;
  float s = 0;
  float l = 0;
  float a = 0;
  bool visible() const { return a > 0; }
  Hsla with_alpha(float alpha) const { return {h, s, l, alpha}; }
  Hsla fade(float factor) const { return {h, s, l, std::clamp(a * factor, 0.f, 1.f)}; }
  friend bool operator==(const Hsla&, const Hsla&) = default;
};

inline Hsla hsla(float h, float s, float l, float a) { return {h, s, l, a}; }
inline Hsla transparent() { return {}; }
inline Hsla black() { return {0, 0, 0, 1}; }
inline Hsla white() { return {0, 0, 1, 1}; }

// 8-bit straight (not premultiplied) RGBA.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

Rgba8 to_rgba8(Hsla c);
// From 0xRRGGBB and an alpha.
Hsla rgb(uint32_t hex, float alpha = 1);

}  // namespace ui
