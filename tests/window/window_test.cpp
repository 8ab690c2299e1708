// The real `pennet` on a virtual display, used as a person would: windows found, focused and typed into
// with xdotool, the notes and the session read back from disk, a screenshot saved to look at.
// HOME and PENNET_HOME are temporary folders for every start.
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/temp_dir.h"
#include "run.h"

namespace {

using e2e::read;

// Generous: the machine may be busy, and a poll ends as soon as its condition holds.
constexpr double kPatience = 60;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a shell command (xdotool); its standard output without the last newline.
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

bool eventually(const std::function<bool()>& done, double seconds = kPatience) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A screenshot of the X window `id` (0: the whole screen) saved to `shot`; null when it could not be taken.
QImage screenshot(const std::string& id, const std::string& shot) {
  if (std::system((std::string(SCREENSHOT_BIN) + " " + id + " " + shot).c_str()) != 0) return {};
  return QImage(QString::fromStdString(shot));
}

// What a screenshot shows of a page: the share of its (sampled) pixels in the commonest colour, which is the
// page's background, and how many are much darker than that, which is text.
struct Page {
  QRgb background = 0;
  double background_share = 0;
  int ink = 0;
};
Page page_of(const QImage& image) {
  std::map<QRgb, int> counts;
  int total = 0;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) ++counts[image.pixel(x, y)], ++total;
  Page page;
  if (counts.empty()) return page;
  auto background = counts.begin();
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it->second > background->second) background = it;
  page.background = background->first;
  page.background_share = double(background->second) / total;
  for (const auto& [rgb, n] : counts)
    if (qGray(rgb) + 80 < qGray(background->first)) page.ink += n;
  return page;
}

// One start of the program with its own HOME and support folder; started by start().
class WindowTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> e{{"HOME", home.path()}, {"PENNET_HOME", support.path()}};
    for (const char* name :
         {"DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM", "LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* v = std::getenv(name)) e[name] = v;
    }
    return e;
  }
  void start(std::vector<std::string> args, std::map<std::string, std::string> extra = {}) {
    args.insert(args.begin(), PENNET_BIN);
    auto e = env();
    e.insert(extra.begin(), extra.end());
    child = std::make_unique<e2e::Child>(args, e);
    started = {std::move(args), std::move(e)};
  }
  // The X id of the visible window with this title, once it shows.
  std::string window(const std::string& title) {
    std::string id;
    for (int attempt = 1;; ++attempt) {
      eventually([&] {
        id = shell("xdotool search --onlyvisible --name " + quoted("^" + title + "$") + " 2>/dev/null | head -1");
        return !id.empty() || (child && child->wait(0));
      });
      // A start that the virtual X server turned away never ran the program (now and then a server takes
      // no connection for a moment between two tests' programs): it is made again, once.
      if (!id.empty() || !child || attempt == 2 || !contains(child->err(), "could not connect to display")) break;
      child = std::make_unique<e2e::Child>(started.first, started.second);
    }
    EXPECT_FALSE(id.empty()) << "no window titled " << title << "; " << (child ? child->err() : "");
    return id;
  }
  // Gives the window the keyboard (there is no window manager) and sends it xdotool's commands.
  void to(const std::string& id, const std::string& commands) {
    ASSERT_FALSE(id.empty());
    // Bounded: a window that cannot take the focus fails the step instead of stalling the run.
    EXPECT_EQ(std::system(("timeout 30 xdotool windowfocus --sync " + id + " " + commands).c_str()), 0) << commands;
  }
  void type(const std::string& id, const std::string& text) { to(id, "type --delay 60 " + quoted(text)); }
  void key(const std::string& id, const std::string& keys) { to(id, "key --delay 60 " + keys); }
  // Writes the note into the notes folder and starts the program on it: the window's id.
  std::string open_note(const std::string& name, const std::string& text) {
    note = notes.write(name, text);
    start({note});
    return window(name);
  }
  // Ctrl+Q in the window: the program ends with status 0.
  void quit(const std::string& id) {
    key(id, "ctrl+q");
    EXPECT_EQ(ended().status, 0);
  }
  // Waits for the program to end by itself.
  e2e::Outcome ended() {
    std::optional<e2e::Outcome> o = child->wait(kPatience);
    EXPECT_TRUE(o) << "still running";
    return o.value_or(e2e::Outcome{});
  }
  bool file_holds(const std::string& path, const std::vector<std::string>& parts) {
    return eventually([&] {
      const std::string text = read(path);
      for (const std::string& p : parts)
        if (!contains(text, p)) return false;
      return true;
    });
  }
  // The notes the session's window list shows.
  std::vector<std::string> session_files() {
    std::vector<std::string> out;
    const auto json = nlohmann::json::parse(read(support.file("session.json")), nullptr, false);
    if (json.is_discarded() || !json.contains("windows")) return out;
    for (const auto& w : json["windows"]) out.push_back(w.value("file", ""));
    return out;
  }
  std::string canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

  base::TempDir home;
  base::TempDir support;
  base::TempDir notes;
  std::unique_ptr<e2e::Child> child;
  std::pair<std::vector<std::string>, std::map<std::string, std::string>> started;  // the last start's
  std::string note;                                                                 // the note open_note wrote
};

// A folder opens on its note in a window titled with it; the screen shows the page and its text.
TEST_F(WindowTest, FolderOpensOnItsNoteAndTheScreenShowsThePage) {
  notes.write("Garden.md",
              "# Garden\n\nTomatoes want sun, basil wants water, and the mint wants to be left alone.\n\n"
              "- Sow the beans in May\n- Mulch the roses\n");
  start({notes.path()});
  const std::string id = window("Garden.md");
  const std::string shot = std::string(WINDOW_OUT) + "/window-garden.png";
  // The window is mapped before its first frame is on the screen: shots are taken until the text shows.
  QImage image;
  Page page;
  eventually([&] {
    image = screenshot(id, shot);
    page = page_of(image);
    return !image.isNull() && page.background_share > 0.5 && page.ink > 300;
  });
  ASSERT_FALSE(image.isNull());
  EXPECT_GE(image.width(), 1000);
  EXPECT_GE(image.height(), 700);
  // The page's background covers most of the window; text is drawn on it in a darker ink.
  EXPECT_GT(page.background_share, 0.5) << "background " << std::hex << page.background;
  EXPECT_GT(page.ink, 300) << "dark pixels of text";
  quit(id);
}

// "About Pennet" chosen in the menu bar with the pointer shows the About prompt over the window; Return
// closes it and the window stays.
TEST_F(WindowTest, AboutFromTheMenuBar) {
  const std::string id = open_note("Notebook.md", "# Notebook\n");
  const std::string pid = std::to_string(child->pid());
  // The program's visible windows besides the note's own.
  auto others = [&] {
    std::vector<std::string> out;
    std::string list = shell("xdotool search --onlyvisible --pid " + pid + " 2>/dev/null") + "\n";
    for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
      if (end > at && list.substr(at, end - at) != id) out.push_back(list.substr(at, end - at));
    return out;
  };
  ASSERT_TRUE(others().empty());
  to(id, "mousemove --window " + id + " 30 8 click 1");  // "Pennet" on the menu bar
  std::vector<std::string> popup;
  ASSERT_TRUE(eventually([&] { return (popup = others()).size() == 1; })) << "the application menu opens";
  EXPECT_EQ(std::system(("timeout 30 xdotool mousemove --window " + popup[0] + " 40 12 click 1").c_str()),
            0);  // its first item
  std::vector<std::string> box;
  ASSERT_TRUE(eventually([&] { return (box = others()).size() == 1 && box != popup; })) << "the prompt shows";
  EXPECT_EQ(shell("xdotool getwindowname " + box[0]), "About Pennet");
  // The prompt's text is on the screen before the shot is kept.
  const std::string shot = std::string(WINDOW_OUT) + "/window-about.png";
  EXPECT_TRUE(eventually([&] { return page_of(screenshot(box[0], shot)).ink > 0; })) << "the prompt shows no text";
  EXPECT_FALSE(screenshot("0", shot).isNull());
  to(box[0], "key Return");
  EXPECT_TRUE(eventually([&] { return others().empty(); })) << "Return closes the prompt";
  quit(id);
}

// Typing reaches the note's file; a new note named by its first line is saved beside it.
TEST_F(WindowTest, TypedTextIsSavedAndANewNoteIsNamedByItsTitle) {
  const std::string id = open_note("Inbox.md", "# Inbox\n");
  key(id, "ctrl+End");
  type(id, " typed here");
  EXPECT_TRUE(file_holds(note, {"typed here"})) << read(note);

  // The window takes the keys in order: the new note is in it before "Plans" arrives.
  key(id, "ctrl+n");
  type(id, "Plans");
  const std::string plans = notes.file("plans.md");
  EXPECT_TRUE(file_holds(plans, {"# Plans"})) << "folder holds: " << shell("ls " + quoted(notes.path()));
  quit(id);
}

// Quick open finds a recently opened note by a few typed letters; Return shows it.
TEST_F(WindowTest, QuickOpenShowsARecentNote) {
  base::TempDir elsewhere;
  const std::string zebra = elsewhere.write("Zebra crossing.md", "# Zebra crossing\n\nStripes.\n");
  start({zebra});
  quit(window("Zebra crossing.md"));

  const std::string id = open_note("Alpha.md", "# Alpha\n");
  const std::string shot = std::string(WINDOW_OUT) + "/window-quick.png";
  int ink_before = 0;
  eventually([&] { return (ink_before = page_of(screenshot(id, shot)).ink) > 0; });
  // The window takes the keys in order: the panel is open before the letters arrive.
  key(id, "ctrl+p");
  type(id, "zebcro");
  // The shot is kept once the panel's text is on the screen (more than a blinking caret's worth of ink).
  EXPECT_TRUE(eventually([&] { return page_of(screenshot(id, shot)).ink > ink_before + 100; }))
      << "the panel never showed";
  key(id, "Return");
  quit(window("Zebra crossing.md"));
}

// In a window on a folder, quick open finds the folder's notes; Return shows the one chosen in that window.
TEST_F(WindowTest, QuickOpenSwitchesTheWindowsNote) {
  notes.write("Zebra crossing.md", "# Zebra crossing\n\nStripes.\n");
  notes.write("Alpha.md", "# Alpha\n");
  start({notes.path()});
  const std::string id = window("Alpha.md");
  key(id, "ctrl+p");
  type(id, "zebcro");
  key(id, "Return");
  EXPECT_TRUE(eventually([&] { return shell("xdotool getwindowname " + id) == "Zebra crossing.md"; }))
      << shell("xdotool getwindowname " + id);
  quit(id);
  EXPECT_EQ(session_files(), std::vector<std::string>{canonical(notes.file("Zebra crossing.md"))});
}

// Another program appends to the note while it is typed into: the file ends up with both.
TEST_F(WindowTest, OutsideAppendWhileTypingKeepsBoth) {
  const std::string id = open_note("Log.md", "# Log\n\nFirst entry\n");
  key(id, "ctrl+Home");
  type(id, "Daily ");
  {
    std::FILE* f = std::fopen(note.c_str(), "a");
    ASSERT_NE(f, nullptr);
    std::fputs("\nAppended outside\n", f);
    std::fclose(f);
  }
  type(id, "work ");
  EXPECT_TRUE(file_holds(note, {"# Daily work Log\n", "First entry\n", "Appended outside\n"})) << read(note);
  quit(id);
}

// Ctrl+Q keeps the window in the session; the next start without paths brings it back with the caret
// where it was. A bench variable without a path changes nothing.
TEST_F(WindowTest, QuitAndStartAgainWhereItWas) {
  std::string id = open_note("Trip.md", "# Trip\n\nPack light.\n");
  key(id, "ctrl+End");
  type(id, " Go.");
  ASSERT_TRUE(file_holds(note, {"Pack light. Go."})) << read(note);
  quit(id);
  EXPECT_EQ(session_files(), std::vector<std::string>{canonical(note)});

  start({}, {{"PENNET_BENCH", "typing"}});
  id = window("Trip.md");
  type(id, "X");
  EXPECT_TRUE(file_holds(note, {"Pack light. Go.X"})) << read(note);
  quit(id);
}

// With two windows open, Ctrl+Q keeps both in the session and both come back.
TEST_F(WindowTest, QuitKeepsEveryWindow) {
  base::TempDir other;
  const std::string a = notes.write("Alpha.md", "# Alpha\n");
  const std::string b = other.write("Beta.md", "# Beta\n");
  start({a, b});
  window("Alpha.md");
  quit(window("Beta.md"));
  EXPECT_EQ(session_files(), (std::vector<std::string>{canonical(a), canonical(b)}));

  start({});
  window("Alpha.md");
  quit(window("Beta.md"));
  EXPECT_EQ(session_files(), (std::vector<std::string>{canonical(a), canonical(b)}));
}

// Ctrl+W on the only window ends the program the way Ctrl+Q does: the session keeps the window.
TEST_F(WindowTest, ClosingTheOnlyWindowQuitsAndKeepsIt) {
  const std::string id = open_note("Solo.md", "# Solo\n");
  key(id, "ctrl+w");
  EXPECT_EQ(ended().status, 0);
  EXPECT_EQ(session_files(), std::vector<std::string>{canonical(note)});
}

// Paths that are not there are reported; with nothing opened the status is 1.
TEST_F(WindowTest, PathsThatAreNotThere) {
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(notes.path());
  notes.write("present.md", "# Present\n");
  e2e::write(notes.file("picture.png"), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18));

  start({"missing.md"});
  e2e::Outcome o = ended();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(contains(o.err, "pennet: missing.md isn't there\n")) << o.err;

  start({"picture.png"});
  o = ended();
  EXPECT_EQ(o.status, 1) << o.err;

  start({"missing.md", "present.md"});
  const std::string id = window("present.md");
  EXPECT_TRUE(contains(child->err(), "pennet: missing.md isn't there\n")) << child->err();
  quit(id);
  std::filesystem::current_path(cwd);
}

// Whether a folder entry is a draft; a temporary file of a draft being written is not one yet.
bool is_draft(const std::filesystem::directory_entry& e) {
  return e.is_regular_file() && e.path().extension() == ".json" && !e.path().filename().string().starts_with(".");
}

// How many drafts the support folder holds.
int draft_count(const std::string& drafts) {
  std::error_code ec;
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(drafts, ec)) n += is_draft(e);
  return n;
}

// The texts of the drafts in the folder, as JSON holds them.
std::vector<std::string> draft_texts(const std::string& drafts) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(drafts, ec)) {
    if (!is_draft(e)) continue;
    const auto json = nlohmann::json::parse(read(e.path().string()), nullptr, false);
    if (!json.is_discarded() && json.contains("text")) out.push_back(json["text"].get<std::string>());
  }
  return out;
}

// The text of the only draft in the folder; empty when there is none.
std::string draft_text(const std::string& drafts) {
  const auto texts = draft_texts(drafts);
  return texts.empty() ? std::string() : texts.front();
}

// Started as from a file manager (no terminal, a display) on nothing that opens: the reason shows in a
// message box as well as on standard error, and the program ends with status 1 once it is closed.
TEST_F(WindowTest, NothingToOpenSaysWhyInABox) {
  start({notes.file("missing.md")}, {{"PENNET_NO_PROMPTS", ""}});
  const std::string box = window("Pennet");
  ASSERT_FALSE(box.empty());
  const std::string shot = std::string(WINDOW_OUT) + "/window-nothing-opened.png";
  EXPECT_TRUE(eventually([&] { return page_of(screenshot(box, shot)).ink > 0; })) << "the box shows no text";
  EXPECT_FALSE(screenshot("0", shot).isNull());
  EXPECT_FALSE(child->wait(0)) << "waits for the box";
  to(box, "key Return");
  const e2e::Outcome o = ended();
  EXPECT_EQ(o.status, 1);
  EXPECT_TRUE(contains(o.err, "pennet: " + notes.file("missing.md") + " isn't there\n")) << o.err;
}

// Killed while a conflict holds its save back, the note's text survives in a draft; the next start shows
// the same conflict again: the note keeps the other program's text, the draft stays, and typing goes on
// into the draft.
TEST_F(WindowTest, ConflictOfAKilledWindowIsThereAtTheNextStart) {
  const std::string id = open_note("Shared.md", "# Shared\n\nOne line both change.\n");
  const std::string drafts = support.file("drafts");
  // Another program rewrites the line while it is being typed into. Whether that lands before the typing
  // is saved depends on timing, so it is tried again with new text until a conflict holds a draft.
  key(id, "ctrl+End");
  std::string last, theirs;
  for (int attempt = 1; attempt <= 5 && draft_count(drafts) == 0; ++attempt) {
    const std::string n = std::to_string(attempt);
    type(id, " Mine" + n);
    theirs = "# Shared\n\nOne line both change. Theirs" + n + "\n";
    e2e::write(note, theirs);
    type(id, " again" + n);
    last = "Mine" + n + " again" + n;
    // Settled one way or the other: a draft holds the typing, or the typing was saved before the write.
    eventually([&] { return draft_count(drafts) > 0 || contains(read(note), last); });
  }
  ASSERT_GT(draft_count(drafts), 0) << "no draft; the note holds " << read(note) << "\n" << child->err();
  EXPECT_FALSE(contains(read(note), last)) << "the conflict holds the save back";
  // The draft may have been written before the last keys arrived: it is killed once the draft holds them.
  ASSERT_TRUE(eventually([&] { return contains(draft_text(drafts), last); })) << draft_text(drafts);
  child->kill(SIGKILL);
  EXPECT_EQ(ended().status, 128 + SIGKILL);

  start({note});
  const std::string again = window("Shared.md");
  key(again, "ctrl+End");
  type(again, " later");
  EXPECT_TRUE(eventually([&] { return contains(draft_text(drafts), last + " later"); })) << draft_text(drafts);
  EXPECT_EQ(read(note), theirs) << "a restart does not settle the conflict";
  quit(again);
  EXPECT_EQ(read(note), theirs);
  EXPECT_EQ(draft_count(drafts), 1);
}

// Whether any draft in the folder holds exactly this text.
bool some_draft_holds(const std::string& drafts, const std::string& text) {
  const auto texts = draft_texts(drafts);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// "x = 1" becomes "x = 2" by keys while another program writes "x = 3": the write lands at several
// moments around the keystrokes and the save. Whatever the timing, nothing is lost without a trace: a
// further "9" typed at the end of the line shows where the program settled. Either it took the other
// text (the note holds "3" and the typing went on over it), or it holds a conflict (the note keeps "x = 3"
// and a draft holds "x = 29"); never the note at "x = 29" with the other write gone.
TEST_F(WindowTest, OutsideWriteAroundTheKeystrokesIsNeverLost) {
  const std::string drafts = support.file("drafts");
  // When the other program writes, keyed on what has happened so far.
  enum class Moment { AfterBackSpace, AfterTheKey, AfterBackSpaceSaved, AfterTheKeySaved };
  const Moment moments[] = {Moment::AfterBackSpace, Moment::AfterTheKey, Moment::AfterBackSpaceSaved,
                            Moment::AfterTheKeySaved};
  int n = 0;
  for (const Moment moment : moments) {
    SCOPED_TRACE("try " + std::to_string(n));
    const std::string name = "Race" + std::to_string(n++) + ".md";
    const std::string id = open_note(name, "x = 1\n");
    key(id, "ctrl+Home End BackSpace");
    if (moment == Moment::AfterBackSpaceSaved) {
      ASSERT_TRUE(file_holds(note, {"x = \n"})) << read(note);
    }
    if (moment == Moment::AfterBackSpace) e2e::write(note, "x = 3\n");
    type(id, "2");
    if (moment == Moment::AfterTheKeySaved) {
      ASSERT_TRUE(file_holds(note, {"x = 2\n"})) << read(note);
    }
    if (moment != Moment::AfterBackSpace) e2e::write(note, "x = 3\n");
    key(id, "ctrl+Home End");
    type(id, "9");
    // The other write is kept in the note, and the typing went on over it.
    const auto took_theirs = [&] {
      const std::string text = read(note);
      return contains(text, "3") && text.ends_with("9\n");
    };
    // The note keeps the other write and a draft holds the editor's text.
    const auto conflict = [&] { return read(note) == "x = 3\n" && some_draft_holds(drafts, "x = 29\n"); };
    const auto lost = [&] {
      const std::string text = read(note);
      return !contains(text, "3") && text.ends_with("9\n");
    };
    eventually([&] { return took_theirs() || conflict() || lost(); });
    EXPECT_TRUE(took_theirs() || conflict())
        << "the note holds " << quoted(read(note)) << "; a draft holds " << quoted(draft_text(drafts)) << "\n"
        << child->err();
    quit(id);
  }
}

// The conflict banner is up ("x = 1" became "x = 2" here and "x = 3" on disk) and the program quits: the
// next start shows the same banner, the note keeps the other text, and "Keep mine" then writes the editor's.
TEST_F(WindowTest, ConflictSurvivesQuitAndStartAgain) {
  const std::string id = open_note("Sum.md", "x = 1\n");
  const std::string drafts = support.file("drafts");
  std::string ours, theirs;
  for (int attempt = 1; attempt <= 5 && draft_count(drafts) == 0; ++attempt) {
    key(id, "ctrl+Home End BackSpace");
    ours = "x = " + std::to_string(2 * attempt);
    theirs = "x = " + std::to_string(2 * attempt + 1) + "\n";
    type(id, std::to_string(2 * attempt));
    e2e::write(note, theirs);
    eventually([&] { return draft_count(drafts) > 0; });
  }
  ASSERT_GT(draft_count(drafts), 0) << "no conflict; the note holds " << read(note) << "\n" << child->err();
  quit(id);
  EXPECT_EQ(read(note), theirs);

  start({note});
  const std::string again = window("Sum.md");
  key(again, "ctrl+Home End");
  type(again, "0");
  EXPECT_TRUE(eventually([&] { return draft_text(drafts) == ours + "0\n"; })) << draft_text(drafts);
  EXPECT_EQ(read(note), theirs) << "a restart does not settle the conflict";
  const std::string shot = std::string(WINDOW_OUT) + "/window-conflict-restart.png";
  EXPECT_EQ(std::system((std::string(SCREENSHOT_BIN) + " " + again + " " + shot).c_str()), 0);
  // "Keep mine", the last button at the right end of the banner below the menu bar and the page header.
  const int width = std::atoi(shell("xdotool getwindowgeometry --shell " + again + " | sed -n 's/^WIDTH=//p'").c_str());
  ASSERT_GT(width, 200);
  to(again, "mousemove --window " + again + " " + std::to_string(width - 67) + " 81 click 1");
  EXPECT_TRUE(file_holds(note, {ours + "0\n"})) << read(note);
  EXPECT_TRUE(eventually([&] { return draft_count(drafts) == 0; })) << "the draft stays";
  quit(again);
}

// The lines of a command's output.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// Starts of the program on one support folder, each with the same runtime folder; a second start hands
// its paths to the first.
class HandOverTest : public WindowTest {
 protected:
  std::map<std::string, std::string> with_runtime() {
    auto e = env();
    e["XDG_RUNTIME_DIR"] = runtime.path();
    return e;
  }
  // `pennet args...` run to its end in `dir`, as a person would type it there.
  e2e::Outcome second_start(std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), PENNET_BIN);
    const std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    e2e::Outcome o = e2e::run(args, with_runtime());
    std::filesystem::current_path(cwd);
    return o;
  }
  std::vector<std::string> windows_of(const e2e::Child& c) {
    return lines(shell("xdotool search --onlyvisible --pid " + std::to_string(c.pid()) + " 2>/dev/null"));
  }
  // Starts of the program that opened the log file: a start that handed over never did.
  size_t starts_logged() {
    size_t n = 0;
    for (const std::string& line : lines(read(support.file("pennet.log")))) n += line.starts_with("--- Pennet ");
    return n;
  }
  std::vector<std::string> sockets() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(runtime.path()))
      if (e.path().extension() == ".sock") out.push_back(e.path().string());
    return out;
  }

  base::TempDir runtime;
};

// `pennet a.md` twice and `pennet` alone, with the program running on a folder: one program, the note
// opened once and brought to the front the second time, every sender done with status 0, and the session
// written by the running program alone.
TEST_F(HandOverTest, SecondStartsHandTheirFilesToTheRunningProgram) {
  notes.write("Garden.md", "# Garden\n\nTomatoes want sun.\n");
  base::TempDir elsewhere;
  const std::string a = elsewhere.write("a.md", "# Handed over\n\nOpened by a second start of the program.\n");
  start({notes.path()}, {{"XDG_RUNTIME_DIR", runtime.path()}});
  const std::string garden = window("Garden.md");
  ASSERT_EQ(windows_of(*child).size(), 1u);

  e2e::Outcome o = second_start({"a.md"}, elsewhere.path());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const std::string note_window = window("a.md");
  EXPECT_TRUE(eventually([&] { return windows_of(*child).size() == 2; })) << windows_of(*child).size();

  // Again, after the folder's window was raised and clicked: the note's window comes forward, no other
  // opens.
  to(garden, "windowraise " + garden + " mousemove --window " + garden + " 600 400 click 1");
  ASSERT_TRUE(eventually([&] { return shell("xdotool getwindowfocus") == garden; }))
      << shell("xdotool getwindowfocus") << " is focused, not " << garden;
  o = second_start({"a.md"}, elsewhere.path());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(eventually([&] { return shell("xdotool getwindowfocus") == note_window; }))
      << shell("xdotool getwindowfocus") << " is focused, not " << note_window;
  EXPECT_EQ(windows_of(*child).size(), 2u);

  o = second_start({}, elsewhere.path());
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(windows_of(*child).size(), 2u);
  EXPECT_FALSE(child->wait(0)) << "the first program still runs";

  // The shot is kept once the note's text is on the screen.
  const std::string shot = std::string(WINDOW_OUT) + "/window-handover.png";
  EXPECT_TRUE(eventually([&] { return page_of(screenshot(note_window, shot)).ink > 0; })) << "the note shows no text";
  EXPECT_EQ(starts_logged(), 1u) << read(support.file("pennet.log"));
  quit(garden);
  EXPECT_EQ(session_files(), (std::vector<std::string>{canonical(notes.file("Garden.md")), canonical(a)}));
}

// A program killed outright leaves its socket behind and its lock to the system: the next start takes both
// over, and starts after it hand over to it.
TEST_F(HandOverTest, AKilledProgramsSocketAndLockAreTakenOver) {
  notes.write("Garden.md", "# Garden\n");
  start({notes.path()}, {{"XDG_RUNTIME_DIR", runtime.path()}});
  window("Garden.md");
  ASSERT_EQ(sockets().size(), 1u);
  child->kill(SIGKILL);
  EXPECT_EQ(ended().status, 128 + SIGKILL);
  EXPECT_EQ(sockets().size(), 1u) << "the killed program's socket is still there";
  EXPECT_TRUE(std::filesystem::exists(support.file("pennet.lock")));

  start({notes.path()}, {{"XDG_RUNTIME_DIR", runtime.path()}});
  const std::string garden = window("Garden.md");
  base::TempDir elsewhere;
  elsewhere.write("b.md", "# B\n");
  const e2e::Outcome o = second_start({"b.md"}, elsewhere.path());
  EXPECT_EQ(o.status, 0) << o.err;
  window("b.md");
  EXPECT_EQ(windows_of(*child).size(), 2u);
  quit(garden);
  EXPECT_TRUE(sockets().empty()) << "a program that quits removes its socket";
}

// ---- With a window manager, as users have one

// The window manager runs for the test; it frames the windows and draws their title bars.
class FramedWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "no openbox (scripts/deps installs it)";
    wm = std::make_unique<e2e::Child>(std::vector<std::string>{"/usr/bin/openbox"}, env());
    // Ready once it answers for the desktops it manages.
    ASSERT_TRUE(eventually([] { return !shell("xdotool get_num_desktops 2>/dev/null").empty(); })) << wm->err();
  }
  void TearDown() override {
    if (wm) wm->kill(SIGTERM);
  }
  // A window's place and size on the screen, by xdotool: x, y, width, height.
  std::array<int, 4> geometry(const std::string& id) {
    std::array<int, 4> g{-1, -1, -1, -1};
    const std::string out = shell("xdotool getwindowgeometry --shell " + id);
    const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (int i = 0; i < 4; ++i)
      if (auto at = out.find(std::string("\n") + keys[i]); at != std::string::npos)
        g[i] = std::atoi(out.c_str() + at + 1 + std::strlen(keys[i]));
    return g;
  }
  // A screenshot kept under WINDOW_OUT as `name`, taken once the window (0: the screen) shows some text.
  QImage shot_of(const std::string& id, const std::string& name) {
    const std::string shot = std::string(WINDOW_OUT) + "/" + name;
    QImage image;
    EXPECT_TRUE(eventually([&] { return page_of(image = screenshot(id, shot)).ink > 0; })) << name << " shows no text";
    return image;
  }
  std::unique_ptr<e2e::Child> wm;
};

// Two windows: the second cascades from the first instead of hiding it; the header starts at its padding
// (no room kept for window buttons, which the window manager draws above); the Format menu names its keys
// as the menu bar does on Linux.
TEST_F(FramedWindowTest, CascadedWindowsHeaderAndMenuKeys) {
  base::TempDir other;
  const std::string a = notes.write("Alpha.md", "# Alpha\n\nThe first window.\n");
  const std::string b = other.write("Beta.md", "# Beta\n\nThe second window.\n");
  start({a, b});
  const std::string first = window("Alpha.md");
  const std::string second = window("Beta.md");
  ASSERT_TRUE(eventually([&] {
    const auto g1 = geometry(first), g2 = geometry(second);
    return g2[0] - g1[0] == 28 && g2[1] - g1[1] == 28;
  })) << shell("xdotool getwindowgeometry " + first)
      << "\n"
      << shell("xdotool getwindowgeometry " + second);
  shot_of("0", "framed-cascade.png");
  // The second window is in front: its header, below the menu bar, starts with the back arrow at the
  // header's padding, not after the 84 px kept for window buttons drawn over the content on macOS.
  const auto first_ink_of = [](const QImage& header) {
    if (header.isNull()) return -1;
    const int background = qGray(header.pixel(header.width() / 2, 45));
    for (int x = 0; x < 120; ++x)
      for (int y = 30; y < 60; ++y)
        if (std::abs(qGray(header.pixel(x, y)) - background) > 12) return x;
    return -1;
  };
  int first_ink = -1;
  eventually([&] { return (first_ink = first_ink_of(shot_of(second, "framed-header.png"))) >= 0; });
  EXPECT_GE(first_ink, 10) << "the back arrow is drawn, inside the header";
  EXPECT_LT(first_ink, 40) << "no gap left of the back arrow";
  // The Format menu of the menu bar, opened with the pointer on "Pennet" and the arrow keys.
  to(second, "mousemove --window " + second + " 30 8 click 1 sleep 0.4 key Right Right Right");
  shot_of("0", "framed-format-menu.png");
  to(second, "key Escape Escape");
  quit(first);
}

// A window larger than the screen's available area (1440 × 900 at a scale factor of 2: 720 × 450) opens
// inside it, title bar and header within reach.
TEST_F(FramedWindowTest, AWindowLargerThanTheScreenOpensInsideIt) {
  const std::string a = notes.write("Wide.md", "# Wide\n\nOpened at twice the scale.\n");
  start({a}, {{"QT_SCALE_FACTOR", "2"}});
  const std::string id = window("Wide.md");
  // xdotool counts a framed window's title bar twice in its y, so only what that cannot hide is checked
  // here (not above or left of the screen, no larger than it); the exact fit, frame included, is the
  // placement's unit test, and the screenshot shows it.
  ASSERT_TRUE(eventually([&] {
    const auto g = geometry(id);
    return g[0] >= 0 && g[1] >= 0 && g[2] <= 1440 && g[3] <= 900;
  })) << shell("xdotool getwindowgeometry " + id);
  shot_of("0", "framed-scaled.png");
  quit(id);
}

}  // namespace
