// Find in the note and the slash menu's Escape, on offscreen editor windows with recording ports: the
// seed, the hits and the current one after typing, stepping and editing, the status texts, the field's
// Enter, closing, and the order in which Escape closes things. Also the slash menu's visible rows.
#include "pennet_editor/view/find.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "kit/input.h"
#include "pennet_editor/state/marked_text.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/test_support.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using Kind = kit::InputEvent::Kind;

class FindTest : public ViewTest {
 protected:
  // An editor window on the text, with the selection written in it (in the notation of marked_text.h).
  ui::Window& open(std::string_view with_marks) {
    const state::Document marked = state::testing::marked(with_marks);
    ui::Window& w = open_window(marked.text());
    with(editor, [&](Editor& e) { e.doc.select(marked.selection()); });
    draw(w);
    draw(w);
    return w;
  }
  template <class A>
  void run(ui::Window& w, A action) {
    editor.update([&](Editor& e, EditorContext& cx) { handle(e, action, w, cx); });
  }
  const Editor& ed() const { return editor.read(); }
  const FindBar& find() const { return ed().find_bar; }
  std::string field() const { return find().input().read().text(); }
  std::string selected() const { return std::string(state::selected_text(ed().doc)); }
  FindStatus status() const { return find_status(field(), find()); }

  // Types a query into the find field as the user would: the text changes and the field says so.
  void type(std::string_view query) {
    find().input().update([&](kit::TextInput& in, ui::Context<kit::TextInput>& cx) {
      in.set_text(query, cx);
      cx.emit(kit::InputEvent{Kind::Change});
    });
  }
  void enter_in_field(bool shift) {
    find().input().update([&](kit::TextInput&, ui::Context<kit::TextInput>& cx) {
      cx.emit(kit::InputEvent{Kind::Enter, shift});
    });
  }
  void select(Offset anchor, Offset head) {
    with(editor, [&](Editor& e) { e.doc.select({anchor, head}); });
  }
  void frame_refind() {
    editor.update([](Editor& e, EditorContext& cx) {
      if (e.find_bar.is_open() && e.find_bar.hits_revision() != e.doc.revision()) e.refind(false, cx);
    });
  }
};

// ---- Pure rules

TEST(FindRules, Status) {
  FindBar none;
  FindBar three;
  three.set_hits({{0, 1}, {2, 3}, {4, 5}}, 0);
  FindBar second;
  second.set_hits(three.hits(), 0);
  second.set_current(1);
  FindBar capped;
  capped.set_hits(std::vector<pennet_doc::Range>(kFindLimit), 0);
  capped.set_current(9999);
  struct Case {
    std::string query;
    const FindBar* find;
    FindStatus want;
  } cases[] = {
      {"", &three, {}},
      {"", &none, {}},
      {"zz", &none, {"No matches", true}},
      {"a", &three, {"3", false}},
      {"a", &second, {"2 of 3", false}},
      {"a", &capped, {"10000+", false}},
  };
  for (const auto& c : cases) EXPECT_EQ(find_status(c.query, *c.find), c.want) << c.query;
}

TEST(FindRules, Seed) {
  struct Case {
    std::string marked;
    std::optional<std::string> want;
  } cases[] = {
      {"one ◊two‸ three", "two"},
      {"one ‸two◊ three", "two"},
      {"one two‸ three", std::nullopt},
      {"◊one\ntwo‸", std::nullopt},
      {"◊" + std::string(199, 'x') + "‸", std::string(199, 'x')},
      {"◊" + std::string(200, 'x') + "‸", std::nullopt},
  };
  for (const auto& c : cases) {
    const state::Document doc = state::testing::marked(c.marked);
    const auto seed = find_seed(doc);
    EXPECT_EQ(seed ? std::optional<std::string>(*seed) : std::nullopt, c.want) << c.marked.substr(0, 20);
  }
}

// v rows shown (0 counts as 1); the highlight is the last shown once past the first v.
TEST(FindRules, SlashWindow) {
  struct Case {
    uint64_t visible, matches, row;
    RowWindow want;
  } cases[] = {
      {6, 18, 0, {0, 6}}, {6, 18, 5, {0, 6}}, {6, 18, 6, {1, 6}}, {6, 18, 17, {12, 6}}, {6, 3, 2, {0, 3}},
      {0, 18, 0, {0, 1}}, {0, 18, 3, {3, 1}}, {1, 5, 4, {4, 1}},  {6, 8, 7, {2, 6}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(slash_window(c.visible, c.matches, c.row), c.want) << c.visible << " " << c.matches << " " << c.row;
}

// ---- Opening and the seed

// Find on a selected word: the field holds it and that occurrence is the current hit.
TEST_F(FindTest, FindOnASelectedWordMakesItCurrent) {
  struct Case {
    std::string marked;
    uint64_t current;
    std::string status;
  } cases[] = {
      {"◊beta‸ alpha beta gamma Beta", 0, "1 of 3"},
      {"beta alpha ◊beta‸ gamma Beta", 1, "2 of 3"},
      {"beta alpha beta gamma ‸Beta◊", 2, "3 of 3"},
  };
  for (const auto& c : cases) {
    ui::Window& w = open(c.marked);
    const state::Selection before = ed().doc.selection();
    run(w, Find{});
    ASSERT_TRUE(ed().find_bar.is_open());
    EXPECT_EQ(field(), state::testing::marked(c.marked).text().substr(std::min(before.anchor, before.head), 4));
    EXPECT_EQ(find().current(), c.current) << c.marked;
    EXPECT_EQ(status().text, c.status);
    EXPECT_EQ(find().hits_revision(), ed().doc.revision());
    EXPECT_TRUE(w.is_focused(find().input().read().focus_handle()));
    EXPECT_EQ(find().input().read().selection(), (kit::TextRange{0, 4}));
  }
}

// Without a seed the field keeps its text, selected whole, and the hits are searched again.
TEST_F(FindTest, ASelectionThatIsNoSeedKeepsTheFieldsText) {
  const std::string first = "beta and beta\n\n";
  struct Case {
    std::string rest;
    Offset anchor, head;  // within rest
  } cases[] = {{"a b\nbeta", 0, 8}, {std::string(200, 'b'), 0, 200}, {"beta", 2, 2}};
  for (const auto& c : cases) {
    ui::Window& w = open("◊beta‸ and beta\n\n" + c.rest);
    run(w, Find{});
    ASSERT_EQ(field(), "beta");
    select(first.size() + c.anchor, first.size() + c.head);
    run(w, Find{});
    EXPECT_EQ(field(), "beta");
    EXPECT_EQ(find().input().read().selection(), (kit::TextRange{0, 4}));
  }
}

// Closing drops the field: reopening without a seed starts empty, with one holds the seed.
TEST_F(FindTest, ReopeningIsEmptyUnlessSeeded) {
  ui::Window& w = open("◊word‸ and word");
  run(w, Find{});
  EXPECT_EQ(field(), "word");
  run(w, Dismiss{});
  EXPECT_FALSE(ed().find_bar.is_open());
  select(2, 2);
  run(w, Find{});
  EXPECT_EQ(field(), "");
  EXPECT_TRUE(find().hits().empty());
  EXPECT_EQ(status().text, "");
  run(w, Dismiss{});
  select(9, 13);
  run(w, Find{});
  EXPECT_EQ(field(), "word");
  EXPECT_EQ(find().current(), 1u);
}

// ---- Typing, stepping, editing

// A typed query takes the first hit starting at or after the selection's start, else hit 0.
TEST_F(FindTest, TypingTakesTheFirstHitAtOrAfterTheSelection) {
  const std::string text = "cat dog cat dog cat";
  struct Case {
    Offset anchor, head;
    std::string query;
    std::optional<uint64_t> current;
  } cases[] = {
      {0, 0, "cat", 0},   {1, 1, "cat", 1},   {8, 8, "cat", 1},
      {9, 9, "cat", 2},   {19, 19, "cat", 0}, {19, 16, "cat", 2},
      {17, 19, "cat", 0}, {6, 6, "DOG", 1},   {4, 4, "bird", std::nullopt},
  };
  ui::Window& w = open(text);
  run(w, Find{});
  for (const auto& c : cases) {
    select(c.anchor, c.head);
    type(c.query);
    EXPECT_EQ(find().current(), c.current) << c.anchor << " " << c.query;
    if (c.current) {
      const pennet_doc::Range hit = find().hits()[*c.current];
      EXPECT_EQ(ed().doc.selection(), (state::Selection{hit.start, hit.end}));
    } else {
      EXPECT_EQ(ed().doc.selection(), (state::Selection{c.anchor, c.head})) << "no hit: the selection stays";
    }
  }
}

// "aa" in "aaa" selected from the second letter is no hit (it overlaps the first): the next hit after it
// is current, or hit 0 when there is none.
TEST_F(FindTest, AnOverlappingOccurrenceIsNoHit) {
  ui::Window& w = open("a◊aa‸ x aa");
  run(w, Find{});
  EXPECT_EQ(field(), "aa");
  EXPECT_EQ(find().hits(), (std::vector<pennet_doc::Range>{{0, 2}, {6, 8}}));
  EXPECT_EQ(find().current(), 1u);
  ui::Window& alone = open("a◊aa‸");
  run(alone, Find{});
  EXPECT_EQ(find().hits(), (std::vector<pennet_doc::Range>{{0, 2}}));
  EXPECT_EQ(find().current(), 0u);
}

// Selecting a hit clears the marked range, reveals it and drops the goal x; it is no edit, so the slash
// menu is not refreshed (a selection would close it).
TEST_F(FindTest, SelectingAHit) {
  ui::Window& w = open("/ab‸\n\nxx /ab");
  run(w, Find{});
  with(editor, [](Editor& e) {
    e.refresh_slash();
    e.doc.set_marked(pennet_doc::Range{0, 1});
    e.page.set_goal_x(12);
    e.page.set_reveal(false);
  });
  ASSERT_EQ(ed().slash_menu.query(), "ab");
  const uint64_t revision = ed().doc.revision();
  type("/ab");
  EXPECT_EQ(find().current(), 1u);
  EXPECT_EQ(ed().doc.selection(), (state::Selection{8, 11}));
  EXPECT_FALSE(ed().doc.marked());
  EXPECT_TRUE(ed().page.reveal_asked());
  EXPECT_FALSE(ed().page.goal_x());
  EXPECT_EQ(ed().slash_menu.query(), "ab");
  EXPECT_EQ(ed().doc.revision(), revision);
}

// The first step without a current hit goes to hit 0 either way; then steps wrap.
TEST_F(FindTest, StepsWrapAndStartAtHitZero) {
  for (const bool forward : {true, false}) {
    ui::Window& w = open("x y x y x‸");
    run(w, Find{});
    type("zz");
    EXPECT_FALSE(find().current());
    find().input().update([](kit::TextInput& in, ui::Context<kit::TextInput>& cx) { in.set_text("x", cx); });
    editor.update([](Editor& e, EditorContext& cx) { e.refind(false, cx); });
    EXPECT_FALSE(find().current());
    if (forward) run(w, FindNext{});
    else run(w, FindPrevious{});
    EXPECT_EQ(find().current(), 0u);
    run(w, FindPrevious{});
    EXPECT_EQ(find().current(), 2u);
    run(w, FindNext{});
    EXPECT_EQ(find().current(), 0u);
    EXPECT_EQ(ed().doc.selection(), (state::Selection{0, 1}));
  }
}

// Enter in the field steps forward, Shift-Enter backward; Focus and Blur do nothing.
TEST_F(FindTest, EnterInTheField) {
  ui::Window& w = open("k k k k");
  run(w, Find{});
  type("k");
  EXPECT_EQ(find().current(), 0u);
  enter_in_field(false);
  EXPECT_EQ(find().current(), 1u);
  enter_in_field(true);
  enter_in_field(true);
  EXPECT_EQ(find().current(), 3u);
  find().input().update([](kit::TextInput&, ui::Context<kit::TextInput>& cx) {
    cx.emit(kit::InputEvent{Kind::Focus});
    cx.emit(kit::InputEvent{Kind::Blur});
  });
  EXPECT_EQ(find().current(), 3u);
}

// An edit moves the revision; the next frame's refind keeps the current index (clamped) and the caret.
TEST_F(FindTest, AnEditKeepsTheClampedIndexAndTheCaret) {
  ui::Window& w = open("ab ab ab ab");
  run(w, Find{});
  type("ab");
  run(w, FindPrevious{});
  ASSERT_EQ(find().current(), 3u);
  with(editor, [](Editor& e) {
    e.doc.place_caret(e.doc.text().size());
    e.doc.backspace(state::Unit::Grapheme);
  });
  const state::Selection caret = ed().doc.selection();
  frame_refind();
  EXPECT_EQ(find().hits().size(), 3u);
  EXPECT_EQ(find().current(), 2u);
  EXPECT_EQ(ed().doc.selection(), caret);
  EXPECT_EQ(find().hits_revision(), ed().doc.revision());
  // None stays none.
  type("zz");
  with(editor, [](Editor& e) { e.doc.insert("zz"); });
  frame_refind();
  EXPECT_EQ(find().hits().size(), 1u);
  EXPECT_FALSE(find().current());
}

// Only the first 10000 of 20000 hits exist: the status reads "10000+" and stepping wraps within them.
TEST_F(FindTest, TheHitsStopAtTheCap) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "q q q q q q q q q q\n";
  ui::Window& w = open(text);
  run(w, Find{});
  type("q");
  EXPECT_EQ(find().hits().size(), kFindLimit);
  EXPECT_EQ(status().text, "10000+");
  run(w, FindPrevious{});
  EXPECT_EQ(find().current(), kFindLimit - 1);
  run(w, FindNext{});
  EXPECT_EQ(find().current(), 0u);
  EXPECT_EQ(ed().doc.selection(), (state::Selection{0, 1}));
}

// A step between an edit and the next frame uses the old hits, clamped to the text and floored to
// character boundaries.
TEST_F(FindTest, AStepBeforeTheNextFrameLandsOnCharacterBoundaries) {
  ui::Window& w = open("éé éé éé éé");
  run(w, Find{});
  type("éé");
  ASSERT_EQ(find().hits().size(), 4u);
  // One "é" goes from the front: every later hit now starts and ends one byte into a character.
  with(editor, [](Editor& e) { e.doc.replace(0, 2, ""); });
  for (int i = 0; i < 4; ++i) {
    run(w, FindNext{});
    const state::Selection s = ed().doc.selection();
    const std::string& t = ed().doc.text();
    EXPECT_LE(std::max(s.anchor, s.head), t.size());
    EXPECT_EQ(base::utf8::floor_boundary(t, s.anchor), s.anchor);
    EXPECT_EQ(base::utf8::floor_boundary(t, s.head), s.head);
  }
  // A deletion past the old hits: they clamp to the end of the text.
  with(editor, [](Editor& e) { e.doc.replace(2, e.doc.text().size(), ""); });
  run(w, FindNext{});
  EXPECT_EQ(ed().doc.selection().head, ed().doc.text().size());
}

// ---- Closing and Escape

TEST_F(FindTest, DismissClosesFindAndRefocusesThePage) {
  ui::Window& w = open("◊one‸ two");
  run(w, Find{});
  ASSERT_FALSE(w.is_focused(ed().focus));
  run(w, Dismiss{});
  EXPECT_FALSE(ed().find_bar.is_open());
  EXPECT_TRUE(w.is_focused(ed().focus));
  // Nothing open: Dismiss changes nothing.
  w.blur();
  run(w, Dismiss{});
  EXPECT_FALSE(w.is_focused(ed().focus));
}

// Quick open, then the slash menu, then find: one per Escape, innermost first.
TEST_F(FindTest, EscapesCloseQuickOpenThenSlashThenFind) {
  ui::Window& w = open("/h‸");
  run(w, Find{});
  select(2, 2);
  with(editor, [](Editor& e) { e.refresh_slash(); });
  fakes.quick->opened = true;
  ASSERT_TRUE(ed().slash_menu.query());
  run(w, Dismiss{});
  EXPECT_EQ(fakes.calls("quick.close"), std::vector<std::string>{"quick.close"});
  EXPECT_TRUE(ed().slash_menu.query());
  EXPECT_TRUE(ed().find_bar.is_open());
  EXPECT_TRUE(w.is_focused(ed().focus));
  run(w, Dismiss{});
  EXPECT_FALSE(ed().slash_menu.query());
  EXPECT_EQ(ed().slash_menu.dismissed(), 0u);
  EXPECT_TRUE(ed().find_bar.is_open());
  run(w, Dismiss{});
  EXPECT_FALSE(ed().find_bar.is_open());
}

// After Escape the same "/" stays closed while more is typed; deleting it and typing it again reopens.
TEST_F(FindTest, ADismissedSlashStaysClosedUntilItGoes) {
  ui::Window& w = open("/‸");
  with(editor, [](Editor& e) { e.refresh_slash(); });
  ASSERT_EQ(ed().slash_menu.query(), "");
  run(w, Dismiss{});
  const auto type_text = [&](std::string_view s) {
    editor.update([&](Editor& e, EditorContext& cx) {
      e.doc.insert(s);
      e.after_edit(cx);
    });
  };
  type_text("he");
  EXPECT_FALSE(ed().slash_menu.query());
  editor.update([&](Editor& e, EditorContext& cx) { handle(e, Backspace{}, w, cx); });
  editor.update([&](Editor& e, EditorContext& cx) { handle(e, Backspace{}, w, cx); });
  editor.update([&](Editor& e, EditorContext& cx) { handle(e, Backspace{}, w, cx); });
  EXPECT_FALSE(ed().slash_menu.dismissed());
  type_text("/");
  EXPECT_EQ(ed().slash_menu.query(), "");
  EXPECT_EQ(ed().slash_menu.row(), 0u);
}

// The field's listener holds the editor weakly: a released editor leaves the field's events unheard.
TEST_F(FindTest, TheFieldDoesNotKeepTheEditorAlive) {
  ui::Entity<Editor> e = make("word word");
  ui::WindowOptions options;
  options.show = false;
  ui::Window& host = ui::Window::open<Editor>(
      app, options, [](ui::Window&, ui::Context<Editor>& cx) { return Editor("", std::nullopt, cx); });
  e.update([&](Editor& ed, EditorContext& cx) { ed.open_find(host, cx); });
  const ui::Entity<kit::TextInput> input = e.read().find_bar.input();
  bool released = false;
  auto sub =
      e.update([&](Editor&, EditorContext& cx) { return cx.on_release([&](Editor&, ui::App&) { released = true; }); });
  e = {};
  EXPECT_TRUE(released);
  input.update([](kit::TextInput& in, ui::Context<kit::TextInput>& cx) {
    in.set_text("word", cx);
    cx.emit(kit::InputEvent{Kind::Change});
  });
}

}  // namespace
}  // namespace pennet_editor::view
