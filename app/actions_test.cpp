// The application's actions, menus and first windows on an offscreen App with the real workspace, the
// Store and navigation; HOME and the support folder are temporary folders.
#include "app/actions.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/init.h"
#include "app/menus.h"
#include "base/fs.h"
#include "base/hang_guard.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/services.h"
#include "pennet_editor/view/store.h"
#include "ui/window.h"

namespace pennet {
namespace {

namespace view = pennet_editor::view;
using Items = std::vector<std::string>;

// A menu as "Label → action" lines and "-" for separators.
Items lines(const ui::Menu& menu) {
  // Label and action name end up in one string, so a single comparison with a table checks the
  // wording, the target and the order of the items.
  Items out;
  for (const ui::MenuItem& item : menu.items) {
    switch (item.kind) {
      case ui::MenuItem::Kind::Separator: out.push_back("-"); break;
      case ui::MenuItem::Kind::Services: out.push_back("Services"); break;
      default: out.push_back(item.label + " → " + item.action);
    }
  }
  return out;
}

// These tables hold for both platforms; only the application menu differs, and its items are
// listed per case in the test below.
const Items kFile = {"New Note → pennet_editor::NewNote", "Open Quickly… → pennet_editor::QuickOpen", "-",
                     "Open… → pennet_editor::Open",       "Open Folder… → pennet_editor::OpenFolder", "-",
                     "Save → pennet_editor::Save",        "Close Window → pennet::CloseWindow"};
const Items kEdit = {"Undo → pennet_editor::Undo",
                     "Redo → pennet_editor::Redo",
                     "-",
                     "Cut → pennet_editor::Cut",
                     "Copy → pennet_editor::Copy",
                     "Paste → pennet_editor::Paste",
                     "Select All → pennet_editor::SelectAll",
                     "-",
                     "Find… → pennet_editor::Find",
                     "Find Next → pennet_editor::FindNext",
                     "Find Previous → pennet_editor::FindPrevious"};
const Items kFormat = {"Show Format Bar → pennet_editor::ToggleFormat",
                       "-",
                       "Text → pennet_editor::StyleText",
                       "Heading 1 → pennet_editor::StyleHeading1",
                       "Heading 2 → pennet_editor::StyleHeading2",
                       "Heading 3 → pennet_editor::StyleHeading3",
                       "-",
                       "Bulleted List → pennet_editor::BulletList",
                       "Numbered List → pennet_editor::NumberedList",
                       "Task List → pennet_editor::TaskList",
                       "-",
                       "Link → pennet_editor::Link"};
const Items kView = {"Sidebar → pennet_editor::ToggleSidebar", "Files → pennet_editor::ShowFiles",
                     "Outline → pennet_editor::ShowOutline"};
const Items kGo = {"Back → pennet_editor::GoBack", "Forward → pennet_editor::GoForward"};
const Items kWindow = {"Minimize → pennet::Minimize"};

TEST(MenuBar, TablePerPlatform) {
  struct Case {
    Platform platform;
    Items application;
  };
  const std::vector<Case> cases = {
      {Platform::MacOS,
       {"About Pennet → pennet::About", "-", "Services", "-", "Hide Pennet → pennet::HideApp",
        "Hide Others → pennet::HideOthers", "Show All → pennet::ShowAll", "-", "Quit Pennet → pennet::Quit"}},
      // No services, and no hiding or showing of applications.
      {Platform::Linux, {"About Pennet → pennet::About", "-", "Quit Pennet → pennet::Quit"}},
  };
  // The check at the end of the loop builds actions by name from the registry, so the
  // application's and the editor's actions both have to be registered first.
  register_actions();
  view::register_actions();
  for (const Case& c : cases) {
    const std::vector<ui::Menu> menus = menu_bar(c.platform);
    std::vector<std::string> titles;
    for (const ui::Menu& m : menus) titles.push_back(m.title);
    // An assertion that stops the test, since the fixed indices 0 to 6 below would run past the
    // end of a shorter menu bar.
    ASSERT_EQ(titles, (Items{"Pennet", "File", "Edit", "Format", "View", "Go", "Window"}));
    EXPECT_EQ(lines(menus[0]), c.application);
    EXPECT_EQ(lines(menus[1]), kFile);
    EXPECT_EQ(lines(menus[2]), kEdit);
    EXPECT_EQ(lines(menus[3]), kFormat);
    EXPECT_EQ(lines(menus[4]), kView);
    EXPECT_EQ(lines(menus[5]), kGo);
    EXPECT_EQ(lines(menus[6]), kWindow);
    // Every item names a registered action.
    for (const ui::Menu& m : menus) {
      for (const ui::MenuItem& item : m.items) {
        // Separators and the Services entry are passed over, as they have no action to build.
        if (item.kind == ui::MenuItem::Kind::Action) {
          EXPECT_TRUE(ui::actions::build(item.action)) << item.action;
          // Linux has no system character palette: no item offers one (macOS adds its own to Edit).
          EXPECT_NE(item.action, "pennet_editor::ShowCharacterPalette");
        }
      }
    }
  }
  // This ties the suite to a Linux build, which the last-window tests further down need as well:
  // elsewhere the constant behind quit_instead_of_closing may be false and the close would go
  // through.
  EXPECT_EQ(this_platform(), Platform::Linux);
}

// Made from its name, an action equals the value of its type, and no other action.
TEST(AppActions, MadeFromTheirNamesEqualTheirType) {
  register_actions();
  register_actions();  // idempotent
  const std::vector<std::pair<std::string, ui::Action>> cases = {
      {"pennet::Quit", ui::Action::of(Quit{})},
      {"pennet::CloseWindow", ui::Action::of(CloseWindow{})},
      {"pennet::Minimize", ui::Action::of(Minimize{})},
      {"pennet::HideApp", ui::Action::of(HideApp{})},
      {"pennet::HideOthers", ui::Action::of(HideOthers{})},
      {"pennet::ShowAll", ui::Action::of(ShowAll{})},
      {"pennet::About", ui::Action::of(About{})},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& [name, value] = cases[i];
    const std::optional<ui::Action> built = ui::actions::build(name);
    // Stops here for an unknown name, because the lines below dereference the optional.
    ASSERT_TRUE(built) << name;
    EXPECT_EQ(*built, value) << name;
    // Equality has to survive cloning too, not just hold for the action fresh from the registry.
    EXPECT_EQ(built->clone(), value) << name;
    EXPECT_EQ(built->name(), name);
    // The action types hold no data, so nothing but the type can tell two values apart. Each of
    // the 7 actions is compared with the 6 others, 42 unequal pairs in all, in both directions.
    for (size_t j = 0; j < cases.size(); ++j) {
      if (j != i) {
        EXPECT_FALSE(*built == cases[j].second) << name << " vs " << cases[j].first;
      }
    }
  }
}

// The five keys hold in every context, cmd being Ctrl on Linux.
TEST(AppActions, KeysHoldEverywhere) {
  register_actions();
  std::vector<std::pair<std::string, std::string>> bound;
  for (const ui::KeyBinding& b : bindings()) {
    // A predicate would restrict the key to some contexts, so none of these bindings may have one.
    EXPECT_FALSE(b.predicate) << b.keystroke.to_string();
    bound.emplace_back(b.keystroke.to_string(), b.action.name());
  }
  const std::vector<std::pair<std::string, std::string>> expected = {{"cmd-q", "pennet::Quit"},
                                                                     {"cmd-w", "pennet::CloseWindow"},
                                                                     {"cmd-m", "pennet::Minimize"},
                                                                     {"cmd-h", "pennet::HideApp"},
                                                                     {"alt-cmd-h", "pennet::HideOthers"}};
  ASSERT_EQ(bound.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Both sides pass through parse and to_string, so the comparison is between keystrokes and not
    // spellings: a platform that writes cmd in another way still matches.
    EXPECT_EQ(ui::Keystroke::parse(bound[i].first)->to_string(), ui::Keystroke::parse(expected[i].first)->to_string());
    EXPECT_EQ(bound[i].second, expected[i].second);
  }
}

// The application as it starts, without the first windows: offscreen, with the real ports.
class ShellTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so HOME and the other variables already point at
  // the temporary folders when init_ui is called. PENNET_THEME is cleared first, so that a value
  // from the caller's environment can't reach the tests.
  ShellTest() {
    ::unsetenv("PENNET_THEME");
    init_ui(app);
  }

  // Writes a note with a single heading, so "a.md" holds "# a.md", and opens it inside an update.
  // The window returned is the last in the App's list, which relies on new windows being added at
  // the end; opening a note that already has a window would not fit this helper.
  ui::Window& open_note(const std::string& name) {
    const std::string path = home.write("Documents/Pennet/" + name, "# " + name + "\n");
    app.update([&](ui::App& a) { view::nav::open_path(path, a); });
    EXPECT_FALSE(app.windows().empty());
    return *app.windows().back();
  }
  size_t session_windows() { return view::store::session(app).windows.size(); }
  bool quitting() { return app.global<view::store::Store>().quitting; }
  // Expects the action to be taken by a listener. That holds even when the listener then finds no
  // window to act on, so a test of the empty case has to look at the effects as well.
  void dispatch(ui::Action action) { EXPECT_TRUE(app.dispatch_app_action(action)); }
  // The message boxes shown on a window.
  static std::vector<QMessageBox*> prompts(ui::Window& w) {
    std::vector<QMessageBox*> out;
    // A dismissed box can remain a child of the window for a while, so only visible ones are
    // counted.
    for (QMessageBox* b : w.qt_window()->findChildren<QMessageBox*>())
      if (b->isVisible()) out.push_back(b);
    return out;
  }

  // The order of these members matters: env takes its values from home and support, and app comes
  // last so that it is built once the environment is in place and destroyed before the folders
  // are.
  base::TempDir home;
  base::TempDir support;
  base::ScopedEnv env{{"HOME", home.path()},
                      {"PENNET_HOME", support.path()},
                      {"XDG_DATA_HOME", std::nullopt},
                      {"PENNET_DRAFTS", std::nullopt}};
  std::string notes = home.file("Documents/Pennet");
  ui::App app;
};

TEST_F(ShellTest, WindowsHaveTheMenuBarWithoutChecks) {
  ui::Window& w = open_note("a.md");
  // The menu bar is reached through QMainWindow, so a window of another class fails at the
  // assertion below instead of crashing on a null frame.
  auto* frame = dynamic_cast<QMainWindow*>(w.qt_window());
  ASSERT_NE(frame, nullptr);
  Items titles;
  for (QAction* a : frame->menuBar()->actions()) {
    titles.push_back(a->text().toStdString());
    for (QAction* item : a->menu()->actions()) {
      EXPECT_FALSE(item->isCheckable()) << item->text().toStdString();
      if (!item->isSeparator()) {
        // Items are enabled even in a note just opened, where there is nothing to undo and nowhere
        // to go back to: their state does not follow the editor's.
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
      }
    }
  }
  EXPECT_EQ(titles, (Items{"Pennet", "File", "Edit", "Format", "View", "Go", "Window"}));
}

// About goes to the active window, else the first one; with none nothing happens. Not awaited.
TEST_F(ShellTest, AboutShowsOnTheActiveOrFirstWindow) {
  dispatch(ui::Action::of(About{}));
  // Without a window to belong to, a prompt could only show up as a top-level widget, so those are
  // searched.
  for (QWidget* top : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QMessageBox*>(top), nullptr);

  ui::Window& first = open_note("a.md");
  ui::Window& second = open_note("b.md");
  // Hidden windows stay in the App's list but none of them is active, which is the case where
  // about_target falls back to the first.
  for (ui::Window* w : app.windows()) w->qt_window()->hide();
  ASSERT_EQ(app.active_window(), nullptr);
  dispatch(ui::Action::of(About{}));
  // The prompt is already there when dispatch returns, as the deferred call has run by then. The
  // assertion also guards the [0] used below.
  ASSERT_EQ(prompts(first).size(), 1u);
  EXPECT_EQ(prompts(first)[0]->windowTitle().toStdString(), "About Pennet") << "not the note's file name";
  EXPECT_EQ(prompts(first)[0]->text().toStdString(), "Pennet");
  // The version is spelled out instead of taken from kVersion, so changing that constant means
  // changing this line too.
  EXPECT_EQ(prompts(first)[0]->informativeText().toStdString(), "Version 0.1.0-alpha.1");
  EXPECT_EQ(prompts(first)[0]->icon(), QMessageBox::Information);
  EXPECT_TRUE(prompts(second).empty());
  // Dismisses the prompt, so that the last check can tell that the second About left the first
  // window alone.
  prompts(first)[0]->buttons()[0]->click();

  second.activate();
  // Activation is settled by the window system some time after the request, so the test waits for
  // it, up to the guard's limit. Dispatching earlier could still find no active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(second.qt_window(), base::kHangGuardMs));
  dispatch(ui::Action::of(About{}));
  EXPECT_EQ(prompts(second).size(), 1u);
  EXPECT_TRUE(prompts(first).empty());
}

// CloseWindow closes the active window, at the end of the update; the others stay, and it leaves the
// session. Without an active window nothing happens.
TEST_F(ShellTest, CloseWindowClosesTheActiveOneOnly) {
  // No window is open yet, so later_on receives null and defers nothing.
  dispatch(ui::Action::of(CloseWindow{}));
  ui::Window& a = open_note("a.md");
  ui::Window& b = open_note("b.md");
  EXPECT_EQ(session_windows(), 2u);
  // With both windows hidden there is no active one. CloseWindow has no fallback to the first
  // window, unlike About, so both have to remain.
  for (ui::Window* w : app.windows()) w->qt_window()->hide();
  dispatch(ui::Action::of(CloseWindow{}));
  EXPECT_EQ(app.windows().size(), 2u);

  b.activate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.qt_window(), base::kHangGuardMs));
  // Wrapping the dispatch in an update holds the deferred close back until the update ends, which
  // lets the test see the window open inside it and closed after it.
  app.update([&](ui::App& ap) {
    ap.dispatch_app_action(ui::Action::of(CloseWindow{}));
    EXPECT_FALSE(b.closed()) << "closed at the end of the update";
  });
  EXPECT_TRUE(b.closed());
  EXPECT_EQ(app.windows(), std::vector<ui::Window*>{&a});
  EXPECT_EQ(session_windows(), 1u);
  // Two editors were open, so quit_instead_of_closing answered false and this was a plain close,
  // without the quit path.
  EXPECT_FALSE(quitting());
}

// Minimize minimises the active window at the end of the update; without one nothing happens.
TEST_F(ShellTest, MinimizeActsOnTheActiveWindow) {
  dispatch(ui::Action::of(Minimize{}));
  open_note("a.md");
  ui::Window& b = open_note("b.md");
  b.activate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(b.qt_window(), base::kHangGuardMs));
  // The outer update makes the delay visible, as in the CloseWindow test: the window is unchanged
  // inside it and minimised once it has ended.
  app.update([&](ui::App& ap) {
    ap.dispatch_app_action(ui::Action::of(Minimize{}));
    EXPECT_FALSE(b.qt_window()->isMinimized());
  });
  EXPECT_TRUE(b.qt_window()->isMinimized());
  EXPECT_FALSE(app.windows().front()->qt_window()->isMinimized());
}

// Closing the last editor window quits instead, by the CloseWindow action or the window manager's close
// button: the session keeps the window for the next start. Once quitting, windows close as asked.
class LastWindowTest : public ShellTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LastWindowTest, QuitsAndTheSessionKeepsIt) {
  const bool by_button = GetParam();
  ui::Window& w = open_note("a.md");
  if (by_button) {
    // Qt's close answers false when the close is refused, which is what happens once the quit path
    // has run in its place.
    EXPECT_FALSE(w.qt_window()->close());
  } else {
    w.activate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.qt_window(), base::kHangGuardMs));
    dispatch(ui::Action::of(CloseWindow{}));
  }
  EXPECT_FALSE(w.closed());
  EXPECT_TRUE(quitting());
  ASSERT_EQ(session_windows(), 1u);
  // The expected folder is put in canonical form, because the temporary folder may be reached
  // through a symbolic link and the session then holds the resolved path. If it can't be resolved,
  // the plain path is used.
  EXPECT_EQ(view::store::session(app).windows[0].file, base::fs::canonical(notes).value_or(notes) + "/a.md");
  // The quitting flag is set now, so the same request goes through. The session still has its one
  // window afterwards: a close while quitting must not remove it.
  EXPECT_TRUE(w.qt_window()->close());
  EXPECT_TRUE(w.closed());
  EXPECT_EQ(session_windows(), 1u);
}

// Runs the test twice: false closes by the action, true by the window's close button.
INSTANTIATE_TEST_SUITE_P(ByActionOrButton, LastWindowTest, ::testing::Bool());

// The session's windows come back; without any, the notes folder opens, unless a file handed over at
// launch waits on the queue.
TEST_F(ShellTest, FirstWindowsWithoutPaths) {
  // The queued path need not exist, since nothing opens it here: waiting on the queue is enough to
  // hold the notes folder back, and the call still counts as a success.
  const OpenQueue waiting = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"/x.md"});
  EXPECT_TRUE(open_first_windows({}, waiting, app));
  EXPECT_TRUE(app.windows().empty());

  const OpenQueue empty = std::make_shared<std::vector<std::string>>();
  EXPECT_TRUE(open_first_windows({}, empty, app));
  ASSERT_EQ(app.windows().size(), 1u);
  // The test never creates this folder itself, so it has to come from the application's own code.
  EXPECT_TRUE(base::fs::is_dir(notes));
}

// Paths that are not there are reported and the others opened; none opened is a failure.
TEST_F(ShellTest, FirstWindowsFromPaths) {
  const std::string present = home.write("present.md", "# Present\n");
  const OpenQueue queue = std::make_shared<std::vector<std::string>>();
  const std::string missing = "pennet: " + home.file("missing.md") + " isn't there\n";
  // Google Test allows one capture of standard error at a time, so each is ended by
  // GetCapturedStderr before the next begins.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(open_first_windows({home.file("missing.md")}, queue, app));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(missing));
  testing::internal::CaptureStderr();
  // The missing path comes first, which shows that it does not stop the later one from being
  // opened. One opened path is enough for true.
  EXPECT_TRUE(open_first_windows({home.file("missing.md"), present}, queue, app));
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr(missing));
  ASSERT_EQ(app.windows().size(), 1u);
  EXPECT_EQ(app.windows()[0]->title(), "present.md");
}

// The first call finds no window and opens the folder; the second finds that window and has to
// leave the count at 1.
TEST_F(ShellTest, ReopenOpensTheNotesFolderOnlyWithoutAWindow) {
  handle_reopen(app, view::nav::open_notes);
  ASSERT_EQ(app.windows().size(), 1u);
  handle_reopen(app, view::nav::open_notes);
  EXPECT_EQ(app.windows().size(), 1u);
}

}  // namespace
}  // namespace pennet
