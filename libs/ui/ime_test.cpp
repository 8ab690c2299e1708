/*
 * Tests how Qt input-method events and queries reach an InputHandler, first by calling apply and
 * query directly on a recording handler, then through a window with a scripted platform bridge.
 * The recorder keeps real text, a selection and a marked range, so a test can check both which
 * slots were called and what they left behind. The window tests depend on an order: the bridge is
 * set, the field focused and a frame drawn before a composition is sent, because drawing is what
 * registers the handler. A clipboard test at the end pastes into the same recorder.
 */
#include "ui/ime_qt.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/canvas.h"
#include "ui/div.h"

namespace ui {
namespace {

// An absent range prints as "-", which keeps it apart from an empty one such as "1..1" in the log.
std::string range_text(const std::optional<Utf16Range>& r) {
  return r ? std::to_string(r->start) + ".." + std::to_string(r->end) : "-";
}

// A text field over UTF-16 text that records each slot called on it.
struct Recorder final : InputHandler {
  std::u16string text;
  // Ends of the selection in UTF-16 units. `head` is the moving end and may lie before `anchor`,
  // so readers take the smaller as the start.
  uint64_t anchor = 0, head = 0;
  std::optional<Utf16Range> marked;
  // Entries begin with the slot's number. Slot 2 goes to `asked` instead, so queries for text do
  // not disturb the log.
  std::vector<std::string> log;
  std::vector<Utf16Range> asked;  // ranges of slot 2

  Utf16Selection selected_text_range(bool) override {
    return {{std::min(anchor, head), std::max(anchor, head)}, head < anchor};
  }
  std::optional<Utf16Range> marked_text_range() override { return marked; }
  // Clamps the request to the text and tells the caller through `adjusted` what it really got.
  // With 3 units of text, 1..9 gives 1..3 and 5..9 gives the empty range 3..3.
  std::string text_for_range(Utf16Range r, Utf16Range& adjusted) override {
    asked.push_back(r);
    uint64_t s = std::min<uint64_t>(r.start, text.size()), e = std::clamp<uint64_t>(r.end, s, text.size());
    adjusted = {s, e};
    return QString::fromStdU16String(text.substr(s, e - s)).toStdString();
  }
  // Picks what an edit replaces: the given range clamped to the text, else the marked text, else
  // the selection. Marked text goes before the selection so that each composition step replaces
  // the previous one instead of adding to it.
  Utf16Range target(std::optional<Utf16Range> r) {
    if (r)
      return {std::min<uint64_t>(r->start, text.size()), std::min<uint64_t>(std::max(r->start, r->end), text.size())};
    if (marked) return *marked;
    return selected_text_range(false).range;
  }
  // Returns where the new text starts. Callers add its length in UTF-16 units, not bytes, to place
  // the caret: か is three bytes of UTF-8 but one unit.
  uint64_t put(std::optional<Utf16Range> r, std::string_view t) {
    Utf16Range at = target(r);
    std::u16string u = QString::fromUtf8(t.data(), qsizetype(t.size())).toStdU16String();
    text.replace(at.start, at.length(), u);
    return at.start;
  }
  void replace_text_in_range(std::optional<Utf16Range> r, std::string_view t) override {
    log.push_back("3 " + range_text(r) + " " + std::string(t));
    // Has to run before `marked` is cleared, since without a range the marked text is what gets
    // replaced.
    uint64_t s = put(r, t);
    anchor = head = s + QString::fromUtf8(t.data(), qsizetype(t.size())).size();
    marked.reset();
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view t,
                                      std::optional<Utf16Range> selected) override {
    log.push_back("4 " + range_text(r) + " " + std::string(t) + " " + range_text(selected));
    uint64_t s = put(r, t);
    uint64_t n = uint64_t(QString::fromUtf8(t.data(), qsizetype(t.size())).size());
    // Empty text leaves no marked range rather than an empty one, so a cancelled composition no
    // longer counts as composing.
    marked = n ? std::optional<Utf16Range>({s, s + n}) : std::nullopt;
    anchor = head = s + n;
    // `selected` counts from the start of the inserted text: for text put at 1, a selection of
    // 1..1 places both ends at 2.
    if (selected) anchor = s + selected->start, head = s + selected->end;
  }
  void unmark_text() override { marked.reset(); }
  std::optional<Bounds> bounds_for_range(Utf16Range r) override {
    // The rectangle's x is 10 plus the start of the range, so the answer shows which range was
    // asked for.
    log.push_back("7 " + range_text(r));
    return Bounds{{10.f + float(r.start), 20}, {2, 18}};
  }
  std::optional<uint64_t> character_index_for_point(Point) override { return std::nullopt; }
  std::string utf8() const { return QString::fromStdU16String(text).toStdString(); }
};

// Qt's events cannot be moved: the helpers hand them out on the heap.
std::unique_ptr<QInputMethodEvent> preedit(const QString& text, int cursor, int cursor_len = 1) {
  return std::make_unique<QInputMethodEvent>(text, QList<QInputMethodEvent::Attribute>{QInputMethodEvent::Attribute(
                                                       QInputMethodEvent::Cursor, cursor, cursor_len)});
}

// With both replacement arguments left at 0 the handler is called without a range.
std::unique_ptr<QInputMethodEvent> commit(const QString& text, int replace_from = 0, int replace_len = 0) {
  auto e = std::make_unique<QInputMethodEvent>();
  e->setCommitString(text, replace_from, replace_len);
  return e;
}

class ImeTest : public ::testing::Test {
 protected:
  App app;
  Recorder h;
};

TEST_F(ImeTest, PreeditMarksWithTheCaretFromTheCursorThenCommitTypes) {
  // The caret stands between "a" and "b". The preedit goes in there as 1..2, and the commit then
  // replaces it with the same character, so only the marking changes.
  h.text = u"ab";
  h.anchor = h.head = 1;
  EXPECT_TRUE(ime::apply(h, *preedit(QString::fromUtf8("か"), 1)));
  EXPECT_EQ(h.utf8(), "aかb");
  EXPECT_EQ(range_text(h.marked), "1..2");
  EXPECT_EQ(h.head, 2u) << "the Cursor attribute's length is the caret's visibility, not a selection";
  EXPECT_FALSE(ime::apply(h, *commit(QString::fromUtf8("か"))));
  EXPECT_EQ(h.log, (std::vector<std::string>{"4 - か 1..1", "3 - か"}));
  EXPECT_EQ(h.utf8(), "aかb");
  EXPECT_FALSE(h.marked);
}

TEST_F(ImeTest, CancelledCompositionRemovesTheMarkedText) {
  h.text = u"ab";
  h.anchor = h.head = 2;
  ime::apply(h, *preedit(QString::fromUtf8("にほ"), 2, 0));
  EXPECT_EQ(h.utf8(), "abにほ");
  // An event with neither preedit nor commit text is how a cancelled composition arrives.
  EXPECT_FALSE(ime::apply(h, QInputMethodEvent{}));
  EXPECT_EQ(h.log.back(), "4 -  -");  // slot 4 with an empty text
  EXPECT_EQ(h.utf8(), "ab");
  // Without marked text an empty event does nothing.
  h.log.clear();
  ime::apply(h, QInputMethodEvent{});
  EXPECT_TRUE(h.log.empty());
}

// The replacement is relative to the composition's start, else to the caret.
TEST_F(ImeTest, ReplacementRangesStartFromTheCaret) {
  h.text = u"ab";
  h.anchor = h.head = 2;
  // From the caret at 2, an offset of -1 and a length of 1 give 1..2, which is the "b".
  ime::apply(h, *commit(QString::fromUtf8("😀"), -1, 1));
  EXPECT_EQ(h.log, std::vector<std::string>{"3 1..2 😀"});
  EXPECT_EQ(h.utf8(), "a😀");
  EXPECT_EQ(h.head, 3u) << "an astral character is two UTF-16 units";
  // Past the start of the text the range is clamped.
  h.log.clear();
  // The caret is now at 3, so -9 would start at -6. The start becomes 0 and the length of 1 is
  // counted from there.
  ime::apply(h, *commit("z", -9, 1));
  EXPECT_EQ(h.log, std::vector<std::string>{"3 0..1 z"});
}

TEST_F(ImeTest, QueriesAskOnlyAroundTheCaret) {
  h.text.assign(8u << 20, u'x');  // 8 MiB of text
  h.anchor = h.head = 4u << 20;
  QVariant around = ime::query(h, Bounds{{0, 0}, {100, 100}}, Qt::ImSurroundingText);
  EXPECT_EQ(around.toString().size(), qsizetype(2 * ime::kSurroundingUnits));
  // The position counts from the start of the surrounding text, not of the whole text: 1024, not
  // 4194304.
  EXPECT_EQ(ime::query(h, {}, Qt::ImCursorPosition).toLongLong(), qlonglong(ime::kSurroundingUnits));
  for (const Utf16Range& r : h.asked) EXPECT_LE(r.length(), 2 * ime::kSurroundingUnits);
  QRectF cursor = ime::query(h, {}, Qt::ImCursorRectangle).toRectF();
  EXPECT_EQ(h.log.back(), "7 " + std::to_string(4u << 20) + ".." + std::to_string(4u << 20));
  // 10 + 4194304 is below 2^24, so the recorder's float holds it exactly and the comparison can be
  // strict.
  EXPECT_EQ(cursor, QRectF(10 + double(4u << 20), 20, 2, 18));
  // Near the start the window is cut there.
  h.anchor = h.head = 10;
  // Ten units before the caret and 1024 after it.
  EXPECT_EQ(ime::query(h, {}, Qt::ImSurroundingText).toString().size(), qsizetype(10 + ime::kSurroundingUnits));
  EXPECT_EQ(ime::query(h, {}, Qt::ImCursorPosition).toLongLong(), 10);
}

// The platform side, recorded.
struct Bridge final : ImeBridge {
  // Borrowed from the test, which reads it after the window has taken ownership of the bridge.
  std::vector<std::string>* log;
  explicit Bridge(std::vector<std::string>* l) : log(l) {}
  void reset() override { log->push_back("reset"); }
  void commit() override { log->push_back("commit"); }
};

// A view with a text field filling the window and a second focusable element that has no handler.
// The canvas callback registers the handler for `focus` while a frame is drawn, so a focus change
// needs a draw before input arrives.
struct Field {
  FocusHandle focus, other;
  std::shared_ptr<Recorder> handler;
  AnyElement render(Window&, Context<Field>&) {
    FocusHandle f = focus;
    auto h = handler;
    return into_element(div()
                            .size_full()
                            .track_focus(focus)
                            .child(canvas([f, h](Bounds b, Window& w) { w.handle_input(f, h, b); }))
                            .child(div().track_focus(other).size(10)));
  }
};

TEST_F(ImeTest, BridgeResetsADroppedCompositionAndCommitsBeforeFocusLeaves) {
  std::vector<std::string> bridge;
  WindowOptions o;
  o.size = {200, 100};
  o.show = false;
  auto handler = std::make_shared<Recorder>();
  Window& w = Window::open<Field>(app, o, [&](Window&, Context<Field>& cx) {
    return Field{cx.app().focus_handle(), cx.app().focus_handle(), handler};
  });
  w.set_ime_bridge(std::make_unique<Bridge>(&bridge));
  auto send = [&](std::unique_ptr<QInputMethodEvent> e) {
    // sendEvent delivers before it returns and does not take ownership, so the result can be
    // checked at once and the event is freed here.
    QCoreApplication::sendEvent(static_cast<QObject*>(w.qt_content()), e.get());
  };
  w.draw_if_needed();
  send(preedit("k", 1));
  EXPECT_EQ(handler->log.size(), 0u) << "no handler while the field is not focused";

  Field f = w.root<Field>()->read();
  w.focus(f.focus);
  w.draw_if_needed();
  EXPECT_EQ(w.input_handler(), handler.get());
  send(preedit("k", 1));
  EXPECT_TRUE(handler->marked);
  w.request_frame();
  w.draw_if_needed();
  EXPECT_TRUE(bridge.empty()) << "still composing";
  // The window is not told of this directly; it finds the marked text gone at the next drawn frame
  // and then resets the platform.
  handler->unmark_text();  // an edit or a click dropped the composition
  w.request_frame();
  w.draw_if_needed();
  EXPECT_EQ(bridge, std::vector<std::string>{"reset"});

  send(preedit("ka", 2));
  // No frame is drawn before the checks below, so the commit request and the loss of the handler
  // must not wait for one.
  w.focus(f.other);
  EXPECT_EQ(bridge, (std::vector<std::string>{"reset", "commit"}));
  EXPECT_EQ(w.input_handler(), nullptr);
  w.close();
}

// A platform that commits at once when asked, as ibus does: the commit event arrives inside commit().
struct CommittingBridge final : ImeBridge {
  // Must be set before the focus leaves a composing handler, as calling an empty std::function
  // throws.
  std::function<void()> send_commit;
  void reset() override {}
  void commit() override { send_commit(); }
};

// The focus moves away from a composing handler inside an update (a command run by the handler's owner
// opens another field). The platform's commit must not enter the handler during that update, and must
// reach the handler that was composing, not the newly focused one.
TEST_F(ImeTest, CommitOnFocusLossWaitsForTheUpdateAndReachesTheComposingHandler) {
  WindowOptions o;
  o.size = {200, 100};
  o.show = false;
  auto handler = std::make_shared<Recorder>();
  Window& w = Window::open<Field>(app, o, [&](Window&, Context<Field>& cx) {
    return Field{cx.app().focus_handle(), cx.app().focus_handle(), handler};
  });
  auto send = [&](std::unique_ptr<QInputMethodEvent> e) {
    QCoreApplication::sendEvent(static_cast<QObject*>(w.qt_content()), e.get());
  };
  auto bridge = std::make_unique<CommittingBridge>();
  bridge->send_commit = [&] { send(commit("ka")); };
  w.set_ime_bridge(std::move(bridge));
  Field f = w.root<Field>()->read();
  w.focus(f.focus);
  w.draw_if_needed();
  send(preedit("ka", 2));
  ASSERT_TRUE(handler->marked);

  bool in_owner_update = false;
  std::vector<bool> committed_inside;
  app.update([&](App&) {
    in_owner_update = true;
    w.focus(f.other);
    // Read while the update still runs: the last entry must be the preedit's, which starts with "4
    // ". One starting with "3 " would be the commit.
    committed_inside.push_back(handler->log.back().rfind("3 ", 0) == 0);
    in_owner_update = false;
  });
  EXPECT_EQ(committed_inside, std::vector<bool>{false}) << "the commit entered the handler during the update";
  // The delayed commit has run by the time update returns. It replaced the marked "ka", so the
  // text is not doubled.
  EXPECT_EQ(handler->log.back(), "3 - ka");
  EXPECT_EQ(handler->utf8(), "ka");
  EXPECT_FALSE(handler->marked);
  EXPECT_EQ(w.input_handler(), nullptr);
  w.close();
}

TEST(Clipboard, TextRoundTrips) {
  App app;
  Clipboard& system = Clipboard::get(app);
  system.write_text("first \xE2\x9C\x93");
  EXPECT_EQ(system.read().text, "first \xE2\x9C\x93");
  // From here on only the address of `system` is compared; its contents are not read again.
  Clipboard::set(app, std::make_unique<InMemoryClipboard>());
  Clipboard& memory = Clipboard::get(app);
  EXPECT_NE(&memory, &system);
  // A new in-memory clipboard reports no text at all, which differs from an empty string.
  EXPECT_FALSE(memory.read().text.has_value());
  memory.write_text("second");
  EXPECT_EQ(Clipboard::get(app).read().text, "second");
  // Slot 6 takes the item's text as typing.
  Recorder h;
  h.insert_clipboard_item(memory.read());
  // An item without text must not reach slot 3, so the log keeps its single entry.
  h.insert_clipboard_item(ClipboardItem{});
  EXPECT_EQ(h.log, std::vector<std::string>{"3 - second"});
}

}  // namespace
}  // namespace ui
