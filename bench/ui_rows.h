// Windows and sidebar rows for the UI framework's benchmarks: an App on the offscreen platform, a window
// whose root view is a closure, and note and folder rows shaped like the sidebar's.
#pragma once

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <functional>
#include <string>

#include "ui/div.h"
#include "ui/list.h"
#include "ui/qt_paint.h"

namespace bench_ui {

// A root view that renders whatever the benchmark asks.
struct Root {
  std::function<ui::AnyElement(ui::Window&)> build;
  ui::AnyElement render(ui::Window& w, ui::Context<Root>&) { return build(w); }
};

// The App, made once on the offscreen platform.
inline ui::App& app() {
  static ui::App* a = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new ui::App();
  }();
  return *a;
}

inline ui::Window& open(ui::Size size, std::function<ui::AnyElement(ui::Window&)> build) {
  ui::WindowOptions o;
  o.size = size;
  o.show = false;
  return ui::Window::open<Root>(app(), o, [&](ui::Window&, ui::Context<Root>&) { return Root{std::move(build)}; });
}

// Draws a frame: build, layout, prepaint and paint into the display list.
inline void frame(ui::Window& w) {
  w.request_frame();
  w.draw_if_needed();
}

// Replays the last display list into an image of the window's size at a device scale.
class Replayer {
 public:
  Replayer(ui::Size size, float scale)
      : image_(int(size.width * scale), int(size.height * scale), QImage::Format_ARGB32_Premultiplied), scale_(scale) {
    app();  // painting needs the Qt application
  }
  void replay(const ui::Scene& scene) {
    image_.fill(Qt::white);
    QPainter p(&image_);
    p.scale(scale_, scale_);
    ui::detail::replay(scene, p, scale_);
  }

 private:
  QImage image_;
  float scale_;
};

// A sidebar row: a folder (one line with a chevron box) or a note (title and meta line), rounded, with a
// hover background; every fifth note is the open one.
inline ui::AnyElement sidebar_row(size_t i) {
  using namespace ui;
  const Hsla hover = rgb(0xeeeeee), muted = rgb(0x888888);
  Div row = std::move(
      div().id("tree-line", i).w_full().flex_row().items_center().rounded(6).hover_bg(hover).cursor_pointer());
  if (i % 7 == 0) {
    row.h(28)
        .pl(8)
        .gap(6)
        .font_weight(500)
        .text_size(13)
        .child(div().w(12).flex_none().h(12).bg(muted).rounded(2))
        .child(div().min_w(0.f).truncate().child("Folder " + std::to_string(i)));
  } else {
    if (i % 5 == 0) row.bg(hover);
    row.h(46).px(10).child(
        div()
            .flex_1()
            .min_w(0.f)
            .flex_col()
            .child(div().min_w(0.f).truncate().text_size(13).font_weight(500).child("Note number " + std::to_string(i)))
            .child(div().min_w(0.f).truncate().text_size(11).text_color(muted).child(
                "9:41 AM · The first paragraph of note " + std::to_string(i) + " runs on past the edge of the row")));
  }
  return into_element(div().pb(2).child(std::move(row)));
}

}  // namespace bench_ui
