#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hang_guard.h"
#include "ui/div.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

struct Undo {
  bool operator==(const Undo&) const = default;
};
struct Redo {
  bool operator==(const Redo&) const = default;
};
struct GoBack {
  bool operator==(const GoBack&) const = default;
};
struct About {
  bool operator==(const About&) const = default;
};

// A window's root: it notes each action with the window's title, so a test sees where it ran.
struct Shell {
  Log* log = nullptr;
  AnyElement render(Window& w, Context<Shell>&) {
    auto note = [log = log, title = w.title()](const char* what) {
      return [log, title, what](const auto&, Window&) { log->push_back(std::string(what) + " in " + title); };
    };
    return into_element(div().size_full().on_action<Undo>(note("Undo")).on_action<GoBack>(note("GoBack")));
  }
};

std::vector<std::string> texts(const QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* a : menu.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(register_action<Undo>("test_menu::Undo"));
    ASSERT_TRUE(register_action<Redo>("test_menu::Redo"));
    ASSERT_TRUE(register_action<GoBack>("test_menu::GoBack"));
    ASSERT_TRUE(register_action<About>("test_menu::About"));
    app.bind_keys({*KeyBinding::make("cmd-z", Action::of(Undo{})), *KeyBinding::make("cmd-shift-z", Action::of(Redo{})),
                   *KeyBinding::make("cmd-y", Action::of(Redo{})),
                   *KeyBinding::make("alt-left", Action::of(GoBack{}))});
    about = app.on_action<About>([this](const About&, App&) { log.push_back("About at the App"); });
  }
  Window& open(const char* title) {
    WindowOptions o;
    o.size = {320, 200};
    o.title = title;
    return Window::open<Shell>(app, o, [this](Window&, Context<Shell>&) { return Shell{&log}; });
  }
  static QMenuBar& bar(Window& w) {
    auto* main = dynamic_cast<QMainWindow*>(w.qt_window());
    EXPECT_NE(main, nullptr);
    return *main->menuBar();
  }
  static QAction* item(Window& w, const char* menu, const char* label) {
    for (QMenu* m : bar(w).findChildren<QMenu*>())
      if (m->title() == menu)
        for (QAction* a : m->actions())
          if (a->text() == label) return a;
    return nullptr;
  }

  App app;
  Log log;
  Subscription about;
};

TEST_F(MenuBarTest, MenusKeepTheirOrderAndItemsTakeTheFirstBindingAsShortcut) {
  Window& first = open("first");
  app.set_menus({
      Menu{"Pennet",
           {MenuItem::action_item("About Pennet", "test_menu::About"), MenuItem::separator(), MenuItem::services(),
            MenuItem::separator(), MenuItem::action_item("Back & Forth", "test_menu::GoBack")}},
      Menu{"Edit",
           {MenuItem::action_item("Undo", "test_menu::Undo"), MenuItem::action_item("Redo", "test_menu::Redo"),
            MenuItem::separator(), MenuItem::submenu("More", {MenuItem::action_item("Again", "test_menu::Redo")})}},
  });
  Window& later = open("later");
  for (Window* w : {&first, &later}) {
    SCOPED_TRACE(w->title());
    // The content keeps the size it was opened with; the frame grows by the bar.
    EXPECT_EQ(w->size(), (Size{320, 200}));
    std::vector<std::string> titles;
    for (QAction* a : bar(*w).actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Pennet", "Edit"}));
    QMenu* pennet = bar(*w).actions()[0]->menu();
    QMenu* edit = bar(*w).actions()[1]->menu();
    // The services entry is left out on Linux, and with it the separator it would leave doubled.
    EXPECT_EQ(texts(*pennet), (std::vector<std::string>{"About Pennet", "-", "Back && Forth"}));
    EXPECT_EQ(texts(*edit), (std::vector<std::string>{"Undo", "Redo", "-", "More"}));
    for (QMenu* m : {pennet, edit}) {
      for (QAction* a : m->actions()) {
        EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
        EXPECT_EQ(a->menuRole(), QAction::NoRole) << a->text().toStdString();
      }
    }
    EXPECT_EQ(item(*w, "Edit", "Undo")->shortcut().toString().toStdString(), "Ctrl+Z");
    EXPECT_EQ(item(*w, "Edit", "Redo")->shortcut().toString().toStdString(), "Ctrl+Shift+Z");  // the first binding
    EXPECT_EQ(item(*w, "Pennet", "Back && Forth")->shortcut().toString().toStdString(), "Alt+Left");
    EXPECT_TRUE(item(*w, "Pennet", "About Pennet")->shortcut().isEmpty());
  }
}

// A key hint is made from the binding the menu bar shows, in the same words; on Linux those are Qt's key
// names, not the Mac's glyphs.
TEST_F(MenuBarTest, KeyHintsSayWhatTheMenuBarSays) {
  app.set_menus(
      {Menu{"Edit",
            {MenuItem::action_item("Undo", "test_menu::Undo"), MenuItem::action_item("Redo", "test_menu::Redo"),
             MenuItem::action_item("Back", "test_menu::GoBack")}}});
  Window& w = open("w");
  const std::pair<const char*, const char*> items[] = {
      {"Undo", "test_menu::Undo"}, {"Redo", "test_menu::Redo"}, {"Back", "test_menu::GoBack"}};
  for (const auto& [label, name] : items) {
    QAction* a = item(w, "Edit", label);
    ASSERT_NE(a, nullptr) << label;
    EXPECT_EQ(key_hint(app, name), a->shortcut().toString(QKeySequence::NativeText).toStdString()) << label;
  }
  EXPECT_EQ(key_hint(app, "test_menu::About"), std::nullopt) << "no binding, no hint";
#ifndef __APPLE__
  const std::pair<const char*, const char*> linux_names[] = {
      {"cmd-alt-0", "Ctrl+Alt+0"}, {"cmd-shift-o", "Ctrl+Shift+O"}, {"cmd-n", "Ctrl+N"}, {"cmd-enter", "Ctrl+Return"}};
  for (const auto& [keys, shown] : linux_names) EXPECT_EQ(key_text(*Keystroke::parse(keys)), shown) << keys;
  Modifiers alt;
  alt.alt = true;
  EXPECT_EQ(click_text(alt), "Alt+click");
#endif
}

TEST_F(MenuBarTest, AnItemOrItsKeyDispatchesOnceInItsWindow) {
  app.set_menus({Menu{
      "Edit", {MenuItem::action_item("Undo", "test_menu::Undo"), MenuItem::action_item("About", "test_menu::About")}}});
  Window& a = open("a");
  Window& b = open("b");
  a.draw_if_needed();
  b.draw_if_needed();

  item(b, "Edit", "Undo")->trigger();
  EXPECT_EQ(std::exchange(log, {}), Log{"Undo in b"});
  item(a, "Edit", "About")->trigger();  // nobody in the window takes it: the App's listener does
  EXPECT_EQ(std::exchange(log, {}), Log{"About at the App"});

  // The keystroke passes Qt's shortcut map first: the keymap claims it there, so the menu's shortcut does
  // not fire as well.
  a.activate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(a.qt_window(), base::kHangGuardMs));
  a.qt_content()->setFocus();
  QTest::keyClick(a.qt_content(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(std::exchange(log, {}), Log{"Undo in a"});
  // With a menu bar on the window, Alt still reaches the keymap.
  QTest::keyClick(a.qt_content(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(std::exchange(log, {}), Log{"GoBack in a"});
  EXPECT_EQ(app.active_window(), &a);
}

TEST_F(MenuBarTest, AnUnknownActionGivesADisabledItem) {
  Window& w = open("w");
  app.set_menus({Menu{"Edit", {MenuItem::action_item("Nothing", "test_menu::NoSuchAction")}}});
  QAction* a = item(w, "Edit", "Nothing");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->isEnabled());
}

// ---- Shell operations

class ShellTest : public MenuBarTest {};

TEST_F(ShellTest, MinimizeAndActivateActOnTheTopLevelWindow) {
  app.set_menus({Menu{"Edit", {MenuItem::action_item("Undo", "test_menu::Undo")}}});
  Window& a = open("a");
  Window& b = open("b");
  b.activate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.qt_window(), base::kHangGuardMs));
  EXPECT_EQ(app.active_window(), &b);
  EXPECT_TRUE(b.is_active());
  a.minimize();
  EXPECT_TRUE(a.qt_window()->isMinimized());
  a.activate();
  EXPECT_FALSE(a.qt_window()->isMinimized());
  ASSERT_TRUE(QTest::qWaitForWindowActive(a.qt_window(), base::kHangGuardMs));
  EXPECT_EQ(app.active_window(), &a);
  // Nothing to do on Linux, and nothing breaks.
  app.hide();
  app.hide_others();
  app.show_all();
  EXPECT_TRUE(a.qt_window()->isVisible());
}

// A close asked for by the window manager goes to the App's handler first; a handler that takes it over
// keeps the window open, with or without a menu bar around it. Closes the program makes are not asked.
TEST_F(ShellTest, AHandlerMayTakeOverAClosingWindow) {
  for (bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "under a menu bar" : "bare");
    if (framed) app.set_menus({Menu{"Edit", {MenuItem::action_item("Undo", "test_menu::Undo")}}});
    Window& kept = open("kept");
    Window& gone = open("gone");
    std::vector<std::string> asked;
    app.on_close_request([&](Window& w) {
      asked.push_back(w.title());
      EXPECT_TRUE(app.updating());
      return w.title() == "kept";
    });
    EXPECT_FALSE(kept.qt_window()->close());
    EXPECT_FALSE(kept.closed());
    EXPECT_TRUE(kept.qt_window()->isVisible());
    EXPECT_TRUE(gone.qt_window()->close());
    EXPECT_TRUE(gone.closed());
    EXPECT_EQ(asked, (std::vector<std::string>{"kept", "gone"}));
    kept.close();
    EXPECT_EQ(asked.size(), 2u);
    app.on_close_request(nullptr);
  }
}

TEST_F(ShellTest, APromptAnswersWithTheChosenButtonOrNotAtAll) {
  Window& w = open("w");
  std::vector<size_t> answers;
  auto box = [&]() -> QMessageBox* {
    for (QMessageBox* b : w.qt_window()->findChildren<QMessageBox*>())
      if (b->isVisible()) return b;
    return nullptr;
  };
  w.prompt(Window::PromptLevel::Info, "About Pennet", "Pennet", "Version 0.1.0-alpha.1", {},
           [&](size_t i, Window&) { answers.push_back(i); });
  ASSERT_NE(box(), nullptr);
  EXPECT_TRUE(answers.empty()) << "not awaited";
  EXPECT_EQ(box()->windowTitle().toStdString(), "About Pennet") << "its own title, not the window's";
  EXPECT_EQ(box()->text().toStdString(), "Pennet");
  EXPECT_EQ(box()->informativeText().toStdString(), "Version 0.1.0-alpha.1");
  EXPECT_EQ(box()->icon(), QMessageBox::Information);
  ASSERT_EQ(box()->buttons().size(), 1);
  EXPECT_EQ(box()->buttons()[0]->text().toStdString(), "OK");
  box()->buttons()[0]->click();
  EXPECT_EQ(answers, std::vector<size_t>{0});

  w.prompt(Window::PromptLevel::Warning, "Pennet", "Keep?", "", {"Keep mine", "Use theirs"},
           [&](size_t i, Window&) { answers.push_back(i); });
  ASSERT_NE(box(), nullptr);
  EXPECT_EQ(box()->icon(), QMessageBox::Warning);
  QTest::keyClick(box(), Qt::Key_Escape);  // Escape takes the last button
  EXPECT_EQ(answers, (std::vector<size_t>{0, 1}));

  // A window that closes first drops the answer.
  w.prompt(Window::PromptLevel::Critical, "Pennet", "Gone", "", {"OK"},
           [&](size_t i, Window&) { answers.push_back(100 + i); });
  QMessageBox* last = box();
  ASSERT_NE(last, nullptr);
  w.close();
  last->buttons()[0]->click();
  EXPECT_EQ(answers, (std::vector<size_t>{0, 1}));
}

// ---- A popup panel drawn over the window

// A page with a target under a popup panel that opens near the left edge.
struct Panel {
  Log* log = nullptr;
  bool open = true;
  AnyElement render(Window&, Context<Panel>& cx) {
    auto self = cx.weak_entity();
    Log* l = log;
    Div root = std::move(div().size_full());
    root.child(div().id("under").absolute().left(200).top(100).w(80).h(40).on_mouse_down(
        MouseButton::Left, [l](const MouseDownEvent&, Window&) { l->push_back("under down"); }));
    if (open) {
      Div panel = std::move(div().id("menu").w(220).h(120).bg(white()).occlude());
      panel.on_mouse_down_out([l, self](const MouseDownEvent&, Window&) {
        l->push_back("closed");
        self.update([](Panel& p, Context<Panel>& c) {
          p.open = false;
          c.notify();
        });
      });
      // Asked at pointer x - 180, as a menu opened from a button near the left edge would be.
      root.child(deferred(anchored({20 - 180, 30}, 8, into_element(std::move(panel)))));
    }
    return into_element(std::move(root));
  }
};

TEST(PopupPanel, StaysInsideTheWindowAndAPressOutsideClosesItAndGoesThrough) {
  App app;
  Log log;
  WindowOptions o;
  o.size = {400, 300};
  o.show = false;
  Window& w = Window::open<Panel>(app, o, [&](Window&, Context<Panel>&) { return Panel{&log}; });
  w.draw_if_needed();
  auto menu = w.inspect_id("menu");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->bounds, bounds(8, 30, 220, 120));
  w.dispatch_mouse_down({260, 120});
  w.dispatch_mouse_up({260, 120});
  w.draw_if_needed();
  EXPECT_EQ(log, (Log{"closed", "under down"}));
  EXPECT_FALSE(w.inspect_id("menu"));
}

}  // namespace
}  // namespace ui
