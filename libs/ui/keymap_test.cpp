/*
 * Checks keystroke parsing, context predicates and the action registry through direct calls, then
 * key dispatch through a window that is never shown. For dispatch, the fixture binds keys on an
 * App, opens a window on a Shell and sends it Qt key events. The Shell's listeners, its text
 * handler and the App's listener append to one log owned by the fixture, so a test reads from the
 * log which of them ran and in what order. Focus has to be set before a key is sent, because it
 * decides which contexts the bindings are matched against.
 */
#include "ui/keymap.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/gcc_warnings.h"
#include "ui/canvas.h"
#include "ui/div.h"

namespace ui {
namespace {

// An action without fields: two values of it are always equal, so only the type tells it from the
// other actions below.
struct MoveUp {
  friend bool operator==(const MoveUp&, const MoveUp&) = default;
};
struct QuickUp {
  friend bool operator==(const QuickUp&, const QuickUp&) = default;
};
struct Dismiss {
  friend bool operator==(const Dismiss&, const Dismiss&) = default;
};
struct InputEscape {
  friend bool operator==(const InputEscape&, const InputEscape&) = default;
};
struct Indent {
  friend bool operator==(const Indent&, const Indent&) = default;
};
struct Outdent {
  friend bool operator==(const Outdent&, const Outdent&) = default;
};
struct NumberedList {
  friend bool operator==(const NumberedList&, const NumberedList&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
struct SaveAll {
  friend bool operator==(const SaveAll&, const SaveAll&) = default;
};
struct Link {  // bound, but nothing listens for it
  friend bool operator==(const Link&, const Link&) = default;
};
struct Palette {  // handled by the App
  friend bool operator==(const Palette&, const Palette&) = default;
};
// The one action here with a value, so equality, clone and `as` have something to carry. The
// default of 0 is what the registry's factory produces, since it builds `A{}`.
struct Jump {
  int line = 0;
  friend bool operator==(const Jump&, const Jump&) = default;
};

TEST(Keystroke, ParsesModifiersOnceEachInAnyOrder) {
  struct Case {
    const char* text;
    Modifiers mods;
    const char* key;
  };
  // The order of the modifiers must not change the result, and the separator can itself be the
  // key: "cmd--" gives command and "-".
  const Case cases[] = {
      {"a", {}, "a"},
      {"cmd-shift-7", {.shift = true, .command = true}, "7"},
      {"shift-cmd-7", {.shift = true, .command = true}, "7"},
      {"alt-shift-left", {.shift = true, .alt = true}, "left"},
      {"ctrl-cmd-space", {.control = true, .command = true}, "space"},
      {"cmd-\\", {.command = true}, "\\"},
      {"cmd-[", {.command = true}, "["},
      {"cmd--", {.command = true}, "-"},
      {"escape", {}, "escape"},
      {"shift-tab", {.shift = true}, "tab"},
  };
  for (const Case& c : cases) {
    auto k = Keystroke::parse(c.text);
    ASSERT_TRUE(k.has_value()) << c.text << ": " << k.error().to_string();
    EXPECT_EQ(k->modifiers, c.mods) << c.text;
    EXPECT_EQ(k->key, c.key) << c.text;
  }
}

TEST(Keystroke, ErrorsNameTheText) {
  // In order: a repeated modifier, an unknown one, no key after the modifiers, no text, an unknown
  // key name, and a repeat with another modifier in between.
  for (const char* bad : {"cmd-cmd-a", "hyper-a", "cmd-", "", "cmd-foo", "shift-alt-shift-x"}) {
    auto k = Keystroke::parse(bad);
    ASSERT_FALSE(k.has_value()) << bad;
    // For the empty text the search is for two backquotes in a row, so even that error has to
    // quote what it was given.
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    EXPECT_NE(k.error().to_string().find("`" + std::string(bad) + "`"), std::string::npos) << k.error().to_string();
    PENNET_GCC12_FALSE_RESTRICT_END
  }
}

TEST(KeyContextPredicate, ParsesANameOrAChain) {
  for (const char* good : {"PennetEditor", "QuickOpen > Input", "QuickOpen>Input"}) {
    EXPECT_TRUE(KeyContextPredicate::parse(good).has_value()) << good;
  }
  // A chain needs a name on both sides of each '>', and '>' is the only operator: names side by
  // side, "&&" and "!" are refused.
  for (const char* bad : {"", "A >", "> B", "A B", "A && B", "!A"}) {
    EXPECT_FALSE(KeyContextPredicate::parse(bad).has_value()) << bad;
  }
  auto p = *KeyContextPredicate::parse("QuickOpen > Input");
  // The second argument of eval says how many contexts count, from the root. With 3 the innermost
  // is "Input" inside "QuickOpen" and the chain holds; with 2 the innermost is "QuickOpen", so it
  // does not.
  const std::vector<std::string> in_quick{"PennetWindow", "QuickOpen", "Input"}, bare{"PennetWindow", "Input"};
  EXPECT_TRUE(p.eval(in_quick, 3));
  EXPECT_FALSE(p.eval(in_quick, 2));
  EXPECT_FALSE(p.eval(bare, 2)) << "an Input outside QuickOpen";
}

TEST(Actions, RegistryGivesNamesAndBuildsByName) {
  // The registry is process-wide, so these names stay registered for tests that run later in the
  // same process.
  ASSERT_TRUE(register_action<MoveUp>("editor::MoveUp").has_value());
  EXPECT_TRUE(register_action<MoveUp>("editor::MoveUp").has_value()) << "registration is idempotent";
  // Refusal works both ways: a type keeps its first name, and a name keeps its first type.
  EXPECT_FALSE(register_action<MoveUp>("editor::Up").has_value());
  EXPECT_FALSE(register_action<QuickUp>("editor::MoveUp").has_value()) << "the name belongs to another type";
  ASSERT_TRUE(register_action<Jump>("editor::Jump").has_value());

  Action up = Action::of(MoveUp{});
  EXPECT_EQ(up.name(), "editor::MoveUp");
  // An empty optional never equals a value, so this also checks that the name was found.
  EXPECT_EQ(actions::build("editor::MoveUp"), up);
  EXPECT_FALSE(actions::build("editor::Nothing").has_value());
  Action jump = Action::of(Jump{7});
  // The clone has a box of its own; equality compares the types and then the boxed values, not the
  // pointers.
  EXPECT_EQ(jump.clone(), jump);
  EXPECT_FALSE(jump == Action::of(Jump{8}));
  EXPECT_FALSE(jump == up);
  EXPECT_EQ(jump.as<Jump>()->line, 7);
  // `as` compares the type before it casts, so asking for another type gives null instead of a
  // misread value.
  EXPECT_EQ(jump.as<MoveUp>(), nullptr);
}

// Records what reaches the text input.
struct Typed final : InputHandler {
  // Not owned: it points at the fixture's log, which has to outlive the handler.
  std::vector<std::string>* log;
  explicit Typed(std::vector<std::string>* l) : log(l) {}
  Utf16Selection selected_text_range(bool) override { return {}; }
  std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
  std::string text_for_range(Utf16Range, Utf16Range& adjusted) override {
    adjusted = {};
    return {};
  }
  // The "typed " prefix keeps text input apart from the action names in the shared log.
  void replace_text_in_range(std::optional<Utf16Range>, std::string_view text) override {
    log->push_back("typed " + std::string(text));
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view, std::optional<Utf16Range>) override {
  }
  void unmark_text() override {}
  std::optional<Bounds> bounds_for_range(Utf16Range) override { return std::nullopt; }
  std::optional<uint64_t> character_index_for_point(Point) override { return std::nullopt; }
};

// A window like the editor's: root "PennetWindow" holding the page "PennetEditor" and the quick-open
// panel "QuickOpen" with its "Input".
struct Shell {
  // The fixture's log, not owned; the listeners made in render copy this pointer.
  std::vector<std::string>* log;
  FocusHandle editor, input;
  std::shared_ptr<Typed> typed;

  AnyElement render(Window&, Context<Shell>&) {
    // Makes a listener that logs a fixed text. The generic first parameter lets it serve every
    // action type, and it captures the log pointer instead of the Shell, so it does not depend on
    // where the Shell lives.
    auto note = [log = log](const char* s) { return [log, s](const auto&, Window&) { log->push_back(s); }; };
    FocusHandle ed = editor;
    auto handler = typed;
    // InputEscape has a listener at the root and one at "Input", with different texts, so the log
    // shows which of them ran. QuickUp is listened for on the panel while its binding names the
    // "Input" inside it, so the action has to travel outwards from the focus. Link and Palette
    // have no listener in this tree.
    return into_element(
        div()
            .key_context("PennetWindow")
            .size_full()
            .on_action<Dismiss>(note("Dismiss"))
            .on_action<InputEscape>(note("InputEscape at root"))
            .child(div()
                       .key_context("PennetEditor")
                       .track_focus(editor)
                       .w(100)
                       .h(100)
                       .on_action<MoveUp>(note("MoveUp"))
                       .on_action<Indent>(note("Indent"))
                       .on_action<Outdent>(note("Outdent"))
                       .on_action<NumberedList>(note("NumberedList"))
                       .on_action<Save>(note("Save"))
                       .on_action<SaveAll>(note("SaveAll"))
                       .child(canvas([ed, handler](Bounds b, Window& w) { w.handle_input(ed, handler, b); })))
            .child(div()
                       .key_context("QuickOpen")
                       .w(100)
                       .h(30)
                       .on_action<QuickUp>(note("QuickUp"))
                       .child(div().key_context("Input").track_focus(input).size_full().on_action<InputEscape>(
                           note("InputEscape")))));
  }
};

// Opens a window on a Shell with a fixed set of bindings for each test, and offers helpers that
// send key events and report the outcome.
class KeyDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Dereferences the result unchecked, so the keystrokes and contexts below must all parse.
    auto bind = [](const char* keys, Action a, std::optional<std::string_view> ctx) {
      return *KeyBinding::make(keys, std::move(a), ctx);
    };
    // The order matters where key and context are equal: SaveAll comes after Save and so wins
    // cmd-s. For cmd-k depth decides instead: Link, bound in "PennetEditor", is tried before the
    // Palette binding, which has no context and counts as matching at the root.
    app.bind_keys({
        bind("up", Action::of(MoveUp{}), "PennetEditor"),
        bind("up", Action::of(QuickUp{}), "QuickOpen > Input"),
        bind("escape", Action::of(Dismiss{}), "PennetWindow"),
        bind("escape", Action::of(InputEscape{}), "Input"),
        bind("tab", Action::of(Indent{}), "PennetEditor"),
        bind("shift-tab", Action::of(Outdent{}), "PennetEditor"),
        bind("cmd-shift-7", Action::of(NumberedList{}), "PennetEditor"),
        bind("cmd-s", Action::of(Save{}), "PennetEditor"),
        bind("cmd-s", Action::of(SaveAll{}), "PennetEditor"),
        bind("cmd-k", Action::of(Palette{}), std::nullopt),
        bind("cmd-k", Action::of(Link{}), "PennetEditor"),
    });
    palette_sub = app.on_action<Palette>([this](const Palette&, App&) { log.push_back("Palette at the App"); });
    WindowOptions o;
    o.size = {200, 200};
    o.show = false;
    window = &Window::open<Shell>(app, o, [this](Window&, Context<Shell>& cx) {
      return Shell{&log, cx.app().focus_handle(), cx.app().focus_handle(), std::make_shared<Typed>(&log)};
    });
    // Renders the Shell once, so its contexts and listeners exist before a test uses them.
    window->draw_if_needed();
  }
  const Shell& shell() { return window->root<Shell>()->read(); }
  // Presses a key on the widget as Qt delivers it; returns what was logged.
  std::vector<std::string> press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    // Emptied first, so the returned log holds only what this key caused. sendEvent delivers
    // synchronously, so the log can be read right after it.
    log.clear();
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(static_cast<QObject*>(window->qt_content()), &e);
    return log;
  }
  // Whether the window claims a key ahead of Qt's shortcuts. Qt asks with a ShortcutOverride
  // event, and accepting it makes the key arrive as an ordinary key press.
  bool overrides(int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(QEvent::ShortcutOverride, key, mods);
    // Starts out as not accepted, so a true result can only come from the delivery.
    e.ignore();
    QCoreApplication::sendEvent(static_cast<QObject*>(window->qt_content()), &e);
    return e.isAccepted();
  }
  App app;
  Window* window = nullptr;
  std::vector<std::string> log;
  // Declared last and so destroyed first: the subscription ends while the App and the log still
  // exist.
  Subscription palette_sub;
};

TEST_F(KeyDispatchTest, KeystrokesResolveInTheInnermostContextOfTheFocus) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* focus;  // "editor", "input" or "" (nothing focused)
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    Log want;
  };
  // Qt's Control modifier matches "cmd" in a binding. Backtab with Shift has to match "shift-tab",
  // and '&' with Control and Shift has to match "cmd-shift-7". A plain "x" has no binding, so its
  // text goes on to the input handler. With Alt or Meta, or for the keypad's "\r", nothing is
  // logged although the event carries text.
  const Case cases[] = {
      {"editor", Qt::Key_Up, Qt::NoModifier, "", {"MoveUp"}},
      {"input", Qt::Key_Up, Qt::NoModifier, "", {"QuickUp"}},
      {"editor", Qt::Key_Escape, Qt::NoModifier, "\x1b", {"Dismiss"}},
      {"input", Qt::Key_Escape, Qt::NoModifier, "\x1b", {"InputEscape"}},
      {"", Qt::Key_Escape, Qt::NoModifier, "\x1b", {"Dismiss"}},  // the focus was not rendered: the root only
      {"", Qt::Key_Up, Qt::NoModifier, "", {}},
      {"editor", Qt::Key_S, Qt::ControlModifier, "\x13", {"SaveAll"}},  // the later binding wins a tie
      {"editor", Qt::Key_Tab, Qt::NoModifier, "\t", {"Indent"}},
      {"editor", Qt::Key_Backtab, Qt::ShiftModifier, "", {"Outdent"}},
      {"editor", Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, "&", {"NumberedList"}},
      {"editor", Qt::Key_Enter, Qt::KeypadModifier, "\r", {}},
      {"editor", Qt::Key_X, Qt::NoModifier, "x", {"typed x"}},
      {"editor", Qt::Key_X, Qt::ShiftModifier, "X", {"typed X"}},
      {"input", Qt::Key_X, Qt::NoModifier, "x", {}},  // the input registered no handler here
      {"editor", Qt::Key_A, Qt::MetaModifier, "a", {}},
      {"editor", Qt::Key_A, Qt::AltModifier, "\xc3\xa5", {}},
      {"editor", Qt::Key_K, Qt::ControlModifier, "\x0b", {"Palette at the App"}},  // Link unhandled: next
  };
  for (const Case& c : cases) {
    const std::string focus = c.focus;
    if (focus == "editor") window->focus(shell().editor);
    else if (focus == "input") window->focus(shell().input);
    else window->blur();
    // Lets the window draw with the new focus before the key arrives; the canvas in Shell::render
    // hands over the text handler when its callback runs.
    window->draw_if_needed();
    EXPECT_EQ(press(c.key, c.mods, QString::fromUtf8(c.text)), c.want)
        << focus << " key " << std::hex << c.key << " mods " << int(c.mods);
  }
  // The root's context resolves with nothing focused in it.
  window->blur();
  EXPECT_EQ(window->context_stack(), std::vector<std::string>{"PennetWindow"});
  // No draw follows this call, so the context stack has to follow the focus at once, using the
  // tree already rendered.
  window->focus(shell().input);
  EXPECT_EQ(window->context_stack(), (std::vector<std::string>{"PennetWindow", "QuickOpen", "Input"}));
}

TEST_F(KeyDispatchTest, ResolvedKeystrokesOverrideQtShortcuts) {
  window->focus(shell().editor);
  window->draw_if_needed();
  EXPECT_TRUE(overrides(Qt::Key_S, Qt::ControlModifier));
  EXPECT_TRUE(overrides(Qt::Key_Tab, Qt::NoModifier));
  // Ctrl+Q has no binding, so the event stays unaccepted and Qt may use the key.
  EXPECT_FALSE(overrides(Qt::Key_Q, Qt::ControlModifier));
}

TEST_F(KeyDispatchTest, BindKeysAppendsAndRefreshesWindows) {
  size_t before = app.keymap().bindings().size();
  uint64_t frames = window->frame_count();
  // Must go to the end of the list, since a later binding wins a tie, and must make the open
  // window draw again: without that, draw_if_needed would leave the frame count as it was.
  app.bind_keys({*KeyBinding::make("cmd-j", Action::of(Jump{3}), "PennetEditor")});
  EXPECT_EQ(app.keymap().bindings().size(), before + 1);
  EXPECT_EQ(app.keymap().bindings().back().action, Action::of(Jump{3}));
  window->draw_if_needed();
  EXPECT_EQ(window->frame_count(), frames + 1);
}

// An action dispatched during an update runs once the outermost update is done, so listeners may update
// the entity that asked.
TEST_F(KeyDispatchTest, DispatchDuringAnUpdateRunsAfterIt) {
  window->focus(shell().editor);
  window->draw_if_needed();
  log.clear();
  // The dispatch is the first statement in the update, yet its entry has to come second in the
  // log.
  window->root<Shell>()->update([&](Shell& s, Context<Shell>&) {
    window->dispatch_action(Action::of(MoveUp{}));
    s.log->push_back("update done");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"update done", "MoveUp"}));
}

TEST_F(KeyDispatchTest, FocusQuestionsAndListeners) {
  // Declared before the subscriptions whose listeners write to it, so it is destroyed after them.
  std::vector<std::string> seen;
  FocusHandle editor = shell().editor, input = shell().input;
  Subscription in = window->on_focus_in(editor, [&](Window&) { seen.push_back("editor in"); });
  Subscription out = window->on_focus_out(editor, [&](Window&) { seen.push_back("editor out"); });
  // Holds an update open around the focus change, so the listener must not have run inside it and
  // must have run once it returns.
  app.update([&](App&) {
    editor.focus(*window);
    EXPECT_TRUE(seen.empty()) << "listeners run after the update";
  });
  EXPECT_EQ(seen, std::vector<std::string>{"editor in"});
  EXPECT_TRUE(editor.is_focused(*window));
  // A handle counts as containing the focus when it is itself the focused one.
  EXPECT_TRUE(editor.contains_focused(*window));
  EXPECT_FALSE(input.contains_focused(*window));
  // Outside an update, the listeners have already run when this call returns. Only "editor out" is
  // added, since nothing listens on the input.
  input.focus(*window);
  EXPECT_EQ(seen, (std::vector<std::string>{"editor in", "editor out"}));
  EXPECT_FALSE(editor.is_focused(*window));
}

}  // namespace
}  // namespace ui
