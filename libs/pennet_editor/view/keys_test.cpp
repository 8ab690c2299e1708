// The key-binding table: every row parses and names a registered action, the counts per context, which
// actions are bound, that no context holds a Linux keystroke twice, and keystrokes through the framework's
// dispatcher on a window with the editor's contexts.
#include "pennet_editor/view/keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/input.h"
#include "pennet_editor/view/actions.h"
#include "ui/app.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

using Stack = std::vector<std::string>;

std::string name_of(const KeyRow& row) { return row.action().name(); }

ui::Keystroke parsed(std::string_view text) {
  auto k = ui::Keystroke::parse(text);
  EXPECT_TRUE(k.has_value()) << text;
  return k ? *k : ui::Keystroke{};
}

class KeysTest : public ::testing::Test {
 protected:
  ui::App app;
};

// Each row parses, and its action is registered under "pennet_editor::" and builds back from that name.
TEST_F(KeysTest, EveryRowParsesAndNamesARegisteredAction) {
  register_actions();
  const auto rows = bindings();
  auto parsed_rows = parse_bindings(rows);
  ASSERT_TRUE(parsed_rows.has_value()) << parsed_rows.error().to_string();
  ASSERT_EQ(parsed_rows->size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = name_of(rows[i]);
    EXPECT_TRUE(name.starts_with("pennet_editor::")) << "row " << i + 1 << ": " << name;
    EXPECT_EQ(ui::actions::build(name), rows[i].action()) << "row " << i + 1;
    EXPECT_EQ((*parsed_rows)[i].action, rows[i].action()) << "row " << i + 1;
  }
  // Registration is idempotent.
  const auto names = ui::actions::names();
  register_actions();
  EXPECT_EQ(ui::actions::names(), names);
}

// bind_keys adds the 70 rows to the keymap in the table's order after what is there already.
TEST_F(KeysTest, BindKeysAppendsTheTableInOrder) {
  app.bind_keys({*ui::KeyBinding::make("cmd-q", ui::Action::of(Copy{}))});
  bind_keys(app);
  const auto& bound = app.keymap().bindings();
  const auto rows = bindings();
  ASSERT_EQ(rows.size(), 70u);
  ASSERT_EQ(bound.size(), 71u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ui::KeyBinding& b = bound[i + 1];
    EXPECT_EQ(b.keystroke.to_string(), parsed(rows[i].keystroke).to_string()) << "row " << i + 1;
    EXPECT_EQ(b.action, rows[i].action()) << "row " << i + 1;
    ASSERT_TRUE(b.predicate) << "row " << i + 1;
    EXPECT_EQ(b.predicate->to_string(), ui::KeyContextPredicate::parse(rows[i].context)->to_string());
  }
  // A few rows by number, as the table gives them.
  EXPECT_EQ(rows[0].keystroke, "left");
  EXPECT_EQ(name_of(rows[44]), "pennet_editor::Dismiss");
  EXPECT_EQ(name_of(rows[57]), "pennet_editor::QuickUp");
  EXPECT_EQ(name_of(rows[59]), "pennet_editor::BackspaceLine");
  EXPECT_EQ(name_of(rows[69]), "pennet_editor::ShowCharacterPalette");
}

// 55 rows hold in the page, 13 in the window and 2 in the quick-open input; every one of the 64 actions but
// ToggleFormat, which only the menu sends, has a key.
TEST_F(KeysTest, CountsPerContextAndCoverage) {
  register_actions();
  std::map<std::string_view, int> per_context;
  std::map<std::string, int> per_action;
  for (const KeyRow& row : bindings()) {
    ++per_context[row.context];
    ++per_action[name_of(row)];
  }
  EXPECT_EQ(per_context,
            (std::map<std::string_view, int>{{"PennetEditor", 55}, {"PennetWindow", 13}, {"QuickOpen > Input", 2}}));

  std::vector<std::string> unbound;
  int all = 0;
  for (const std::string& name : ui::actions::names()) {
    if (!name.starts_with("pennet_editor::")) continue;
    ++all;
    if (!per_action.contains(name)) unbound.push_back(name);
  }
  EXPECT_EQ(all, 64);
  EXPECT_EQ(unbound, std::vector<std::string>{"pennet_editor::ToggleFormat"});
  // Seven actions have two keys; no other has more than one.
  std::set<std::string> twice;
  for (const auto& [name, n] : per_action)
    if (n > 1) twice.insert(name);
  EXPECT_EQ(twice,
            (std::set<std::string>{"pennet_editor::Backspace", "pennet_editor::LineStart", "pennet_editor::LineEnd",
                                   "pennet_editor::SelectLineStart", "pennet_editor::SelectLineEnd",
                                   "pennet_editor::DocStart", "pennet_editor::DocEnd"}));
}

// cmd maps to Ctrl and ctrl to Super on Linux, one to one; so no context may hold a keystroke twice (only
// "up" and "down" repeat, in two contexts), and no row may take one of the application's five keys that
// hold in every context.
TEST_F(KeysTest, NoKeystrokeHeldTwice) {
  const auto rows = bindings();
  std::map<std::string, std::set<std::string_view>> contexts_of;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ui::Keystroke a = parsed(rows[i].keystroke);
    contexts_of[a.to_string()].insert(rows[i].context);
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].context != rows[j].context) continue;
      const ui::Keystroke b = parsed(rows[j].keystroke);
      EXPECT_FALSE(a.matches(b) || b.matches(a)) << "rows " << i + 1 << " and " << j + 1 << " in " << rows[i].context;
    }
    for (const char* app_key : {"cmd-q", "cmd-w", "cmd-m", "cmd-h", "alt-cmd-h"}) {
      const ui::Keystroke k = parsed(app_key);
      EXPECT_FALSE(a.matches(k) || k.matches(a)) << "row " << i + 1 << " takes " << app_key;
    }
  }
  std::set<std::string> repeated;
  for (const auto& [key, contexts] : contexts_of)
    if (contexts.size() > 1) repeated.insert(key);
  EXPECT_EQ(repeated, (std::set<std::string>{"down", "up"}));
}

// The keystroke a Linux keyboard sends for a row, as Qt reports it: cmd is Control, ctrl is Meta (Super),
// Shift-Tab comes as Backtab, and Shift with 7, 8 or 9 as the symbol above it.
struct QtKey {
  int key = 0;
  Qt::KeyboardModifiers mods;
  QString text;
};
QtKey qt_key(const ui::Keystroke& k) {
  static const std::map<std::string, int> named = {{"left", Qt::Key_Left},
                                                   {"right", Qt::Key_Right},
                                                   {"up", Qt::Key_Up},
                                                   {"down", Qt::Key_Down},
                                                   {"home", Qt::Key_Home},
                                                   {"end", Qt::Key_End},
                                                   {"enter", Qt::Key_Return},
                                                   {"tab", Qt::Key_Tab},
                                                   {"space", Qt::Key_Space},
                                                   {"escape", Qt::Key_Escape},
                                                   {"backspace", Qt::Key_Backspace},
                                                   {"delete", Qt::Key_Delete}};
  QtKey out;
  if (k.modifiers.command) out.mods |= Qt::ControlModifier;
  if (k.modifiers.control) out.mods |= Qt::MetaModifier;
  if (k.modifiers.alt) out.mods |= Qt::AltModifier;
  if (k.modifiers.shift) out.mods |= Qt::ShiftModifier;
  if (auto it = named.find(k.key); it != named.end()) {
    out.key = it->second;
  } else if (k.key.size() == 1 && k.key[0] >= 'a' && k.key[0] <= 'z') {
    out.key = Qt::Key_A + (k.key[0] - 'a');
  } else {
    char c = k.key[0];
    if (k.modifiers.shift) c = std::map<char, char>{{'7', '&'}, {'8', '*'}, {'9', '('}}.at(c);
    out.key = c;
    out.text = QString(QChar(c));
  }
  if (out.key == Qt::Key_Tab && k.modifiers.shift) out.key = Qt::Key_Backtab;
  return out;
}

// Every row, typed on a Linux keyboard where its context holds (the window's rows also with the focus in
// the page or in the quick-open input), resolves first to its own action.
TEST_F(KeysTest, EveryRowResolvesToItsActionFromALinuxKeyboard) {
  bind_keys(app);
  const Stack page{"PennetWindow", "PennetEditor"}, root{"PennetWindow"}, input{"PennetWindow", "QuickOpen", "Input"};
  for (const KeyRow& row : bindings()) {
    const QtKey q = qt_key(parsed(row.keystroke));
    const auto typed = ui::Keystroke::from_qt(q.key, int(q.mods), q.text.toStdString());
    ASSERT_TRUE(typed) << row.keystroke;
    std::vector<Stack> where;
    if (row.context == kEditorContext) where = {page};
    else if (row.context == kWindowContext) where = {root, page, input};
    else where = {input};
    for (const Stack& stack : where) {
      const auto found = app.keymap().resolve(*typed, stack);
      ASSERT_FALSE(found.empty()) << row.keystroke << " in " << stack.back();
      EXPECT_EQ(found.front()->action, row.action()) << row.keystroke << " in " << stack.back();
    }
  }
}

// The quick-open input is a kit input: the kit's own "Input" rows must leave the quick-open rows' keys
// alone, or which one a keystroke reaches would depend on binding order.
TEST_F(KeysTest, KitInputRowsLeaveTheQuickOpenKeys) {
  kit::bind_input_keys(app);
  const auto kit_rows = app.keymap().bindings();
  ASSERT_FALSE(kit_rows.empty());
  int quick_rows = 0;
  for (const KeyRow& row : bindings()) {
    if (row.context != kQuickInputContext) continue;
    ++quick_rows;
    const ui::Keystroke k = parsed(row.keystroke);
    for (const ui::KeyBinding& b : kit_rows)
      EXPECT_FALSE(b.keystroke.matches(k) || k.matches(b.keystroke)) << row.keystroke << " is also the kit's";
  }
  EXPECT_EQ(quick_rows, 2);
}

// A window shaped like the editor's: the root "PennetWindow", the page "PennetEditor" tracking a focus
// handle, and the quick-open panel "QuickOpen" whose "Input" tracks another. Each listener logs its action.
struct Shell {
  std::vector<std::string>* log;
  ui::FocusHandle page, input;

  template <class A>
  static std::function<void(const A&, ui::Window&)> note(std::vector<std::string>* log) {
    return [log](const A& a, ui::Window&) { log->push_back(ui::Action::of(a).name()); };
  }
  ui::AnyElement render(ui::Window&, ui::Context<Shell>&) {
    return ui::into_element(ui::div()
                                .key_context("PennetWindow")
                                .size_full()
                                .on_action<Dismiss>(note<Dismiss>(log))
                                .child(ui::div()
                                           .key_context("PennetEditor")
                                           .track_focus(page)
                                           .w(100)
                                           .h(100)
                                           .on_action<MoveUp>(note<MoveUp>(log))
                                           .on_action<LineStart>(note<LineStart>(log))
                                           .on_action<NumberedList>(note<NumberedList>(log)))
                                .child(ui::div()
                                           .key_context("QuickOpen")
                                           .w(100)
                                           .h(30)
                                           .on_action<QuickUp>(note<QuickUp>(log))
                                           .child(ui::div().key_context("Input").track_focus(input).size_full())));
  }
};

TEST_F(KeysTest, KeystrokesThroughTheDispatcher) {
  bind_keys(app);
  std::vector<std::string> log;
  ui::WindowOptions o;
  o.size = {200, 200};
  o.show = false;
  ui::Window& window = ui::Window::open<Shell>(app, o, [&](ui::Window&, ui::Context<Shell>& cx) {
    return Shell{&log, cx.app().focus_handle(), cx.app().focus_handle()};
  });
  const Shell& shell = window.root<Shell>()->read();
  struct Case {
    const char* focus;
    int key;
    Qt::KeyboardModifiers mods;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"page", Qt::Key_Up, Qt::NoModifier, "", "pennet_editor::MoveUp"},
      {"input", Qt::Key_Up, Qt::NoModifier, "", "pennet_editor::QuickUp"},
      {"page", Qt::Key_Home, Qt::NoModifier, "", "pennet_editor::LineStart"},
      {"page", Qt::Key_Left, Qt::ControlModifier, "", "pennet_editor::LineStart"},
      {"page", Qt::Key_Ampersand, Qt::ControlModifier | Qt::ShiftModifier, "&", "pennet_editor::NumberedList"},
      {"input", Qt::Key_Escape, Qt::NoModifier, "\x1b", "pennet_editor::Dismiss"},
  };
  for (const Case& c : cases) {
    window.focus(std::string(c.focus) == "page" ? shell.page : shell.input);
    window.draw_if_needed();
    log.clear();
    QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromUtf8(c.text));
    QCoreApplication::sendEvent(static_cast<QObject*>(window.qt_content()), &e);
    EXPECT_EQ(log, std::vector<std::string>{c.want}) << c.focus << " key " << std::hex << c.key;
  }
}

// A row that does not parse is named by its number, keystroke and context.
TEST_F(KeysTest, ABadRowIsNamed) {
  const KeyRow rows[] = {
      {"left", [] { return ui::Action::of(MoveLeft{}); }, kEditorContext},
      {"cmd-nothing", [] { return ui::Action::of(MoveRight{}); }, kEditorContext},
  };
  auto parsed_rows = parse_bindings(rows);
  ASSERT_FALSE(parsed_rows.has_value());
  const std::string message = parsed_rows.error().to_string();
  EXPECT_TRUE(message.starts_with("key binding 2 (\"cmd-nothing\" in \"PennetEditor\"): ")) << message;
  const KeyRow bad_context[] = {{"left", [] { return ui::Action::of(MoveLeft{}); }, "Quick Open"}};
  EXPECT_FALSE(parse_bindings(bad_context).has_value());
}

}  // namespace
}  // namespace pennet_editor::view
