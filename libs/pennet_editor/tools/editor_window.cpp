// Opens real editor windows on a display (xvfb-run in the tests) and checks the block layout as the
// window draws it: a generated 1 MiB note at 1280 × 840, the rows each frame lays out, scrolling, a resize
// made from outside with xdotool, and the one model view a note with a model embed asks for. Then the
// painting as the screen shows it (the window's own replay, grabbed from the display) for every note of the
// folder, each saved as a screenshot: quote bars, rules, code boxes, task boxes, table bands and model
// panels, each at the rectangles its frame computed. Last, clicks and a drag made with xdotool on
// Welcome.md, and the caret and the selection they leave on the screen.
// Usage: editor-window NOTES_FOLDER [SCREENSHOT.png]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/checks.h"
#include "base/fs.h"
#include "base/hang_guard.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/fake_services.h"
#include "ui/window.h"

namespace {

using pennet_editor::view::Editor;
using pennet_editor::view::PlacedRow;

using base::checks::check;
using base::checks::failures;

// About 1 MiB of every kind of block, with long paragraphs that wrap.
std::string big_note() {
  std::string text = "# Big note\n\n";
  for (int i = 0; text.size() < (1u << 20); ++i) {
    const std::string n = std::to_string(i);
    text += "## Section " + n + "\n\n";
    text += "Paragraph " + n + " runs on for a while so that it wraps at the column's width, and it keeps going " +
            "with more words of **bold** and *emphasis* and a [link](https://example.com) until it wraps again.\n\n";
    text += "- first item " + n + "\n- second item\n  - nested item\n\n";
    text += "```\ncode line " + n + "\nmore code\n```\n\n";
    text += "| Name | Value |\n|------|------:|\n| a" + n + " | 1 |\n| b | 22 |\n\n";
    text += "> A quote " + n + "\n\n";
  }
  return text;
}

Editor& editor_of(ui::Window& w, ui::Entity<Editor>& keep) {
  keep = *w.root<Editor>();
  return const_cast<Editor&>(keep.read());
}

// The frame holds the row above the top row (when there is one), the rows in view and one row below.
void check_rows(ui::Window& w, const std::string& when) {
  ui::Entity<Editor> e;
  const Editor& ed = editor_of(w, e);
  if (!ed.page.rows() || ed.page.rows()->size() < 3) return check(false, when + ": rows laid out");
  const auto& rows = *ed.page.rows();
  const uint64_t first = ed.page.top_row() > 0 ? ed.page.top_row() - 1 : 0;
  const float bottom = w.size().height;
  const size_t n = rows.size();
  check(rows.front().row == ed.doc.row(first) && rows[n - 1].bottom > bottom && rows[n - 2].bottom > bottom &&
            rows[n - 3].bottom <= bottom,
        when + ": the row above, " + std::to_string(n - 2) + " rows in view and one below");
}

// Waits for a frame drawn after now.
void next_frame(ui::App& app, ui::Window& w) {
  const uint64_t before = w.frame_count();
  w.request_frame();
  app.run_until([&] { return w.frame_count() > before; }, base::kHangGuardMs);
}

// The widest visual line of the paragraphs in the frame, and their visual line counts by block.
std::pair<float, std::map<uint64_t, size_t>> paragraph_lines(ui::Window& w) {
  ui::Entity<Editor> e;
  const Editor& ed = editor_of(w, e);
  float widest = 0;
  std::map<uint64_t, size_t> lines;
  for (const PlacedRow& g : *ed.page.rows()) {
    if (!g.block || g.block->kind != pennet_doc::BlockKind::Paragraph || g.block->list_depth || g.block->quote_depth)
      continue;
    for (const auto& line : g.lines) {
      widest = std::max(widest, line.layout->width());
      lines[g.row.block] += line.layout->sub_line_count();
    }
  }
  return {widest, lines};
}

// The screen's pixel at a window point.
ui::Rgba8 screen_pixel(const ui::Image& shot, ui::Window& w, float x, float y) {
  const float scale = w.scale_factor();
  return shot.pixel(int(std::floor(x * scale)), int(std::floor(y * scale)));
}

// What a note of the example folder must show at least: quote bars, rules, code boxes, task boxes, tables
// and model panels.
struct Expected {
  int quotes = 0, rules = 0, boxes = 0, tasks = 0, tables = 0, models = 0;
};

Expected expected(const std::string& name) {
  if (name == "Welcome.md") return {.quotes = 1, .rules = 1};
  if (name == "Code.md" || name == "Budget.md") return {.boxes = 1};
  if (name == "Lists.md") return {.tasks = 1, .tables = 1};
  if (name == "Model.md") return {.models = 1};
  return {};
}

// Colours the screen may show a little off (a thin line's edge, the platform's rounding).
bool near(ui::Rgba8 a, ui::Rgba8 b, int tolerance = 6) {
  return std::abs(int(a.r) - int(b.r)) <= tolerance && std::abs(int(a.g) - int(b.g)) <= tolerance &&
         std::abs(int(a.b) - int(b.b)) <= tolerance;
}

// A window on the note with the page focused; none (and a failed check) when the note cannot be read.
ui::Window* open_focused(ui::App& app, const std::string& path) {
  auto read = base::fs::read_file(path, 1 << 20);
  check(bool(read), "read " + path);
  if (!read) return nullptr;
  ui::Window& w =
      ui::Window::open<Editor>(app, pennet_editor::view::fixed_window_options(path),
                               [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(*read, path, cx); });
  w.focus(w.root<Editor>()->read().focus);
  return &w;
}

// A colour drawn over an opaque one, as the screen shows it.
ui::Rgba8 over(ui::Rgba8 top, ui::Rgba8 under) {
  const auto mix = [&](uint8_t a, uint8_t b) { return uint8_t((int(a) * top.a + int(b) * (255 - top.a) + 127) / 255); };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

// Opens a note of the folder focused, with the caret on its last line, saves what the screen shows and
// probes it at the rectangles its frame computed for every quote bar, rule, code box, table, task box and
// model panel.
void check_note(ui::App& app, const std::string& folder, const std::string& name, const std::string& shot_path) {
  ui::Window* opened = open_focused(app, folder + "/" + name);
  if (!opened) return;
  ui::Window& w = *opened;
  ui::Entity<Editor> editor = *w.root<Editor>();
  editor.update([](Editor& e, ui::Context<Editor>&) { e.doc.place_caret(e.doc.text().size()); });
  for (int i = 0; i < 3; ++i) next_frame(app, w);
  // Let the window reach the screen before grabbing it.
  app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
  const ui::Image shot = w.grab_screen();
  check(!shot.empty(), name + ": the screen shows the window");
  if (shot.empty()) return;
  if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  const auto tokens = pennet_editor::tokens::current(app);
  const auto& t = *tokens;
  const Editor& e = editor.read();
  const ui::Rgba8 panel = ui::to_rgba8(t.color.panel), accent = ui::to_rgba8(t.color.accent);
  const ui::Rgba8 background = ui::to_rgba8(t.color.background);
  const ui::Rgba8 line = over(ui::to_rgba8(t.color.line), background);
  float left = 0;
  for (const PlacedRow& g : *e.page.rows())
    if (g.block && !g.block->list_depth && !g.block->quote_depth) left = g.origin.x;
  const float right = left + std::min(t.page.column, w.size().width - 2 * t.page.side);
  const auto at = [&](float x, float y) { return screen_pixel(shot, w, x, y); };
  const auto where = [](const PlacedRow& g) { return " at y " + std::to_string(int(g.origin.y)); };
  Expected found;
  for (const PlacedRow& g : *e.page.rows()) {
    if (g.model) {
      // The model's panel fills its box; the page shows past its right edge.
      const ui::Bounds& box = g.model_box;
      const float mid_y = box.top() + box.size.height * 0.5f;
      const bool inside =
          at(box.left() + box.size.width * 0.5f, mid_y) == panel && at(box.left() + t.embed.radius + 2, mid_y) == panel;
      check(inside && at(box.right() + 3, mid_y) == background, name + ": model panel" + where(g));
      ++found.models;
    }
    if (!g.block) continue;
    const float mid = g.origin.y + g.height * 0.5f;
    if (g.block->quote_depth) {
      const float x = left + float(g.block->list_depth) * t.space.list_indent + t.quote.bar_offset + t.quote.bar * 0.5f;
      check(near(at(x, mid), line) && at(x + t.quote.bar + 2, mid) == background, name + ": quote bar" + where(g));
      ++found.quotes;
    }
    switch (g.block->kind) {
      case pennet_doc::BlockKind::Rule: {
        // A one-pixel line across the column at the middle of the row, the page above and below it.
        const float y = g.origin.y + g.line_height * 0.5f + t.rule.thickness * 0.5f, x = (left + right) * 0.5f;
        check(at(x, y) != background && at(x, y - 4) == background && at(x, y + 4) == background,
              name + ": rule" + where(g));
        ++found.rules;
        break;
      }
      case pennet_doc::BlockKind::CodeBlock: {
        // The box runs from its inset to the column's right edge; the page stays white past it.
        const bool inside =
            at(right - t.code.radius - 2, mid) == panel && at(g.origin.x - t.code.inset + 2, mid) == panel;
        check(inside && at(right + 3, mid) == background, name + ": code box" + where(g));
        ++found.boxes;
        break;
      }
      case pennet_doc::BlockKind::Table: {
        if (!g.grid || g.grid->rows.size() < 3) break;
        const auto& cols = g.grid->columns;
        const auto& rows = g.grid->rows;
        const bool band = at(g.origin.x + cols[1] - 4, g.origin.y + (rows[1] + rows[2]) * 0.5f) == panel;
        const bool past = at(g.origin.x + cols.back() + 3, g.origin.y + rows[1] * 0.5f) == background;
        check(band && past, name + ": table band " + std::to_string(int(cols.back())) + " x " +
                                std::to_string(int(rows.back())) + " px");
        ++found.tables;
        break;
      }
      default: break;
    }
    if (g.block->marker.tag == pennet_doc::Marker::Tag::Task) {
      const float size = t.task.size;
      const float x = g.origin.x - t.task.offset, y = g.origin.y + (g.line_height - size) * 0.5f;
      const ui::Rgba8 edge = at(x + 0.5f, y + size * 0.5f);
      const ui::Rgba8 centre = at(x + 1.5f, y + size * 0.5f);
      const bool ok = g.block->marker.checked ? centre == accent : centre == background && edge != background;
      check(ok, name + ": " + (g.block->marker.checked ? "checked" : "open") + " task box" + where(g));
      ++found.tasks;
    }
  }
  const Expected want = expected(name);
  check(found.quotes >= want.quotes && found.rules >= want.rules && found.boxes >= want.boxes &&
            found.tasks >= want.tasks && found.tables >= want.tables && found.models >= want.models,
        name + ": " + std::to_string(found.quotes) + " quote rows, " + std::to_string(found.rules) + " rules, " +
            std::to_string(found.boxes) + " code boxes, " + std::to_string(found.tasks) + " task boxes, " +
            std::to_string(found.tables) + " tables, " + std::to_string(found.models) + " model panels");
  w.close();
}

// The chrome over the page: Lists.md with a word of its table selected (the wrap bar above it, the table
// buttons beside the table) and a notice in the strip, each found on the screen at its inspected place.
void check_chrome(ui::App& app, const std::string& folder, const std::string& shot_path) {
  ui::Window* opened = open_focused(app, folder + "/Lists.md");
  if (!opened) return;
  ui::Window& w = *opened;
  ui::Entity<Editor> editor = *w.root<Editor>();
  const uint64_t word = editor.read().doc.text().find("Monday");
  editor.update([&](Editor& e, ui::Context<Editor>& cx) {
    e.doc.select({word, word + 6});
    e.notice_strip.show(pennet_editor::sync::Outcome::problem("Couldn't save: the disk is full"),
                        base::system_clock().now());
    cx.notify();
  });
  for (int i = 0; i < 4; ++i) next_frame(app, w);
  app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
  const ui::Image shot = w.grab_screen();
  check(!shot.empty(), "chrome: the screen shows the window");
  if (shot.empty()) return;
  if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  const auto tokens = pennet_editor::tokens::current(app);
  const auto& t = *tokens;
  const ui::Rgba8 panel = ui::to_rgba8(t.color.panel), background = ui::to_rgba8(t.color.background);
  const auto at = [&](float x, float y) { return screen_pixel(shot, w, x, y); };
  for (const char* id :
       {"strip", "wrap-bold", "wrap-italic", "wrap-strike", "wrap-code", "table-add-row", "table-add-column"}) {
    const auto found = w.inspect_id(id);
    check(bool(found), std::string("chrome: ") + id + " shown");
    if (!found) continue;
    const ui::Bounds& b = found->bounds;
    // The strip is a panel across the page; the buttons sit on the page's white, in the wrap bar or beside the table.
    const ui::Rgba8 want = std::string(id) == "strip" ? panel : background;
    check(at(b.left() + 2, b.top() + 2) == want,
          std::string("chrome: ") + id + " at " + std::to_string(int(b.left())) + ", " + std::to_string(int(b.top())));
  }
  w.close();
}

// Runs xdotool on the window titled `title`; `actions` use %1 for it, so points are the window's.
bool xdotool(const std::string& title, const std::string& actions) {
  const std::string command = "xdotool search --sync --name '^" + title + "$' " + actions;
  return std::system(command.c_str()) == 0;
}
std::string pointer_to(ui::Point p) {
  return "mousemove --window %1 " + std::to_string(int(std::lround(p.x))) + " " +
         std::to_string(int(std::lround(p.y))) + " ";
}

// Device pixels where two images differ in colour; every pixel when their sizes differ.
size_t differing(const ui::Image& a, const ui::Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return size_t(std::max(a.width() * a.height(), 1));
  size_t n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const ui::Rgba8 p = a.pixel(x, y), q = b.pixel(x, y);
      n += p.r != q.r || p.g != q.g || p.b != q.b;
    }
  return n;
}

// Typing and wheel notches made with xdotool: each frame repaints only what it changed and moves the
// scrolled pixels (the window keeps the rest of its last image), and what the screen then shows equals
// the frame drawn whole.
void check_damage(ui::App& app, ui::Window& w, const std::string& title) {
  ui::Entity<Editor> editor = *w.root<Editor>();
  editor.update([](Editor& e, ui::Context<Editor>& cx) {
    // The caret goes to the start of the second block in view, away from the heading that titles the window.
    const auto& rows = *e.page.rows();
    int seen = 0;
    for (const PlacedRow& g : rows)
      if (g.block && g.origin.y > 100 && ++seen == 2) {
        e.doc.place_caret(g.block->content_start);
        break;
      }
    cx.notify();
  });
  w.focus(editor.read().focus);
  next_frame(app, w);
  const auto settle = [&](const std::function<bool()>& done, const std::string& what) {
    check(app.run_until([&] { return done() && w.settled(); }, base::kHangGuardMs), what);
  };
  const auto compare = [&](const std::string& when) {
    const ui::Image shot = w.grab_screen(), whole = w.snapshot();
    const size_t off = differing(shot, whole);
    check(!shot.empty() && off == 0,
          "after " + when + " the screen equals the frame drawn whole (" + std::to_string(off) + " pixels differ)");
  };
  check(xdotool(title, "windowfocus --sync %1 type --delay 10 'typed here '"), "xdotool types");
  settle([&] { return editor.read().doc.text().find("typed here ") != std::string::npos; },
         "the typing reached the note");
  compare("typing");
  for (const int button : {5, 4}) {
    const auto at = std::pair{editor.read().page.top_row(), editor.read().page.top_dy()};
    check(xdotool(title, pointer_to({640, 420}) + "click --repeat 3 --delay 20 " + std::to_string(button)),
          "xdotool turns the wheel");
    settle(
        [&] {
          return std::pair{editor.read().page.top_row(), editor.read().page.top_dy()} != at;
        },
        button == 5 ? "the wheel scrolled the page down" : "the wheel scrolled the page up");
    compare(button == 5 ? "scrolling down" : "scrolling up");
  }
}

// Welcome.md used as a person uses it: a click at a computed point puts the caret there and the screen
// shows it at point_of(head); a drag along a line shows the selection between the two points.
void check_mouse(ui::App& app, const std::string& folder, const std::string& shot_path) {
  ui::Window* opened = open_focused(app, folder + "/Welcome.md");
  if (!opened) return;
  ui::Window& w = *opened;
  ui::Entity<Editor> editor = *w.root<Editor>();
  for (int i = 0; i < 3; ++i) next_frame(app, w);
  app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
  const auto tokens = pennet_editor::tokens::current(app);
  const auto& t = *tokens;

  // The first plain paragraph of the frame (a copy: every frame replaces the rows).
  const auto paragraph = [&]() -> std::optional<PlacedRow> {
    for (const PlacedRow& g : *editor.read().page.rows())
      if (g.block && g.block->kind == pennet_doc::BlockKind::Paragraph && !g.block->list_depth && !g.block->quote_depth)
        return g;
    return std::nullopt;
  };
  std::optional<PlacedRow> para = paragraph();
  check(bool(para), "Welcome.md: a paragraph in the first frame");
  if (!para) return w.close();
  const std::string text = editor.read().doc.text();
  const float lh = para->line_height;
  // Inside the line, just right of the caret place of an offset.
  const auto inside = [&](const PlacedRow& g, uint64_t offset) {
    const ui::Point p = g.point_of(offset);
    return ui::Point{p.x + 0.5f, p.y + lh * 0.5f};
  };

  const uint64_t target = text.find("Markdown", para->block->content_start);
  check(xdotool("Welcome.md", pointer_to(inside(*para, target)) + "click 1"), "xdotool clicks the paragraph");
  app.run_until([&] { return editor.read().doc.head() == target; }, base::kHangGuardMs);
  next_frame(app, w);
  const Editor& e = editor.read();
  check(e.doc.head() == target && e.doc.anchor() == target,
        "a click puts the caret at " + std::to_string(target) + ": " + std::to_string(e.doc.head()));
  check(w.is_focused(e.focus), "the click leaves the keyboard focus on the page");
  // The caret quad as painted: accent, caret.width wide, at point_of(head) less its nudge. It blinks, so
  // the screen is looked at until it shows it, for at most a few blinks.
  ui::Point head{};
  for (const PlacedRow& g : *e.page.rows())
    if (g.holds(e.doc.head())) {
      head = g.point_of(e.doc.head());
      break;
    }
  const ui::Rgba8 accent = ui::to_rgba8(t.color.accent);
  const float caret_x = head.x - t.caret.nudge + t.caret.width * 0.5f;
  bool shown = false;
  app.run_until(
      [&] {
        const ui::Image shot = w.grab_screen();
        return shown = !shot.empty() && screen_pixel(shot, w, caret_x, head.y + lh * 0.5f) == accent;
      },
      base::kHangGuardMs);
  check(shown, "the screen shows the caret at point_of(head) (" + std::to_string(int(head.x)) + ", " +
                   std::to_string(int(head.y)) + ")");

  // A drag from "edits" to "folder", on the paragraph's first line.
  para = paragraph();
  if (!para) return w.close();
  const uint64_t from = text.find("edits", para->block->content_start), to = text.find("folder", from);
  const ui::Point a = inside(*para, from), b = inside(*para, to);
  check(xdotool("Welcome.md", pointer_to(a) + "mousedown 1 " + pointer_to({(a.x + b.x) * 0.5f, a.y}) + "sleep 0.05 " +
                                  pointer_to(b) + "sleep 0.05 mouseup 1"),
        "xdotool drags along the line");
  app.run_until([&] { return editor.read().doc.head() == to && !editor.read().page.selecting(); }, base::kHangGuardMs);
  for (int i = 0; i < 2; ++i) next_frame(app, w);
  app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
  const Editor& dragged = editor.read();
  check(dragged.doc.anchor() == from && dragged.doc.head() == to && !dragged.doc.press(),
        "the drag selects " + std::to_string(from) + ".." + std::to_string(to) + ": " +
            std::to_string(dragged.doc.anchor()) + ".." + std::to_string(dragged.doc.head()));
  const ui::Image shot = w.grab_screen();
  check(!shot.empty(), "mouse: the screen shows the window");
  if (shot.empty()) return w.close();
  if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  // The selection lies behind the text: along the top of the line, between the two points the screen shows
  // its colour over the page, and none past the end.
  const ui::Rgba8 selected = over(ui::to_rgba8(t.color.selection), ui::to_rgba8(t.color.background));
  const float top = a.y - lh * 0.5f + 1;
  int in = 0, past = 0;
  for (float x = a.x + 1; x < b.x - 1; x += 1) in += near(screen_pixel(shot, w, x, top), selected, 3);
  for (float x = b.x + 2; x < b.x + 60; x += 1) past += near(screen_pixel(shot, w, x, top), selected, 3);
  check(in > int(b.x - a.x) / 2 && past == 0,
        "the screen shows color.selection between the two points: " + std::to_string(in) + " px inside, " +
            std::to_string(past) + " past the end");
  w.close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: editor-window NOTES_FOLDER [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string shot_path = argc > 2 ? argv[2] : "editor-window.png";
  ::unsetenv("PENNET_THEME");
  ui::App app;
  kit::init(app);
  pennet_editor::tokens::init(app);
  pennet_editor::view::fake::Installed fakes;
  fakes.install(app, base::system_clock());

  const std::string text = big_note();
  ui::Window& w = ui::Window::open<Editor>(app, pennet_editor::view::fixed_window_options(std::nullopt),
                                           [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(text, {}, cx); });
  app.run_until([&] { return w.frame_count() > 0; }, base::kHangGuardMs);
  check(w.frame_count() > 0, "a " + std::to_string(text.size() >> 10) + " KiB note opens");
  check(w.size() == ui::Size{1280, 840}, "the window is 1280 x 840");
  check(w.title() == "Big note", "the window is titled by the note's heading: " + w.title());
  check_rows(w, "at the top");

  // Scrolling moves the anchor row.
  ui::Entity<Editor> editor = *w.root<Editor>();
  editor.update([](Editor& e, ui::Context<Editor>&) { e.page.set_scroll_delta(250000); });
  next_frame(app, w);
  const uint64_t top = editor.read().page.top_row();
  check(top > 100, "scroll_delta moves top_row to " + std::to_string(top));
  check_rows(w, "scrolled");
  check_damage(app, w, "Big note");

  // A resize from outside re-wraps the rows at the narrower column.
  const auto [wide, wide_lines] = paragraph_lines(w);
  const std::string resize = "xdotool search --sync --name '^Big note$' windowsize 420 700";
  check(std::system(resize.c_str()) == 0, "xdotool resizes the window");
  app.run_until([&] { return w.size().width == 420; }, base::kHangGuardMs);
  next_frame(app, w);
  const float column = editor.read().page.rows() ? 420 - 2 * pennet_editor::tokens::current(app)->page.side : 0;
  const auto [narrow, narrow_lines] = paragraph_lines(w);
  check(w.size() == ui::Size{420, 700}, "the window is 420 x 700");
  // The same paragraphs, seen before and after, take more visual lines.
  size_t before = 0, after = 0;
  for (const auto& [block, count] : narrow_lines) {
    if (!wide_lines.count(block)) continue;
    before += wide_lines.at(block);
    after += count;
  }
  check(wide > column && narrow <= column + 0.5f && after > before,
        "a resize re-wraps: widest line " + std::to_string(int(wide)) + " -> " + std::to_string(int(narrow)) +
            " px in a column of " + std::to_string(int(column)) + "; the same paragraphs take " +
            std::to_string(before) + " -> " + std::to_string(after) + " visual lines");
  check_rows(w, "resized");

  // A note with a model embed asks for one model view, however many frames it draws.
  const std::string model_note = folder + "/Model.md";
  auto read = base::fs::read_file(model_note, 1 << 20);
  check(bool(read), "read " + model_note);
  if (read) {
    ui::Window& m =
        ui::Window::open<Editor>(app, pennet_editor::view::fixed_window_options(model_note),
                                 [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(*read, model_note, cx); });
    for (int i = 0; i < 5; ++i) next_frame(app, m);
    const auto loads = fakes.calls("models.load");
    check(loads.size() == 1 && loads[0] == "models.load " + folder + "/models/triangle.gltf",
          "Model.md asks one load: " + (loads.empty() ? std::string("none") : loads[0]));
    check(m.title() == "Model.md", "the window is titled by its file: " + m.title());
    const size_t open = app.windows().size();
    m.close();
    app.run_until([&] { return app.windows().size() < open; }, base::kHangGuardMs);
  }

  ui::Image shot = w.grab_screen();
  if (!shot.empty()) {
    if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  }
  // Each in a window of its own, on top of the others.
  const std::string stem = shot_path.substr(0, shot_path.rfind(".png"));
  std::vector<std::string> notes;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".md") notes.push_back(entry.path().filename().string());
  std::sort(notes.begin(), notes.end());
  check(notes.size() >= 5, std::to_string(notes.size()) + " notes in " + folder);
  for (const std::string& name : notes)
    check_note(app, folder, name, stem + "-" + name.substr(0, name.size() - 3) + ".png");
  check_chrome(app, folder, stem + "-chrome.png");
  check_mouse(app, folder, stem + "-mouse.png");
  std::printf("%s; screenshot %s\n", failures ? "FAILED" : "ok", shot_path.c_str());
  return failures ? 1 : 0;
}
