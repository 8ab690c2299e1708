/*
 * Checks where div trees end up on screen, when layout work is reused, and how text is cut,
 * wrapped and painted. The fixture opens a hidden window around a tree-building function and draws
 * it once; the tests then read boxes back by element id, or look at the scene's text commands and
 * snapshot pixels. One test skips windows and drives the layout engine directly with made-up text
 * measuring, so that it can count measurements. The reuse tests draw or compute once, change the
 * input, do it again, and compare the result with a fresh window or engine given the same input.
 * That input is captured by reference, so a change to it shows up in the next tree built.
 */
#include "ui/div.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "ui/layout.h"

namespace ui {
namespace {

// A root view that builds whatever tree the test hands it.
struct TreeView {
  // Called again on each render, so a builder that captures test state by reference yields a
  // changed tree once that state changes. Whatever it captures must outlive the window's last
  // draw.
  std::function<AnyElement()> build;
  AnyElement render(Window&, Context<TreeView>&) { return build(); }
};

class DivTest : public ::testing::Test {
 protected:
  // Opens a window that is not shown and draws its first frame at once, so boxes and scene can be
  // read as soon as this returns. The open callback moves `build` into the view, which makes it
  // good for one call only.
  Window& show(Size size, std::function<AnyElement()> build) {
    WindowOptions o;
    o.size = size;
    o.show = false;
    Window& w = Window::open<TreeView>(app, o, [&](Window&, Context<TreeView>&) { return TreeView{std::move(build)}; });
    w.draw_if_needed();
    return w;
  }
  // A missing id is a non-fatal failure that yields empty bounds, because gtest's ASSERT macros
  // cannot be used in a function that returns a value. The comparison in the caller then usually
  // fails too.
  static Bounds at(const Window& w, const std::string& id) {
    auto e = w.inspect_id(id);
    EXPECT_TRUE(e.has_value()) << id;
    return e ? e->bounds : Bounds{};
  }
  // Shapes the string as one line and returns the raw, possibly fractional width. Callers that
  // compare it with a text's box round it up with `ceil` first.
  float text_width(std::string_view s, float size = 16) {
    TextRun r;
    // A single run has to span the whole string, and its length is in bytes, not characters.
    r.len = s.size();
    return TextSystem::get().shape_line(s, size, {r})->width();
  }
  App app;
};

struct Expect {
  std::string id;
  Bounds bounds;
};

// The ASSERT leaves only this helper: a missing id skips the remaining entries of `want`, while
// the calling test goes on with its next case. The tolerance absorbs float rounding in widths such
// as 136.4.
void expect_bounds(const Window& w, const std::string& name, const std::vector<Expect>& want) {
  for (const auto& e : want) {
    auto got = w.inspect_id(e.id);
    ASSERT_TRUE(got.has_value()) << name << ": " << e.id;
    EXPECT_NEAR(got->bounds.left(), e.bounds.left(), 0.01) << name << ": " << e.id << " x";
    EXPECT_NEAR(got->bounds.top(), e.bounds.top(), 0.01) << name << ": " << e.id << " y";
    EXPECT_NEAR(got->bounds.size.width, e.bounds.size.width, 0.01) << name << ": " << e.id << " width";
    EXPECT_NEAR(got->bounds.size.height, e.bounds.size.height, 0.01) << name << ": " << e.id << " height";
  }
}

const std::string kLong = "a long breadcrumb that cannot possibly fit in the space it is given here";

// What the tree of the layout-reuse test is built from.
struct Shape {
  std::string label = "Save";
  float pad = 4;
  float size = 16;
  int weight = 400;
  std::vector<Emphasis> emphasis;
  bool swapped = false;
};

// The label takes its content's width and `rest` fills what remains, so a change to the label's
// text, weight or size moves both boxes. Text size and weight are set on the row and reach the
// texts by inheritance.
AnyElement shape_tree(const Shape& s) {
  Div row = div();
  row.id("row").flex_row().gap_x(6).p(s.pad).text_size(s.size).font_weight(s.weight);
  AnyElement label = into_element(div().id("label").child(emphasized_text(s.label, s.emphasis)));
  AnyElement rest = into_element(div().id("rest").flex_1().child("Open in a folder"));
  // Each id travels with its element, so after the swap "label" still names the label, now second
  // in the row.
  if (s.swapped) std::swap(label, rest);
  row.child(std::move(label)).child(std::move(rest));
  return into_element(div().size_full().child(std::move(row)));
}

// A frame whose tree is the last one's takes the last boxes; a change to anything the boxes depend on lays
// the tree out again, to the boxes a fresh window gives it.
TEST_F(DivTest, LayoutIsReusedOnlyForTheSameTree) {
  struct Case {
    const char* name;
    std::function<void(Shape&)> change;
    // Defaults to the size the first window is opened with, so only a case that names another size
    // resizes the window.
    Size size = {400, 120};
  };
  const Case cases[] = {
      {"longer label", [](Shape& s) { s.label = "Save as a copy"; }},
      {"padding", [](Shape& s) { s.pad = 9; }},
      {"font size", [](Shape& s) { s.size = 20; }},
      {"weight", [](Shape& s) { s.weight = 700; }},
      {"emphasis",
       [](Shape& s) {
         s.emphasis = {{0, 4, 800}};
       }},
      {"children swapped", [](Shape& s) { s.swapped = true; }},
      {"window size", [](Shape&) {}, {300, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shape shape;
    // The builder reads `shape` by reference, which is how `c.change(shape)` below reaches this
    // window's next frame.
    Window& w = show({400, 120}, [&] { return shape_tree(shape); });
    // Read after the first draw, so the checks below count relative to it and don't depend on what
    // that draw did to the counter.
    const uint64_t reused = w.layout_engine().frames_reused();
    const Bounds label = at(w, "label");
    // Nothing has changed, so a frame must be asked for explicitly; the tree is then rebuilt equal
    // to the last one and the reuse counter goes up by one.
    w.request_frame();
    w.draw_if_needed();
    EXPECT_EQ(w.layout_engine().frames_reused(), reused + 1) << "the same tree again";
    EXPECT_EQ(at(w, "label"), label);

    c.change(shape);
    if (!(c.size == w.size())) w.resize_content(c.size);
    w.request_frame();
    w.draw_if_needed();
    // Still one above the starting value: the unchanged frame was reused and the changed one was
    // not.
    EXPECT_EQ(w.layout_engine().frames_reused(), reused + 1) << "laid out again";
    // The reference window gets its own copy of the changed shape and has no earlier frame to take
    // boxes from, so its boxes come from a full layout.
    Shape fresh_shape = shape;
    Window& fresh = show(c.size, [&] { return shape_tree(fresh_shape); });
    for (const char* id : {"row", "label", "rest"}) EXPECT_EQ(at(w, id), at(fresh, id)) << id;
    fresh.close();
    w.close();
  }
}

// What the tree of the content-size test is built from: a header row with a label beside a growing spacer,
// and a body row holding a padded column with a wrapping text and a second text beside it.
struct Sheet {
  // The three texts must differ from each other, because the measure counts are kept per text and
  // equal ones would share an entry.
  std::string label = "Title";
  std::string wrapped = "words that wrap over a few lines in the column";
  std::string side = "side note";
  float pad = 4;
  bool swapped = false;
};

// A tree laid out again takes over the content sizes of the subtrees a change left as they were: their
// texts are not measured for their min- and max-content widths again, and the boxes equal those of the
// same tree laid out afresh.
TEST(LayoutEngineTest, SubtreesLeftAsTheyWereKeepTheirContentSizes) {
  // Text of 7 units a character, wrapping at word ends; counts the content-size measures of each text.
  std::map<std::string, int> probed;
  // The returned closure is handed to the engine and called after this lambda has returned, so it
  // holds its own copy of the text. Only the counter map is shared by reference.
  const auto measure = [&probed](std::string text) {
    return [&probed, text](std::optional<float> width) {
      // No width asks for the max-content size and width 0 for the min-content size; only these
      // two are counted. Measuring at a real width is ordinary wrapping and may happen again in
      // any layout.
      if (!width || *width == 0) ++probed[text];
      float widest_word = 0;
      // Steps from word to word; when no space is left, `min` turns `npos` into the text's end and
      // `at` passes the size, ending the loop. "side note" gives words at 0 to 4 and 5 to 9, each
      // 28 wide, then stops at 10.
      for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find(' ', at), text.size());
        widest_word = std::max(widest_word, 7.f * float(end - at));
        at = end + 1;
      }
      const float full = 7.f * float(text.size());
      if (!width) return Size{full, 20};
      // A line is never narrower than the widest word. The height comes from dividing the full
      // width by the line width: "side note" is 63 wide in full, so at width 40 it takes 2 lines
      // and measures 40 by 40, and at width 0 it becomes 28 wide and 60 high.
      const float w = std::max(*width, widest_word);
      return Size{std::min(full, w), 20 * std::ceil(full / w)};
    };
  };
  // Children are added before their parent, since a parent is given their ids. The order of the
  // add calls is the same for every sheet, so a given id means the same node in two engines and
  // their boxes can be compared by index.
  const auto build = [&](LayoutEngine& e, const Sheet& s) {
    // Closures cannot be compared with each other, so the text itself is passed along beside the
    // measuring function.
    const auto text = [&](const std::string& t) { return e.add_measured(Style{}, measure(t), t); };
    Style grow;
    grow.grow = 1;
    Style header;
    header.direction = FlexDirection::Row;
    header.height = px(30);
    // Elements of a braced list are evaluated left to right, so the label gets its id before the
    // spacer.
    const LayoutId top = e.add(header, {text(s.label), e.add(grow, {})});
    Style column;
    column.padding = Edges::all(s.pad);
    column.grow = 1;
    // Lifts the automatic minimum, so the column may become narrower than its text's widest word
    // plus padding.
    column.min_width = px(0);
    const LayoutId wrapped = e.add(column, {text(s.wrapped)});
    const LayoutId side = text(s.side);
    Style body;
    body.direction = FlexDirection::Row;
    // A swap changes only the order of the row's children; both nodes were already added in the
    // same order as before, so their ids stay put.
    const LayoutId row = e.add(body, s.swapped ? std::vector{side, wrapped} : std::vector{wrapped, side});
    Style root;
    root.width = Length::full();
    return e.add(root, {top, row});
  };
  // Ids count up from 0 in the order of adding, so this collects every node's box in that order.
  const auto boxes = [](const LayoutEngine& e) {
    std::vector<Bounds> out;
    for (LayoutId id = 0; id < e.size(); ++id) out.push_back(e.bounds(id));
    return out;
  };
  struct Case {
    const char* name;
    std::function<void(Sheet&)> change;
    std::vector<std::string> probed_again;  // the texts measured for their content sizes once more
    Size size = {300, 400};
  };
  // Only new text needs its content widths measured. Padding, child order and the root's available
  // width leave the texts' own content sizes alone, so those cases expect none.
  const Case cases[] = {
      {"the label", [](Sheet& s) { s.label = "Another title"; }, {"Another title"}},
      {"the wrapped text",
       [](Sheet& s) { s.wrapped += " and more"; },
       {"words that wrap over a few lines in the column and more"}},
      {"the column's padding", [](Sheet& s) { s.pad = 12; }, {}},
      {"the body's children swapped", [](Sheet& s) { s.swapped = true; }, {}},
      {"the window's width", [](Sheet&) {}, {}, {200, 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet sheet;
    LayoutEngine e;
    e.compute_frame(build(e, sheet), {300, 400});
    c.change(sheet);
    // The same engine is cleared and refilled, so anything saved in the second round has to come
    // from what it keeps across `clear`. The counts are cleared as well, since the first round
    // measured every text.
    e.clear();
    probed.clear();
    const LayoutId root = build(e, sheet);
    e.compute_frame(root, c.size);
    // Collected before the fresh engine runs, because that one counts into the same map and would
    // add every text. Only which texts were measured is compared, not how often.
    std::vector<std::string> again;
    for (const auto& [text, n] : probed) again.push_back(text);
    std::sort(again.begin(), again.end());
    // Both lists are sorted so that a case can name its texts in any order.
    std::vector<std::string> want = c.probed_again;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(again, want);
    LayoutEngine fresh;
    fresh.compute_frame(build(fresh, sheet), c.size);
    EXPECT_EQ(boxes(e), boxes(fresh));
  }
}

// Each case draws one tree in its own window and compares the boxes of the named elements, in
// window coordinates, with values worked out by hand. Divs without `flex_row` stack their children
// downwards.
TEST_F(DivTest, LayoutTable) {
  struct Case {
    std::string name;
    Size window;
    std::function<AnyElement()> tree;
    std::vector<Expect> want;
  };
  std::vector<Case> cases;

  // The column gets 400 - 120 = 280. Without `min_w(0)` its automatic minimum could keep it from
  // shrinking to the room left.
  cases.push_back(
      {"flex 1 with min width 0 takes the rest beside a fixed sidebar",
       {400, 300},
       [] {
         return into_element(
             div()
                 .id("root")
                 .flex_row()
                 .size_full()
                 .child(div().id("side").w(120).flex_none())
                 .child(div().id("column").flex_1().min_w(0).h_full().child(div().truncate().child(kLong))));
       },
       {{"root", bounds(0, 0, 400, 300)}, {"side", bounds(0, 0, 120, 300)}, {"column", bounds(120, 0, 280, 300)}}});

  // In the row, r1 starts at 30 + 8 = 38. Down the page, c1 starts at 20 + 10 = 30 and c2 at 30 +
  // 20 + 10 = 60.
  cases.push_back(
      {"gaps in both directions",
       {300, 200},
       [] {
         return into_element(
             div()
                 .size_full()
                 .gap(10)
                 .child(
                     div().id("row").flex_row().gap_x(8).h(20).child(div().id("r0").w(30)).child(div().id("r1").w(30)))
                 .child(div().id("c1").h(20))
                 .child(div().id("c2").h(20)));
       },
       {{"row", bounds(0, 0, 300, 20)},
        {"r0", bounds(0, 0, 30, 20)},
        {"r1", bounds(38, 0, 30, 20)},
        {"c1", bounds(0, 30, 300, 20)},
        {"c2", bounds(0, 60, 300, 20)}}});

  // The margin cancels the gap: 50 + 6 - 6 = 50. The pill stays 40 wide, so its set width includes
  // the horizontal padding.
  cases.push_back(
      {"a negative left margin pulls an item back",
       {300, 100},
       [] {
         return into_element(
             div().flex_row().gap(6).h(30).child(div().id("sep").w(50)).child(div().id("pill").ml(-6).w(40).px(6)));
       },
       {{"sep", bounds(0, 0, 50, 30)}, {"pill", bounds(50, 0, 40, 30)}}});

  // Insets count from the parent's edge and not from inside its padding of 12, so the banner
  // starts at 0 and is 400 wide. Its height is 5 + 20 + 5 = 30.
  cases.push_back({"absolute with left, top and right insets spans its parent",
                   {400, 300},
                   [] {
                     return into_element(div().id("body").relative().size_full().p(12).child(
                         div().id("banner").absolute().left(0).top(0).right(0).py(5).child(div().h(20))));
                   },
                   {{"banner", bounds(0, 0, 400, 30)}}});

  // The long text would be wider, so the limit decides: 62 percent of 220 is 136.4. The height is
  // one line at the default text size of 16 and line height of 1.3, which is 20.8.
  cases.push_back({"max width 62 percent of the parent",
                   {400, 300},
                   [] {
                     return into_element(
                         div()
                             .w(220)
                             .flex_row()
                             .child(div().id("label").flex_none().max_w(percent(62)).truncate().child(kLong))
                             .child(div().id("hint").flex_1().min_w(0).h(10)));
                   },
                   {{"label", bounds(0, 0, 220 * 0.62f, 16 * 1.3f)}}});

  // The widths add up to 160, 60 too many, and equal items give up 30 each, leaving 50.
  cases.push_back(
      {"items with set widths shrink to share a row too narrow for them",
       {100, 50},
       [] { return into_element(div().flex_row().w(100).h(10).child(div().id("a").w(80)).child(div().id("b").w(80))); },
       {{"a", bounds(0, 0, 50, 10)}, {"b", bounds(50, 0, 50, 10)}}});

  // Here `a` has to give up all 60, going from 80 to 20.
  cases.push_back(
      {"beside an item that does not shrink, a set width gives way",
       {100, 50},
       [] {
         return into_element(
             div().flex_row().w(100).h(10).child(div().id("a").w(80)).child(div().id("b").w(80).flex_none()));
       },
       {{"a", bounds(0, 0, 20, 10)}, {"b", bounds(20, 0, 80, 10)}}});

  // `a` would go down to 20 as in the case above, but its child holds it at 30. The row therefore
  // overflows: `b` runs from 30 to 110 in a row of 100.
  cases.push_back({"a set width shrinks no further than its content's minimum",
                   {100, 50},
                   [] {
                     return into_element(div()
                                             .flex_row()
                                             .w(100)
                                             .h(10)
                                             .child(div().id("a").w(80).child(div().w(30)))
                                             .child(div().id("b").w(80).flex_none()));
                   },
                   {{"a", bounds(0, 0, 30, 10)}, {"b", bounds(30, 0, 80, 10)}}});

  // The 150 left over is split into two spaces of 75, so `b` starts at 50 + 75 = 125 and `c` at
  // 175 + 75 = 250.
  cases.push_back({"space between",
                   {300, 100},
                   [] {
                     return into_element(div()
                                             .flex_row()
                                             .justify_between()
                                             .h(10)
                                             .child(div().id("a").w(50))
                                             .child(div().id("b").w(50))
                                             .child(div().id("c").w(50)));
                   },
                   {{"a", bounds(0, 0, 50, 10)}, {"b", bounds(125, 0, 50, 10)}, {"c", bounds(250, 0, 50, 10)}}});

  // Across, (200 - 8) / 2 = 96. Down, the padding leaves 32, so the dot starts at 4 + (32 - 8) / 2
  // = 16.
  cases.push_back({"centred items and padding",
                   {200, 100},
                   [] {
                     return into_element(div().id("bar").flex_row().items_center().justify_center().h(40).p(4).child(
                         div().id("dot").size(8)));
                   },
                   {{"bar", bounds(0, 0, 200, 40)}, {"dot", bounds(96, 16, 8, 8)}}});

  // A margin of 8 is kept to the window's edges. The menu's x goes from -30 to 8 while its y of 40
  // already fits; the far panel moves back to 400 - 100 - 8 = 292 and 300 - 100 - 8 = 192.
  cases.push_back({"an anchored panel is moved back inside the window",
                   {400, 300},
                   [] {
                     return into_element(
                         div()
                             .size_full()
                             .child(deferred(anchored({-30, 40}, 8, into_element(div().id("menu").w(230).h(100))), 2))
                             .child(deferred(anchored({350, 250}, 8, into_element(div().id("far").w(100).h(100))))));
                   },
                   {{"menu", bounds(8, 40, 230, 100)}, {"far", bounds(292, 192, 100, 100)}}});

  for (auto& c : cases) {
    Window& w = show(c.window, c.tree);
    expect_bounds(w, c.name, c.want);
    w.close();
  }
}

// A crumb that may shrink, between items that neither grow nor shrink, takes exactly the room left and
// cuts its text with an ellipsis.
TEST_F(DivTest, EllipsisedCrumbShrinksBesideFixedSiblings) {
  Window& w = show({320, 100}, [] {
    return into_element(div()
                            .flex_row()
                            .items_center()
                            .gap(6)
                            .w(300)
                            .child(div().id("back").flex_none().child("Back"))
                            .child(div().id("crumb").min_w(0).truncate().child(kLong))
                            .child(div().id("state").flex_none().child("Saved")));
  });
  // Text boxes are rounded up to whole units, so the shaped widths are too. The 12 subtracted
  // below is the two gaps of 6.
  float back = std::ceil(text_width("Back")), state = std::ceil(text_width("Saved"));
  EXPECT_NEAR(at(w, "back").size.width, back, 0.01);
  EXPECT_NEAR(at(w, "state").size.width, state, 0.01);
  EXPECT_NEAR(at(w, "crumb").size.width, 300 - back - state - 12, 0.01);
  EXPECT_NEAR(at(w, "state").right(), 300, 0.01);
  // The element still reports its full text; only the painted line is cut.
  EXPECT_EQ(w.inspect_id("crumb")->text, kLong);

  // The painted text ends in an ellipsis and stays inside the crumb.
  bool ellipsis = false;
  for (const Command& c : w.scene().commands()) {
    if (auto* t = std::get_if<TextCmd>(&c)) {
      // The ellipsis takes 3 bytes in UTF-8, so a longer text has at least something kept in front
      // of it.
      if (t->line->text().size() > 3 && t->line->text().ends_with("\xE2\x80\xA6")) {
        ellipsis = true;
        EXPECT_LE(t->line->width(), at(w, "crumb").size.width + 0.5f);
      }
    }
  }
  EXPECT_TRUE(ellipsis);
}

// The cut keeps the longest prefix, on grapheme boundaries, that fits with the ellipsis: one more grapheme
// would not fit.
TEST_F(DivTest, EllipsisKeepsTheLongestPrefixThatFits) {
  const std::string text = "Wavy fjord, AV kerning, e\xCC\x81t\xC3\xA9 and \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD end";
  for (float width : {30.f, 57.f, 91.5f, 140.f, 201.f}) {
    SCOPED_TRACE(width);
    Window& w = show({300, 50}, [&] { return into_element(div().w(width).truncate().child(text)); });
    std::string painted;
    for (const Command& c : w.scene().commands())
      if (auto* t = std::get_if<TextCmd>(&c)) painted = t->line->text();
    ASSERT_TRUE(painted.ends_with("\xE2\x80\xA6")) << painted;
    // Drops the 3 bytes of the ellipsis to get the part kept, which must match the start of the
    // source text byte for byte.
    std::string prefix = painted.substr(0, painted.size() - 3);
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << painted;
    EXPECT_LE(text_width(painted), width);
    auto cuts = base::unicode::grapheme_boundaries(text);
    // The first grapheme boundary beyond the kept prefix, which gives the next longer cut. There
    // is none if the whole text was kept, hence the check before it is dereferenced.
    auto next = std::upper_bound(cuts.begin(), cuts.end(), prefix.size());
    ASSERT_NE(next, cuts.end());
    // Shaped together with the ellipsis rather than adding widths up, since kerning can make a
    // joined string's width differ from the sum of its parts.
    EXPECT_GT(text_width(text.substr(0, *next) + "\xE2\x80\xA6"), width) << "a longer prefix fits";
    w.close();
  }
}

// CSS's automatic minimum size: a shrinking item stops at its min-content width, the widest word, and
// min width 0 lifts that floor.
TEST_F(DivTest, AutomaticMinimumWidthIsTheWidestWord) {
  const std::string words = "aa bbbbbbbbbbbbbbbbbbbb cc";
  float widest = std::ceil(text_width("bbbbbbbbbbbbbbbbbbbb"));
  Window& w = show({400, 300}, [words] {
    return into_element(div()
                            .flex_row()
                            .w(60)
                            .child(div().id("auto").flex_1().child(words))
                            .child(div().id("zero").flex_1().min_w(0).child(words)));
  });
  // The long word is wider than the row's 60, so "auto" stops at that floor and overflows, leaving
  // nothing for "zero", which may shrink to 0.
  EXPECT_NEAR(at(w, "auto").size.width, widest, 0.01);
  EXPECT_NEAR(at(w, "zero").size.width, 0, 0.01);
}

TEST_F(DivTest, TextWrapsAtItsWidthAndKeepsNewlines) {
  // One unit of slack keeps "one two" on a line while "three" still has to wrap. With the newline
  // that makes three lines of 20, so 60.
  float width = std::ceil(text_width("one two")) + 1;
  Window& w = show({400, 300}, [width] {
    return into_element(div().flex_row().child(div().id("box").w(width).line_height(20).child("one two three\nfour")));
  });
  EXPECT_NEAR(at(w, "box").size.height, 60, 0.01);  // "one two" / "three" / "four"
}

// An explicit text style is inherited by text below it, and weights, italics and strike-through reach
// the shaped runs.
TEST_F(DivTest, TextStyleIsInherited) {
  Window& w = show({300, 100}, [] {
    return into_element(div()
                            .text_size(20)
                            .text_color(rgb(0x112233))
                            .font_weight(700)
                            .child(div().italic().line_through().child("styled")));
  });
  const TextCmd* cmd = nullptr;
  for (const Command& c : w.scene().commands())
    if (auto* t = std::get_if<TextCmd>(&c)) cmd = t;
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->line->font_size(), 20);
  // The line height follows the inherited text size: 20 * 1.3 = 26.
  EXPECT_EQ(cmd->line_height, 26);
  Image img = w.snapshot();
  bool strike_pixels = false;
  float x1 = cmd->line->width();
  // Looks in each pixel row of the line for an unbroken dark run longer than 80 percent of the
  // text's width. The gaps between letters break up the runs made by glyphs, so only a strike line
  // gets that long.
  for (int y = 0; y < 26; ++y) {
    int run = 0;
    for (int x = 0; x < int(x1); ++x) {
      run = img.pixel(x, y).r < 160 ? run + 1 : 0;
      strike_pixels |= float(run) > x1 * 0.8f;
    }
  }
  EXPECT_TRUE(strike_pixels) << "a strike line across the whole text";
}

TEST_F(DivTest, ClippedBoxCutsItsChildren) {
  Window& w = show({100, 100}, [] {
    return into_element(div().w(40).h(40).overflow_hidden().child(div().w(80).h(80).bg(rgb(0xff0000))));
  });
  Image img = w.snapshot();
  // Both points lie within the child's width of 80, which it keeps because shrinking acts only
  // along the column. The point at x 30 is inside the 40 wide parent and red; at x 50 only the
  // clip can leave it white.
  EXPECT_EQ(img.pixel(30, 30), to_rgba8(rgb(0xff0000)));
  EXPECT_EQ(img.pixel(50, 30), to_rgba8(white()));
}

}  // namespace
}  // namespace ui
