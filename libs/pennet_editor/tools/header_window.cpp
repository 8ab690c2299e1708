// Opens a real editor window on a display (xvfb-run in the tests) on a note of the example folder, with
// the format bar pinned, clicks the bar's "format-more" button and checks on the grabbed screen that the
// insert menu shows below the header, over the page, with the pinned controls drawn active. Saves the
// screenshot.
// Usage: header-window NOTES_FOLDER [SCREENSHOT.png]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/checks.h"
#include "base/fs.h"
#include "base/hang_guard.h"
#include "kit/theme.h"
#include "pennet_doc/slash.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/fake_services.h"
#include "ui/window.h"

namespace {

using pennet_editor::view::Editor;

using base::checks::check;
using base::checks::failures;

// The count is read before the request, so only a frame drawn after this call ends the wait. The
// wait pumps the app itself and is bounded by kHangGuardMs.
void next_frame(ui::App& app, ui::Window& w) {
  const uint64_t before = w.frame_count();
  w.request_frame();
  app.run_until([&] { return w.frame_count() > before; }, base::kHangGuardMs);
}

// A colour as drawn over an opaque one.
ui::Rgba8 over(ui::Hsla top, ui::Hsla under) {
  // Ordinary source-over blending, channel by channel, weighted by the top colour's alpha. A top
  // channel of 0 at alpha 51 over 255 gives 0 * 0.2 + 255 * 0.8 = 204. The under colour's own
  // alpha is not used, so it has to be opaque for the result to match the screen.
  const ui::Rgba8 c = ui::to_rgba8(top), u = ui::to_rgba8(under);
  const auto mix = [&](int a, int b) { return uint8_t(std::lround(a * c.a / 255.0 + b * (1 - c.a / 255.0))); };
  return {mix(c.r, u.r), mix(c.g, u.g), mix(c.b, u.b), 255};
}

// Allows a difference of up to 3 in each channel, for rounding in the drawing: 250 matches 253 but
// not 254. Alpha is left out of the comparison.
bool near(ui::Rgba8 a, ui::Rgba8 b) {
  return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: header-window NOTES_FOLDER [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string shot_path = argc > 2 ? argv[2] : "header-window.png";
  ::unsetenv("PENNET_THEME");
  ui::App app;
  kit::init(app);
  pennet_editor::tokens::init(app);
  pennet_editor::view::fake::Installed fakes;
  // Set before the editor is opened, so the first frames already have the pinned bar. The lookup
  // of "format-more" below depends on it, since nothing here turns the bar on in the editor.
  fakes.workspace->pinned = true;
  fakes.install(app, base::system_clock());

  const std::string path = folder + "/Lists.md";
  // Reads at most 1 << 20 = 1,048,576 bytes. A check only records its failure and goes on, so each
  // result that is dereferenced later has its own early return.
  auto read = base::fs::read_file(path, 1 << 20);
  check(bool(read), "read " + path);
  if (!read) return 1;
  ui::Window& w =
      ui::Window::open<Editor>(app, pennet_editor::view::fixed_window_options(path),
                               [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(*read, path, cx); });
  ui::Entity<Editor> editor = *w.root<Editor>();
  // The editor gets its folder by hand, because no sidebar listing runs here. The caret goes to
  // text().size(), the position after the last character.
  editor.update([&](Editor& e, ui::Context<Editor>&) {
    e.folder.emplace();
    e.folder->path = folder;
    e.doc.place_caret(e.doc.text().size());
  });
  w.focus(editor.read().focus);
  // The button is looked up by its laid-out bounds, so the view has to be drawn before the lookup.
  for (int i = 0; i < 3; ++i) next_frame(app, w);

  const auto more = w.inspect_id("format-more");
  check(more.has_value(), "the pinned bar shows without format_bar set");
  if (!more) return 1;
  // The centre of the button: an origin of 100 and a width of 24 give 112. The same point is used
  // again below to work out where the menu should stand.
  const ui::Point at{more->bounds.origin.x + more->bounds.size.width / 2,
                     more->bounds.origin.y + more->bounds.size.height / 2};
  // The move comes first so that the button is under the pointer when it is pressed. Press and
  // release at one point make a single click.
  w.dispatch_mouse_move(at);
  w.dispatch_mouse_down(at);
  w.dispatch_mouse_up(at);
  for (int i = 0; i < 3; ++i) next_frame(app, w);
  // Let the window reach the screen before grabbing it.
  app.run_until([&] { return w.settled(); }, base::kHangGuardMs);

  const auto tokens = pennet_editor::tokens::current(app);
  // A reference into what tokens holds, so tokens has to stay in scope as long as t is used.
  const auto& t = *tokens;
  const auto menu = w.inspect_id("menu");
  // The expected number of entries comes from the command table, so a new slash command needs no
  // change here. The order of the tests keeps shown() from being dereferenced while no menu is
  // open.
  check(menu && editor.read().popup_menu.shown() &&
            editor.read().popup_menu.shown()->entries.size() == pennet_doc::slash::commands().size(),
        "format-more opens the insert menu of every slash command");
  if (!menu) return 1;
  // With the click at x = 400 the left edge is expected at 220, and with a header 44 high the top
  // edge at 40, so the menu overlaps the header by 4 px.
  check(std::abs(menu->bounds.origin.x - (at.x - 180)) < 0.5f &&
            std::abs(menu->bounds.origin.y - (t.header.height - 4)) < 0.5f,
        "the menu opens at the pointer less 180 px, just under the header");
  check(std::abs(menu->bounds.size.width - 230) < 0.5f, "the insert menu is 230 px wide");

  const ui::Image shot = w.grab_screen();
  check(!shot.empty(), "the screen shows the window");
  if (shot.empty()) return 1;
  // A screenshot that can't be saved is printed but doesn't fail the run; the checks read the
  // pixels from memory.
  if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  const float scale = w.scale_factor();
  // Turns window coordinates into pixels of the grabbed image. At a scale of 2, x = 10.6 becomes
  // 21.2 and reads column 21.
  const auto screen = [&](float x, float y) {
    return shot.pixel(int(std::floor(x * scale)), int(std::floor(y * scale)));
  };
  // Samples 3 px in from the left edge at half height, to hit the control's fill rather than its
  // outline or what is drawn in its middle.
  const auto inside_left = [](const ui::Bounds& b) {
    return ui::Point{b.origin.x + 3, b.origin.y + b.size.height / 2};
  };

  // The panel's own background covers the page below the header, between its rows.
  const ui::Point in_panel{menu->bounds.origin.x + t.menu.pad / 2 + 1,
                           menu->bounds.origin.y + menu->bounds.size.height / 2};
  // The sample lies pad / 2 + 1 px from the panel's left edge: with a pad of 8 that is 5 px, past
  // the border and still short of the rows.
  check(near(screen(in_panel.x, in_panel.y), ui::to_rgba8(t.color.background)),
        "the panel's padding shows its background");
  // Half a pixel in falls within the outermost column at a scale of 1. The check asks only for a
  // colour other than the background, so it doesn't depend on the border's exact shade.
  const ui::Point border{menu->bounds.origin.x + 0.5f, menu->bounds.origin.y + menu->bounds.size.height / 2};
  check(!near(screen(border.x, border.y), ui::to_rgba8(t.color.background)), "the panel's border is drawn");
  if (const auto pin = w.inspect_id("format-pin")) {
    const ui::Point p = inside_left(pin->bounds);
    // The line colour is blended over the background first, because a translucent colour never
    // reaches the screen as it is defined. The accent below is compared directly.
    check(near(screen(p.x, p.y), over(t.color.line, t.color.background)), "the pin is drawn active");
  }
  if (const auto toggle = w.inspect_id("format-toggle")) {
    const ui::Point p = inside_left(toggle->bounds);
    check(near(screen(p.x, p.y), ui::to_rgba8(t.color.accent)), "Aa is drawn active on the accent");
  }
  if (const auto first = w.inspect_id("menu-item:0"))
    check(first->text.find(pennet_doc::slash::commands()[0].title) == 0, "the first row is " + first->text);
  std::printf("%s; screenshot %s\n", failures ? "FAILED" : "ok", shot_path.c_str());
  // The exit status is 1 when a check failed and 2, above, when the arguments are missing.
  return failures ? 1 : 0;
}
