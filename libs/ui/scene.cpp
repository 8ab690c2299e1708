#include "ui/scene.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "ui/qt_paint.h"
#include "ui/text.h"

namespace ui {

Quad fill(Bounds b, Hsla color, Corners radii) { return Quad{b, radii, color, {}, {}}; }

Quad outline(Bounds b, Hsla color, float width, Corners radii) {
  return Quad{b, radii, transparent(), Edges::all(width), color};
}

void Scene::clear() {
  commands_.clear();
  clips_.clear();
  viewport_.reset();
}

Bounds Scene::clip() const {
  if (clips_.empty()) {
    if (viewport_) return *viewport_;
    constexpr float kFar = 1e9f;
    return {{-kFar, -kFar}, {2 * kFar, 2 * kFar}};
  }
  return clips_.back();
}

namespace {

bool visible_in(const Bounds& b, const Bounds& clip) {
  return b.right() > clip.left() && b.left() < clip.right() && b.bottom() > clip.top() && b.top() < clip.bottom();
}

}  // namespace

void Scene::quad(const Quad& q) {
  if (!q.background.visible() && !(q.border_widths.any() && q.border_color.visible())) return;
  if (!visible_in(q.bounds, clip())) return;
  commands_.emplace_back(q);
}

void Scene::shadow(Bounds b, Corners radii, const BoxShadow& s) {
  if (!s.color.visible()) return;
  float reach = s.blur * 1.5f + std::max(0.f, s.spread);
  if (!visible_in(b.offset(s.offset).inset(-reach), clip())) return;
  commands_.emplace_back(ShadowCmd{b, radii, s});
}

void Scene::image(Bounds b, Corners radii, Image img) {
  if (img.empty() || !visible_in(b, clip())) return;
  commands_.emplace_back(ImageCmd{b, radii, std::move(img)});
}

void Scene::text(TextCmd cmd) {
  if (!cmd.line) return;
  // The line box, widened by half the font size for glyphs that reach past their advance (italics).
  float reach = cmd.line->font_size() / 2;
  Bounds box{cmd.origin, {cmd.line->width(), float(cmd.line->sub_line_count()) * cmd.line_height}};
  if (!visible_in(
          Bounds{{box.left() - reach, box.top() - reach}, {box.size.width + 2 * reach, box.size.height + 2 * reach}},
          clip()))
    return;
  commands_.emplace_back(std::move(cmd));
}

void Scene::push_clip(Bounds b) {
  Bounds c = clip().intersect(b);
  clips_.push_back(c);
  commands_.emplace_back(PushClip{c});
}

void Scene::pop_clip() {
  if (clips_.empty()) return;  // unbalanced pops are ignored rather than corrupting the painter state
  clips_.pop_back();
  commands_.emplace_back(PopClip{});
}

Image Scene::render(Size size, float scale, Hsla background) const {
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  Image img(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
  auto& q = const_cast<QImage&>(img.qimage());
  Rgba8 bg = to_rgba8(background);
  q.fill(QColor(bg.r, bg.g, bg.b, bg.a));
  QPainter painter(&q);
  painter.scale(scale, scale);
  detail::replay(*this, painter, scale);
  return img;
}

namespace {

QColor qcolor(Hsla c) {
  Rgba8 v = to_rgba8(c);
  return QColor(v.r, v.g, v.b, v.a);
}

// Edges on whole device pixels, so 1 px borders are crisp wherever the layout put them.
float snap(float v, float scale) { return std::round(v * scale) / scale; }

QRectF snap_rect(const Bounds& b, float scale) {
  float l = snap(b.left(), scale), t = snap(b.top(), scale);
  float r = snap(b.right(), scale), bt = snap(b.bottom(), scale);
  return QRectF(l, t, std::max(0.f, r - l), std::max(0.f, bt - t));
}

float snap_width(float w, float scale) {
  if (!(w > 0)) return 0;
  return std::max(1.f / scale, snap(w, scale));
}

Corners clamp_radii(Corners r, const QRectF& rect) {
  float m = float(std::min(rect.width(), rect.height())) / 2;
  auto c = [m](float v) { return std::clamp(std::isfinite(v) ? v : 0.f, 0.f, m); };
  return {c(r.top_left), c(r.top_right), c(r.bottom_right), c(r.bottom_left)};
}

QPainterPath rounded(const QRectF& rect, Corners radii) {
  QPainterPath path;
  Corners r = clamp_radii(radii, rect);
  if (!r.any()) {
    path.addRect(rect);
    return path;
  }
  double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
  path.moveTo(l + r.top_left, t);
  path.lineTo(rt - r.top_right, t);
  if (r.top_right > 0) path.arcTo(rt - 2 * r.top_right, t, 2 * r.top_right, 2 * r.top_right, 90, -90);
  path.lineTo(rt, b - r.bottom_right);
  if (r.bottom_right > 0)
    path.arcTo(rt - 2 * r.bottom_right, b - 2 * r.bottom_right, 2 * r.bottom_right, 2 * r.bottom_right, 0, -90);
  path.lineTo(l + r.bottom_left, b);
  if (r.bottom_left > 0) path.arcTo(l, b - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, 270, -90);
  path.lineTo(l, t + r.top_left);
  if (r.top_left > 0) path.arcTo(l, t, 2 * r.top_left, 2 * r.top_left, 180, -90);
  path.closeSubpath();
  return path;
}

// A quad's fill and border, as paths at the quad's place (in logical pixels).
void fill_quad(QPainter& p, const QRectF& outer, Corners r, const Quad& q, float scale) {
  if (q.background.visible()) {
    if (r.any()) p.fillPath(rounded(outer, r), qcolor(q.background));
    else p.fillRect(outer, qcolor(q.background));
  }
  if (!q.border_widths.any() || !q.border_color.visible()) return;
  const QColor color = qcolor(q.border_color);
  float top = snap_width(q.border_widths.top, scale), right = snap_width(q.border_widths.right, scale);
  float bottom = snap_width(q.border_widths.bottom, scale), left = snap_width(q.border_widths.left, scale);
  QRectF inner = outer.adjusted(left, top, -right, -bottom);
  if (inner.width() <= 0 || inner.height() <= 0) {
    // The borders meet: the box is all border.
    if (r.any()) p.fillPath(rounded(outer, r), color);
    else p.fillRect(outer, color);
    return;
  }
  if (!r.any()) {
    // Four bands; the top and bottom ones take the corners.
    p.fillRect(QRectF(outer.left(), outer.top(), outer.width(), top), color);
    p.fillRect(QRectF(outer.left(), inner.bottom(), outer.width(), bottom), color);
    p.fillRect(QRectF(outer.left(), inner.top(), left, inner.height()), color);
    p.fillRect(QRectF(inner.right(), inner.top(), right, inner.height()), color);
    return;
  }
  // The ring between the outer and the inner outline, filled even-odd: no path subtraction.
  Corners ir{std::max(0.f, r.top_left - std::max(left, top)), std::max(0.f, r.top_right - std::max(right, top)),
             std::max(0.f, r.bottom_right - std::max(right, bottom)),
             std::max(0.f, r.bottom_left - std::max(left, bottom))};
  QPainterPath ring = rounded(outer, r);
  ring.addPath(rounded(inner, ir));
  ring.setFillRule(Qt::OddEvenFill);
  p.fillPath(ring, color);
}

// Rounded quads drawn before, by size, radii, colours, borders and scale: an antialiased path costs far
// more than copying its pixels, and rows, chips and tabs repeat the same few quads in every frame.
struct QuadImages {
  std::unordered_map<std::string, QImage> images;
  size_t bytes = 0;
};

QuadImages& quad_images() {
  static QuadImages cache;
  return cache;
}

constexpr size_t kQuadCacheBytes = 16u << 20;
constexpr qsizetype kLargestCachedQuad = 512 * 512 * 4;

std::string float_key(std::initializer_list<float> values) {
  std::string key;
  for (float v : values) {
    key += std::to_string(v);
    key += ',';
  }
  return key;
}

// The rows a tall quad's image keeps between its top and bottom ends: every row there is the same.
constexpr int kQuadBodyRows = 32;

void paint_quad(QPainter& p, const Quad& q, float scale) {
  QRectF outer = snap_rect(q.bounds, scale);
  if (outer.isEmpty()) return;
  Corners r = clamp_radii(q.radii, outer);
  const bool plain_transform = p.transform().type() <= QTransform::TxScale;
  int w = int(std::lround(outer.width() * scale)), h = int(std::lround(outer.height() * scale));
  // Below its top corners and border and above its bottom ones, each device row of a quad is the same
  // (its sides lie on whole device pixels). A taller quad is drawn from an image of its two ends and a
  // few rows of that body, which is repeated: a code block or a table scrolling into view makes no image
  // of its whole height.
  const Edges& b = q.border_widths;
  const float reach = std::max({r.top_left, r.top_right, r.bottom_right, r.bottom_left}) +
                      std::max(snap_width(b.top, scale), snap_width(b.bottom, scale));
  const int end_rows = int(std::ceil(reach * scale)) + 1;
  const bool sliced = h > 2 * end_rows + 2 * kQuadBodyRows;
  const int image_h = sliced ? 2 * end_rows + kQuadBodyRows : h;
  if (!r.any() || !plain_transform || qsizetype(w) * image_h * 4 > kLargestCachedQuad) {
    fill_quad(p, outer, r, q, scale);
    return;
  }
  const Hsla &bg = q.background, &bc = q.border_color;
  std::string key = float_key({float(w), float(image_h), r.top_left, r.top_right, r.bottom_right, r.bottom_left, bg.h,
                               bg.s, bg.l, bg.a, bc.h, bc.s, bc.l, bc.a, b.top, b.right, b.bottom, b.left, scale});
  QuadImages& cache = quad_images();
  auto it = cache.images.find(key);
  if (it == cache.images.end()) {
    QImage image(std::max(w, 1), std::max(image_h, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter ip(&image);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.setPen(Qt::NoPen);
      ip.scale(scale, scale);
      fill_quad(ip, QRectF(0, 0, outer.width(), float(image_h) / scale), r, q, scale);
    }
    if (cache.bytes + size_t(image.sizeInBytes()) > kQuadCacheBytes) {
      cache.images.clear();
      cache.bytes = 0;
    }
    cache.bytes += size_t(image.sizeInBytes());
    it = cache.images.emplace(std::move(key), std::move(image)).first;
  }
  const QImage& image = it->second;
  // The quad's edges are on whole device pixels: the copies need no filtering.
  if (!sliced) {
    p.drawImage(QRectF(outer.topLeft(), QSizeF(image.width() / scale, image.height() / scale)), image);
    return;
  }
  // Device rows [from, from + rows) of the image at device row `at` of the quad.
  const auto copy = [&](int at, int from, int rows) {
    p.drawImage(QRectF(outer.left(), outer.top() + at / scale, w / scale, rows / scale), image,
                QRectF(0, from, w, rows));
  };
  copy(0, 0, end_rows);
  for (int at = end_rows; at < h - end_rows; at += kQuadBodyRows)
    copy(at, end_rows, std::min(kQuadBodyRows, h - end_rows - at));
  copy(h - end_rows, end_rows + kQuadBodyRows, end_rows);
}

// Three box blurs approximate a Gaussian; runs on premultiplied pixels so edges do not darken.
void box_blur(QImage& img, int radius) {
  if (radius <= 0) return;
  int w = img.width(), h = img.height();
  std::vector<uint32_t> tmp(size_t(std::max(w, h)));
  auto pass = [&](bool horizontal) {
    int lines = horizontal ? h : w, len = horizontal ? w : h;
    for (int line = 0; line < lines; ++line) {
      auto at = [&](int i) -> uint32_t& {
        return horizontal ? reinterpret_cast<uint32_t*>(img.scanLine(line))[i]
                          : reinterpret_cast<uint32_t*>(img.scanLine(i))[line];
      };
      uint32_t sum[4] = {0, 0, 0, 0};
      auto add = [&](uint32_t px, int sign) {
        for (int c = 0; c < 4; ++c) sum[c] += uint32_t(sign) * ((px >> (8 * c)) & 0xff);
      };
      for (int i = -radius; i <= radius; ++i)
        if (i >= 0 && i < len) add(at(i), 1);
      int n = 2 * radius + 1;
      for (int i = 0; i < len; ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) out |= ((sum[c] + uint32_t(n / 2)) / uint32_t(n)) << (8 * c);
        tmp[size_t(i)] = out;
        int leave = i - radius, enter = i + radius + 1;
        if (leave >= 0) add(at(leave), -1);
        if (enter < len) add(at(enter), 1);
      }
      for (int i = 0; i < len; ++i) at(i) = tmp[size_t(i)];
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}

struct ShadowImage {
  QImage image;
  float pad = 0;  // logical pixels around the spread shape
};

std::unordered_map<std::string, ShadowImage>& shadow_cache() {
  static std::unordered_map<std::string, ShadowImage> cache;
  return cache;
}

const ShadowImage& shadow_image(Size size, Corners radii, const BoxShadow& s, float scale) {
  std::string key = float_key({size.width, size.height, radii.top_left, radii.top_right, radii.bottom_right,
                               radii.bottom_left, s.blur, s.spread, s.color.h, s.color.s, s.color.l, s.color.a, scale});
  auto& cache = shadow_cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= 256) cache.clear();  // shadows vary little; a full cache means sizes keep changing

  float blur = std::max(0.f, s.blur);
  float pad = std::ceil(blur * 1.5f) + 1;
  float w = std::max(0.f, size.width + 2 * s.spread), h = std::max(0.f, size.height + 2 * s.spread);
  int iw = int(std::ceil((w + 2 * pad) * scale)), ih = int(std::ceil((h + 2 * pad) * scale));
  ShadowImage out;
  out.pad = pad;
  out.image = QImage(std::max(iw, 1), std::max(ih, 1), QImage::Format_ARGB32_Premultiplied);
  out.image.fill(Qt::transparent);
  {
    QPainter p(&out.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    auto grow = [&](float r) { return r > 0 ? std::max(0.f, r + s.spread) : 0.f; };
    Corners r{grow(radii.top_left), grow(radii.top_right), grow(radii.bottom_right), grow(radii.bottom_left)};
    p.fillPath(rounded(QRectF(pad, pad, w, h), r), qcolor(s.color));
  }
  // A CSS blur radius is twice the Gaussian's deviation; three boxes of this width match that deviation.
  float sigma = blur / 2 * scale;
  int radius = int(std::lround(std::sqrt(sigma * sigma + 1) - 0.5));
  if (sigma > 0.5f) box_blur(out.image, std::max(1, radius));
  return cache.emplace(std::move(key), std::move(out)).first->second;
}

void paint_shadow(QPainter& p, const ShadowCmd& cmd, float scale) {
  const ShadowImage& img = shadow_image(cmd.bounds.size, cmd.radii, cmd.shadow, scale);
  float x = cmd.bounds.left() + cmd.shadow.offset.x - cmd.shadow.spread - img.pad;
  float y = cmd.bounds.top() + cmd.shadow.offset.y - cmd.shadow.spread - img.pad;
  QRectF target(snap(x, scale), snap(y, scale), img.image.width() / scale, img.image.height() / scale);
  p.drawImage(target, img.image);
}

void paint_image(QPainter& p, const ImageCmd& cmd, float scale) {
  QRectF rect = snap_rect(cmd.bounds, scale);
  p.save();
  if (cmd.radii.any()) p.setClipPath(rounded(rect, cmd.radii), Qt::IntersectClip);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect, cmd.image.qimage());
  p.restore();
}

}  // namespace

size_t shadow_cache_size() { return shadow_cache().size(); }

namespace detail {

void replay(const Scene& scene, QPainter& p, float scale, const std::vector<Bounds>* only) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  int depth = 0;
  // The clips in force, for text to skip the lines of a paragraph that lie outside them.
  std::vector<Bounds> clips{scene.viewport().value_or(Scene().clip())};
  auto wanted = [&](const Command& c) {
    if (!only) return true;
    const auto reach = reach_of(c);
    if (!reach) return true;
    return std::any_of(only->begin(), only->end(), [&](const Bounds& b) { return !reach->intersect(b).empty(); });
  };
  for (const Command& c : scene.commands()) {
    if (!std::holds_alternative<PushClip>(c) && !std::holds_alternative<PopClip>(c) && !wanted(c)) continue;
    if (auto* q = std::get_if<Quad>(&c)) {
      paint_quad(p, *q, scale);
    } else if (auto* s = std::get_if<ShadowCmd>(&c)) {
      paint_shadow(p, *s, scale);
    } else if (auto* i = std::get_if<ImageCmd>(&c)) {
      paint_image(p, *i, scale);
    } else if (auto* clip = std::get_if<PushClip>(&c)) {
      p.save();
      ++depth;
      QRectF r(clip->bounds.left(), clip->bounds.top(), clip->bounds.size.width, clip->bounds.size.height);
      p.setClipRect(r, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
      clips.push_back(clips.back().intersect(clip->bounds));
    } else if (std::holds_alternative<PopClip>(c)) {
      if (depth > 0) {
        p.restore();
        --depth;
        clips.pop_back();
      }
    } else if (auto* t = std::get_if<TextCmd>(&c)) {
      // Repainting a few rectangles, a long paragraph draws only its sub-lines that reach them.
      Bounds clip = clips.back();
      if (only) {
        const auto reach = reach_of(c);
        std::optional<Bounds> box;
        for (const Bounds& b : *only) {
          if (reach && reach->intersect(b).empty()) continue;
          box = box ? Bounds::from_corners({std::min(box->left(), b.left()), std::min(box->top(), b.top())},
                                           {std::max(box->right(), b.right()), std::max(box->bottom(), b.bottom())})
                    : b;
        }
        if (box) clip = clip.intersect(*box);
      }
      paint_text(p, *t, clip);
    }
  }
  while (depth-- > 0) p.restore();
}

}  // namespace detail

}  // namespace ui
