// The display list of one frame: what a window draws, in paint order. The window replays it with
// QPainter; tests replay the same list into an Image.
#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ui/geometry.h"
#include "ui/image.h"

namespace ui {

class ShapedLine;

// A rectangle with four corner radii, a background and four border widths in one colour.
struct Quad {
  Bounds bounds;
  Corners radii;
  Hsla background;
  Edges border_widths;
  Hsla border_color;
};

Quad fill(Bounds b, Hsla color, Corners radii = {});
Quad outline(Bounds b, Hsla color, float width = 1, Corners radii = {});

// A drop shadow: colour, offset, blur radius and spread.
struct BoxShadow {
  Hsla color;
  Point offset;
  float blur = 0;
  float spread = 0;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// A shadow painted under a rounded box.
struct ShadowCmd {
  Bounds bounds;
  Corners radii;
  BoxShadow shadow;
};

// An image drawn into bounds, clipped to corner radii.
struct ImageCmd {
  Bounds bounds;
  Corners radii;
  Image image;
};

// Starts clipping to bounds (intersected with the current clip).
struct PushClip {
  Bounds bounds;
};
// Ends the innermost clip.
struct PopClip {};

// One pass of a shaped line: its run backgrounds, or its glyphs with underlines and strikethroughs.
struct TextCmd {
  std::shared_ptr<const ShapedLine> line;
  Point origin;
  float line_height = 0;
  bool backgrounds = false;
};

using Command = std::variant<Quad, ShadowCmd, ImageCmd, PushClip, PopClip, TextCmd>;

// A frame's display list: paint commands in order, replayed onto a QPainter or into an image.
class Scene {
 public:
  void clear();
  void quad(const Quad& q);
  void shadow(Bounds b, Corners radii, const BoxShadow& s);
  void image(Bounds b, Corners radii, Image img);
  void text(TextCmd cmd);
  // Clips what follows to `b` intersected with the current clip, until the matching pop.
  void push_clip(Bounds b);
  void pop_clip();
  // The current clip (content mask): the viewport when nothing is pushed, unbounded without one.
  Bounds clip() const;
  // The area the scene is drawn into (a window's): what lies wholly outside it is left out like what lies
  // outside a clip. Cleared by clear().
  void set_viewport(Bounds b) { viewport_ = b; }
  const std::optional<Bounds>& viewport() const { return viewport_; }

  const std::vector<Command>& commands() const { return commands_; }

  // Replays the scene into a new image of the given logical size at a device scale.
  Image render(Size size, float scale = 1, Hsla background = transparent()) const;

 private:
  std::vector<Command> commands_;
  std::vector<Bounds> clips_;
  std::optional<Bounds> viewport_;
};

// How many blurred shadow images are cached; for tests of the cache.
size_t shadow_cache_size();

}  // namespace ui
