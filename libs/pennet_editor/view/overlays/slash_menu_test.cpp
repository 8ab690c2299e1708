// The slash menu: its place over rows of chosen geometry, its rows and preview as drawn in an offscreen
// window and read back by the inspector, a click on a row.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_doc/slash.h"
#include "pennet_editor/view/overlays/find.h"
#include "pennet_editor/view/test_support.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

// A window whose whole tree is what `build` makes, for drawing one piece of chrome alone.
struct Host {
  std::function<ui::AnyElement(ui::Window&)> build;
  ui::AnyElement render(ui::Window& window, ui::Context<Host>&) { return build(window); }
};

class SlashMenuTest : public ViewTest {
 protected:
  ui::Window& host(std::function<ui::AnyElement(ui::Window&)> build) {
    ui::WindowOptions options;
    options.show = false;
    options.size = {1000, 700};
    ui::Window& w =
        ui::Window::open<Host>(app, options, [&](ui::Window&, ui::Context<Host>&) { return Host{std::move(build)}; });
    draw(w);
    return w;
  }
  // A window drawing the editor's slash menu in a page-sized box.
  ui::Window& menu_window(const ui::Entity<Editor>& e) {
    return host([this, e](ui::Window&) {
      const auto t = tokens::current(app);
      return e.update([&](Editor& ed, EditorContext& cx) {
        ui::Div page = ui::div();
        page.relative().size_full();
        if (ed.overlays.slash_at)
          page.child(ed.slash_menu.render(*ed.overlays.slash_at, ed.doc, *t, cx.weak_entity(), cx.app()));
        return ui::into_element(std::move(page));
      });
    });
  }
  // An editor on "/" with the caret after it, its menu open on every command and placed at (20, 30).
  ui::Entity<Editor> slash_editor() {
    ui::Entity<Editor> e = make("/");
    with(e, [](Editor& ed) {
      ed.doc.place_caret(1);
      ed.refresh_slash();
      ed.overlays.slash_at = ui::Point{20, 30};
    });
    return e;
  }
  static std::vector<std::string> rows(const ui::Window& w) {
    std::vector<std::string> out;
    for (const auto& e : w.inspector())
      if (e.id.starts_with("slash-row:")) out.push_back(e.id);
    return out;
  }
  static std::string text_of(const ui::Window& w, std::string_view id) {
    const auto e = w.inspect_id(id);
    return e ? e->text : "<none>";
  }
};

// The menu's place from the "/"'s row: below the line, above it near the bottom (at 4 when that would not
// be more than 4), shifted left to stay 8 px inside the right edge, never left of 8.
TEST_F(SlashMenuTest, Placement) {
  ui::Window& w = open_window("/\n");
  const Slash& s = theme().slash;
  const float h = float(s.visible) * s.row + 14;
  struct Case {
    const char* what;
    ui::Bounds bounds;
    ui::Point origin;
    std::optional<ui::Point> want;
  } cases[] = {
      {"below", ui::bounds(0, 0, 1000, 700), {100, 50}, ui::Point{100, 74}},
      {"below, bounds moved", ui::bounds(200, 30, 1000, 700), {300, 80}, ui::Point{100, 74}},
      {"just fits below", ui::bounds(0, 0, 1000, 74 + h), {100, 50}, ui::Point{100, 74}},
      {"above", ui::bounds(0, 0, 1000, 700), {100, 600}, ui::Point{100, 600 - h - 4}},
      {"above, at 4", ui::bounds(0, 0, 1000, h + 20), {100, h - 4}, ui::Point{100, 4}},
      {"above, exactly 4 apart", ui::bounds(0, 0, 1000, h + 40), {100, h + 8}, ui::Point{100, 4}},
      {"right edge", ui::bounds(0, 0, 1000, 700), {990, 50}, ui::Point{1000 - s.width - 8, 74}},
      {"left edge", ui::bounds(0, 0, 1000, 700), {3, 50}, ui::Point{8, 74}},
      {"left, at 8", ui::bounds(0, 0, 1000, 700), {8, 50}, ui::Point{8, 74}},
  };
  for (const auto& c : cases) {
    PlacedRow row;
    row.row = state::DocRow::caret_row(0);
    row.origin = c.origin;
    row.line_height = 20;
    row.height = 20;
    row.bottom = c.origin.y + 20;
    editor.update([&](Editor& e, EditorContext& cx) {
      e.slash_menu.follow({{0, ""}});
      e.place_overlays({row}, c.bounds, c.bounds, false, theme(), w, cx);
    });
    EXPECT_EQ(editor.read().overlays.slash_at, c.want) << c.what;
  }
  // No row holds the "/": no place.
  editor.update([&](Editor& e, EditorContext& cx) {
    PlacedRow row;
    row.row = state::DocRow::caret_row(5);
    e.place_overlays({row}, ui::bounds(0, 0, 1000, 700), ui::bounds(0, 0, 1000, 700), false, theme(), w, cx);
  });
  EXPECT_FALSE(editor.read().overlays.slash_at);
}

// "Table" shows the page's miniature between its captions; the others say what they write.
TEST_F(SlashMenuTest, Preview) {
  const auto command = [](std::string_view title) {
    for (const auto& c : pennet_doc::slash::commands())
      if (c.title == title) return &c;
    return static_cast<const pennet_doc::Command*>(nullptr);
  };
  for (const std::string_view title : {"Table", "Code", "Sheet", "Divider"}) {
    const pennet_doc::Command* c = command(title);
    ASSERT_TRUE(c) << title;
    const std::string text = c->expand("").first;
    ui::Window& w = host([&, c, text](ui::Window&) {
      return ui::into_element(
          ui::div().w(500).h(400).flex_row().child(render_slash_preview(*c, text, *tokens::current(app), "monospace")));
    });
    const std::string shown = text_of(w, "slash-preview");
    const std::string file_caption = title == "Table" ? "In the page"
                                                        "In the file"
                                                      : "Writes this to the file";
    EXPECT_EQ(shown, file_caption + text + "Undo removes it in one step.") << title;
    EXPECT_EQ(text_of(w, "slash-preview-text"), text);
    const auto mini = w.inspect_id("slash-miniature");
    EXPECT_EQ(mini.has_value(), title == "Table");
    if (mini) {
      EXPECT_EQ(mini->bounds.size.width, 220);
      EXPECT_EQ(mini->bounds.size.height, 2 + 3 * 22 + 2);
    }
    // The written text keeps its line breaks: one preview line each.
    const auto lines = std::count(text.begin(), text.end(), '\n') + 1;
    const auto box = w.inspect_id("slash-preview-text");
    ASSERT_TRUE(box);
    EXPECT_GE(box->bounds.size.height, float(lines) * theme().slash.preview_line) << title;
  }
}

// The rows shown are a window of slash.visible around the highlight, each with its index among all
// matches; nothing without an anchor, a query or a highlighted match.
TEST_F(SlashMenuTest, RowsAndWhenTheMenuShows) {
  const ui::Entity<Editor> e = slash_editor();
  ui::Window& w = menu_window(e);
  EXPECT_EQ(rows(w), (std::vector<std::string>{"slash-row:0", "slash-row:1", "slash-row:2", "slash-row:3",
                                               "slash-row:4", "slash-row:5"}));
  const auto menu = w.inspect_id("slash-menu");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->bounds,
            ui::bounds(20, 30, theme().slash.width, float(theme().slash.visible) * theme().slash.row + 14));
  with(e, [](Editor& ed) { ed.slash_menu.highlight(7); });
  draw(w);
  EXPECT_EQ(rows(w), (std::vector<std::string>{"slash-row:2", "slash-row:3", "slash-row:4", "slash-row:5",
                                               "slash-row:6", "slash-row:7"}));
  const auto titles = text_of(w, "slash-row:7");
  EXPECT_TRUE(titles.starts_with(std::string(pennet_doc::slash::matching("")[7]->icon) +
                                 std::string(pennet_doc::slash::matching("")[7]->title)))
      << titles;
  // "h": exactly its matches.
  with(e, [](Editor& ed) { ed.slash_menu.follow({{0, "h"}}); });
  draw(w);
  EXPECT_EQ(rows(w).size(), std::min<size_t>(pennet_doc::slash::matching("h").size(), theme().slash.visible));
  for (const auto& change : std::vector<std::function<void(Editor&)>>{
           [](Editor& ed) { ed.overlays.slash_at.reset(); },
           [](Editor& ed) { ed.slash_menu.close(); },
           [](Editor& ed) {
             ed.slash_menu.follow({{0, "zzzz"}});
           },
           [](Editor& ed) { ed.slash_menu.highlight(18); },
       }) {
    with(e, [](Editor& ed) {
      ed.slash_menu.follow({{0, ""}});
      ed.slash_menu.highlight(0);
      ed.overlays.slash_at = ui::Point{20, 30};
    });
    with(e, change);
    draw(w);
    EXPECT_FALSE(w.inspect_id("slash-menu"));
  }
}

// A click on a row applies that row's command; a press on the menu stops there.
TEST_F(SlashMenuTest, ClickAppliesTheRow) {
  const ui::Entity<Editor> e = slash_editor();
  ui::Window& w = menu_window(e);
  const auto row = w.inspect_id("slash-row:2");
  ASSERT_TRUE(row);
  const ui::Point at = row->bounds.origin + ui::Point{5, 5};
  w.dispatch_mouse_down(at);
  w.dispatch_mouse_up(at);
  const auto [text, caret] = pennet_doc::slash::matching("")[2]->expand("");
  EXPECT_EQ(e.read().doc.text(), text);
  EXPECT_EQ(e.read().doc.head(), caret);
  EXPECT_FALSE(e.read().slash_menu.query());
}

// The preview's expansion is made once per revision and highlighted command.
TEST_F(SlashMenuTest, PreviewIsMadeOncePerRevisionAndRow) {
  ui::Entity<Editor> e = make("id=sheet1\n\n/Sheet");
  with(e, [](Editor& ed) {
    ed.doc.place_caret(ed.doc.text().size());
    ed.refresh_slash();
    ed.overlays.slash_at = ui::Point{20, 30};
  });
  ui::Window& w = menu_window(e);
  ASSERT_TRUE(e.read().slash_menu.preview_text());
  EXPECT_NE(e.read().slash_menu.preview_text()->find("sheet2"), std::string::npos);
  const std::string* kept = e.read().slash_menu.preview_text();
  const char* data = kept->data();
  draw(w);
  EXPECT_EQ(e.read().slash_menu.preview_text()->data(), data) << "the same revision and row reuse the expansion";
}

}  // namespace
}  // namespace pennet_editor::view
