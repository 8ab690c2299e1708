// Opens a real window with a small gallery of what the framework draws, checks that the screen shows
// it, and saves a screenshot. Run under a display (xvfb-run in the tests): ui-gallery OUTPUT.png
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "base/hang_guard.h"
#include "ui/canvas.h"
#include "ui/div.h"
#include "ui/list.h"
#include "ui/window.h"

namespace {

// The actions of the gallery's menus; nothing handles them.
struct Open {
  bool operator==(const Open&) const = default;
};
struct Close {
  bool operator==(const Close&) const = default;
};
struct Undo {
  bool operator==(const Undo&) const = default;
};

// What a row of the gallery's list carries when it is dragged.
struct DraggedRow {
  std::string title;
};

// The ghost under the pointer while a row is dragged.
ui::AnyElement ghost(const std::string& title) {
  using namespace ui;
  // The id lets main find this element with inspect_id and so tell that the preview was drawn.
  return into_element(div()
                          .id("ghost")
                          .px(10)
                          .py(5)
                          .rounded(7)
                          .bg(white())
                          .border(1)
                          .border_color(hsla(0, 0, 0.85f, 1))
                          .shadow_md()
                          .text_size(13)
                          .font_weight(500)
                          .child(title));
}

// The root view. The click and drop handlers change its fields and call notify, and the next frame
// renders chips and folder label from the new values.
struct Gallery {
  int clicks[2] = {0, 0};  // per chip
  int last_count = 0;      // the click count of the last click
  ui::ListState rows{400, 100};
  std::string dropped;  // the title of the row last dropped on the folder

  // A column of rows of two heights through the virtual list, under a folder that takes dropped rows.
  ui::AnyElement side(ui::Context<Gallery>& cx) {
    using namespace ui;
    // The drop handler runs after this call has returned, so it reaches the view through this
    // handle and not through a captured this.
    auto self = cx.weak_entity();
    const Hsla line = hsla(0, 0, 0.85f, 1), muted = hsla(0, 0, 0.45f, 1);
    // The label follows from dropped at each render: empty shows the invitation, "Note 6" shows
    // "Moved Note 6", the text main compares with after the drop.
    Div folder = std::move(div()
                               .id("drop-folder")
                               .flex_row()
                               .items_center()
                               .h(32)
                               .px(10)
                               .rounded(6)
                               .border(1)
                               .border_color(line)
                               .bg(white())
                               .text_size(13)
                               .font_weight(500)
                               .child(dropped.empty() ? std::string("Drop a note here") : "Moved " + dropped));
    // The highlight and the drop handler both name DraggedRow, the type the note rows pass to
    // on_drag below.
    folder.drag_over<DraggedRow>(
        [](Style& s) { s.background = hsla(0.6f, 0.9f, 0.93f, 1), s.border_color = rgb(0x2f6fde); });
    folder.on_drop<DraggedRow>([self](const DraggedRow& d, Window& w) {
      self.update([&](Gallery& g, Context<Gallery>& c) {
        g.dropped = d.title;
        c.notify();
      });
      w.stop_propagation();
    });
    // Every fifth row is a folder and the rest keep their own index in the title: rows 0, 5 and 10
    // are Folder 0, 1 and 2, while row 6 is Note 6.
    auto row = [muted](size_t i, Window&) -> AnyElement {
      std::string title = i % 5 == 0 ? "Folder " + std::to_string(i / 5) : "Note " + std::to_string(i);
      // The index is part of the id, so that main can look up one row, "row:6", in the list.
      Div r = std::move(div()
                            .id("row", i)
                            .flex_col()
                            .justify_center()
                            .px(10)
                            .rounded(6)
                            .hover_bg(hsla(0, 0, 0.92f, 1))
                            .cursor_pointer());
      if (i % 5 == 0) {
        r.h(28).font_weight(600).text_size(12).child(title);
      } else {
        r.h(44)
            .child(div().text_size(13).font_weight(500).truncate().child(title))
            .child(
                div().text_size(11).text_color(muted).truncate().child("9:41 AM \xC2\xB7 the first line of " + title));
        // Only notes can be dragged. The inner function is called for each frame drawn during the
        // drag, so it holds its own copy of the title and not the reference d.
        r.on_drag<DraggedRow>(DraggedRow{title}, [](const DraggedRow& d, Point, Window&) -> Window::ElementFn {
          return [title = d.title](Window&) { return ghost(title); };
        });
      }
      // The padding sits outside the row's own box and makes the gap between rows: an item is 30
      // high for a folder and 46 for a note.
      return into_element(div().pb(2).child(std::move(r)));
    };
    return into_element(div()
                            .w(220)
                            .h_full()
                            .flex_none()
                            .flex_col()
                            .gap(8)
                            .p(8)
                            .border_l(1)
                            .border_color(line)
                            .bg(hsla(0, 0, 0.97f, 1))
                            .child(std::move(folder))
                            .child(list(rows, row)));
  }

  // Builds the tree from the current fields whenever a frame is drawn: shapes above the text card
  // on the left, the list column on the right. The probes in main depend on the shapes starting at
  // the window's top-left corner.
  ui::AnyElement render(ui::Window&, ui::Context<Gallery>& cx) {
    using namespace ui;
    auto self = cx.weak_entity();
    Style shapes_style;
    // High enough for the lowest shapes, which end at 24 + 110 + 110 = 244.
    shapes_style.height = px(260);
    AnyElement shapes = canvas(shapes_style, [](ui::Bounds b, ui::Window& w) {
      using namespace ui;
      // With the canvas at the origin this point is 24,24, so the first quad covers 24 to 144
      // across and 24 to 94 down, and the probe at 84,59 is its middle. Moving a shape means
      // moving its probe too.
      float x = b.left() + 24, y = b.top() + 24;
      w.paint_quad(fill(bounds(x, y, 120, 70), rgb(0x2f6fde)));
      // The half pixel puts the edges off the pixel grid at scale 1. The probe is not affected:
      // the middle lies at 24 + 140.5 + 60 = 224.5, far from the border.
      w.paint_quad(
          Quad{bounds(x + 140.5f, y + 0.5f, 120, 70), Corners::all(9), rgb(0xfff4d6), Edges::all(1), rgb(0xd08a00)});
      w.paint_quad(fill(bounds(x + 280, y, 120, 70), rgb(0x1f9d55), Corners{12, 12, 0, 0}));
      // A radius of 35 is half the height of 70, so both ends are half circles; with a transparent
      // fill only the 3 wide border shows.
      w.paint_quad(
          Quad{bounds(x + 420, y, 120, 70), Corners::all(35), transparent(), Edges{3, 3, 3, 3}, rgb(0xc02942)});

      Bounds card = bounds(x, y + 110, 220, 110);
      // The shadows go first, since the card's white fill has to cover the part of them that lies
      // under it.
      w.paint_shadows(card, Corners::all(10),
                      {BoxShadow{hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, BoxShadow{hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}});
      w.paint_quad(Quad{card, Corners::all(10), white(), Edges::all(1), hsla(0, 0, 0.85f, 1)});

      Bounds clipped = bounds(x + 260, y + 110, 220, 110);
      w.paint_quad(outline(clipped, hsla(0, 0, 0.6f, 1)));
      // The mask runs from x + 270 to x + 470, and the staircase of quads is wider on both sides.
      // The first, from x + 230 to x + 290, keeps its right 20; the last, from x + 455 to x + 515,
      // keeps its left 15.
      w.with_content_mask(clipped.inset(10), [&] {
        for (int i = 0; i < 6; ++i) {
          // Six hues from 0 to 5/6; a hue of 1 would be the same red as 0.
          w.paint_quad(fill(bounds(x + 230 + float(i) * 45, y + 100 + float(i) * 12, 60, 40),
                            hsla(float(i) / 6, 0.7f, 0.55f, 1), Corners::all(6)));
        }
      });
    });
    const Hsla line = hsla(0, 0, 0.85f, 1), muted = hsla(0, 0, 0.45f, 1);
    // Makes one chip; index selects its counter in clicks and must be 0 or 1. Capturing by
    // reference is fine here because the chips are built before render returns.
    auto chip = [&](const char* id, const char* label, int index) -> Div {
      Div d = std::move(div()
                            .id(id)
                            .flex_row()
                            .items_center()
                            .gap(6)
                            .h(24)
                            .px(8)
                            .rounded(6)
                            .hover_bg(hsla(0, 0, 0.93f, 1))
                            .cursor_pointer()
                            .text_color(muted)
                            .text_size(12)
                            .child(label));
      // No badge before the first click. Afterwards the chip's text is label, number and wording
      // run together, such as "Keep mine2double click", which main checks.
      if (clicks[index] > 0) {
        // A badge with the chip's clicks, and how many the last one counted.
        std::string counted = last_count >= 3 ? "triple" : last_count == 2 ? "double" : "single";
        d.child(div()
                    .flex_row()
                    .items_center()
                    .h(16)
                    .px(5)
                    .rounded(8)
                    .bg(rgb(0x2f6fde))
                    .text_color(white())
                    .text_size(10)
                    .font_weight(700)
                    .child(std::to_string(clicks[index])))
            .child(div().text_size(10).child(counted + " click"));
      }
      // A double click arrives as two clicks, with counts 1 and 2: the chip's total rises by two
      // and last_count ends at 2. The handler outlives render, so it holds self and index by
      // value.
      d.on_click([self, index](const ClickEvent& e, Window&) {
        self.update([&](Gallery& g, Context<Gallery>& c) {
          ++g.clicks[index];
          g.last_count = e.click_count();
          c.notify();
        });
      });
      return d;
    };
    // The fixed columns of 600 and 220 fill the window's width of 820 exactly. In the card, the
    // minimum width of 0 lets the text column get narrower than its content, so the paragraph
    // wraps.
    return into_element(
        div()
            .size_full()
            .flex_row()
            .bg(white())
            .child(
                div()
                    .w(600)
                    .flex_none()
                    .flex_col()
                    .child(std::move(shapes))
                    .child(
                        div()
                            .id("card")
                            .flex_row()
                            .gap(16)
                            .mx(24)
                            .p(16)
                            .rounded(10)
                            .border(1)
                            .border_color(line)
                            .bg(hsla(0.12f, 0.9f, 0.97f, 1))
                            .shadow_md()
                            .child(
                                div()
                                    .flex_col()
                                    .gap(6)
                                    .flex_1()
                                    .min_w(0)
                                    .child(div().text_size(20).font_weight(700).child("Styled, wrapped text"))
                                    .child(div()
                                               .text_size(14)
                                               .line_height(20)
                                               .text_color(hsla(0, 0, 0.2f, 1))
                                               .child("Elements lay out with flex rules; this paragraph wraps at the "
                                                      "width of its column and keeps\nexplicit line breaks."))
                                    .child(div()
                                               .flex_row()
                                               .gap(6)
                                               .child(div().italic().text_color(rgb(0x2f6fde)).child("italic"))
                                               .child(div().line_through().child("struck"))
                                               .child(div().child("\xE2\x9C\x93 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD "
                                                                  "\xE6\xBC\xA2\xE5\xAD\x97"))
                                               .child(div().w(120).truncate().text_color(muted).child(
                                                   "a label cut with an ellipsis because it is long"))))
                            .child(div()
                                       .flex_col()
                                       .gap(4)
                                       .child(chip("chip-a", "Use theirs", 0))
                                       .child(chip("chip-b", "Keep mine", 1)))))
            .child(side(cx)));
  }
};

}  // namespace

// Drives the window in a fixed order: double-click a chip, scroll, start a drag, take the
// screenshot while the drag is held, then drop. A screenshot that can't be taken or saved ends the
// run with 1; other failures are counted and the later steps still run.
int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : "gallery.png";
  ui::App app;
  // A menu bar over the window; its items send actions nothing handles.
  (void)ui::register_action<Open>("gallery::Open");
  (void)ui::register_action<Close>("gallery::Close");
  (void)ui::register_action<Undo>("gallery::Undo");
  // Set before the window opens, because the Window's constructor builds its menu bar from the
  // App's menus. The content keeps its size and the frame grows by the bar.
  app.set_menus({ui::Menu{"File",
                          {ui::MenuItem::action_item("Open\u2026", "gallery::Open"), ui::MenuItem::separator(),
                           ui::MenuItem::action_item("Close Window", "gallery::Close")}},
                 ui::Menu{"Edit", {ui::MenuItem::action_item("Undo", "gallery::Undo")}}});
  ui::WindowOptions options;
  options.size = {820, 420};
  options.title = "Gallery";
  ui::Window& window =
      ui::Window::open<Gallery>(app, options, [](ui::Window&, ui::Context<Gallery>&) { return Gallery{}; });
  // A point in logical pixels from the content's top-left corner, and the colour expected there.
  struct Probe {
    int x, y;
    ui::Hsla want;
  };
  const std::vector<Probe> probes = {
      {84, 59, ui::rgb(0x2f6fde)},   // the plain quad
      {224, 59, ui::rgb(0xfff4d6)},  // inside the bordered, rounded quad
      {24 + 280 + 60, 59, ui::rgb(0x1f9d55)},
      {10, 10, ui::white()},
  };
  // Counts the probes whose red, green or blue differs at all from the wanted colour; alpha is not
  // compared. Points are scaled to the screenshot's pixels: at a scale of 2, 84,59 is read at
  // 168,118. Polling passes false for report, so that only the final count prints.
  auto mismatches = [&](const ui::Image& shot, bool report) {
    float s = window.scale_factor();
    int failures = 0;
    for (const auto& p : probes) {
      ui::Rgba8 got = shot.pixel(int(float(p.x) * s), int(float(p.y) * s));
      ui::Rgba8 want = ui::to_rgba8(p.want);
      if (got.r == want.r && got.g == want.g && got.b == want.b) continue;
      ++failures;
      if (report) {
        std::fprintf(stderr, "pixel %d,%d is %d,%d,%d, expected %d,%d,%d\n", p.x, p.y, got.r, got.g, got.b, want.r,
                     want.g, want.b);
      }
    }
    return failures;
  };

  // The display shows the window some time after its first frame: look again until it does.
  app.run_until([&] { return window.frame_count() > 0; }, base::kHangGuardMs);

  // Double-click the second chip through the widget's own event handlers: the chip counts its clicks.
  if (auto chip = window.inspect_id("chip-b")) {
    QPointF at(chip->bounds.left() + 10, chip->bounds.top() + chip->bounds.size.height / 2);
    QObject* target = window.qt_content();
    ulong t = 1000;
    for (int i = 0; i < 2; ++i) {
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, at, Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        // Explicit times put the presses at 1040 and 1120, 80 ms apart, so the click count doesn't
        // depend on how long the frames between them take.
        e.setTimestamp(t += 40);
        QCoreApplication::sendEvent(target, &e);
        // Each event waits for its frame, so the next one meets the elements as they are after it.
        app.run_until([&] { return window.settled(); }, base::kHangGuardMs);
      }
    }
  }
  app.run_until(
      [&] {
        auto chip = window.inspect_id("chip-b");
        return chip && chip->text.find("double click") != std::string::npos;
      },
      base::kHangGuardMs);
  std::string chip_text = window.inspect_id("chip-b") ? window.inspect_id("chip-b")->text : "";

  // Scroll the list three lines down, then drag a note row onto the folder and hold it there.
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    // A move names no button of its own; the widget learns that the left one is down from the held
    // buttons.
    QMouseEvent e(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(window.qt_content(), &e);
    app.run_until([&] { return window.settled(); }, base::kHangGuardMs);
  };
  window.dispatch_mouse_event(ui::ScrollWheelEvent{{700, 300}, {{0, -3}, true}, {}});
  app.run_until([&] { return window.settled(); }, base::kHangGuardMs);
  // Looked up after the scroll has settled, so the bounds are where the row is now. If either is
  // not found, no drag starts and the check for the preview reports it.
  auto note = window.inspect_id("row:6");
  auto folder = window.inspect_id("drop-folder");
  if (note && folder) {
    QPointF from(note->bounds.left() + 30, note->bounds.top() + 20);
    QPointF over(folder->bounds.left() + 40, folder->bounds.top() + 16);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A short move with the button down comes before the jump to the folder. No release follows
    // yet, so the drag lasts through the screenshot.
    send(QEvent::MouseMove, from + QPointF(0, -12), Qt::LeftButton);
    send(QEvent::MouseMove, over, Qt::LeftButton);
  }
  bool dragging = window.dragged<DraggedRow>() != nullptr;
  // The screen is looked at each time the window's last frame is on it, until the probes match.
  ui::Image shot;
  app.run_until(
      [&] {
        if (!window.settled()) return false;
        // The image is kept even when the probes don't match, so the last one can still be saved
        // and reported.
        shot = window.grab_screen();
        return !shot.empty() && mismatches(shot, false) == 0;
      },
      base::kHangGuardMs);
  if (shot.empty()) {
    std::fprintf(stderr, "could not grab the window from the screen\n");
    return 1;
  }
  if (auto saved = shot.save_png(out); !saved) {
    std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
    return 1;
  }
  // The same image is compared again, this time printing each mismatch.
  int failures = mismatches(shot, true);
  // The window with its menu bar, as the widgets draw it.
  std::string framed = out.substr(0, out.rfind('.')) + "-window.png";
  window.qt_window()->grab().save(QString::fromStdString(framed));
  // Checked before the release below, which ends the drag and its preview.
  if (!dragging || !window.inspect_id("ghost")) {
    std::fprintf(stderr, "dragging the row shows no preview\n");
    ++failures;
  }
  if (auto f = window.inspect_id("drop-folder")) {
    QPointF at(f->bounds.left() + 40, f->bounds.top() + 16);
    QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.qt_content(), &up);
    app.run_until([&] { return window.settled(); }, base::kHangGuardMs);
  }
  std::string folder_text = window.inspect_id("drop-folder") ? window.inspect_id("drop-folder")->text : "";
  if (folder_text != "Moved Note 6") {
    std::fprintf(stderr, "the folder shows \"%s\" after the drop\n", folder_text.c_str());
    ++failures;
  }
  // Exact, unlike the wait above: the number must be 2 as well.
  if (chip_text != "Keep mine2double click") {
    std::fprintf(stderr, "the chip shows \"%s\", not its two clicks\n", chip_text.c_str());
    ++failures;
  }
  std::printf("%s: %d of %zu probes match; screenshot %s\n", failures ? "FAILED" : "ok", int(probes.size()) - failures,
              probes.size(), out.c_str());
  return failures ? 1 : 0;
}
