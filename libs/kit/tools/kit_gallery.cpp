// Opens a real window with the kit's controls: a search field that is clicked, typed into and so focused,
// a second field showing its placeholder, and the six icon assets. Checks what the screen shows and saves a
// screenshot. Run under a display (xvfb-run in the tests): kit-gallery OUTPUT.png
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "base/hang_guard.h"
#include "kit/icon.h"
#include "kit/input.h"
#include "kit/theme.h"
#include "ui/div.h"
#include "ui/window.h"

namespace {

const char* const kIcons[] = {"chevron-left", "chevron-right", "chevron-down", "plus", "search", "ellipsis"};
const char* const kTyped = "Quarterly planning";

struct Gallery {
  ui::Entity<kit::TextInput> search;
  ui::Entity<kit::TextInput> other;

  ui::AnyElement render(ui::Window& window, ui::Context<Gallery>& cx) {
    using namespace ui;
    const kit::Theme& theme = kit::theme(cx.app());
    const Hsla line = hsla(0, 0, 0.86f, 1), focus_ring = theme.accent.with_alpha(0.5f);
    // A bordered field with a leading icon; the ring follows the input's focus.
    auto field = [&](const char* id, const char* icon_name, const Entity<kit::TextInput>& input, Window& w) {
      const bool focused = input.read().focus_handle().is_focused(w);
      return std::move(div()
                           .id(id)
                           .flex_row()
                           .items_center()
                           .gap(8)
                           .w(360)
                           .h(38)
                           .px(12)
                           .rounded(8)
                           .border(1)
                           .border_color(focused ? focus_ring : line)
                           .bg(white())
                           .text_size(15)
                           .child(kit::icon(std::string("icons/") + icon_name + ".svg", 16, theme.muted))
                           .child(div().flex_1().min_w(0).child(kit::text_input(input))));
    };
    Div icons = std::move(div().flex_row().gap(6));
    for (const char* name : kIcons) {
      icons.child(div()
                      .id(std::string("icon-") + name)
                      .flex_col()
                      .items_center()
                      .gap(6)
                      .w(84)
                      .child(div()
                                 .size(40)
                                 .rounded(8)
                                 .bg(hsla(0, 0, 0.96f, 1))
                                 .flex_row()
                                 .items_center()
                                 .justify_center()
                                 .child(kit::icon(std::string("icons/") + name + ".svg", 24)))
                      .child(div().text_size(11).text_color(theme.muted).child(name)));
    }
    return into_element(div()
                            .size_full()
                            .bg(white())
                            .p(28)
                            .flex_col()
                            .gap(14)
                            .text_color(theme.text)
                            .child(div().text_size(20).font_weight(700).child("Component kit"))
                            .child(div()
                                       .text_size(13)
                                       .text_color(theme.muted)
                                       .child("Single-line inputs and icons, drawn in the kit's theme."))
                            .child(field("search-field", "search", search, window))
                            .child(field("open-field", "chevron-right", other, window))
                            .child(div().h(6))
                            .child(std::move(icons)));
  }
};

void send_key(QObject* target, int key, const QString& text) {
  QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &e);
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "kit-gallery.png";
  ui::App app;
  kit::init(app);
  ui::WindowOptions options;
  options.size = {600, 330};
  options.title = "Kit gallery";
  ui::Window& window = ui::Window::open<Gallery>(app, options, [](ui::Window&, ui::Context<Gallery>& cx) {
    return Gallery{kit::new_input(cx.app(), "Find in document"),
                   kit::new_input(cx.app(), "Open a file, or # for a heading")};
  });
  app.run_until([&] { return window.frame_count() > 0; }, base::kHangGuardMs);
  ui::Entity<kit::TextInput> search = window.root<Gallery>()->read().search;
  QObject* target = window.qt_content();

  // A click in the search field focuses it; the text is typed key by key.
  if (auto f = window.inspect_id("search-field")) {
    QPointF at(f->bounds.left() + 200, f->bounds.top() + f->bounds.size.height / 2);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(target, &e);
      app.run_until([&] { return window.settled(); }, base::kHangGuardMs);
    }
  }
  for (const char* c = kTyped; *c; ++c) {
    const char ch = *c;
    const int key = ch == ' '                  ? Qt::Key_Space
                    : (ch >= 'a' && ch <= 'z') ? Qt::Key_A + (ch - 'a')
                                               : Qt::Key_A + (ch - 'A');
    send_key(target, key, QString(QChar(ch)));
    app.run_until([&] { return window.settled(); }, base::kHangGuardMs);
  }

  int failures = 0;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) {
      std::fprintf(stderr, "not so: %s\n", what.c_str());
      ++failures;
    }
  };
  check(search.read().text() == kTyped,
        "the search field holds \"" + std::string(kTyped) + "\": \"" + search.read().text() + "\"");
  check(search.read().focus_handle().is_focused(window), "the search field has the focus");
  check(window.input_handler() != nullptr, "the focused field takes text input");

  // A stroke pixel of each chevron's icon, in the theme's text colour, once the screen shows the window.
  struct Probe {
    int x, y;
    ui::Hsla want;
  };
  std::vector<Probe> probes = {{4, 4, ui::white()}};
  if (auto tile = window.inspect_id("icon-chevron-down")) {
    // The 24 px icon is centred in its 40 px tile at the top of the column; (9, 12) lies on its stroke.
    const float left = tile->bounds.left() + (tile->bounds.size.width - 40) / 2 + 8, top = tile->bounds.top() + 8;
    probes.push_back({int(left + 9), int(top + 12), kit::theme(app).text});
  } else {
    check(false, "the icon row is drawn");
  }
  auto mismatches = [&](const ui::Image& shot, bool report) {
    const float s = window.scale_factor();
    int n = 0;
    for (const Probe& p : probes) {
      // The icon may sit at a fractional offset: any pixel next to the probe will do.
      const ui::Rgba8 want = ui::to_rgba8(p.want);
      ui::Rgba8 got = shot.pixel(int(float(p.x) * s), int(float(p.y) * s));
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy) {
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const ui::Rgba8 q = shot.pixel(int(float(p.x) * s) + dx, int(float(p.y) * s) + dy);
          found = std::abs(q.r - want.r) < 24 && std::abs(q.g - want.g) < 24 && std::abs(q.b - want.b) < 24;
        }
      }
      if (found) continue;
      ++n;
      if (report)
        std::fprintf(stderr, "pixel %d,%d is %d,%d,%d, expected %d,%d,%d\n", p.x, p.y, got.r, got.g, got.b, want.r,
                     want.g, want.b);
    }
    return n;
  };
  // The screen is looked at each time the window's last frame is on it, until the probes match.
  ui::Image shot;
  search.update([](kit::TextInput& t, ui::Context<kit::TextInput>& cx) { t.restart_blink(cx); });
  app.run_until(
      [&] {
        if (!window.settled()) return false;
        shot = window.grab_screen();
        if (!shot.empty() && mismatches(shot, false) == 0) return true;
        // Keep the caret solid for the picture.
        search.update([](kit::TextInput& t, ui::Context<kit::TextInput>& cx) { t.restart_blink(cx); });
        return false;
      },
      base::kHangGuardMs);
  check(!shot.empty(), "the screen shows the window");
  auto saved = shot.empty() ? base::Result<void>() : shot.save_png(out);
  check(saved.has_value(), saved ? "" : "the screenshot is saved: " + saved.error().to_string());
  failures += mismatches(shot, true);
  std::printf("%s: screenshot %s\n", failures ? "FAILED" : "ok", out.c_str());
  return failures ? 1 : 0;
}
