#include "ui/list.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "ui/div.h"

namespace ui {
namespace {

// A sidebar-like list: rows of two heights (a folder row 30, a note row 50), each with an id made from a
// key that stays with the row when rows are inserted around it.
struct Rows {
  ListState state{5000, 200};
  std::vector<uint64_t> keys;
  int renders = 0;
  Rows() {
    keys.resize(5000);
    std::iota(keys.begin(), keys.end(), 0);
  }
  static float height_of(uint64_t key) { return key % 2 ? 50 : 30; }
  AnyElement render(Window&, Context<Rows>&) {
    auto item = [this](size_t i, Window&) -> AnyElement {
      ++renders;
      uint64_t key = keys[i];
      return into_element(div().id("row", key).h(height_of(key)).child("row " + std::to_string(key)));
    };
    return into_element(div().size_full().flex_col().child(div().h(40)).child(list(state, item)));
  }
};

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions o;
    o.size = {300, 440};  // a 40 px header, then 400 px of list
    o.show = false;
    window = &Window::open<Rows>(app, o, [](Window&, Context<Rows>&) { return Rows{}; });
    frame();
  }
  Rows& rows() { return const_cast<Rows&>(window->root<Rows>()->read()); }
  ListState& state() { return rows().state; }
  // Draws a frame; returns how many items it built.
  int frame() {
    int before = rows().renders;
    window->request_frame();
    window->draw_if_needed();
    return rows().renders - before;
  }
  Bounds row(uint64_t key) {
    auto e = window->inspect_id("row:" + std::to_string(key));
    EXPECT_TRUE(e) << key;
    return e ? e->bounds : Bounds{};
  }
  void wheel(float dy, bool lines = false) {
    window->dispatch_mouse_event(ScrollWheelEvent{{150, 200}, {{0, dy}, lines}, {}});
  }

  App app;
  Window* window = nullptr;
};

std::vector<size_t> range(size_t from, size_t to) {
  std::vector<size_t> out(to - from);
  std::iota(out.begin(), out.end(), from);
  return out;
}

TEST_F(ListTest, BuildsOnlyTheItemsInViewAndTheOverdraw) {
  // From the top: 400 px of view and 200 of overdraw hold 16 rows of 30 and 50 (the 16th starts at 590).
  EXPECT_EQ(state().built_items(), range(0, 16));
  EXPECT_EQ(frame(), 16);
  EXPECT_EQ(row(0), bounds(0, 40, 300, 30));
  EXPECT_EQ(row(1), bounds(0, 70, 300, 50));
  EXPECT_EQ(state().item_height(1), 50.f);
  EXPECT_FALSE(state().item_height(16));
  EXPECT_EQ(state().estimated_height(), 40.f);  // the mean of what was measured

  // In the middle the overdraw reaches above the view too: rows 2499 to 2504 above (2499 ends 190 px up),
  // the view and the overdraw below from 2505 to 2519 (2520 would start at 610).
  state().scroll_to({2505, 0});
  EXPECT_EQ(frame(), 6 + 15);
  EXPECT_EQ(state().built_items(), range(2499, 2520));
  EXPECT_EQ(row(2505).top(), 40);
  EXPECT_EQ(row(2504).bottom(), 40);
}

TEST_F(ListTest, ASpliceAboveKeepsTheFirstVisibleRowInPlace) {
  state().scroll_to({2000, 12});
  frame();
  Bounds before = row(2000);
  ASSERT_EQ(before.top(), 40 - 12);
  float measured = *state().item_height(1999);

  // Three rows appear far above and one goes: the view stays on row 2000 and keeps what was measured.
  auto& keys = rows().keys;
  keys.erase(keys.begin() + 10);
  keys.insert(keys.begin() + 100, {9001, 9003, 9005});
  state().splice(100, 100, 3);
  state().splice(10, 11, 0);
  EXPECT_EQ(state().item_count(), 5002u);
  EXPECT_EQ(state().scroll_top(), (ListState::ScrollTop{2002, 12}));
  EXPECT_EQ(state().item_height(2001), measured);
  EXPECT_FALSE(state().item_height(100));
  frame();
  EXPECT_EQ(row(2000), before);

  // A splice that replaces the first visible row starts the view at the new rows.
  keys.erase(keys.begin() + 2000, keys.begin() + 2004);
  keys.insert(keys.begin() + 2000, 9007);
  state().splice(2000, 2004, 1);
  frame();
  EXPECT_EQ(state().scroll_top(), (ListState::ScrollTop{2000, 0}));
  EXPECT_EQ(row(9007).top(), 40);
}

TEST_F(ListTest, RevealScrollsAsLittleAsItTakesAtTheNextLayout) {
  state().scroll_to_reveal_item(4000);
  EXPECT_EQ(state().scroll_top(), (ListState::ScrollTop{}));  // nothing moves before the layout
  int built = frame();
  EXPECT_EQ(row(4000).bottom(), 440);  // its bottom at the view's bottom
  EXPECT_LT(built, 60) << "a reveal measures what it shows, not the 4,000 rows before it";

  // Already in view: nothing moves.
  auto top = state().scroll_top();
  state().scroll_to_reveal_item(3998);
  frame();
  EXPECT_EQ(state().scroll_top(), top);

  // Above the view: it becomes the first row.
  state().scroll_to_reveal_item(10);
  frame();
  EXPECT_EQ(row(10).top(), 40);
}

TEST_F(ListTest, TheWheelScrollsAndClampsAtBothEnds) {
  wheel(+120);  // up, at the top already
  EXPECT_EQ(state().scroll_top(), (ListState::ScrollTop{}));
  wheel(-3, true);  // three lines down
  frame();
  EXPECT_EQ(state().scroll_top(), (ListState::ScrollTop{1, 30}));  // 60 px: past row 0 and 30 into row 1
  EXPECT_EQ(row(1).top(), 40 - 30);

  wheel(-1e7f);
  frame();
  EXPECT_EQ(row(4999).bottom(), 440);
  auto bottom = state().scroll_top();
  wheel(-500);
  frame();
  EXPECT_EQ(state().scroll_top(), bottom);
  EXPECT_EQ(row(4999).bottom(), 440);

  wheel(+1e7f);
  frame();
  EXPECT_EQ(state().scroll_top(), (ListState::ScrollTop{}));
  EXPECT_EQ(row(0).top(), 40);
}

// ---- A scrolling div

struct Outline {
  std::string id = "outline";
  AnyElement render(Window&, Context<Outline>&) {
    Div box = std::move(div().id(id).h(100).overflow_y_scroll());
    for (int i = 0; i < 10; ++i) box.child(div().id("heading", uint64_t(i)).h(30).flex_none());
    return into_element(div().size_full().pt(20).child(std::move(box)));
  }
};

TEST(ScrollingDiv, KeepsItsOffsetByIdAndClampsIt) {
  App app;
  WindowOptions o;
  o.size = {200, 300};
  o.show = false;
  Window& w = Window::open<Outline>(app, o, [](Window&, Context<Outline>&) { return Outline{}; });
  auto frame = [&] {
    w.request_frame();
    w.draw_if_needed();
  };
  auto top = [&](int i) { return w.inspect_id("outline/heading:" + std::to_string(i))->bounds.top(); };
  auto wheel = [&](float dy, bool lines) { w.dispatch_mouse_event(ScrollWheelEvent{{50, 60}, {{0, dy}, lines}, {}}); };
  frame();
  EXPECT_EQ(top(0), 20);
  wheel(-2, true);
  frame();
  EXPECT_EQ(top(0), 20 - 40);
  EXPECT_EQ(top(3), 20 - 40 + 90);
  frame();  // kept across frames
  EXPECT_EQ(top(0), -20);
  wheel(-1000, false);
  frame();
  EXPECT_EQ(top(9), 20 + 100 - 30);  // 300 px of headings in 100: at most 200 down
  wheel(+1000, false);
  frame();
  EXPECT_EQ(top(0), 20);

  // The offset belongs to the element's id: another id starts at the top.
  wheel(-2, true);
  frame();
  w.root<Outline>()->update([](Outline& v, Context<Outline>& cx) {
    v.id = "other";
    cx.notify();
  });
  frame();
  EXPECT_EQ(w.inspect_id("other/heading:0")->bounds.top(), 20);
}

}  // namespace
}  // namespace ui
