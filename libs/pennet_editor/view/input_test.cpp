// The editor at the window's text-input interface, driven as the platform drives it: key events and
// input-method events sent to an offscreen window's widget, and the input method's queries asked of it.
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kit/input.h"
#include "kit/theme.h"
#include "pennet_editor/state/marked_text.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/test_support.h"
#include "ui/clipboard.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using state::testing::shown;

class InputTest : public ViewTest {
 protected:
  InputTest() {
    kit::init(app);
    bind_keys(app);
  }
  ~InputTest() override {
    if (window_) window_->close();
  }

  // An offscreen editor window on the text with its selection marked ("‸" the caret, "◊" the anchor),
  // the page focused, one frame drawn.
  ui::Window& open(std::string_view with_marks) {
    const state::Document marked = state::testing::marked(with_marks);
    ui::WindowOptions options = window_options(std::nullopt);
    options.show = false;
    window_ = &ui::Window::open<Editor>(
        app, options, [&](ui::Window&, ui::Context<Editor>& cx) { return Editor(marked.text(), std::nullopt, cx); });
    with(editor(), [&](Editor& e) { e.doc.select(marked.selection()); });
    window_->focus(editor().read().focus);
    window_->draw_if_needed();
    return *window_;
  }
  ui::Entity<Editor> editor() const { return *window_->root<Editor>(); }
  const Editor& read() const { return editor().read(); }
  std::string note() const { return shown(read().doc); }
  ui::InputHandler& handler() const {
    ui::InputHandler* h = window_->input_handler();
    EXPECT_NE(h, nullptr);
    return *h;
  }

  void send(QEvent& event) { QCoreApplication::sendEvent(static_cast<QObject*>(window_->qt_content()), &event); }
  void type(const QString& text) {
    for (QChar c : text) {
      QKeyEvent e(QEvent::KeyPress, c.toUpper().unicode(), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier,
                  QString(c));
      send(e);
    }
  }
  void preedit(const QString& text) {
    QInputMethodEvent e(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1)});
    send(e);
  }
  void commit(const QString& text) {
    QInputMethodEvent e;
    e.setCommitString(text);
    send(e);
  }
  QVariant query(Qt::InputMethodQuery q) const { return window_->qt_content()->inputMethodQuery(q); }
  bool repaints() {
    const uint64_t before = window_->frame_count();
    window_->draw_if_needed();
    return window_->frame_count() > before;
  }

  ui::Window* window_ = nullptr;
};

TEST_F(InputTest, TypedKeysLandInTheNote) {
  open("# Title\n\nSay ‸\n");
  type("Hello");
  EXPECT_EQ(note(), "# Title\n\nSay Hello‸\n");
  EXPECT_EQ(read().seen_revision, read().doc.revision());
  EXPECT_TRUE(read().page.reveal_asked());
}

TEST_F(InputTest, KeysReachNothingWithoutTheFocus) {
  ui::Window& w = open("Say ‸\n");
  w.blur();
  w.draw_if_needed();
  EXPECT_EQ(w.input_handler(), nullptr);
  type("Hi");
  EXPECT_EQ(note(), "Say ‸\n");
}

// Positions at the interface count UTF-16 units: a character beyond the Basic Multilingual Plane counts
// two, every other one.
TEST_F(InputTest, SelectionAndMarkedRangeInUtf16) {
  open("a\U0001F600b◊cd‸");
  const ui::Utf16Selection selection = handler().selected_text_range(false);
  EXPECT_EQ(selection, (ui::Utf16Selection{{4, 6}, false}));
  EXPECT_EQ(query(Qt::ImCursorPosition).toLongLong(), 6);
  EXPECT_EQ(query(Qt::ImAnchorPosition).toLongLong(), 4);
  with(editor(), [](Editor& e) { e.doc.select({6, 1}); });  // caret before the emoji, anchor after "b"
  EXPECT_EQ(handler().selected_text_range(false), (ui::Utf16Selection{{1, 4}, true}));
  EXPECT_FALSE(handler().marked_text_range());
  with(editor(), [](Editor& e) { e.doc.set_marked(pennet_doc::Range{1, 6}); });
  EXPECT_EQ(handler().marked_text_range(), (ui::Utf16Range{1, 4}));
}

// Text for a range: past the end gives the empty text at the end; a position inside a surrogate pair
// moves after the pair; an end before the start gives the empty range at the start.
TEST_F(InputTest, TextForARange) {
  open("a\U0001F600b‸");
  struct Case {
    ui::Utf16Range asked;
    std::string text;
    ui::Utf16Range adjusted;
  };
  const Case cases[] = {
      {{0, 4}, "a\U0001F600b", {0, 4}},
      {{1, 3}, "\U0001F600", {1, 3}},
      {{2, 4}, "b", {3, 4}},
      {{9, 12}, "", {4, 4}},
      {{3, 1}, "", {3, 3}},
  };
  for (const Case& c : cases) {
    ui::Utf16Range adjusted{99, 99};
    EXPECT_EQ(handler().text_for_range(c.asked, adjusted), c.text) << c.asked.start << ".." << c.asked.end;
    EXPECT_EQ(adjusted, c.adjusted) << c.asked.start << ".." << c.asked.end;
  }
}

// Replacing a range: a split surrogate pair moves after it, a reversed range inserts at its start, no
// range replaces the selection; each ends with the after-edit step.
TEST_F(InputTest, ReplaceTextInARange) {
  struct Case {
    std::string_view before;
    std::optional<ui::Utf16Range> range;
    std::string_view after;
  };
  const Case cases[] = {
      {"a\U0001F600b‸", ui::Utf16Range{2, 2}, "a\U0001F600X‸b"},
      {"abcd‸", ui::Utf16Range{3, 1}, "abcX‸d"},
      {"abcd‸", ui::Utf16Range{1, 3}, "aX‸d"},
      {"a◊bc‸d", std::nullopt, "aX‸d"},
      {"ab‸", ui::Utf16Range{7, 9}, "abX‸"},
  };
  for (const Case& c : cases) {
    open(c.before);
    handler().replace_text_in_range(c.range, "X");
    EXPECT_EQ(note(), c.after) << c.before;
    EXPECT_EQ(read().seen_revision, read().doc.revision()) << c.before;
    window_->close();
    window_ = nullptr;
  }
}

// A composition is marked text that the commit replaces; an empty composition takes it away.
TEST_F(InputTest, CompositionThroughInputMethodEvents) {
  open("say ‸.");
  preedit("ka");
  EXPECT_EQ(read().doc.text(), "say ka.");
  EXPECT_EQ(read().doc.marked(), (pennet_doc::Range{4, 6}));
  EXPECT_EQ(query(Qt::ImCursorPosition).toLongLong(), 6);
  commit(QString::fromUtf8("か"));
  EXPECT_EQ(note(), "say か‸.");
  EXPECT_FALSE(read().doc.marked());

  preedit("k");
  EXPECT_EQ(read().doc.marked(), (pennet_doc::Range{7, 8}));
  QInputMethodEvent cancel;
  send(cancel);
  EXPECT_EQ(note(), "say か‸.");
  EXPECT_FALSE(read().doc.marked());
}

// The selected range of a composition counts within the composing text, each end converted alone.
TEST_F(InputTest, SelectionInsideAComposition) {
  open("x‸");
  handler().replace_and_mark_text_in_range(std::nullopt, "\U0001F600ab", ui::Utf16Range{2, 3});
  EXPECT_EQ(note(), "x\U0001F600◊a‸b");
  EXPECT_EQ(read().doc.marked(), (pennet_doc::Range{1, 7}));
}

// Unmarking keeps the text and asks for no frame.
TEST_F(InputTest, OffsetsOfANoteThatTookTheOldOnesPlace) {
  // Both notes are new documents at revision 0; the counts made for the first must not answer for the
  // second. Over 4 KiB, so that the counts reach past their first stride.
  std::string accents;
  for (int i = 0; i < 5000; ++i) accents += "\xC3\xA9";  // two bytes, one unit each
  open(accents + "‸");
  EXPECT_EQ(handler().selected_text_range(false).range.start, 5000u);
  const std::string plain(10000, 'a');
  with(editor(), [&](Editor& e) {
    e.doc = state::Document(plain);
    e.doc.place_caret(9000);
  });
  EXPECT_EQ(handler().selected_text_range(false).range.start, 9000u);
  ui::Utf16Range adjusted;
  EXPECT_EQ(handler().text_for_range({8998, 9002}, adjusted), "aaaa");
}

TEST_F(InputTest, UnmarkKeepsTheTextAndAsksNoFrame) {
  open("say ‸");
  preedit("ka");
  window_->draw_if_needed();
  const uint64_t revision = read().doc.revision();
  handler().unmark_text();
  EXPECT_FALSE(read().doc.marked());
  EXPECT_EQ(read().doc.text(), "say ka");
  EXPECT_EQ(read().doc.revision(), revision);
  EXPECT_FALSE(repaints());
}

// Typing hides the format bar unless the session pinned it; a composition leaves it.
TEST_F(InputTest, TypingHidesTheUnpinnedFormatBar) {
  struct Case {
    bool pinned;
    bool composing;
    bool shown_after;
  };
  const Case cases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
  for (const Case& c : cases) {
    fakes.workspace->pinned = c.pinned;
    open("say ‸");
    with(editor(), [](Editor& e) { e.format_bar.set_shown(true); });
    if (c.composing) preedit("k");
    else type("k");
    EXPECT_EQ(read().format_bar.shown(), c.shown_after) << "pinned " << c.pinned << " composing " << c.composing;
    window_->close();
    window_ = nullptr;
  }
}

// Without a workspace nothing is pinned.
TEST_F(InputTest, TypingWithoutAWorkspaceHidesTheBar) {
  app.global<Services>().workspace.reset();
  open("say ‸");
  with(editor(), [](Editor& e) { e.format_bar.set_shown(true); });
  type("k");
  EXPECT_FALSE(read().format_bar.shown());
}

// The candidate window's place: none before a frame was painted, then beside the caret in the last
// frame's layout, 2 px wide and one line high.
TEST_F(InputTest, BoundsForTheCandidateWindow) {
  const auto lone = make("# Title\n\nSay it\n");
  const auto unpainted = input_handler(lone);
  EXPECT_FALSE(unpainted->bounds_for_range({3, 3}));

  open("# Title\n\nSay \U0001F600\u2038 it\n");
  const Editor& e = read();
  ASSERT_TRUE(e.page.rows());
  const PlacedRow* row = nullptr;
  for (const PlacedRow& g : *e.page.rows())
    if (g.holds(e.doc.head())) row = &g;
  ASSERT_NE(row, nullptr);
  const ui::Point at = row->point_of(e.doc.head());
  const QRectF rect = query(Qt::ImCursorRectangle).toRectF();
  EXPECT_FLOAT_EQ(float(rect.x()), at.x);
  EXPECT_FLOAT_EQ(float(rect.y()), at.y);
  EXPECT_FLOAT_EQ(float(rect.width()), 2);
  EXPECT_FLOAT_EQ(float(rect.height()), row->line_height);
  EXPECT_GT(at.x, row->origin.x);
}

// The platform's input method as the window sees it: what the window asked of it.
struct RecordingBridge final : ui::ImeBridge {
  explicit RecordingBridge(std::vector<std::string>* log) : log(log) {}
  void reset() override { log->push_back("reset"); }
  void commit() override { log->push_back("commit"); }
  std::vector<std::string>* log;
};

// Cut while a composition is marked elsewhere takes exactly the copied selection out of the note, and the
// platform's input method drops its composition since the editor no longer marks it.
TEST_F(InputTest, CutDuringACompositionRemovesTheCopiedTextAndResetsTheInputMethod) {
  ui::Clipboard::set(app, std::make_unique<ui::InMemoryClipboard>());
  std::vector<std::string> bridge;
  open("hello world‸");
  window_->set_ime_bridge(std::make_unique<RecordingBridge>(&bridge));
  preedit("ka");
  with(editor(), [](Editor& e) { e.doc.select({0, 6}); });  // "hello " selected, "ka" still composing
  QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, "x");
  send(cut);
  EXPECT_EQ(ui::Clipboard::get(app).read().text, "hello ");
  EXPECT_EQ(note(), "‸worldka");
  EXPECT_FALSE(read().doc.marked());
  EXPECT_EQ(bridge, std::vector<std::string>{"reset"});
}

// The kit's inputs primed as a panel opens.
TEST_F(InputTest, PrimingTheKitsInputs) {
  ui::Window& w = open("text‸");
  const auto input = kit::new_input(app, "Find");
  input.update([&](kit::TextInput& in, ui::Context<kit::TextInput>& cx) { in.set_text("old words", cx); });

  fill_input(input, std::nullopt, w);  // the find bar reopened without a seed: the text stays, all selected
  EXPECT_EQ(input.read().text(), "old words");
  EXPECT_EQ(input.read().selection(), (kit::TextRange{0, 9}));
  EXPECT_TRUE(w.is_focused(input.read().focus_handle()));

  fill_input(input, "renamed", w);
  EXPECT_EQ(input.read().text(), "renamed");
  EXPECT_EQ(input.read().selection(), (kit::TextRange{0, 7}));

  input.update([&](kit::TextInput& in, ui::Context<kit::TextInput>& cx) {
    in.move({kit::Unit::Char, false, false}, cx);
  });
  w.focus(read().focus);
  focus_input(input, w);  // quick open: focus only, text and selection stay
  EXPECT_TRUE(w.is_focused(input.read().focus_handle()));
  EXPECT_EQ(input.read().text(), "renamed");
  EXPECT_EQ(input.read().selection(), (kit::TextRange{0, 0}));
}

}  // namespace
}  // namespace pennet_editor::view
