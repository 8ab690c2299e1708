/*
 * Exercises the fake desktop through the App's slot and the system one against real Qt dialogs, a
 * real trash move and a session bus. Answers are flattened to strings so that paths, cancels and
 * errors compare in one table column. Whatever arrives through the event loop is awaited with
 * run_until, bounded by the hang guard, while direct callbacks are checked at once. Folders and
 * environment variables are scoped objects, so a test that stops at a failed assertion still
 * cleans up.
 */
#include "ui/desktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QFileDialog>
#include <QFileOpenEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/gcc_warnings.h"
#include "base/hang_guard.h"
#include "ui/div.h"

namespace ui {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// The least a window can be opened with: prompts need a window to belong to, not its content.
struct Blank {
  AnyElement render(Window&, Context<Blank>&) { return into_element(div().size_full()); }
};

// A folder of its own under the system's temporary folder, removed at the end.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "pennet-desktop-XXXXXX").string();
    // mkdtemp overwrites the six X's in place and creates the folder, so it needs a writable
    // buffer rather than a temporary's text.
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
};

// Sets an environment variable for a scope, and puts the old value back.
struct ScopedEnv {
  std::string name;
  // Empty when the variable was not set, so the destructor unsets it again instead of leaving an
  // empty value behind.
  std::optional<std::string> old;
  ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
    setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old) setenv(name.c_str(), old->c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// Each test gets its own App and with it an empty desktop slot, so a fake installed by one test
// does not reach the next.
class DesktopTest : public ::testing::Test {
 protected:
  Window& open() {
    WindowOptions o;
    o.size = {300, 200};
    o.show = false;
    return Window::open<Blank>(app, o, [](Window&, Context<Blank>&) { return Blank{}; });
  }
  App app;
};

// What the answer callback saw: the paths, "cancelled" or the error.
std::string describe(const PathAnswer& a) {
  if (!a) return "error: " + a.error().to_string();
  // The outer check separates an error from an answer, this one a cancel from chosen paths.
  if (!*a) return "cancelled";
  std::string out;
  for (const auto& p : **a) out += (out.empty() ? "" : ",") + p.string();
  return out;
}

// Runs each kind of answer through the installed fake and checks when, where and how often the
// callback runs.
TEST_F(DesktopTest, FakePromptsAnswerTheirWindowLaterAndOnlyWhileItIsOpen) {
  auto fake = std::make_shared<FakeDesktop>();
  Desktop::install(fake);
  ASSERT_EQ(&Desktop::get(), fake.get());
  struct Case {
    const char* name;
    PathAnswer answer;
    bool close_first;
    std::optional<std::string> want;  // nothing: the callback never runs
  };
  const Case cases[] = {
      {"path", Paths{"/notes/a.md"}, false, "/notes/a.md"},
      {"cancel", std::nullopt, false, "cancelled"},
      {"error", base::fail("no prompt here"), false, "error: no prompt here"},
      {"window closed first", Paths{"/notes/a.md"}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window& w = open();
    std::optional<std::string> seen;
    Window* seen_in = nullptr;
    PathPrompt options{false, true, false, "Move Here", {}};
    Desktop::get().prompt_for_paths(w, options, [&](PathAnswer a, Window& in) {
      EXPECT_TRUE(App::get().updating());
      seen = describe(a);
      seen_in = &in;
    });
    // One fake serves all the cases and its prompts pile up, so the current one is the last.
    ASSERT_FALSE(fake->prompts.empty());
    EXPECT_EQ(fake->prompts.back().options.prompt, "Move Here");
    EXPECT_TRUE(fake->prompts.back().options.directories);
    EXPECT_FALSE(seen) << "answered later";
    if (c.close_first) w.close();
    fake->answer(fake->prompts.size() - 1, c.answer);
    EXPECT_EQ(seen, c.want);
    if (seen) {
      EXPECT_EQ(seen_in, &w);
    }
    // A prompt is answered once.
    seen.reset();
    // In the first three cases the window is still open, so only the cleared callback can stop
    // this second answer.
    fake->answer(fake->prompts.size() - 1, Paths{"/again"});
    EXPECT_FALSE(seen);
  }
}

TEST_F(DesktopTest, FakeRecordsRevealsOpensAndTrashes) {
  FakeDesktop fake;
  fake.reveal("/notes/a.md");
  fake.open("/notes/b.md");
  ASSERT_TRUE(fake.trash("/notes/c.md"));
  // From here on trash fails with this error: c.md is already recorded, and d.md must not join it.
  fake.trash_result = base::fail("Couldn't move it to the Trash");
  auto failed = fake.trash("/notes/d.md");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "Couldn't move it to the Trash");
  EXPECT_EQ(fake.revealed, Paths{"/notes/a.md"});
  EXPECT_EQ(fake.opened, Paths{"/notes/b.md"});
  EXPECT_EQ(fake.trashed, Paths{"/notes/c.md"});
}

PENNET_GCC12_FALSE_MAYBE_UNINITIALIZED_BEGIN
TEST_F(DesktopTest, TheSystemPromptIsAQtDialogWithTheAskedOptions) {
  TempDir tmp;
  fs::create_directory(tmp.path / "folder");
  std::ofstream(tmp.path / "a.md") << "# A\n";
  struct Case {
    const char* name;
    PathPrompt options;
    QFileDialog::FileMode mode;
    std::optional<fs::path> choose;  // nothing: the dialog is rejected
    std::string want;
  };
  const Case cases[] = {
      {"folder",
       {false, true, false, "Move Here", tmp.path / "folder"},
       QFileDialog::Directory,
       tmp.path / "folder",
       (tmp.path / "folder").string()},
      {"file",
       {true, false, false, "Open", {}},
       QFileDialog::ExistingFile,
       tmp.path / "a.md",
       (tmp.path / "a.md").string()},
      {"files",
       {true, false, true, "Open", {}},
       QFileDialog::ExistingFiles,
       tmp.path / "a.md",
       (tmp.path / "a.md").string()},
      {"rejected", {true, false, false, "Open", {}}, QFileDialog::ExistingFile, std::nullopt, "cancelled"},
  };
  // The same desktop and window serve every case, so one prompt's options must not leak into the
  // next dialog.
  SystemDesktop desktop;
  Window& w = open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> seen;
    desktop.prompt_for_paths(w, c.options, [&](PathAnswer a, Window&) { seen = describe(a); });
    QFileDialog* dialog = nullptr;
    // A finished dialog is deleted later, so those of earlier cases may still be children of the
    // window; the visible one belongs to this case.
    for (QFileDialog* d : w.qt_window()->findChildren<QFileDialog*>())
      if (d->isVisible()) dialog = d;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), c.mode);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept).toStdString(), c.options.prompt);
    if (c.options.start_in) {
      EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), fs::canonical(*c.options.start_in));
    }
    EXPECT_FALSE(seen);
    if (c.choose) {
      // The folder case starts inside the very folder it chooses, so the dialog first moves up to
      // where each choice is an entry.
      dialog->setDirectory(QString::fromStdString(tmp.path.string()));
      dialog->selectFile(QString::fromStdString(c.choose->string()));
      // QFileDialog declares accept as protected, so the call goes through QDialog's public one;
      // being virtual, it still runs the file dialog's version.
      static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the choice
    } else {
      dialog->reject();
    }
    // No loop has to run: accept and reject emit finished directly, and its handler answers before
    // they return.
    EXPECT_EQ(seen, c.want);
  }
  // A prompt that allows nothing fails, answered later like any other.
  std::optional<std::string> seen;
  desktop.prompt_for_paths(w, {false, false, false, "", {}}, [&](PathAnswer a, Window&) { seen = describe(a); });
  EXPECT_FALSE(seen);
  // Unlike the dialog cases, this answer comes from a spawned task, so the loop has to run before
  // it is seen.
  ASSERT_TRUE(app.run_until([&] { return seen.has_value(); }, base::kHangGuardMs));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(seen->rfind("error: ", 0), 0u) << *seen;
}
PENNET_GCC12_FALSE_MAYBE_UNINITIALIZED_END

// Qt takes the home trash from the XDG data folder: when it is missing the trash goes wrong, so it is made.
TEST_F(DesktopTest, TrashMakesTheDataFolderAndMovesTheFileThere) {
  TempDir tmp;
  fs::create_directory(tmp.path / "home");
  ScopedEnv home("HOME", (tmp.path / "home").string());
  // This folder is deliberately not created, since making it is what the test checks. It shares a
  // temporary tree with the note, so both lie on one file system and the user's own trash is left
  // alone. The variables are restored before tmp, declared first, is removed.
  ScopedEnv data("XDG_DATA_HOME", (tmp.path / "data").string());
  fs::path note = tmp.path / "home" / "plan.md";
  std::ofstream(note) << "# Plan\n";
  SystemDesktop desktop;
  auto done = desktop.trash(note);
  ASSERT_TRUE(done) << done.error().to_string();
  EXPECT_FALSE(fs::exists(note));
  // The freedesktop trash keeps the file itself under files and a record of where it came from
  // under info, so both must appear.
  EXPECT_TRUE(fs::exists(tmp.path / "data" / "Trash" / "files" / "plan.md"));
  EXPECT_TRUE(fs::exists(tmp.path / "data" / "Trash" / "info" / "plan.md.trashinfo"));

  auto missing = desktop.trash(tmp.path / "home" / "gone.md");
  ASSERT_FALSE(missing);
  // The kind comes from the existence check made before Qt is asked, and lets a caller tell a
  // missing file from a failed move.
  EXPECT_EQ(missing.error().kind(), base::ErrorKind::NotFound);
}

// Sends one file-open event before any handler is set and one after: the first must be held and
// handed over on registration, the second delivered directly.
TEST_F(DesktopTest, FilesHandedOverBeforeAHandlerReachTheLaterHandler) {
  QFileOpenEvent early(QUrl("file:///tmp/My%20Notes/a.md"));
  QCoreApplication::sendEvent(QCoreApplication::instance(), &early);
  std::vector<std::string> got;
  app.on_open_urls([&](std::vector<std::string> urls) {
    EXPECT_TRUE(app.updating());
    got.insert(got.end(), urls.begin(), urls.end());
  });
  EXPECT_EQ(got, std::vector<std::string>{"file:///tmp/My%20Notes/a.md"});
  // The encoded percent sign must reach the handler as %25, since decoding it to "100%.md" would
  // leave an invalid URL.
  QFileOpenEvent later(QUrl("file:///tmp/100%25.md"));
  QCoreApplication::sendEvent(QCoreApplication::instance(), &later);
  EXPECT_EQ(got, (std::vector<std::string>{"file:///tmp/My%20Notes/a.md", "file:///tmp/100%25.md"}));
}

// ---- Reveal over D-Bus: these run under their own session bus (dbus-run-session), else they skip.

// A file manager on the bus that notes the items it was asked to show.
class FileManager final : public QDBusVirtualObject {
 public:
  // Nothing to describe: reveal builds its call by name and does not introspect the object first.
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false tells Qt the message was not handled, so the caller gets an error reply.
    if (message.member() != "ShowItems") return false;
    items = message.arguments().value(0).toStringList();
    startup = message.arguments().value(1).toString();
    // Without a reply the pending call would end in an error, and reveal would open the folder as
    // well.
    connection.send(message.createReply());
    return true;
  }
  QStringList items;
  // Starts as a word that reveal does not send, so the test can tell whether the second argument
  // arrived.
  QString startup = "unset";
};

class DesktopBus : public DesktopTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running. An address that is set but cannot be
    // connected to fails below instead of skipping.
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus: run under dbus-run-session";
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  }
};

TEST_F(DesktopBus, RevealAsksTheFileManagerForTheFile) {
  FileManager manager;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object is in place before the name is claimed, so a call sent to the name finds something
  // to answer it.
  ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager));
  ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
  std::vector<std::string> opened;
  // Records the URL instead of launching a program; returning true reports it as opened.
  SystemDesktop desktop([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  desktop.reveal("/tmp/My Notes/a.md");
  ASSERT_TRUE(app.run_until([&] { return !manager.items.isEmpty(); }, base::kHangGuardMs));
  EXPECT_EQ(manager.items, QStringList{"file:///tmp/My%20Notes/a.md"});
  EXPECT_EQ(manager.startup, "");
  // Replies come back in the order the calls went out: once a later call's reply is in, the file
  // manager's reply has been handled, and the folder was not opened instead.
  QDBusPendingCallWatcher later(bus.asyncCall(QDBusMessage::createMethodCall(
      "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId")));
  bool answered = false;
  QObject::connect(&later, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
  ASSERT_TRUE(app.run_until([&] { return answered; }, base::kHangGuardMs));
  // The bus itself answers GetId, so this call needs no other service and should succeed.
  EXPECT_FALSE(later.isError()) << later.error().message().toStdString();
  EXPECT_TRUE(opened.empty());
  // The session connection is shared by the whole process, so the name must be given up for the
  // next test, which requires that nobody owns it.
  bus.unregisterService("org.freedesktop.FileManager1");
  bus.unregisterObject("/org/freedesktop/FileManager1");
}

TEST_F(DesktopBus, WithoutAFileManagerRevealOpensTheFolder) {
  // With a file manager on the bus the call could succeed and the fallback would not run, so its
  // absence is asserted first.
  ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered("org.freedesktop.FileManager1").value());
  std::vector<std::string> opened;
  SystemDesktop desktop([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  desktop.reveal("/tmp/My Notes/a.md");
  ASSERT_TRUE(app.run_until([&] { return !opened.empty(); }, base::kHangGuardMs));
  // The file name is cut off before encoding: "/tmp/My Notes/a.md" has the parent "/tmp/My Notes",
  // which becomes this URL without a trailing slash.
  EXPECT_EQ(opened, std::vector<std::string>{"file:///tmp/My%20Notes"});
}

}  // namespace
}  // namespace ui
