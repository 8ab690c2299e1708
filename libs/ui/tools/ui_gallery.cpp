// Opens a real window with a small gallery of what the framework draws, checks that the screen shows
// it, and saves a screenshot. Run under a display (xvfb-run in the tests): ui-gallery OUTPUT.png
#include <cstdio>
#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/window.h"

namespace {

struct Gallery {
  ui::AnyElement render(ui::Window&, ui::Context<Gallery>&) {
    return ui::canvas([](ui::Bounds b, ui::Window& w) {
      using namespace ui;
      float x = b.left() + 24, y = b.top() + 24;
      w.paint_quad(fill(bounds(x, y, 120, 70), rgb(0x2f6fde)));
      w.paint_quad(Quad{bounds(x + 140.5f, y + 0.5f, 120, 70), Corners::all(9), rgb(0xfff4d6), Edges::all(1), rgb(0xd08a00)});
      w.paint_quad(fill(bounds(x + 280, y, 120, 70), rgb(0x1f9d55), Corners{12, 12, 0, 0}));
      w.paint_quad(Quad{bounds(x + 420, y, 120, 70), Corners::all(35), transparent(), Edges{3, 3, 3, 3}, rgb(0xc02942)});

      Bounds card = bounds(x, y + 110, 220, 110);
      w.paint_shadows(card, Corners::all(10),
                      {BoxShadow{hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, BoxShadow{hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}});
      w.paint_quad(Quad{card, Corners::all(10), white(), Edges::all(1), hsla(0, 0, 0.85f, 1)});

      Bounds clipped = bounds(x + 260, y + 110, 220, 110);
      w.paint_quad(outline(clipped, hsla(0, 0, 0.6f, 1)));
      w.with_content_mask(clipped.inset(10), [&] {
        for (int i = 0; i < 6; ++i) {
          w.paint_quad(fill(bounds(x + 230 + float(i) * 45, y + 100 + float(i) * 12, 60, 40),
                            hsla(float(i) / 6, 0.7f, 0.55f, 1), Corners::all(6)));
        }
      });
    });
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "gallery.png";
  ui::App app;
  ui::WindowOptions options;
  options.size = {600, 300};
  options.title = "Gallery";
  ui::Window& window = ui::Window::open<Gallery>(app, options, [](ui::Window&, ui::Context<Gallery>&) { return Gallery{}; });
  app.run_until([&] { return window.frame_count() > 0; }, 5000);
  app.run_for(300);  // let the window manager map and expose the window

  ui::Image shot = window.grab_screen();
  if (shot.empty()) {
    std::fprintf(stderr, "could not grab the window from the screen\n");
    return 1;
  }
  if (auto saved = shot.save_png(out); !saved) {
    std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
    return 1;
  }
  struct Probe {
    int x, y;
    ui::Hsla want;
  };
  float s = window.scale_factor();
  std::vector<Probe> probes = {
      {84, 59, ui::rgb(0x2f6fde)},   // the plain quad
      {224, 59, ui::rgb(0xfff4d6)},  // inside the bordered, rounded quad
      {24 + 280 + 60, 59, ui::rgb(0x1f9d55)},
      {10, 10, ui::white()},
  };
  int failures = 0;
  for (const auto& p : probes) {
    ui::Rgba8 got = shot.pixel(int(float(p.x) * s), int(float(p.y) * s));
    ui::Rgba8 want = ui::to_rgba8(p.want);
    if (got.r != want.r || got.g != want.g || got.b != want.b) {
      std::fprintf(stderr, "pixel %d,%d is %d,%d,%d, expected %d,%d,%d\n", p.x, p.y, got.r, got.g, got.b, want.r,
                   want.g, want.b);
      ++failures;
    }
  }
  std::printf("%s: %d of %zu probes match; screenshot %s\n", failures ? "FAILED" : "ok",
              int(probes.size()) - failures, probes.size(), out.c_str());
  return failures ? 1 : 0;
}
