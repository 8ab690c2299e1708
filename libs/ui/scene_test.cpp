#include "ui/scene.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/text.h"

namespace ui {
namespace {

const Hsla kRed = rgb(0xff0000);
const Hsla kBlue = rgb(0x0000ff);
const Rgba8 kRed8{255, 0, 0, 255};
const Rgba8 kBlue8{0, 0, 255, 255};
const Rgba8 kNone{0, 0, 0, 0};

class SceneTest : public ::testing::Test {
 protected:
  App app;  // QPainter on images needs the Qt application for fonts and paint engines
};

TEST(Colour, HslaConvertsToRgbAndBack) {
  struct Case {
    uint32_t hex;
  } cases[] = {{0xff0000}, {0x00ff00}, {0x0000ff}, {0x336699}, {0xffffff}, {0x000000}, {0x7f7f7f}};
  for (auto c : cases) {
    Rgba8 v = to_rgba8(rgb(c.hex));
    EXPECT_EQ((uint32_t(v.r) << 16) | (uint32_t(v.g) << 8) | v.b, c.hex) << std::hex << c.hex;
    EXPECT_EQ(v.a, 255);
  }
  EXPECT_EQ(to_rgba8(hsla(0, 1, 0.5f, 0.5f)), (Rgba8{255, 0, 0, 128}));
}

// A 1 px border at fractional coordinates lands on whole pixels: the snapped edges carry the full border
// colour, the inside the background, the outside nothing.
TEST_F(SceneTest, BorderAtFractionalCoordinatesIsCrisp) {
  Scene scene;
  scene.quad(Quad{bounds(10.4f, 20.6f, 30.3f, 15.2f), {}, kBlue, Edges::all(1), kRed});
  Image img = scene.render({64, 48});
  // Edges snap to x 10..41, y 21..36.
  struct Case {
    int x, y;
    Rgba8 want;
  } cases[] = {
      {10, 25, kRed8},  {40, 25, kRed8},  {20, 21, kRed8},  {20, 35, kRed8},  // the four borders
      {11, 22, kBlue8}, {39, 34, kBlue8}, {25, 28, kBlue8},                   // inside
      {9, 25, kNone},   {41, 25, kNone},  {20, 20, kNone},  {20, 36, kNone},  // just outside
  };
  for (auto c : cases) EXPECT_EQ(img.pixel(c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST_F(SceneTest, BordersPerSide) {
  Scene scene;
  scene.quad(Quad{bounds(0, 0, 20, 20), {}, transparent(), Edges{0, 0, 2, 0}, kRed});
  Image img = scene.render({20, 20});
  EXPECT_EQ(img.pixel(10, 18), kRed8);
  EXPECT_EQ(img.pixel(10, 19), kRed8);
  EXPECT_EQ(img.pixel(10, 17), kNone);
  EXPECT_EQ(img.pixel(0, 10), kNone);
  EXPECT_EQ(img.pixel(10, 0), kNone);
}

TEST_F(SceneTest, CornerRadiiLeaveCornersTransparent) {
  struct Case {
    std::string name;
    Corners radii;
    bool top_clear, bottom_clear;
  } cases[] = {
      {"all 9", Corners::all(9), true, true},
      {"top only", Corners{9, 9, 0, 0}, true, false},
      {"square", Corners{}, false, false},
  };
  for (const auto& c : cases) {
    Scene scene;
    scene.quad(fill(bounds(10, 10, 40, 30), kBlue, c.radii));
    Image img = scene.render({60, 50});
    auto clear = [&](int x, int y) { return img.pixel(x, y).a == 0; };
    EXPECT_EQ(clear(10, 10), c.top_clear) << c.name;
    EXPECT_EQ(clear(49, 10), c.top_clear) << c.name;
    EXPECT_EQ(clear(10, 39), c.bottom_clear) << c.name;
    EXPECT_EQ(clear(49, 39), c.bottom_clear) << c.name;
    EXPECT_EQ(img.pixel(30, 25), kBlue8) << c.name;
    EXPECT_EQ(img.pixel(10, 25), kBlue8) << c.name;  // the straight edges stay filled
  }
}

// A rounded box with a border is a ring around its background: the corners stay clear, the straight
// edges carry the border, the middle the background (also when the border is wider on one side).
TEST_F(SceneTest, RoundedBorderIsARingAroundTheBackground) {
  struct Case {
    const char* name;
    Edges widths;
    Hsla background;
  } cases[] = {
      {"1 px, filled", Edges::all(1), kBlue},
      {"2 px, hollow", Edges::all(2), transparent()},
      {"thick left", Edges{1, 1, 1, 4}, kBlue},
  };
  for (const auto& c : cases) {
    Scene scene;
    scene.quad(Quad{bounds(10, 10, 40, 30), Corners::all(8), c.background, c.widths, kRed});
    Image img = scene.render({60, 50});
    const Rgba8 middle = c.background.visible() ? kBlue8 : kNone;
    EXPECT_EQ(img.pixel(10, 10).a, 0) << c.name;  // corners
    EXPECT_EQ(img.pixel(49, 39).a, 0) << c.name;
    EXPECT_EQ(img.pixel(30, 10), kRed8) << c.name;  // top edge
    EXPECT_EQ(img.pixel(30, 39), kRed8) << c.name;  // bottom edge
    EXPECT_EQ(img.pixel(10, 25), kRed8) << c.name;  // left edge
    EXPECT_EQ(img.pixel(49, 25), kRed8) << c.name;  // right edge
    EXPECT_EQ(img.pixel(30, 25), middle) << c.name;
    EXPECT_EQ(img.pixel(10 + int(c.widths.left), 25), middle) << c.name << ": just inside the left border";
  }
}

// A tall rounded quad (a code block's background) is drawn as a short one whose middle rows repeat: its
// ends are the short quad's ends and every row between them is the short quad's middle row.
TEST_F(SceneTest, TallRoundedQuadRepeatsTheMiddleOfAShortOne) {
  struct Case {
    const char* name;
    Edges widths;
    float scale;
  } cases[] = {
      {"filled", Edges{}, 1},
      {"bordered", Edges::all(1), 1},
      {"thick left, scale 2", Edges{1, 1, 2, 4}, 2},
  };
  for (const auto& c : cases) {
    const auto draw = [&](float height) {
      Scene scene;
      scene.quad(Quad{bounds(4, 4, 60, height), Corners::all(8), kBlue, c.widths, kRed});
      return scene.render({68, height + 8}, c.scale);
    };
    const Image short_quad = draw(50), tall = draw(400);
    const int s = int(c.scale), w = short_quad.width();
    const auto same_row = [&](int tall_y, int short_y) {
      for (int x = 0; x < w; ++x)
        if (!(tall.pixel(x, tall_y) == short_quad.pixel(x, short_y))) return false;
      return true;
    };
    for (int y = 0; y < 29 * s; ++y) {
      EXPECT_TRUE(same_row(y, y)) << c.name << ": top row " << y;
      EXPECT_TRUE(same_row(tall.height() - 1 - y, short_quad.height() - 1 - y)) << c.name << ": bottom row " << y;
    }
    for (int y = 29 * s; y < tall.height() - 29 * s; ++y)
      EXPECT_TRUE(same_row(y, 29 * s)) << c.name << ": middle row " << y;
    EXPECT_EQ(tall.pixel(4 * s, 4 * s).a, 0) << c.name;  // a corner
    EXPECT_EQ(tall.pixel(34 * s, 200 * s), kBlue8) << c.name;
  }
}

// Text, like quads, is left out of the display list when it lies wholly outside the clip or the viewport.
TEST_F(SceneTest, TextOutsideTheClipIsLeftOut) {
  TextRun run;
  run.len = 7;
  auto line = TextSystem::get().shape_line("Heading", 16, {run});
  auto count_text = [](const Scene& s) {
    size_t n = 0;
    for (const auto& c : s.commands()) n += std::holds_alternative<TextCmd>(c);
    return n;
  };
  Scene scene;
  scene.set_viewport(bounds(0, 0, 200, 100));
  scene.text(TextCmd{line, {10, 10}, 20});    // inside
  scene.text(TextCmd{line, {10, 95}, 20});    // partly inside
  scene.text(TextCmd{line, {10, 500}, 20});   // far below
  scene.text(TextCmd{line, {-400, 10}, 20});  // far left
  EXPECT_EQ(count_text(scene), 2u);
  scene.push_clip(bounds(0, 0, 200, 40));
  scene.text(TextCmd{line, {10, 60}, 20});  // inside the viewport, below the clip
  scene.text(TextCmd{line, {10, 30}, 20});
  scene.pop_clip();
  EXPECT_EQ(count_text(scene), 3u);
  scene.clear();
  scene.text(TextCmd{line, {10, 500}, 20});  // no viewport after clear(): nothing limits it
  EXPECT_EQ(count_text(scene), 1u);
}

TEST_F(SceneTest, ShadowDarkensBelowTheBoxNotAbove) {
  Scene scene;
  Bounds box = bounds(20, 30, 60, 30);
  scene.shadow(box, Corners::all(6), BoxShadow{hsla(0, 0, 0, 0.6f), {0, 6}, 8, 0});
  scene.quad(fill(box, white(), Corners::all(6)));
  Image img = scene.render({100, 100}, 1, white());
  Rgba8 below = img.pixel(50, 62), above = img.pixel(50, 20), box_px = img.pixel(50, 45);
  EXPECT_LT(below.r, 230) << "below the box";
  EXPECT_EQ(above, (Rgba8{255, 255, 255, 255})) << "above the box";
  EXPECT_GT(img.pixel(50, 27).r, below.r + 50) << "the offset pushes the shadow down";
  EXPECT_EQ(box_px, (Rgba8{255, 255, 255, 255})) << "the box covers its shadow";
  // Darker nearer the box: the blur fades out.
  EXPECT_LT(img.pixel(50, 62).r, img.pixel(50, 68).r);

  size_t cached = shadow_cache_size();
  scene.render({100, 100});
  EXPECT_EQ(shadow_cache_size(), cached) << "the same shadow reuses its blurred image";
}

TEST_F(SceneTest, ClipCutsAQuadUntilPopped) {
  Scene scene;
  scene.push_clip(bounds(0, 0, 20, 20));
  scene.push_clip(bounds(10, 0, 40, 40));  // intersects with the outer clip: 10..20
  scene.quad(fill(bounds(0, 0, 40, 40), kRed));
  scene.pop_clip();
  scene.pop_clip();
  scene.quad(fill(bounds(30, 30, 5, 5), kBlue));
  Image img = scene.render({40, 40});
  EXPECT_EQ(img.pixel(15, 15), kRed8);
  EXPECT_EQ(img.pixel(5, 5), kNone);
  EXPECT_EQ(img.pixel(25, 5), kNone);
  EXPECT_EQ(img.pixel(15, 25), kNone);
  EXPECT_EQ(img.pixel(32, 32), kBlue8);
}

TEST_F(SceneTest, ImageWithCornerRadiiAndDeviceScale) {
  Scene fill_scene;
  fill_scene.quad(fill(bounds(0, 0, 8, 8), kRed));
  Image red = fill_scene.render({8, 8});
  Scene scene;
  scene.image(bounds(4, 4, 20, 20), Corners::all(8), red);
  Image img = scene.render({30, 30}, 2);
  EXPECT_EQ(img.width(), 60);
  EXPECT_EQ(img.pixel(28, 28), kRed8);  // centre, in device pixels
  EXPECT_EQ(img.pixel(8, 8).a, 0);      // the rounded corner
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Readback bytes are wrapped as they are: the image's pixels are the very buffer handed in.
TEST(ImageFromBgra, WrapsTheBytesWithoutConverting) {
  std::vector<uint8_t> bytes = {10, 20, 30, 255, 0, 0, 255, 255, 255, 0, 0, 255, 1, 2, 3, 255};
  const uint8_t* buffer = bytes.data();
  Image img = Image::from_bgra(2, 2, std::move(bytes));
  ASSERT_FALSE(img.empty());
  EXPECT_EQ(img.qimage().constBits(), buffer);
  EXPECT_EQ(img.pixel(0, 0), (Rgba8{30, 20, 10, 255}));
  EXPECT_EQ(img.pixel(1, 0), (Rgba8{255, 0, 0, 255}));
  EXPECT_EQ(img.pixel(0, 1), (Rgba8{0, 0, 255, 255}));
  EXPECT_EQ(img.pixel(1, 1), (Rgba8{3, 2, 1, 255}));
  // Copies share the pixels.
  Image copy = img;
  EXPECT_EQ(copy.key(), img.key());

  EXPECT_TRUE(Image::from_bgra(2, 2, std::vector<uint8_t>(15)).empty());
  EXPECT_TRUE(Image::from_bgra(0, 2, {}).empty());
}

// pixel() gives straight colour although the image keeps premultiplied pixels: a half-transparent red
// stored as (128, 0, 0, 128) reads back as full red at half alpha.
TEST(ImagePixel, GivesStraightColourOfPremultipliedPixels) {
  std::vector<uint8_t> bytes = {0, 0, 128, 128, 0, 0, 0, 0};  // B, G, R, A premultiplied, then transparent
  Image img = Image::from_bgra(2, 1, std::move(bytes));
  ASSERT_FALSE(img.empty());
  const Rgba8 half = img.pixel(0, 0);
  EXPECT_EQ(half.a, 128);
  EXPECT_GE(half.r, 254);
  EXPECT_EQ(half.g, 0);
  EXPECT_EQ(half.b, 0);
  EXPECT_EQ(img.pixel(1, 0).a, 0);
}

}  // namespace
}  // namespace ui
