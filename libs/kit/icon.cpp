/*
 * Turns an SVG source into pixels and keeps the result in a cache held by the App. An icon element
 * lays out a fixed square and, when painted, asks render_icon() for the image at the window's
 * scale; on a miss draw() loads the source, puts the colour into its text and rasterises it. The
 * map finds an image by its key and the queue remembers the order of insertion, so the two have to
 * change together. Failed draws are cached as empty images too, and a set of sources keeps their
 * warnings to one each.
 */
#include "kit/icon.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <tuple>

#include "base/log.h"
#include "kit/theme.h"
#include "ui/app.h"
#include "ui/style.h"
#include "ui/window.h"

namespace kit {
namespace {

// What identifies one rendered icon.
struct Key {
  std::string source;
  float size = 0;
  // Held as 8-bit channels, so colours that round to the same bytes share one entry.
  ui::Rgba8 colour;
  float scale = 0;
  friend bool operator<(const Key& a, const Key& b) {
    return std::tie(a.source, a.size, a.colour.r, a.colour.g, a.colour.b, a.colour.a, a.scale) <
           std::tie(b.source, b.size, b.colour.r, b.colour.g, b.colour.b, b.colour.a, b.scale);
  }
};

// The App's rendered icons, bounded, with the sources already warned about.
struct IconCache {
  std::map<Key, ui::Image> images;
  std::deque<Key> order;  // oldest first
  std::set<std::string> warned;
  IconCacheStats stats;
};

bool is_inline(const std::string& source) {
  // Leading blanks are skipped, so an indented SVG text still counts as inline; an empty or blank
  // source is taken as an asset name.
  const size_t first = source.find_first_not_of(" \t\r\n");
  return first != std::string::npos && source[first] == '<';
}

// What a warning calls the source: an inline text by its length.
std::string describe(const std::string& source) {
  return is_inline(source) ? "inline SVG of " + std::to_string(source.size()) + " bytes" : "\"" + source + "\"";
}

void warn_once(IconCache& cache, const std::string& source, const std::string& what) {
  if (!cache.warned.insert(source).second) return;
  base::log::get("kit::icon")->warn("could not draw the icon {}: {}", describe(source), what);
}

ui::Image draw(IconCache& cache, const Key& key) {
  QByteArray svg;
  if (is_inline(key.source)) {
    svg = QByteArray::fromStdString(key.source);
  } else {
    QFile file(QString::fromStdString(":/kit/" + key.source));
    if (!file.open(QIODevice::ReadOnly)) {
      warn_once(cache, key.source, "no such asset");
      return {};
    }
    svg = file.readAll();
  }
  char hex[8];
  // Seven characters and the terminator fill the buffer exactly. Alpha is left out here and
  // applied as the painter's opacity below.
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", key.colour.r, key.colour.g, key.colour.b);
  svg.replace("currentColor", hex);
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) {
    warn_once(cache, key.source, "not a valid SVG document");
    return {};
  }
  // Rounded up so that a fractional size is not cut short, and at least 1: size 15 at scale 1.5 is
  // 22.5 and gives 23 pixels.
  const int px = std::max(1, int(std::ceil(key.size * key.scale)));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is handed on.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(key.colour.a / 255.0);
    renderer.render(&painter, QRectF(0, 0, px, px));
  }
  return ui::Image::from_qimage(image);
}

// An icon element: a fixed square that paints the cached image at the window's scale.
class Icon final : public ui::Element {
 public:
  Icon(std::string source, float size, std::optional<ui::Hsla> colour)
      : source_(std::move(source)), size_(size), colour_(colour) {}

  ui::LayoutId request_layout(ui::Window& window) override {
    ui::Style s;
    s.width = s.height = ui::px(size_);
    s.min_width = s.min_height = ui::px(size_);
    s.shrink = 0;
    return window.request_layout(s, {});
  }
  void prepaint(ui::Bounds, ui::Window&) override {}
  void paint(ui::Bounds bounds, ui::Window& window) override {
    ui::App& app = window.app();
    const ui::Hsla colour = colour_ ? *colour_ : theme(app).text;
    ui::Image image = render_icon(app, source_, size_, colour, window.scale_factor());
    if (image.empty()) return;
    window.paint_image(ui::Bounds{bounds.origin, {size_, size_}}, {}, std::move(image));
  }

 private:
  std::string source_;
  float size_;
  std::optional<ui::Hsla> colour_;
};

}  // namespace

ui::AnyElement icon(std::string source, float size, std::optional<ui::Hsla> colour) {
  return std::make_unique<Icon>(std::move(source), size, colour);
}

ui::Image render_icon(ui::App& app, const std::string& source, float size, ui::Hsla colour, float scale) {
  IconCache& cache = app.default_global<IconCache>();
  Key key{source, size, ui::to_rgba8(colour), scale};
  if (auto it = cache.images.find(key); it != cache.images.end()) {
    ++cache.stats.hits;
    return it->second;
  }
  ++cache.stats.misses;
  ui::Image image = draw(cache, key);
  // A hit does not move its key in the queue, so eviction goes by age, not by last use. In a full
  // cache the front key leaves both containers before the new one enters, which keeps them in
  // step.
  if (cache.order.size() >= kIconCacheEntries) {
    cache.images.erase(cache.order.front());
    cache.order.pop_front();
  }
  cache.images.emplace(key, image);
  cache.order.push_back(std::move(key));
  return image;
}

IconCacheStats icon_cache_stats(ui::App& app) {
  IconCacheStats stats = app.default_global<IconCache>().stats;
  stats.entries = app.default_global<IconCache>().images.size();
  return stats;
}

}  // namespace kit
