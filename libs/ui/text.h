// Text shaping, wrapping, hit testing and painting. Offsets at this API are UTF-8 byte offsets; UTF-16
// exists only inside, and through the maps each layout carries for the text-input interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/geometry.h"

namespace ui {

class Window;

// A font family, weight and slant.
struct Font {
  std::string family;  // ".SystemUIFont", empty or missing: the system UI font
  int weight = 400;    // 100 to 900
  bool italic = false;
  friend bool operator==(const Font&, const Font&) = default;
};

// An underline: colour, thickness, straight or wavy.
struct UnderlineStyle {
  Hsla color;
  float thickness = 1;
  bool wavy = false;
  friend bool operator==(const UnderlineStyle&, const UnderlineStyle&) = default;
};

// A line through the text: colour and thickness.
struct StrikethroughStyle {
  Hsla color;
  float thickness = 1;
  friend bool operator==(const StrikethroughStyle&, const StrikethroughStyle&) = default;
};

// A styled stretch of text, `len` UTF-8 bytes long. Runs that end inside a character are moved to its end;
// runs past the text are cut; text after the last run takes the last run's style.
struct TextRun {
  uint64_t len = 0;
  Font font;
  Hsla color = black();
  std::optional<Hsla> background;
  std::optional<UnderlineStyle> underline;
  std::optional<StrikethroughStyle> strikethrough;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// One line of text shaped at a font size: unwrapped, or wrapped at a width into sub-lines.
class ShapedLine {
 public:
  struct Impl;
  explicit ShapedLine(std::unique_ptr<Impl> impl);
  ~ShapedLine();

  const std::string& text() const;
  uint64_t len() const { return text().size(); }
  float font_size() const;
  // The widest sub-line.
  float width() const;
  // Byte offsets where the second and later sub-lines start.
  const std::vector<uint64_t>& wrap_boundaries() const;
  size_t sub_line_count() const { return wrap_boundaries().size() + 1; }
  float sub_line_width(size_t sub_line) const;
  // Height of the natural text box (ascent + descent) of the tallest sub-line.
  float text_height() const;

  // The sub-line holding an offset: an offset at a soft-wrap boundary starts the next sub-line.
  size_t sub_line_of(uint64_t index) const;
  // x of an offset within its sub-line, and the top of that sub-line at the line height. Nothing past the
  // end of the text; an offset inside a character counts as the character's start.
  std::optional<Point> position_for_index(uint64_t index, float line_height) const;
  float x_for_index(uint64_t index) const;
  // The offset closest to a point; far left or right give the start or end of the sub-line at that y.
  uint64_t closest_index_for_position(Point p, float line_height) const;
  uint64_t closest_index_for_x(float x) const { return closest_index_for_position({x, 0}, 1); }

  // Identifies what one sub-line draws: its text, styles, fonts and metrics. Two sub-lines with one key,
  // placed alike, paint the same pixels.
  uint64_t sub_line_key(size_t sub_line) const;
  // For an earlier version of this line drawn in the same place: the x (from the line's origin) left of
  // which its sub-line k and this line's paint the same pixels, but for glyphs that reach out of their
  // boxes. 0 when that cannot be told.
  float same_left_of(size_t sub_line, const ShapedLine& before) const;

  uint64_t utf16_for_utf8(uint64_t index) const;
  uint64_t utf8_for_utf16(uint64_t index) const;
  uint64_t utf16_len() const;

  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

using ShapedLinePtr = std::shared_ptr<const ShapedLine>;

// Shapes text; an App global. Layouts are cached by (text, size, runs, wrap width) and kept for two frames
// of the window that used them, so rows laid out again in its next frame cost little. A wrapped line that
// misses the cache lays out again only the sub-lines from an edit on, when one of the lines the window
// shaped last is the same line before the edit.
class TextSystem {
 public:
  TextSystem();
  ~TextSystem();
  TextSystem(TextSystem&&) noexcept;
  TextSystem& operator=(TextSystem&&) noexcept;

  // The App's text system.
  static TextSystem& get();

  ShapedLinePtr shape_line(std::string_view text, float font_size, const std::vector<TextRun>& runs);
  // Splits at "\n" and shapes each line wrapped at the width (not wrapped without one).
  base::Result<std::vector<ShapedLinePtr>> shape_text(std::string_view text, float font_size,
                                                      const std::vector<TextRun>& runs,
                                                      std::optional<float> wrap_width);
  // The widest word (or line part between spaces): the narrowest the text can wrap without breaking words.
  float min_content_width(std::string_view text, float font_size, const std::vector<TextRun>& runs);
  // Frames of one owner (a window): layouts it did not use in this frame or its one before are dropped
  // at the end of its frame; other owners' frames leave them alone. Shaping outside a frame has owner 0.
  void begin_frame(uint64_t owner);
  void finish_frame();
  // Drops an owner's layouts (a closed window).
  void forget(uint64_t owner);

  // Cache hits and misses since the text system was made; of the misses, the UTF-16 units laid out and the
  // sub-lines taken over from an earlier version of the line.
  struct Stats {
    uint64_t hits = 0;
    uint64_t misses = 0;
    uint64_t shaped_units = 0;
    uint64_t reused_sub_lines = 0;
  };
  Stats stats() const { return stats_; }

  // The family that is drawn for a requested one.
  std::string resolve_family(std::string_view family) const;
  // The system's UI and monospace families.
  static std::string ui_family();
  static std::string monospace_family();

 private:
  ShapedLinePtr cached(std::string_view text, float size, const std::vector<TextRun>& runs, std::optional<float> wrap,
                       bool words_only);
  std::vector<ShapedLinePtr> shape_lines(std::string_view text, float size, const std::vector<TextRun>& runs,
                                         std::optional<float> wrap, bool words_only);
  struct Cache;
  std::unique_ptr<Cache> cache_;
  Stats stats_;
};

// Paints a shaped line with its top-left at origin, each sub-line `line_height` high with its glyphs
// centred vertically: the run backgrounds, then (in a later call) the glyphs with underlines and
// strikethroughs.
void paint_line_background(Window& window, const ShapedLinePtr& line, Point origin, float line_height);
void paint_line(Window& window, const ShapedLinePtr& line, Point origin, float line_height);

}  // namespace ui
