// The slash menu and the find bar as a person uses them: keystrokes through the keymap into an offscreen
// editor window, clicks on the chrome; the state read from the Editor, the structure by the inspector.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/input.h"
#include "kit/theme.h"
#include "pennet_doc/slash.h"
#include "pennet_editor/state/marked_text.h"
#include "pennet_editor/view/find.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/test_support.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using state::testing::shown;

class FindKeysTest : public EditorWindowTest {
 protected:
  FindKeysTest() {
    app.use_manual_executor(clock);
    kit::init(app);
    bind_keys(app);
  }

  ui::Window& open(std::string_view with_marks) {
    EditorWindowTest::open(with_marks);
    settle();
    return *window;
  }
  const Editor& ed() const { return editor.read(); }
  // Draws until nothing more is asked for: the menu's place follows one frame behind its query.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      const uint64_t before = window->frame_count();
      window->draw_if_needed();
      if (window->frame_count() == before) break;
    }
  }
  // One key press as Qt delivers it, then the frame it asks for (only that one).
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, mods, text);
    QCoreApplication::sendEvent(static_cast<QObject*>(window->qt_content()), &e);
    window->draw_if_needed();
  }
  // Typed text, one character at a time, each settled.
  void type(const QString& text) {
    for (const QChar c : text) {
      key(c == ' '   ? Qt::Key_Space
          : c == '/' ? Qt::Key_Slash
                     : Qt::Key_A + (c.toLower().unicode() - 'a'),
          c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
      settle();
    }
  }
  void press(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    key(k, mods);
    settle();
  }
  void click(std::string_view id) {
    click_id(*window, id);
    settle();
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const auto& e : window->inspector())
      if (e.id.starts_with("slash-row:")) out.push_back(e.id);
    return out;
  }
  std::string status() const {
    const auto found = window->inspect_id("find-status");
    return found ? found->text : "<no bar>";
  }
  std::string field() const { return ed().find_bar.is_open() ? ed().find_bar.input().read().text() : "<closed>"; }
  bool page_focused() const { return window->is_focused(ed().focus); }
};

// ---- The slash menu

TEST_F(FindKeysTest, SlashOpensFiltersClosesAndReopens) {
  open("Intro\n\n‸");
  key(Qt::Key_Slash, Qt::NoModifier, "/");
  EXPECT_EQ(ed().slash_menu.query(), "");
  EXPECT_FALSE(window->inspect_id("slash-menu")) << "the menu's place comes with the next frame";
  settle();
  EXPECT_EQ(rows(), (std::vector<std::string>{"slash-row:0", "slash-row:1", "slash-row:2", "slash-row:3", "slash-row:4",
                                              "slash-row:5"}));
  EXPECT_EQ(ed().slash_menu.row(), 0u);
  type("h");
  EXPECT_EQ(ed().slash_menu.query(), "h");
  EXPECT_EQ(rows().size(), std::min<size_t>(pennet_doc::slash::matching("h").size(), 6));
  type(" ");
  EXPECT_FALSE(ed().slash_menu.query());
  EXPECT_FALSE(window->inspect_id("slash-menu"));
  press(Qt::Key_Backspace);
  EXPECT_EQ(ed().slash_menu.query(), "h");
  EXPECT_EQ(ed().slash_menu.row(), 0u);
  EXPECT_TRUE(window->inspect_id("slash-menu"));
  // A selection closes it.
  press(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_FALSE(ed().slash_menu.query());
  EXPECT_FALSE(window->inspect_id("slash-menu"));
}

TEST_F(FindKeysTest, UpAndDownMoveTheHighlight) {
  open("‸");
  type("/");
  press(Qt::Key_Up);
  EXPECT_EQ(ed().slash_menu.row(), 17u);
  EXPECT_EQ(rows().back(), "slash-row:17");
  press(Qt::Key_Down);
  EXPECT_EQ(ed().slash_menu.row(), 0u);
  for (int i = 0; i < 7; ++i) press(Qt::Key_Down);
  EXPECT_EQ(ed().slash_menu.row(), 7u);
  EXPECT_EQ(rows(), (std::vector<std::string>{"slash-row:2", "slash-row:3", "slash-row:4", "slash-row:5", "slash-row:6",
                                              "slash-row:7"}));
  EXPECT_EQ(ed().doc.head(), 1u) << "the caret stays";
}

TEST_F(FindKeysTest, ShiftUpMovesTheCaretNotTheHighlight) {
  open("First line\n\n‸");
  type("/");
  press(Qt::Key_Down);
  ASSERT_EQ(ed().slash_menu.row(), 1u);
  const Offset end = ed().doc.text().size();
  press(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_LT(ed().doc.head(), end);
  EXPECT_EQ(ed().doc.anchor(), end);
  EXPECT_EQ(ed().slash_menu.row(), 1u);
}

// Enter and Tab write the highlighted command with the caret where its caret mark stood, in LF and CRLF
// notes; undo brings "/query" back.
TEST_F(FindKeysTest, EnterAndTabApply) {
  struct Case {
    std::string before;
    QString query;
    int key;
  } cases[] = {
      {"Intro\n\n‸", "code", Qt::Key_Return},
      {"Intro\r\n\r\n‸", "code", Qt::Key_Return},
      {"Intro\n\n‸", "table", Qt::Key_Tab},
      {"Intro\r\n\r\n‸", "table", Qt::Key_Tab},
  };
  for (const auto& c : cases) {
    open(c.before);
    type("/" + c.query);
    const pennet_doc::Command* command = pennet_doc::slash::matching(c.query.toStdString())[0];
    EXPECT_EQ(QString::fromUtf8(command->title.data(), qsizetype(command->title.size())).toLower(), c.query);
    const auto [text, caret] = command->expand(ed().doc.text());
    const std::string le = ed().doc.line_ending();
    const Offset start = ed().slash_menu.start();
    press(c.key);
    std::string written = text;
    for (size_t at = written.find('\n'); at != std::string::npos; at = written.find('\n', at + le.size()))
      written.replace(at, 1, le);
    EXPECT_EQ(ed().doc.text().substr(start), written) << c.before;
    const uint64_t breaks = std::count(text.begin(), text.begin() + caret, '\n');
    EXPECT_EQ(ed().doc.head(), start + caret + (le.size() - 1) * breaks) << c.before;
    EXPECT_FALSE(ed().slash_menu.query());
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ed().doc.text().substr(start), "/" + c.query.toStdString());
  }
}

TEST_F(FindKeysTest, EnterWithNoMatchInsertsALine) {
  open("‸");
  type("/zzzz");
  EXPECT_EQ(ed().slash_menu.query(), "zzzz");
  EXPECT_FALSE(window->inspect_id("slash-menu"));
  press(Qt::Key_Return);
  EXPECT_EQ(ed().doc.text(), "/zzzz\n\n");
}

TEST_F(FindKeysTest, SheetTakesTheNextFreeId) {
  open("```sheet id=sheet1\na,b\n```\n\n‸");
  type("/Sheet");
  press(Qt::Key_Return);
  EXPECT_NE(ed().doc.text().find("id=sheet2"), std::string::npos) << ed().doc.text();
}

TEST_F(FindKeysTest, EscapeKeepsTheSlashClosedUntilItIsTypedAgain) {
  open("‸");
  type("/");
  press(Qt::Key_Escape);
  EXPECT_FALSE(ed().slash_menu.query());
  type("he");
  EXPECT_FALSE(ed().slash_menu.query());
  EXPECT_FALSE(window->inspect_id("slash-menu"));
  for (int i = 0; i < 3; ++i) press(Qt::Key_Backspace);
  type("/");
  EXPECT_EQ(ed().slash_menu.query(), "");
  EXPECT_TRUE(window->inspect_id("slash-menu"));
}

TEST_F(FindKeysTest, ARowClickAppliesItAStaleRowDoesNot) {
  open("‸");
  type("/");
  click("slash-row:3");
  const pennet_doc::Command* command = pennet_doc::slash::matching("")[3];
  EXPECT_EQ(ed().doc.text(), command->expand("").first);
  EXPECT_TRUE(page_focused());
  open("‸");
  type("/h");
  const uint64_t n = pennet_doc::slash::matching("h").size();
  const bool applied = editor.update([&](Editor& e, EditorContext& cx) { return e.apply_slash(n, cx); });
  EXPECT_FALSE(applied);
  EXPECT_EQ(ed().doc.text(), "/h");
}

// With the popup menu, the slash menu and the find bar open and the page focused, each Escape closes one,
// in that order; the last gives the page the keyboard back.
TEST_F(FindKeysTest, EscapesCloseTheMenuThenTheSlashMenuThenFind) {
  open("‸");
  press(Qt::Key_F, Qt::ControlModifier);
  window->focus(ed().focus);
  settle();
  type("/");
  editor.update([](Editor& e, EditorContext& cx) { e.open_menu({menu::Entry{}}, {100, 100}, 200, cx); });
  settle();
  ASSERT_TRUE(ed().popup_menu.shown());
  ASSERT_TRUE(ed().slash_menu.query());
  ASSERT_TRUE(ed().find_bar.is_open());
  press(Qt::Key_Escape);
  EXPECT_FALSE(ed().popup_menu.shown());
  EXPECT_TRUE(ed().slash_menu.query());
  press(Qt::Key_Escape);
  EXPECT_FALSE(ed().slash_menu.query());
  EXPECT_TRUE(ed().find_bar.is_open());
  EXPECT_TRUE(window->inspect_id("find-bar"));
  press(Qt::Key_Escape);
  EXPECT_FALSE(ed().find_bar.is_open());
  EXPECT_TRUE(page_focused());
  EXPECT_EQ(ed().doc.text(), "/");
}

// ---- Find

TEST_F(FindKeysTest, CmdFOnASelectedWord) {
  open("one ◊two‸ three two");
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(field(), "two");
  EXPECT_EQ(status(), "1 of 2");
  EXPECT_TRUE(window->is_focused(ed().find_bar.input().read().focus_handle()));
  // Typing replaces the selected query; the first hit at or after the selection's start is current.
  type("three");
  EXPECT_EQ(field(), "three");
  EXPECT_EQ(status(), "1 of 1");
  EXPECT_EQ(ed().doc.selection(), (state::Selection{8, 13}));
  type("s");
  EXPECT_EQ(status(), "No matches");
  EXPECT_EQ(ed().doc.selection(), (state::Selection{8, 13})) << "no hit: the selection stays";
}

TEST_F(FindKeysTest, StepsByKeysEnterAndChips) {
  open("‸ab ab ab");
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(status(), "");
  type("ab");
  EXPECT_EQ(status(), "1 of 3");
  press(Qt::Key_Return);
  EXPECT_EQ(status(), "2 of 3");
  press(Qt::Key_Return, Qt::ShiftModifier);
  press(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(status(), "3 of 3");
  press(Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(status(), "1 of 3");
  press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(status(), "3 of 3");
  click("find-next");
  EXPECT_EQ(status(), "1 of 3");
  click("find-prev");
  EXPECT_EQ(status(), "3 of 3");
  EXPECT_EQ(ed().doc.selection(), (state::Selection{6, 8}));
  click("find-close");
  EXPECT_FALSE(ed().find_bar.is_open());
  EXPECT_TRUE(page_focused());
  EXPECT_FALSE(window->inspect_id("find-bar"));
}

// An edit moves the revision: the next frame finds the hits again, keeping the current index and the caret.
TEST_F(FindKeysTest, TheFrameAfterAnEditFindsTheHitsAgain) {
  open("‸ab ab ab");
  press(Qt::Key_F, Qt::ControlModifier);
  type("ab");
  window->focus(ed().focus);
  settle();
  with(editor, [](Editor& e) { e.doc.place_caret(e.doc.text().size()); });
  const Offset caret = ed().doc.head();
  type("x");
  EXPECT_EQ(ed().find_bar.hits_revision(), ed().doc.revision());
  EXPECT_EQ(ed().find_bar.current(), 0u);
  EXPECT_EQ(ed().doc.head(), caret + 1);
  EXPECT_EQ(status(), "1 of 3");
}

// Another note in the same window: the bar stays open and the next frame searches the new note, though
// both notes are at their first revision.
TEST_F(FindKeysTest, AnotherNoteInTheWindowIsSearchedAgain) {
  open("‸ab ab ab");
  press(Qt::Key_F, Qt::ControlModifier);
  type("ab");
  ASSERT_EQ(status(), "1 of 3");
  editor.update([&](Editor& e, EditorContext& cx) {
    e.reset_view(*window);
    e.doc = state::Document("ab once", view::clock(cx.app()));
    cx.notify();
  });
  settle();
  ASSERT_EQ(ed().doc.revision(), 0u);
  EXPECT_EQ(ed().find_bar.hits(), (std::vector<pennet_doc::Range>{{0, 2}}));
  EXPECT_EQ(status(), "1 of 1");
}

TEST_F(FindKeysTest, EscapeInTheFieldClosesFindAndRefocusesThePage) {
  open("one two");
  press(Qt::Key_F, Qt::ControlModifier);
  ASSERT_FALSE(page_focused());
  press(Qt::Key_Escape);
  EXPECT_FALSE(ed().find_bar.is_open());
  EXPECT_TRUE(page_focused());
  press(Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(field(), "") << "reopening is empty without a seed";
}

}  // namespace
}  // namespace pennet_editor::view

namespace pennet_editor::view {
namespace {

// The menu on "Table" and the find bar with a query, as pictures in the test's folder (find-slash.png,
// find-bar.png): the menu's panel and the bar's field are drawn in the page's background over the text.
TEST_F(FindKeysTest, Pictures) {
  open("# Notes\n\nSome text to find, and more text.\n\n‸");
  type("/table");
  const auto menu = window->inspect_id("slash-menu");
  ASSERT_TRUE(menu);
  ASSERT_TRUE(window->snapshot().save_png("find-slash.png"));
  press(Qt::Key_Escape);
  press(Qt::Key_F, Qt::ControlModifier);
  type("text");
  ASSERT_EQ(status(), "1 of 2");
  const auto bar = window->inspect_id("find-bar");
  ASSERT_TRUE(bar);
  EXPECT_NEAR(bar->bounds.right(), window->size().width - theme().find.right, 0.5);
  // The page body starts below the page header (no format bar shows).
  const auto header = window->inspect_id("header");
  ASSERT_TRUE(header);
  ASSERT_FALSE(ed().format_bar.shown());
  EXPECT_NEAR(bar->bounds.top(), header->bounds.bottom() + theme().find.top, 0.5);
  ASSERT_TRUE(window->snapshot().save_png("find-bar.png"));
}

}  // namespace
}  // namespace pennet_editor::view
