#include "ui/text.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>

#include "base/utf8.h"
#include "ui/app.h"
#include "ui/qt_paint.h"
#include "ui/window.h"

// Qt's default dots per inch, against which it scales tab stops.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace ui {

namespace {

// Layouts are made against a 72 dpi device, so a point size is a pixel size and sizes can be fractional.
const QPaintDevice* layout_device() {
  static QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(2835);
    img.setDotsPerMeterY(2835);
    return img;
  }();
  return &device;
}

// Qt rounds font sizes to whole pixels; layouts are made this many times larger and scaled back, so a
// size is honoured to a quarter pixel.
constexpr double kScale = 4;
constexpr double kTabSpaces = 4;  // code blocks indent by four spaces a tab
// Wrapped lines kept per owner as the versions that edited lines are laid out again from.
constexpr size_t kRecentLines = 4;
// At most this many UTF-16 units before a segment's first sub-line are shaped with it, as context.
constexpr int kContext = 32;
// Qt splits longer text into items at lengths of its own: such lines are laid out whole.
constexpr qsizetype kMostReusable = 4000;

float sane_size(float size) { return std::isfinite(size) && size > 0 ? std::min(size, 4096.f) : 1; }

}  // namespace

struct ShapedLine::Impl {
  std::string text;
  float size = 0;
  QString text16;
  std::vector<uint32_t> u8_to_u16;  // per byte; bytes inside a character map to its start
  std::vector<uint32_t> u16_to_u8;  // per unit; the second unit of a pair maps past the pair
  // The line is laid out in segments: a QTextLayout over the line's text from an offset on. A line shaped
  // whole has one segment at offset 0; a line made from an earlier version of itself shares that version's
  // segments for the sub-lines before the edit, and lays out the rest in a segment of its own.
  struct Segment {
    std::shared_ptr<const QTextLayout> layout;
    int offset16 = 0;  // where the layout's text starts in the line's text
  };
  std::vector<Segment> segments;
  std::optional<float> wrap;
  bool words_only = false;
  // Wrapped, and all its text in scripts whose sub-lines can be laid out apart from the text before them.
  bool reusable = false;
  // All its text written left to right (no unit from the first right-to-left block on): a glyph's place
  // then depends on the text before it only.
  bool left_to_right = false;
  struct Run {
    int start16 = 0, end16 = 0;
    Hsla color;
    std::optional<Hsla> background;
    std::optional<UnderlineStyle> underline;
    std::optional<StrikethroughStyle> strikethrough;
    float underline_pos = 1;
    float strike_pos = 3;
    Font font;
  };
  std::vector<Run> runs;
  struct Sub {
    int start16 = 0, end16 = 0;
    float width = 0, ascent = 0, descent = 0;
    int segment = 0, line = 0;  // the segment laying it out, and its line there
  };
  std::vector<Sub> subs;
  std::vector<uint64_t> boundaries;
  float width = 0;
  // Each sub-line's key (see sub_line_key), worked out when first asked for; 0 until then.
  mutable std::vector<uint64_t> keys;
  // The runs on sub-line k: [first, last) of `runs`, which follow each other through the text.
  std::pair<size_t, size_t> runs_on(size_t k) const {
    const Sub& s = subs[k];
    const auto first =
        std::partition_point(runs.begin(), runs.end(), [&](const Run& r) { return r.end16 <= s.start16; });
    const auto last = std::partition_point(first, runs.end(), [&](const Run& r) { return r.start16 < s.end16; });
    return {size_t(first - runs.begin()), size_t(last - runs.begin())};
  }
  // The glyphs of each run on each sub-line (sub-line k, run r at k * runs + r) at a device scale, made on
  // the first draw at that scale: in device pixels, so the painter draws them without a scaling transform
  // (glyphs drawn through a scale take the transformed glyph caches, several times slower).
  mutable std::vector<QList<QGlyphRun>> glyphs;
  mutable qreal glyph_scale = 0;
  const QList<QGlyphRun>& glyphs_of(size_t k, size_t r, int from, int count, qreal scale) const;
  // Sub-line k as laid out in its segment, and the offset of that segment's text: cursor positions given
  // to and taken from the QTextLine are the line's less that offset.
  struct SegmentLine {
    QTextLine line;
    int offset16 = 0;
  };
  SegmentLine line_at(size_t k) const {
    const Sub& s = subs[k];
    const Segment& seg = segments[size_t(s.segment)];
    return {seg.layout->lineAt(s.line), seg.offset16};
  }
};

namespace {

// The font at another pixel size, shared by every line: each QRawFont made by setPixelSize has glyph
// caches of its own.
QRawFont sized_font(const QRawFont& font, qreal pixels) {
  struct Entry {
    QRawFont from;
    qreal pixels;
    QRawFont to;
  };
  static std::vector<Entry> cache;
  for (const Entry& e : cache)
    if (e.pixels == pixels && e.from == font) return e.to;
  if (cache.size() >= 256) cache.clear();
  QRawFont to = font;
  to.setPixelSize(pixels);
  cache.push_back({font, pixels, to});
  return to;
}

}  // namespace

const QList<QGlyphRun>& ShapedLine::Impl::glyphs_of(size_t k, size_t r, int from, int count, qreal scale) const {
  if (glyph_scale != scale) {
    glyphs.assign(subs.size() * runs.size(), {});
    glyph_scale = scale;
  }
  QList<QGlyphRun>& out = glyphs[k * runs.size() + r];
  if (!out.isEmpty()) return out;
  const qreal f = scale / kScale;
  const SegmentLine at = line_at(k);
  for (QGlyphRun g : at.line.glyphRuns(from - at.offset16, count)) {
    QList<QPointF> at = g.positions();
    for (QPointF& p : at) p *= f;
    g.setPositions(at);
    g.setRawFont(sized_font(g.rawFont(), g.rawFont().pixelSize() * f));
    out.push_back(std::move(g));
  }
  return out;
}

ShapedLine::ShapedLine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ShapedLine::~ShapedLine() = default;

const std::string& ShapedLine::text() const { return impl_->text; }
float ShapedLine::font_size() const { return impl_->size; }
float ShapedLine::width() const { return impl_->width; }
const std::vector<uint64_t>& ShapedLine::wrap_boundaries() const { return impl_->boundaries; }
float ShapedLine::sub_line_width(size_t i) const { return i < impl_->subs.size() ? impl_->subs[i].width : 0; }

uint64_t ShapedLine::sub_line_key(size_t k) const {
  const Impl& m = *impl_;
  if (k >= m.subs.size()) return 0;
  if (m.keys.size() != m.subs.size()) m.keys.assign(m.subs.size(), 0);
  if (m.keys[k] != 0) return m.keys[k];
  const Impl::Sub& s = m.subs[k];
  uint64_t h = 1469598103934665603ull;
  const auto add = [&](uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
  const auto add_f = [&](float v) { add(std::bit_cast<uint32_t>(v)); };
  const auto add_c = [&](const Hsla& c) { add_f(c.h), add_f(c.s), add_f(c.l), add_f(c.a); };
  add_f(m.size), add_f(s.width), add_f(s.ascent), add_f(s.descent);
  add(uint64_t(s.end16 - s.start16));
  add(uint64_t(qHash(QStringView(m.text16).mid(s.start16, s.end16 - s.start16))));
  const auto [first, last] = m.runs_on(k);
  for (size_t i = first; i < last; ++i) {
    const Impl::Run& r = m.runs[i];
    const int from = std::max(r.start16, s.start16), to = std::min(r.end16, s.end16);
    if (from >= to) continue;
    add(uint64_t(from - s.start16)), add(uint64_t(to - s.start16));
    add_c(r.color);
    add(r.background.has_value());
    if (r.background) add_c(*r.background);
    add(r.underline.has_value());
    if (r.underline) add_c(r.underline->color), add_f(r.underline->thickness), add(r.underline->wavy);
    add(r.strikethrough.has_value());
    if (r.strikethrough) add_c(r.strikethrough->color), add_f(r.strikethrough->thickness);
    add_f(r.underline_pos), add_f(r.strike_pos);
    add(std::hash<std::string>{}(r.font.family)), add(uint64_t(r.font.weight)), add(r.font.italic);
  }
  m.keys[k] = h;
  return h;
}

float ShapedLine::text_height() const {
  float h = 0;
  for (const auto& s : impl_->subs) h = std::max(h, s.ascent + s.descent);
  return h;
}

uint64_t ShapedLine::utf16_len() const { return uint64_t(impl_->text16.size()); }

uint64_t ShapedLine::utf16_for_utf8(uint64_t index) const {
  index = std::min<uint64_t>(index, impl_->text.size());
  return impl_->u8_to_u16[index];
}

uint64_t ShapedLine::utf8_for_utf16(uint64_t index) const {
  index = std::min<uint64_t>(index, uint64_t(impl_->text16.size()));
  return impl_->u16_to_u8[index];
}

size_t ShapedLine::sub_line_of(uint64_t index) const {
  const auto& b = impl_->boundaries;
  return size_t(std::upper_bound(b.begin(), b.end(), index) - b.begin());
}

float ShapedLine::x_for_index(uint64_t index) const {
  index = base::utf8::floor_boundary(impl_->text, std::min<uint64_t>(index, impl_->text.size()));
  size_t k = std::min(sub_line_of(index), impl_->subs.size() - 1);
  const Impl::SegmentLine at = impl_->line_at(k);
  int cursor = int(impl_->u8_to_u16[index]) - at.offset16;
  return float(at.line.cursorToX(&cursor) / kScale);
}

std::optional<Point> ShapedLine::position_for_index(uint64_t index, float line_height) const {
  if (index > impl_->text.size()) return std::nullopt;
  index = base::utf8::floor_boundary(impl_->text, index);
  size_t k = std::min(sub_line_of(index), impl_->subs.size() - 1);
  return Point{x_for_index(index), float(k) * line_height};
}

uint64_t ShapedLine::closest_index_for_position(Point p, float line_height) const {
  const Impl& m = *impl_;
  size_t n = m.subs.size();
  size_t k = 0;
  if (line_height > 0 && std::isfinite(p.y) && p.y > 0) k = std::min(n - 1, size_t(std::floor(p.y / line_height)));
  const auto [line, offset] = m.line_at(k);
  float x = std::isfinite(p.x) ? std::clamp(p.x, -1e7f, 1e7f) : 0;
  int cursor = line.xToCursor(x * kScale, QTextLine::CursorBetweenCharacters) + offset;
  int start = m.subs[k].start16, end = m.subs[k].end16;
  if (k + 1 < n) {
    // A soft-wrapped sub-line ends before the space it broke at; its last offset would otherwise be the
    // next sub-line's start. Qt answers every x past the text with the sub-line's end, so the offsets
    // among the spaces it broke at are picked by their own positions.
    int text_end = end;
    while (text_end > start && m.text16[text_end - 1].isSpace()) --text_end;
    if (text_end < end) {
      --end;
      if (cursor >= text_end) {
        double best = std::numeric_limits<double>::infinity();
        for (int c = text_end; c <= end; ++c) {
          int at = c - offset;
          double d = std::fabs(line.cursorToX(&at) - double(x) * kScale);
          if (d < best) best = d, cursor = c;
        }
      }
    }
  }
  cursor = std::clamp(cursor, start, end);
  return m.u16_to_u8[size_t(cursor)];
}

// ---- Text system

namespace {

// A font at a size, with what each line shaped in it needs: the format its runs are laid out with, and
// its metrics.
struct SizedFont {
  QFont font;
  QTextCharFormat format;
  float underline_pos = 1;
  float strike_pos = 3;
  double space = 0;  // the width of a space, at the layout scale
};

// The fonts lines were shaped in, by family (as asked for), weight, slant and size: making a QFont and
// its metrics costs more than shaping a short line.
struct SizedFonts {
  struct Key {
    std::string family;
    int weight = 400;
    bool italic = false;
    float size = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<std::string>{}(k.family) ^ (std::hash<float>{}(k.size) * 31) ^ (size_t(k.weight) << 1) ^
             size_t(k.italic);
    }
  };
  std::unordered_map<Key, SizedFont, KeyHash> fonts;
};

}  // namespace

struct TextSystem::Cache {
  SizedFonts fonts;
  struct Generations {
    std::unordered_map<std::string, ShapedLinePtr> current, previous;
    // The wrapped lines shaped last, newest first: a line edited since is laid out again from them.
    std::deque<ShapedLinePtr> recent;
  };
  // By owner: each window's frames age only its own layouts (owner 0 is shaping outside any frame).
  std::unordered_map<uint64_t, Generations> owners;
  uint64_t active = 0;
  mutable std::unordered_map<std::string, std::string> families;
};

TextSystem::TextSystem() : cache_(std::make_unique<Cache>()) {}
TextSystem::~TextSystem() = default;
TextSystem::TextSystem(TextSystem&&) noexcept = default;
TextSystem& TextSystem::operator=(TextSystem&&) noexcept = default;

TextSystem& TextSystem::get() { return App::get().default_global<TextSystem>(); }

std::string TextSystem::ui_family() {
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
}

std::string TextSystem::monospace_family() {
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
}

std::string TextSystem::resolve_family(std::string_view family) const {
  std::string key(family);
  if (auto it = cache_->families.find(key); it != cache_->families.end()) return it->second;
  std::string out = key;
  if (key.empty() || key == ".SystemUIFont" || !QFontDatabase::hasFamily(QString::fromStdString(key)))
    out = ui_family();
  cache_->families.emplace(key, out);
  return out;
}

namespace {

void append_float(std::string& key, float v) {
  char b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  key.append(b, sizeof v);
}

void append_color(std::string& key, const Hsla& c) {
  for (float v : {c.h, c.s, c.l, c.a}) append_float(key, v);
}

std::string cache_key(std::string_view text, float size, const std::vector<TextRun>& runs, std::optional<float> wrap,
                      bool words_only) {
  std::string key;
  key.reserve(text.size() + 64 * runs.size() + 16);
  append_float(key, size);
  append_float(key, wrap.value_or(-1));
  key += words_only ? 'w' : 'a';
  for (const TextRun& r : runs) {
    key.append(reinterpret_cast<const char*>(&r.len), sizeof r.len);
    key += r.font.family;
    key += '\0';
    key.append(reinterpret_cast<const char*>(&r.font.weight), sizeof r.font.weight);
    key += r.font.italic ? 'i' : 'u';
    append_color(key, r.color);
    key += r.background ? 'b' : '-';
    if (r.background) append_color(key, *r.background);
    key += r.underline ? (r.underline->wavy ? 'w' : 'u') : '-';
    if (r.underline) append_color(key, r.underline->color), append_float(key, r.underline->thickness);
    key += r.strikethrough ? 's' : '-';
    if (r.strikethrough) append_color(key, r.strikethrough->color), append_float(key, r.strikethrough->thickness);
  }
  key += '|';
  key.append(text);
  return key;
}

QFont make_font(const TextSystem& ts, const Font& f, float size) {
  QFont q;
  q.setFamilies({QString::fromStdString(ts.resolve_family(f.family))});
  q.setPointSizeF(size * kScale);
  q.setWeight(QFont::Weight(std::clamp(f.weight, 100, 900)));
  q.setItalic(f.italic);
  // Unhinted outlines keep widths proportional to the size, so layout does not jump between sizes.
  q.setHintingPreference(QFont::PreferNoHinting);
  return q;
}

const SizedFont& sized(SizedFonts& fonts, const TextSystem& ts, const Font& f, float size) {
  SizedFonts::Key key{f.family, f.weight, f.italic, size};
  if (auto it = fonts.fonts.find(key); it != fonts.fonts.end()) return it->second;
  // Sizes and families vary little; a full table means they keep changing.
  if (fonts.fonts.size() >= 256) fonts.fonts.clear();
  SizedFont out;
  out.font = make_font(ts, f, size);
  out.format.setFont(out.font);
  const QFontMetricsF metrics(out.font, const_cast<QPaintDevice*>(layout_device()));
  out.underline_pos = float(std::max(1.0, metrics.underlinePos() / kScale));
  out.strike_pos = float(metrics.strikeOutPos() / kScale);
  out.space = metrics.horizontalAdvance(QChar(' '));
  return fonts.fonts.emplace(std::move(key), std::move(out)).first->second;
}

// Runs cut to the text: ends moved to character boundaries, a missing tail given the last run's style.
std::vector<std::pair<uint64_t, const TextRun*>> normalise_runs(std::string_view text,
                                                                const std::vector<TextRun>& runs) {
  static const TextRun kDefault{};
  std::vector<std::pair<uint64_t, const TextRun*>> out;  // (end, run)
  uint64_t pos = 0, len = text.size();
  for (const TextRun& r : runs) {
    if (pos >= len) break;
    uint64_t end = r.len > len - pos ? len : pos + r.len;
    end = base::utf8::ceil_boundary(text, end);
    if (end <= pos) continue;
    out.emplace_back(end, &r);
    pos = end;
  }
  if (pos < len || out.empty())
    out.emplace_back(len, runs.empty() ? &kDefault : (out.empty() ? &runs.back() : out.back().second));
  return out;
}

// UTF-16 units whose layout does not depend on the text before the sub-line they are on: left to right,
// with no combining marks, surrogate pairs, joiners or direction controls.
bool lays_out_apart(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x0300) return true;                                                   // Latin, controls, tabs
  if (u < 0x0370) return false;                                                  // combining diacritics
  if (u < 0x0483) return true;                                                   // Greek, Cyrillic
  if (u < 0x048A) return false;                                                  // Cyrillic combining marks
  if (u < 0x0590) return true;                                                   // Cyrillic, Armenian
  if (u < 0x2000) return false;                                                  // right-to-left scripts and more
  if ((u >= 0x200B && u < 0x2010) || (u >= 0x2028 && u < 0x2030)) return false;  // joiners, direction marks
  if (u >= 0x2060 && u < 0x2070) return false;                                   // invisible operators, isolates
  if (u < 0x20D0) return true;                                                   // punctuation, currency
  if (u < 0x2100) return false;                                                  // combining marks for symbols
  if (u < 0x2C00) return true;                                                   // symbols, arrows, maths, shapes
  if (u >= 0x3000 && u < 0x302A) return true;                                    // CJK punctuation
  if ((u >= 0x3030 && u < 0x3099) || (u >= 0x309B && u < 0x3100)) return true;   // kana
  if (u >= 0x4E00 && u < 0xA000) return true;                                    // CJK ideographs
  return u >= 0xFF01 && u < 0xFF61;                                              // full-width forms
}

bool ideograph(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() < 0xA000; }

// The script of a unit as far as Qt's items go, which split where the script changes; units of the common
// script (spaces, digits, punctuation) count as Latin.
int script_of(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x0370) return 0;
  if (u < 0x0400) return 1;  // Greek
  if (u < 0x0530) return 2;  // Cyrillic
  if (u < 0x0590) return 3;  // Armenian
  if (u < 0x3000) return 0;  // punctuation and symbols
  if (u < 0x3040) return 4;  // CJK punctuation
  if (u < 0x3100) return 5;  // kana
  return ideograph(c) ? 6 : 7;
}

// The end of the word starting at an offset: the next space, or the next unit after an ideograph.
int word_end(const QString& text, int at) {
  if (at < text.size() && ideograph(text[at])) return at + 1;
  while (at < text.size() && !text[at].isSpace()) ++at;
  return at;
}

// How many units from their start two lines hold the same text in the same styles: up to the first unit
// that differs, or the first run that differs in style or in where it ends.
int same_prefix(const ShapedLine::Impl& old, const ShapedLine::Impl& now) {
  const qsizetype shorter = std::min(old.text16.size(), now.text16.size());
  const QChar *was = old.text16.constData(), *is = now.text16.constData();
  int same = 0;
  // A block at a time first: lines of a paragraph are compared on every key typed in it.
  constexpr int kBlock = 64;
  while (same + kBlock <= shorter && std::memcmp(was + same, is + same, kBlock * sizeof(QChar)) == 0) same += kBlock;
  while (same < shorter && was[same] == is[same]) ++same;
  int runs_agree = 0;
  for (size_t i = 0; i < old.runs.size() && i < now.runs.size() && runs_agree < same; ++i) {
    const ShapedLine::Impl::Run &a = old.runs[i], &b = now.runs[i];
    if (a.start16 != b.start16 || a.color != b.color || a.background != b.background || a.underline != b.underline ||
        a.strikethrough != b.strikethrough || a.font != b.font)
      break;
    runs_agree = std::min(a.end16, b.end16);
    if (a.end16 != b.end16) break;
  }
  return std::min(same, runs_agree);
}

// How many sub-lines of an earlier line a new one can take over. Breaking is greedy, so a sub-line ends
// where it does because of its own text and the first word of the next one: sub-line k is kept when the
// text and runs of the two lines agree past that word. The layout kept for sub-line k must also start the
// next one where a layout of the whole line would: after a space, or between ideographs.
size_t kept_sub_lines(const ShapedLine::Impl& old, const ShapedLine::Impl& now) {
  int same = same_prefix(old, now);
  // Qt lays out text in items, one per run here. Where a line's layout enters an item other than the first,
  // Qt measures with a glyph of that item picked by the length of the item before (a glyph index of the
  // item before used in the next one), so where a line breaks and how wide it is can depend on text up to
  // about that length again past the item's start. Runs whose such text might differ end what is kept.
  int edges_agree = same;
  for (size_t i = 1; i < now.runs.size(); ++i) {
    const int at = now.runs[i].start16, before = at - now.runs[i - 1].start16;
    if (at >= same || at + 2 * before + kContext > same) {
      edges_agree = std::min(edges_agree, at);
      break;
    }
  }
  size_t n = 0;
  while (n + 1 < old.subs.size()) {
    const int end = word_end(now.text16, old.subs[n + 1].start16);
    if (old.subs[n + 1].end16 > same || end >= same || end >= edges_agree) break;
    ++n;
  }
  for (; n > 0; --n) {
    const int cut = old.subs[n].start16;
    const QChar before = old.text16[cut - 1], after = old.text16[cut];
    if (before.isSpace() || (ideograph(before) && ideograph(after))) break;
  }
  return n;
}

// Shapes a line. On a wrapped line, the sub-lines of an earlier line that an edit made into this one
// leaves alone are taken from it as they are.
ShapedLinePtr build_line(const TextSystem& ts, SizedFonts& fonts, std::string_view text, float size,
                         const std::vector<TextRun>& runs, std::optional<float> wrap, bool words_only,
                         const std::deque<ShapedLinePtr>& earlier, TextSystem::Stats& stats) {
  auto m = std::make_unique<ShapedLine::Impl>();
  m->text = std::string(text);
  m->size = size;
  m->u8_to_u16.assign(text.size() + 1, 0);
  // A line has no more UTF-16 units than UTF-8 bytes.
  m->text16.resize(qsizetype(text.size()));
  m->u16_to_u8.reserve(text.size() + 1);
  QChar* out = m->text16.data();
  uint32_t at16 = 0;
  for (uint64_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // one line: breaks inside it show as spaces
      out[at16] = QChar(char16_t(byte == '\n' || byte == '\r' ? ' ' : byte));
      m->u8_to_u16[i] = at16++;
      m->u16_to_u8.push_back(uint32_t(i));
      ++i;
      continue;
    }
    base::utf8::Decoded d = base::utf8::decode(text, i);
    uint32_t n = std::max<uint32_t>(1, d.length);
    char32_t cp = d.valid ? d.cp : base::utf8::kReplacement;
    for (uint32_t k = 0; k < n && i + k < text.size(); ++k) m->u8_to_u16[i + k] = at16;
    if (cp >= 0x10000) {
      out[at16++] = QChar(QChar::highSurrogate(cp));
      out[at16++] = QChar(QChar::lowSurrogate(cp));
      m->u16_to_u8.push_back(uint32_t(i));
      m->u16_to_u8.push_back(uint32_t(i + n));
    } else {
      out[at16++] = QChar(char16_t(cp));
      m->u16_to_u8.push_back(uint32_t(i));
    }
    i += n;
  }
  m->text16.truncate(at16);
  m->u8_to_u16[text.size()] = at16;
  m->u16_to_u8.push_back(uint32_t(text.size()));

  auto cut = normalise_runs(text, runs);
  QList<QTextLayout::FormatRange> formats;
  uint64_t pos = 0;
  const SizedFont* first = nullptr;
  for (size_t i = 0; i < cut.size(); ++i) {
    auto [end, run] = cut[i];
    const SizedFont& font = sized(fonts, ts, run->font, size);
    if (i == 0) first = &font;
    ShapedLine::Impl::Run r;
    r.start16 = int(m->u8_to_u16[pos]);
    r.end16 = int(m->u8_to_u16[end]);
    r.color = run->color;
    r.background = run->background;
    r.underline = run->underline;
    r.strikethrough = run->strikethrough;
    r.font = run->font;
    r.underline_pos = font.underline_pos;
    r.strike_pos = font.strike_pos;
    m->runs.push_back(r);
    formats.push_back(QTextLayout::FormatRange{r.start16, r.end16 - r.start16, font.format});
    pos = end;
  }

  m->wrap = wrap;
  m->words_only = words_only;
  // Lines of one script, so that Qt's items are the runs (see kept_sub_lines); tabs, which are items of
  // their own, in lines of one run only.
  m->reusable =
      wrap && m->text16.size() < kMostReusable && std::all_of(m->text16.begin(), m->text16.end(), [&](QChar c) {
        return lays_out_apart(c) && script_of(c) == script_of(m->text16[0]) &&
               (m->runs.size() == 1 || c != QChar('\t'));
      });

  m->left_to_right = std::all_of(m->text16.begin(), m->text16.end(), [](QChar c) { return c.unicode() < 0x0590; });

  // The sub-lines of an earlier version of the line that the edit leaves as they were.
  const ShapedLine::Impl* from = nullptr;
  size_t kept = 0;
  if (m->reusable) {
    for (const ShapedLinePtr& line : earlier) {
      const ShapedLine::Impl& old = line->impl();
      if (!old.reusable || old.size != size || old.wrap != wrap || old.words_only != words_only) continue;
      const size_t n = kept_sub_lines(old, *m);
      if (n > kept) from = &old, kept = n;
    }
  }
  if (from && m->runs.size() > 1 && m->runs[1].start16 > from->subs[kept].start16) {
    from = nullptr;  // the segment would start at the line's start (see below)
  }
  if (from) {
    for (size_t k = 0; k < kept; ++k) {
      ShapedLine::Impl::Sub s = from->subs[k];
      const ShapedLine::Impl::Segment& seg = from->segments[size_t(s.segment)];
      if (m->segments.empty() || m->segments.back().layout != seg.layout) m->segments.push_back(seg);
      s.segment = int(m->segments.size() - 1);
      if (k > 0) m->boundaries.push_back(m->u16_to_u8[size_t(s.start16)]);
      m->subs.push_back(s);
      m->width = std::max(m->width, s.width);
    }
  }

  QTextOption option;
  option.setWrapMode(!wrap        ? QTextOption::NoWrap
                     : words_only ? QTextOption::WordWrap
                                  : QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setUseDesignMetrics(true);
  // Tabs stop every four spaces of the line's first font (Qt's default stops are 80 device units apart,
  // about one space at our layout scale). Stops are measured from the start of each sub-line, so a segment
  // that starts at a sub-line puts them where a layout of the whole line does.
  // Qt scales the distance by the device's dots per inch over its default ones.
  const double space = first->space;
  option.setTabStopDistance(kTabSpaces * space * qt_defaultDpiY() / layout_device()->logicalDpiY());
  const double width = wrap && std::isfinite(*wrap) ? std::max(1.0, double(*wrap)) * kScale : 1e9;

  // Lays out the text from `offset` on in a segment of its own. Shaping sees the glyphs before each one
  // (kerning pairs a sub-line's first letter with the space before it), so the segment's text starts
  // `context` units earlier, laid out as a first line that the sub-lines do not use. False when that line
  // does not come out `context` units long.
  const auto lay_out = [&](int offset, int context) {
    const int start = offset - context;
    QString rest = start > 0 ? m->text16.mid(start) : m->text16;
    QList<QTextLayout::FormatRange> shifted = formats;
    if (start > 0) {
      for (auto& f : shifted) {
        const int a = std::max(f.start, start), b = std::max(f.start + f.length, start);
        f.start = a - start, f.length = b - a;
      }
      shifted.removeIf([](const QTextLayout::FormatRange& f) { return f.length == 0; });
    }
    stats.shaped_units += uint64_t(rest.size());
    auto layout = std::make_shared<QTextLayout>(rest, first->font, const_cast<QPaintDevice*>(layout_device()));
    layout->setCacheEnabled(true);
    layout->setFormats(shifted);
    layout->setTextOption(option);
    layout->beginLayout();
    int index = 0;
    if (context > 0) {
      QTextLine line = layout->createLine();
      // Qt counts the columns in glyphs (ligatures take several units) and hangs spaces after them.
      for (int columns = context, tries = 0; tries < 4 && columns > 0; ++tries) {
        line.setNumColumns(columns);
        if (line.textLength() == context) break;
        columns += context - line.textLength();
      }
      if (line.textLength() != context) {
        layout->endLayout();
        return false;
      }
      ++index;
    }
    for (;; ++index) {
      QTextLine line = layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      line.setPosition(QPointF(0, 0));  // sub-lines are placed at paint time
      ShapedLine::Impl::Sub s;
      s.start16 = start + line.textStart();
      s.end16 = start + line.textStart() + line.textLength();
      s.width = float(line.naturalTextWidth() / kScale);
      s.ascent = float(line.ascent() / kScale);
      s.descent = float(line.descent() / kScale);
      s.segment = int(m->segments.size());
      s.line = index;
      if (!m->subs.empty()) m->boundaries.push_back(m->u16_to_u8[size_t(s.start16)]);
      m->subs.push_back(s);
      m->width = std::max(m->width, s.width);
    }
    layout->endLayout();
    m->segments.push_back({std::move(layout), start});
    return true;
  };
  bool done = false;
  if (from) {
    // The context: back to the start of the word before, within the sub-line before. With several runs,
    // back to the start of the run the segment starts in, so that its items are the whole line's (see
    // kept_sub_lines); but in the last run, where no item follows, the word before will do as in a line of
    // one run (typing on at a paragraph's end would otherwise lay out all it typed since the last style).
    const int offset = from->subs[kept].start16;
    const int floor = std::max(from->subs[kept - 1].start16, offset - kContext);
    int context = offset;
    if (m->runs.size() > 1 && m->runs.back().start16 > offset) {
      for (const auto& r : m->runs)
        if (r.start16 <= offset) context = r.start16;
    } else {
      while (context > floor && m->text16[context - 1].isSpace()) --context;
      while (context > floor && !m->text16[context - 1].isSpace()) --context;
    }
    done = lay_out(offset, offset - context);
    if (done) {
      stats.reused_sub_lines += kept;
    } else {
      m->subs.clear(), m->boundaries.clear(), m->segments.clear(), m->width = 0;
    }
  }
  if (!done) lay_out(0, 0);
  if (m->subs.empty()) m->subs.push_back({});
  if (done) {
    // The sub-lines taken over draw what they drew in the earlier line: so do their keys.
    m->keys.assign(m->subs.size(), 0);
    for (size_t k = 0; k < kept && k < from->keys.size(); ++k) m->keys[k] = from->keys[k];
  }
  return std::make_shared<const ShapedLine>(std::move(m));
}

}  // namespace

float ShapedLine::same_left_of(size_t k, const ShapedLine& before) const {
  const Impl &a = before.impl(), &b = *impl_;
  if (k >= a.subs.size() || k >= b.subs.size() || a.size != b.size || !a.left_to_right || !b.left_to_right) return 0;
  const Impl::Sub &sa = a.subs[k], &sb = b.subs[k];
  // Where the sub-line starts and its baseline must be the same.
  if (sa.start16 != sb.start16 || sa.ascent != sb.ascent || sa.descent != sb.descent) return 0;
  // Left to right, a glyph's place and shape depend on the text before it and its own word (kerning,
  // ligatures): the words before the one in which the lines part draw the same. So do the run backgrounds
  // and lines under or through them, which run on from where their run starts.
  int w = std::min({same_prefix(a, b), sa.end16, sb.end16});
  while (w > sb.start16 && !b.text16[w - 1].isSpace()) --w;
  if (w <= sb.start16) return 0;
  const Impl::SegmentLine at = b.line_at(k);
  int cursor = w - at.offset16;
  return std::max(0.f, float(at.line.cursorToX(&cursor) / kScale));
}

ShapedLinePtr TextSystem::cached(std::string_view text, float size, const std::vector<TextRun>& runs,
                                 std::optional<float> wrap, bool words_only) {
  std::string key = cache_key(text, size, runs, wrap, words_only);
  Cache::Generations& mine = cache_->owners[cache_->active];
  if (auto it = mine.current.find(key); it != mine.current.end()) {
    ++stats_.hits;
    return it->second;
  }
  ShapedLinePtr line;
  if (auto it = mine.previous.find(key); it != mine.previous.end()) line = it->second;
  for (auto o = cache_->owners.begin(); !line && o != cache_->owners.end(); ++o) {
    if (o->first == cache_->active) continue;
    for (auto* gen : {&o->second.current, &o->second.previous}) {
      if (auto it = gen->find(key); it != gen->end()) {
        line = it->second;
        break;
      }
    }
  }
  if (line) {
    ++stats_.hits;
  } else {
    ++stats_.misses;
    line = build_line(*this, cache_->fonts, text, size, runs, wrap, words_only, mine.recent, stats_);
    if (line->impl().reusable) {
      mine.recent.push_front(line);
      if (mine.recent.size() > kRecentLines) mine.recent.pop_back();
    }
  }
  mine.current.emplace(std::move(key), line);
  return line;
}

ShapedLinePtr TextSystem::shape_line(std::string_view text, float font_size, const std::vector<TextRun>& runs) {
  return cached(text, sane_size(font_size), runs, std::nullopt, false);
}

std::vector<ShapedLinePtr> TextSystem::shape_lines(std::string_view text, float font_size,
                                                   const std::vector<TextRun>& runs, std::optional<float> wrap,
                                                   bool words_only) {
  font_size = sane_size(font_size);
  if (wrap && !std::isfinite(*wrap)) wrap.reset();
  auto cut = normalise_runs(text, runs);
  std::vector<ShapedLinePtr> out;
  uint64_t start = 0;
  size_t run_index = 0;
  for (;;) {
    uint64_t nl = text.find('\n', start);
    uint64_t end = nl == std::string_view::npos ? text.size() : nl;
    // The runs of this line, cut at its edges.
    std::vector<TextRun> line_runs;
    uint64_t pos = start;
    while (run_index < cut.size() && cut[run_index].first <= start) ++run_index;
    for (size_t i = run_index; i < cut.size() && pos < end; ++i) {
      uint64_t run_end = std::min(cut[i].first, end);
      if (run_end <= pos) continue;
      TextRun r = *cut[i].second;
      r.len = run_end - pos;
      line_runs.push_back(std::move(r));
      pos = run_end;
    }
    if (line_runs.empty() && !cut.empty()) {
      TextRun r = *cut[std::min(run_index, cut.size() - 1)].second;  // an empty line keeps the style around it
      r.len = 0;
      line_runs.push_back(std::move(r));
    }
    out.push_back(cached(text.substr(start, end - start), font_size, line_runs, wrap, words_only));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

base::Result<std::vector<ShapedLinePtr>> TextSystem::shape_text(std::string_view text, float font_size,
                                                                const std::vector<TextRun>& runs,
                                                                std::optional<float> wrap_width) {
  return shape_lines(text, font_size, runs, wrap_width, false);
}

float TextSystem::min_content_width(std::string_view text, float font_size, const std::vector<TextRun>& runs) {
  float widest = 0;
  for (const auto& line : shape_lines(text, font_size, runs, 1.f, true)) widest = std::max(widest, line->width());
  return widest;
}

void TextSystem::begin_frame(uint64_t owner) { cache_->active = owner; }

void TextSystem::finish_frame() {
  Cache::Generations& mine = cache_->owners[cache_->active];
  mine.previous = std::move(mine.current);
  mine.current.clear();
  cache_->active = 0;
}

void TextSystem::forget(uint64_t owner) { cache_->owners.erase(owner); }

// ---- Painting

void paint_line_background(Window& window, const ShapedLinePtr& line, Point origin, float line_height) {
  if (line) window.paint_scene().text(TextCmd{line, origin, line_height, true});
}

void paint_line(Window& window, const ShapedLinePtr& line, Point origin, float line_height) {
  if (line) window.paint_scene().text(TextCmd{line, origin, line_height, false});
}

namespace detail {

namespace {

QColor to_qcolor(Hsla c) {
  Rgba8 v = to_rgba8(c);
  return QColor(v.r, v.g, v.b, v.a);
}

// Draws the glyphs of a run placed between `left` and `right` (device pixels from `origin`), give or take
// `em`, the font's size: a repaint of the last words of a line draws those words, not every glyph of the
// line for the painter to clip. Glyphs placed out of order (right to left) are all drawn.
void draw_glyphs_between(QPainter& p, QPointF origin, const QGlyphRun& glyphs, qreal left, qreal right, qreal em) {
  const QList<QPointF> at = glyphs.positions();
  const auto x_less = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
  if (at.size() < 2 || !std::is_sorted(at.begin(), at.end(), x_less)) {
    p.drawGlyphRun(origin, glyphs);
    return;
  }
  // A glyph reaches out of its place by less than its font's size (wide glyphs, italic overhangs).
  const auto first = std::lower_bound(at.begin(), at.end(), QPointF(left - 2 * em, 0), x_less);
  const auto last = std::upper_bound(first, at.end(), QPointF(right + em, 0), x_less);
  if (first == at.begin() && last == at.end()) {
    p.drawGlyphRun(origin, glyphs);
    return;
  }
  if (first == last) return;
  const QList<quint32> indexes = glyphs.glyphIndexes();
  const qsizetype from = first - at.begin();
  QGlyphRun part;
  part.setRawFont(glyphs.rawFont());
  part.setFlags(glyphs.flags());
  part.setRawData(indexes.constData() + from, at.constData() + from, int(last - first));
  p.drawGlyphRun(origin, part);
}

}  // namespace

void paint_text(QPainter& p, const TextCmd& cmd, const Bounds& clip) {
  const ShapedLine::Impl& m = cmd.line->impl();
  const float lh = cmd.line_height;
  const QTransform base = p.transform();
  for (size_t k = 0; k < m.subs.size(); ++k) {
    const auto& sub = m.subs[k];
    const auto [line, offset] = m.line_at(k);
    if (!line.isValid()) continue;
    float top = cmd.origin.y + float(k) * lh;
    float pad = (lh - (sub.ascent + sub.descent)) / 2;
    float baseline = top + pad + sub.ascent;
    float reach = m.size / 2;  // glyphs may stand out of the line box a little
    if (top + lh + reach <= clip.top() || top - reach >= clip.bottom()) continue;
    const auto [first_run, last_run] = m.runs_on(k);
    for (size_t r = first_run; r < last_run; ++r) {
      const auto& run = m.runs[r];
      int from = std::max(run.start16, sub.start16), to = std::min(run.end16, sub.end16);
      if (from >= to) continue;
      const bool underline = run.underline && run.underline->color.visible();
      const bool strikethrough = run.strikethrough && run.strikethrough->color.visible();
      const bool background = cmd.backgrounds && run.background && run.background->visible();
      // The run's ends on the line, wanted only for what is drawn under, over or through its glyphs.
      float x0 = 0, x1 = 0;
      if (background || (!cmd.backgrounds && (underline || strikethrough))) {
        int a = from - offset, b = to - offset;
        x0 = cmd.origin.x + float(line.cursorToX(&a) / kScale);
        x1 = cmd.origin.x + float(line.cursorToX(&b) / kScale);
        if (x1 < x0) std::swap(x0, x1);
      }
      if (cmd.backgrounds) {
        if (background) p.fillRect(QRectF(x0, top, x1 - x0, lh), to_qcolor(*run.background));
        continue;
      }
      p.setPen(to_qcolor(run.color));
      if (base.type() <= QTransform::TxScale && base.m11() == base.m22() && base.m11() > 0) {
        // In device pixels, with the line's origin mapped through the painter's scale and offset.
        p.setTransform(QTransform::fromTranslate(0, 0));
        QPointF origin = base.map(QPointF(cmd.origin.x, top + pad));
        const qreal left = base.map(QPointF(clip.left(), 0)).x() - origin.x();
        const qreal right = base.map(QPointF(clip.right(), 0)).x() - origin.x();
        for (const QGlyphRun& glyphs : m.glyphs_of(k, r, from, to - from, base.m11()))
          draw_glyphs_between(p, origin, glyphs, left, right, m.size * base.m11());
      } else {
        QTransform at = base;
        at.translate(cmd.origin.x, top + pad);
        p.setTransform(at);
        for (const QGlyphRun& glyphs : m.glyphs_of(k, r, from, to - from, 1)) p.drawGlyphRun(QPointF(0, 0), glyphs);
      }
      p.setTransform(base);
      if (underline) {
        float t = std::max(0.5f, run.underline->thickness);
        float y = baseline + run.underline_pos;
        if (run.underline->wavy) {
          QPainterPath wave;
          float amp = t * 1.5f, step = t * 3;
          wave.moveTo(x0, y);
          bool up = true;
          for (float x = x0 + step; x < x1 + step; x += step, up = !up)
            wave.lineTo(std::min(x, x1), y + (up ? -amp : amp));
          p.save();
          p.setBrush(Qt::NoBrush);
          p.setPen(QPen(to_qcolor(run.underline->color), t));
          p.drawPath(wave);
          p.restore();
        } else {
          p.fillRect(QRectF(x0, y, x1 - x0, t), to_qcolor(run.underline->color));
        }
      }
      if (strikethrough) {
        float t = std::max(0.5f, run.strikethrough->thickness);
        p.fillRect(QRectF(x0, baseline - run.strike_pos - t / 2, x1 - x0, t), to_qcolor(run.strikethrough->color));
      }
    }
  }
  p.setPen(Qt::NoPen);
}

}  // namespace detail

}  // namespace ui
