/*
 * Converts colours between packed RGB and hue, saturation and lightness, where hue is a fraction
 * of a full turn.
 */
#include "ui/geometry.h"

namespace ui {

namespace {

float hue_channel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.f / 6) return p + (q - p) * 6 * t;
  if (t < 0.5f) return q;
  if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
  return p;
}

uint8_t byte(float v) { return uint8_t(std::lround(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f) * 255)); }

}  // namespace

Rgba8 to_rgba8(Hsla c) {
  // Hue wraps instead of clamping: 1.25 becomes 0.25 and -0.25 becomes 0.75. Values that are not
  // finite become 0.
  float h = std::isfinite(c.h) ? c.h - std::floor(c.h) : 0;
  float s = std::clamp(std::isfinite(c.s) ? c.s : 0.f, 0.f, 1.f);
  float l = std::clamp(std::isfinite(c.l) ? c.l : 0.f, 0.f, 1.f);
  float r = l, g = l, b = l;
  if (s > 0) {
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    float p = 2 * l - q;
    r = hue_channel(p, q, h + 1.f / 3);
    g = hue_channel(p, q, h);
    b = hue_channel(p, q, h - 1.f / 3);
  }
  return {byte(r), byte(g), byte(b), byte(c.a)};
}

Hsla rgb(uint32_t hex, float alpha) {
  float r = float((hex >> 16) & 0xff) / 255, g = float((hex >> 8) & 0xff) / 255, b = float(hex & 0xff) / 255;
  float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  float l = (mx + mn) / 2, h = 0, s = 0;
  if (mx > mn) {
    float d = mx - mn;
    s = l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // Adding 6 keeps the hue positive when blue exceeds green: 0xff00ff gives -1 + 6 = 5, then 5/6
    // after the division.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  return {h, s, l, alpha};
}

}  // namespace ui
