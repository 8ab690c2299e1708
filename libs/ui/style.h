// Style of an element: its flex layout box and how it looks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/geometry.h"
#include "ui/scene.h"

namespace ui {

// A length in logical pixels, a percentage of the parent's content box, or auto.
struct Length {
  // What the value measures.
  enum class Kind { Auto, Px, Percent };
  Kind kind = Kind::Auto;
  float value = 0;
  static Length px(float v) { return {Kind::Px, v}; }
  static Length percent(float v) { return {Kind::Percent, v}; }
  static Length full() { return percent(100); }
  bool is_auto() const { return kind == Kind::Auto; }
  // The length against a base; nothing when auto, or a percentage of an unknown base.
  std::optional<float> resolve(std::optional<float> base) const {
    if (kind == Kind::Px) return value;
    if (kind == Kind::Percent && base) return *base * value / 100;
    return std::nullopt;
  }
  friend bool operator==(const Length&, const Length&) = default;
};

inline Length px(float v) { return Length::px(v); }
inline Length percent(float v) { return Length::percent(v); }

// The main axis of a flex box.
enum class FlexDirection { Row, Column };
// Placement of items on the cross axis.
enum class Align { Start, Center, End, Stretch };
// Placement of items on the main axis.
enum class Justify { Start, Center, End, SpaceBetween };
// In the flow of its parent, or placed by insets in it.
enum class Position { Relative, Absolute };
// The pointer shape over an element.
enum class CursorStyle { Arrow, IBeam, PointingHand };

// Text properties that children inherit; each one set here overrides the inherited value.
struct TextStyleRefinement {
  std::optional<float> size;
  std::optional<int> weight;
  std::optional<bool> italic;
  std::optional<Hsla> color;
  std::optional<std::string> family;
  std::optional<float> line_height;  // logical pixels
  std::optional<bool> strikethrough;
  // Text on one line, cut with an ellipsis when it does not fit.
  std::optional<bool> single_line;
};

// An element's layout box and looks.
struct Style {
  // Layout. A box without `flex` set stacks its children vertically, stretched to its width.
  FlexDirection direction = FlexDirection::Column;
  float grow = 0;
  float shrink = 1;
  Length basis;
  Length width, height;
  Length min_width, min_height;  // auto: the content's min-content size
  Length max_width, max_height;  // auto: no limit
  Edges padding;
  Edges margin;     // may be negative
  float gap_x = 0;  // between columns (items of a row)
  float gap_y = 0;  // between rows (items of a column)
  Align align_items = Align::Stretch;
  std::optional<Align> align_self;
  Justify justify = Justify::Start;
  Position position = Position::Relative;
  std::optional<float> left, top, right, bottom;  // insets of an absolute box
  bool clip_x = false, clip_y = false;            // overflow hidden

  // Looks.
  Hsla background;
  std::optional<Hsla> hover_background;
  // The colour of the box's own text leaves (its direct text children) while the pointer is over it.
  std::optional<Hsla> hover_text_color;
  Edges border_widths;
  Hsla border_color;
  Corners radii;
  std::vector<BoxShadow> shadows;
  std::optional<CursorStyle> cursor;
  // Keeps the pointer from hovering what lies under this box.
  bool occlude = false;

  TextStyleRefinement text;
};

}  // namespace ui
