#include "kit/input.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/theme.h"
#include "ui/clipboard.h"
#include "ui/div.h"
#include "ui/text.h"
#include "ui/window.h"

namespace kit {
namespace {

// A run of the inherited style's font, as the input shapes its text.
ui::TextRun plain(uint64_t len) {
  ui::TextRun r;
  r.len = len;
  return r;
}

std::string describe(const InputEvent& e) {
  const char* names[] = {"Change", "Enter", "Focus", "Blur"};
  std::string s = names[int(e.kind)];
  if (e.shift) s += "+shift";
  if (e.secondary) s += "+secondary";
  return s;
}

// A window root like the editor's: it answers kit::Escape and holds one input in a 300 px box at (20, 20),
// text 16 px. It logs the input's events.
struct Root {
  ui::Entity<TextInput> input;
  std::vector<std::string>* log;
  ui::Subscription events;
  ui::Entity<TextInput> other;  // a second input at (20, 60)

  ui::AnyElement render(ui::Window&, ui::Context<Root>&) {
    std::vector<std::string>* l = log;
    return ui::into_element(
        ui::div()
            .key_context("Root")
            .size_full()
            .bg(ui::white())
            .on_action<Escape>([l](const Escape&, ui::Window&) { l->push_back("Escape at root"); })
            .child(ui::div().id("field").absolute().left(20).top(20).w(300).text_size(16).line_height(24).child(
                text_input(input)))
            .child(ui::div().id("other").absolute().left(20).top(60).w(300).text_size(16).line_height(24).child(
                text_input(other))));
  }
};

// Key names as the bindings write them ("alt-shift-left"), sent to the window's widget as Qt does.
struct QtKey {
  int key = 0;
  Qt::KeyboardModifiers mods;
  QString text;
};

QtKey qt_key(const std::string& keys) {
  QtKey k;
  std::string name = keys;
  for (size_t dash; (dash = name.find('-')) != std::string::npos && dash > 0;) {
    const std::string mod = name.substr(0, dash);
    if (mod == "cmd") k.mods |= Qt::ControlModifier;
    else if (mod == "alt") k.mods |= Qt::AltModifier;
    else if (mod == "shift") k.mods |= Qt::ShiftModifier;
    name = name.substr(dash + 1);
  }
  struct Named {
    const char* name;
    int key;
    const char* text;
  };
  static const Named named[] = {
      {"left", Qt::Key_Left, ""},      {"right", Qt::Key_Right, ""},           {"home", Qt::Key_Home, ""},
      {"end", Qt::Key_End, ""},        {"backspace", Qt::Key_Backspace, "\b"}, {"delete", Qt::Key_Delete, "\x7f"},
      {"enter", Qt::Key_Return, "\r"}, {"escape", Qt::Key_Escape, "\x1b"}};
  for (const Named& n : named) {
    if (name == n.name) {
      k.key = n.key;
      k.text = n.text;
      return k;
    }
  }
  // A letter: with cmd Qt reports its control character.
  k.key = Qt::Key_A + (name[0] - 'a');
  k.text = (k.mods & Qt::ControlModifier) ? QString(QChar(name[0] - 'a' + 1)) : QString(QChar(name[0]));
  return k;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.use_manual_executor(clock);
    init(app);
    ui::Clipboard::set(app, std::make_unique<ui::InMemoryClipboard>());
    ui::WindowOptions o;
    o.size = {400, 120};
    o.show = false;
    window = &ui::Window::open<Root>(app, o, [&](ui::Window&, ui::Context<Root>& cx) {
      Root r{new_input(cx.app(), "Find in document"), &log, {}, new_input(cx.app(), "")};
      r.events = cx.subscribe<InputEvent>(
          r.input, [](Root& root, ui::Context<Root>&, const InputEvent& e) { root.log->push_back(describe(e)); });
      return r;
    });
    input = window->root<Root>()->read().input;
    window->draw_if_needed();
  }

  void focus() {
    input.update([&](TextInput& t, ui::Context<TextInput>& cx) { t.focus(*window, cx); });
    frame();
  }
  void prime(const std::string& text, uint64_t caret) {
    input.update([&](TextInput& t, ui::Context<TextInput>& cx) { t.set_text(text, cx); });
    focus();
    // The caret goes to `caret` through home and right arrows, as a user would put it there.
    press("home");
    while (input.read().head() < caret) press("right");
    log.clear();
  }
  void frame() {
    app.run_due();
    window->draw_if_needed();
  }
  void press(const std::string& keys) {
    QtKey k = qt_key(keys);
    QKeyEvent e(QEvent::KeyPress, k.key, k.mods, k.text);
    QCoreApplication::sendEvent(static_cast<QObject*>(window->qt_content()), &e);
    frame();
  }
  // Types ASCII text key by key.
  void type(const std::string& text) {
    for (char c : text) {
      const int key = c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : c == ' ' ? Qt::Key_Space : int(c);
      QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(c)));
      QCoreApplication::sendEvent(static_cast<QObject*>(window->qt_content()), &e);
      frame();
    }
  }
  void ime(QInputMethodEvent& e) {
    QCoreApplication::sendEvent(static_cast<QObject*>(window->qt_content()), &e);
    frame();
  }
  // Runs the steps: keys as the bindings name them, or "'text" typed.
  void run(const std::vector<std::string>& steps) {
    for (const std::string& s : steps) {
      if (!s.empty() && s[0] == '\'') type(s.substr(1));
      else press(s);
    }
  }
  ui::Bounds field() const { return window->inspect_id("field")->bounds; }
  std::string selected() const {
    const TextRange s = input.read().selection();
    return input.read().text().substr(s.start, s.end - s.start);
  }

  base::FakeClock clock;
  ui::App app;
  ui::Window* window = nullptr;
  ui::Entity<TextInput> input;
  std::vector<std::string> log;
};

// Each row primes the text and caret, runs the keys and reads back text, selection and clipboard.
TEST_F(InputTest, KeySequencesEditTheText) {
  struct Case {
    const char* name;
    const char* text;
    uint64_t caret;
    std::vector<std::string> steps;
    const char* want_text;
    TextRange want_selection;  // anchor and head ordered
    const char* want_clipboard = nullptr;
  };
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // ZWJ family
  const Case cases[] = {
      {"word right stops after each word", "foo_bar baz", 0, {"alt-right"}, "foo_bar baz", {7, 7}},
      {"word right twice", "foo_bar baz", 0, {"alt-right", "alt-right"}, "foo_bar baz", {11, 11}},
      {"word left from the end", "foo_bar baz", 11, {"alt-left"}, "foo_bar baz", {8, 8}},
      {"word left twice", "foo_bar baz", 11, {"alt-left", "alt-left"}, "foo_bar baz", {0, 0}},
      {"word left from inside a word", "foo_bar baz", 4, {"alt-left"}, "foo_bar baz", {0, 0}},
      {"word select", "foo_bar baz", 0, {"alt-shift-right"}, "foo_bar baz", {0, 7}},
      {"arrows step graphemes", "a\xC3\xA9z", 0, {"right", "right"}, "a\xC3\xA9z", {3, 3}},
      {"shift-arrows select", "abc", 3, {"shift-left", "shift-left"}, "abc", {1, 3}},
      {"left collapses to the start", "abcd", 2, {"cmd-a", "left"}, "abcd", {0, 0}},
      {"right collapses to the end", "abcd", 2, {"home", "shift-right", "shift-right", "right"}, "abcd", {2, 2}},
      {"home and end", "abcd", 2, {"end"}, "abcd", {4, 4}},
      {"cmd-left", "abcd", 2, {"cmd-left"}, "abcd", {0, 0}},
      {"shift-home selects to the start", "abcd", 2, {"shift-home"}, "abcd", {0, 2}},
      {"cmd-shift-right selects to the end", "abcd", 1, {"cmd-shift-right"}, "abcd", {1, 4}},
      {"backspace", "abc", 3, {"backspace"}, "ab", {2, 2}},
      {"shift-backspace", "abc", 3, {"shift-backspace"}, "ab", {2, 2}},
      {"alt-backspace deletes a word", "foo bar", 7, {"alt-backspace"}, "foo ", {4, 4}},
      {"cmd-backspace deletes to the start", "foo bar", 5, {"cmd-backspace"}, "ar", {0, 0}},
      {"delete", "abc", 0, {"delete"}, "bc", {0, 0}},
      {"alt-delete deletes a word ahead", "foo bar", 0, {"alt-delete"}, " bar", {0, 0}},
      {"select all then type", "hello", 2, {"cmd-a", "'x"}, "x", {1, 1}},
      {"cut a word", "foo bar", 7, {"alt-shift-left", "cmd-x"}, "foo ", {4, 4}, "bar"},
      {"copy keeps the text", "foo bar", 0, {"shift-end", "cmd-c"}, "foo bar", {0, 7}, "foo bar"},
      {"cut then paste at the start",
       "foo bar",
       7,
       {"alt-shift-left", "cmd-x", "home", "cmd-v"},
       "barfoo ",
       {3, 3},
       "bar"},
      {"backspace on nothing", "", 0, {"backspace"}, "", {0, 0}},
  };
  for (const Case& c : cases) {
    prime(c.text, c.caret);
    ui::Clipboard::get(app).write_text("");
    run(c.steps);
    EXPECT_EQ(input.read().text(), c.want_text) << c.name;
    EXPECT_EQ(input.read().selection(), c.want_selection) << c.name;
    if (c.want_clipboard) {
      EXPECT_EQ(*ui::Clipboard::get(app).read().text, c.want_clipboard) << c.name;
    }
  }
  // A ZWJ sequence is one grapheme: one backspace removes it whole.
  prime("a" + family, 1 + family.size());
  press("backspace");
  EXPECT_EQ(input.read().text(), "a");
}

// Line breaks in pasted text become spaces; the input stays on one line.
TEST_F(InputTest, PastedLineBreaksBecomeSpaces) {
  prime("", 0);
  ui::Clipboard::get(app).write_text("one\r\ntwo\nthree\rfour");
  press("cmd-v");
  EXPECT_EQ(input.read().text(), "one two three four");
  EXPECT_EQ(log, std::vector<std::string>{"Change"});
}

// Typing at the caret joins one undo step until a pause of a second, white space or a caret move.
TEST_F(InputTest, TypingIsUndoneInGroups) {
  prime("", 0);
  type("abc");
  clock.advance(900 * base::kMillisecond);
  type("d");
  clock.advance(1500 * base::kMillisecond);  // a pause: a new step
  type("ef");
  type(" gh");  // white space starts a new step
  press("left");
  type("x");  // after a caret move: a new step
  EXPECT_EQ(input.read().text(), "abcdef gxh");
  const std::vector<std::string> undone = {"abcdef gh", "abcdef", "abcd", ""};
  for (const std::string& want : undone) {
    press("cmd-z");
    EXPECT_EQ(input.read().text(), want);
  }
  press("cmd-z");  // nothing left
  EXPECT_EQ(input.read().text(), "");
  press("cmd-shift-z");
  EXPECT_EQ(input.read().text(), "abcd");
  EXPECT_EQ(input.read().selection(), (TextRange{4, 4}));
  press("cmd-shift-z");
  EXPECT_EQ(input.read().text(), "abcdef");
  // A new edit drops what could be redone.
  type("z");
  press("cmd-shift-z");
  EXPECT_EQ(input.read().text(), "abcdefz");
  // Deleting is one step per key.
  press("backspace");
  press("backspace");
  press("cmd-z");
  EXPECT_EQ(input.read().text(), "abcdef");
}

TEST_F(InputTest, EnterCarriesShiftAndSecondary) {
  prime("query", 5);
  for (const char* key : {"enter", "shift-enter", "cmd-enter", "cmd-shift-enter"}) press(key);
  EXPECT_EQ(log, (std::vector<std::string>{"Enter", "Enter+shift", "Enter+secondary", "Enter+shift+secondary"}));
  EXPECT_EQ(input.read().text(), "query") << "Enter never types a line break";
}

// The input does not answer Escape: it reaches the window's root.
TEST_F(InputTest, EscapeReachesTheRoot) {
  prime("query", 5);
  press("escape");
  EXPECT_EQ(log, std::vector<std::string>{"Escape at root"});
  EXPECT_EQ(input.read().text(), "query");
}

// Priming is not the user's edit: no Change, and nothing to undo.
TEST_F(InputTest, SetTextEmitsNoChangeAndClearsUndo) {
  prime("", 0);
  type("ab");
  EXPECT_EQ(log, (std::vector<std::string>{"Change", "Change"}));
  log.clear();
  input.update([](TextInput& t, ui::Context<TextInput>& cx) {
    t.set_text("line one\nline two", cx);
    t.select_all(cx);
  });
  frame();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(input.read().text(), "line one line two");
  EXPECT_EQ(input.read().selection(), (TextRange{0, 17}));
  press("cmd-z");
  EXPECT_EQ(input.read().text(), "line one line two");
  EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, FocusAndBlurAreReported) {
  focus();
  window->blur();
  frame();
  EXPECT_EQ(log, (std::vector<std::string>{"Focus", "Blur"}));
}

// Only the focused input takes typing; a click moves the focus to another one.
TEST_F(InputTest, TypingGoesToTheFocusedInputOnly) {
  prime("", 0);
  type("a");
  ui::Entity<TextInput> other = window->root<Root>()->read().other;
  const ui::Bounds o = window->inspect_id("other")->bounds;
  window->dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, {o.left() + 5, o.top() + 5}, {}, 1});
  window->dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, {o.left() + 5, o.top() + 5}, {}, 1});
  frame();
  type("b");
  EXPECT_EQ(input.read().text(), "a");
  EXPECT_EQ(other.read().text(), "b");
  EXPECT_EQ(log, (std::vector<std::string>{"Change", "Blur"}));
}

// ---- Input method, through the framework's adapter

std::unique_ptr<QInputMethodEvent> preedit(const QString& text) {
  return std::make_unique<QInputMethodEvent>(text, QList<QInputMethodEvent::Attribute>{QInputMethodEvent::Attribute(
                                                       QInputMethodEvent::Cursor, int(text.size()), 1)});
}

std::unique_ptr<QInputMethodEvent> commit(const QString& text) {
  auto e = std::make_unique<QInputMethodEvent>();
  e->setCommitString(text);
  return e;
}

TEST_F(InputTest, CompositionIsMarkedThenCommitted) {
  prime("ab", 1);
  ime(*preedit(QString::fromUtf8("k")));
  ime(*preedit(QString::fromUtf8("か")));
  EXPECT_EQ(input.read().text(), "aかb");
  EXPECT_EQ(input.read().marked(), (TextRange{1, 4}));
  EXPECT_EQ(window->input_handler()->marked_text_range(), (ui::Utf16Range{1, 2}));
  ime(*commit(QString::fromUtf8("か")));
  EXPECT_EQ(input.read().text(), "aかb");
  EXPECT_FALSE(input.read().marked());
  EXPECT_EQ(input.read().selection(), (TextRange{4, 4}));
  EXPECT_EQ(log, (std::vector<std::string>{"Change", "Change", "Change"}));
  // The composition and its commit are one undo step.
  press("cmd-z");
  EXPECT_EQ(input.read().text(), "ab");
}

// A character above U+FFFF counts two UTF-16 units at the interface and four bytes inside.
TEST_F(InputTest, AstralCommitCountsTwoUnits) {
  prime("a", 1);
  ime(*commit(QString::fromUtf8("😀")));
  EXPECT_EQ(input.read().text(), "a😀");
  EXPECT_EQ(input.read().selection(), (TextRange{5, 5}));
  EXPECT_EQ(window->input_handler()->selected_text_range(false), (ui::Utf16Selection{{3, 3}, false}));
  ui::Utf16Range adjusted;
  // A position inside the surrogate pair moves after it.
  EXPECT_EQ(window->input_handler()->text_for_range({2, 3}, adjusted), "");
  EXPECT_EQ(adjusted, (ui::Utf16Range{3, 3}));
}

// The longest horizontal run of inked pixels (dark on the white root, as a thin line is drawn smoothed),
// over the rows of the line's lower half.
int longest_run(const ui::Image& shot, ui::Bounds box) {
  int best = 0;
  for (int y = int(box.top() + box.size.height / 2); y < int(box.bottom()); ++y) {
    int run = 0;
    for (int x = int(box.left()); x < int(box.right()); ++x) {
      ui::Rgba8 p = shot.pixel(x, y);
      const bool ink = p.r < 200 && p.g < 200 && p.b < 200;
      run = ink ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

TEST_F(InputTest, MarkedTextIsUnderlined) {
  prime("", 0);
  ime(*preedit("nihon"));
  const float width = ui::TextSystem::get().shape_line("nihon", 16, {plain(5)})->width();
  const int marked = longest_run(window->snapshot(), field());
  EXPECT_GE(marked, int(width * 0.9f)) << "a line under the composing text";
  ime(*commit("nihon"));
  EXPECT_LT(longest_run(window->snapshot(), field()), int(width * 0.5f)) << "no line once committed";
}

// ---- Mouse

TEST_F(InputTest, ClicksDragsAndMultipleClicksSelect) {
  prime("hello brave world", 0);
  const ui::Bounds f = field();
  ui::ShapedLinePtr line = ui::TextSystem::get().shape_line("hello brave world", 16, {plain(17)});
  const float y = f.top() + 10;
  auto at = [&](float x) { return ui::Point{f.left() + x, y}; };
  auto down = [&](ui::Point p, int count, bool shift = false) {
    ui::Modifiers m;
    m.shift = shift;
    window->dispatch_mouse_event(ui::MouseDownEvent{ui::MouseButton::Left, p, m, count});
    frame();
  };
  auto up = [&](ui::Point p, int count) {
    window->dispatch_mouse_event(ui::MouseUpEvent{ui::MouseButton::Left, p, {}, count});
    frame();
  };
  window->blur();
  frame();
  log.clear();
  // A click focuses and lands where the shaped line says.
  for (float x : {3.f, 40.f, 61.f, 200.f}) {
    down(at(x), 1);
    up(at(x), 1);
    EXPECT_EQ(input.read().selection().start, line->closest_index_for_x(x)) << x;
    EXPECT_EQ(input.read().anchor(), input.read().head());
  }
  EXPECT_EQ(log, std::vector<std::string>{"Focus"});
  // A shift-click extends from the anchor.
  const float x_h = line->x_for_index(1), x_b = line->x_for_index(6);
  down(at(x_h), 1);
  up(at(x_h), 1);
  down(at(x_b), 1, true);
  up(at(x_b), 1);
  EXPECT_EQ(selected(), "ello ");
  // A drag selects, also past the input's end.
  down(at(x_b), 1);
  window->dispatch_mouse_event(ui::MouseMoveEvent{at(line->x_for_index(11)), ui::MouseButton::Left, {}});
  frame();
  EXPECT_EQ(selected(), "brave");
  window->dispatch_mouse_event(ui::MouseMoveEvent{ui::Point{f.right() + 50, y}, ui::MouseButton::Left, {}});
  up(ui::Point{f.right() + 50, y}, 1);
  EXPECT_EQ(selected(), "brave world");
  // Moving after the release selects nothing more.
  window->dispatch_mouse_event(ui::MouseMoveEvent{at(2), std::nullopt, {}});
  frame();
  EXPECT_EQ(selected(), "brave world");
  // Two clicks select a word, three everything.
  const float in_brave = line->x_for_index(8);
  down(at(in_brave), 1);
  up(at(in_brave), 1);
  down(at(in_brave), 2);
  up(at(in_brave), 2);
  EXPECT_EQ(selected(), "brave");
  down(at(in_brave), 3);
  up(at(in_brave), 3);
  EXPECT_EQ(selected(), "hello brave world");
}

// A text wider than the box scrolls to keep the caret in view.
TEST_F(InputTest, LongTextScrollsToTheCaret) {
  const std::string text(80, 'w');
  prime(text, 0);
  press("end");
  const ui::Bounds f = field();
  ui::ShapedLinePtr line = ui::TextSystem::get().shape_line(text, 16, {plain(80)});
  ASSERT_GT(line->width(), f.size.width);
  // The caret at the end is inside the box: its index is what a click at the right edge gives.
  auto bounds = window->input_handler()->bounds_for_range({80, 80});
  ASSERT_TRUE(bounds);
  EXPECT_LE(bounds->right(), f.right() + 0.5f);
  EXPECT_GE(bounds->left(), f.left());
  press("home");
  EXPECT_EQ(window->input_handler()->bounds_for_range({0, 0})->left(), f.left());
}

// ---- Painting

bool near(ui::Rgba8 p, ui::Hsla want) {
  ui::Rgba8 w = ui::to_rgba8(want);
  return std::abs(p.r - w.r) < 16 && std::abs(p.g - w.g) < 16 && std::abs(p.b - w.b) < 16;
}

// How many pixels of the field are near a colour.
int count(const ui::Image& shot, ui::Bounds box, ui::Hsla colour) {
  int n = 0;
  for (int y = int(box.top()); y < int(box.bottom()); ++y)
    for (int x = int(box.left()); x < int(box.right()); ++x) n += near(shot.pixel(x, y), colour);
  return n;
}

TEST_F(InputTest, PlaceholderIsMutedAndTheThemeRecoloursAtTheNextFrame) {
  const ui::Hsla red = ui::rgb(0xd01010), blue = ui::rgb(0x1030d0), green = ui::rgb(0x10a020);
  app.update_global<Theme>([&](Theme& t, ui::App&) {
    t.text = red;
    t.muted = blue;
  });
  frame();
  EXPECT_GT(count(window->snapshot(), field(), blue), 20) << "the placeholder in muted";
  EXPECT_EQ(count(window->snapshot(), field(), red), 0);

  input.update([](TextInput& t, ui::Context<TextInput>& cx) { t.set_text("HHHH", cx); });
  frame();
  EXPECT_GT(count(window->snapshot(), field(), red), 20);
  EXPECT_EQ(count(window->snapshot(), field(), blue), 0) << "no placeholder once there is text";
  const uint64_t frames = window->frame_count();
  app.update_global<Theme>([&](Theme& t, ui::App&) { t.text = green; });
  frame();
  EXPECT_EQ(window->frame_count(), frames + 1) << "a theme change asks for a frame";
  EXPECT_GT(count(window->snapshot(), field(), green), 20);
  EXPECT_EQ(count(window->snapshot(), field(), red), 0);
}

// Solid for 500 ms after a change, then off and on every 530 ms, woken by one timer while focused.
TEST_F(InputTest, CaretBlinksOnAFakeClock) {
  prime("", 0);
  type("i");  // the blink counts from here
  const base::Instant start = clock.now();
  const ui::Bounds f = field();
  ui::ShapedLinePtr line = ui::TextSystem::get().shape_line("i", 16, {plain(1)});
  const ui::Point caret{f.left() + line->x_for_index(1) + 1, f.top() + 12};
  auto shown = [&] { return near(window->snapshot().pixel(int(caret.x), int(caret.y)), theme(app).text); };
  struct Span {
    int from_ms, to_ms;
    bool visible;
  };
  for (const Span s : {Span{0, 499, true}, Span{500, 1029, false}, Span{1030, 1559, true}, Span{1560, 2089, false}}) {
    for (int ms : {s.from_ms, (s.from_ms + s.to_ms) / 2, s.to_ms}) {
      clock.advance(base::Nanos(ms) * base::kMillisecond - clock.now().saturating_since(start));
      frame();
      EXPECT_EQ(input.read().caret_visible(clock.now()), s.visible) << ms;
      EXPECT_EQ(shown(), s.visible) << ms << " ms: the frame the timer asked for";
      EXPECT_EQ(app.pending_timers(), 1u) << ms;
    }
  }
  window->blur();
  frame();
  EXPECT_EQ(app.pending_timers(), 0u) << "no timer without the focus";
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace kit
