// Opens a real editor window on a copy of a notes folder (xvfb-run in the tests), opens quick open with the
// keyboard through xdotool, types "#" and checks the heading rows the window draws; saves a screenshot.
// Usage: quick-window NOTES_FOLDER [SCREENSHOT.png]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/checks.h"
#include "base/fs.h"
#include "base/hang_guard.h"
#include "base/temp_dir.h"
#include "kit/input.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/fake_services.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/quick.h"
#include "ui/div.h"
#include "ui/view.h"
#include "ui/window.h"

namespace {

using pennet_editor::view::Editor;
using pennet_editor::view::EditorContext;
namespace quick = pennet_editor::view::quick;

using base::checks::check;
using base::checks::failures;

// Creates the target before listing the source, so empty folders are copied too, then calls itself
// for each subfolder. Errors are passed over without a word: a source that can't be listed leaves
// an empty folder, which shows up later when Welcome.md is read.
void copy_folder(const std::string& from, const std::string& to) {
  (void)base::fs::create_dirs(to);
  auto entries = base::fs::list_dir(from);
  if (!entries) return;
  for (const auto& e : *entries) {
    const std::string a = base::fs::join(from, e.name), b = base::fs::join(to, e.name);
    if (e.type == base::fs::FileType::Directory) {
      // Files are read whole, up to 64 << 20 = 67,108,864 bytes. One that can't be read is left
      // out and the copy goes on.
      copy_folder(a, b);
    } else if (auto data = base::fs::read_file(a, 64 << 20)) {
      (void)base::fs::atomic_write(b, *data);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: quick-window NOTES_FOLDER [SCREENSHOT.png]\n");
    return 2;
  }
  const std::string shot_path = argc > 2 ? argv[2] : "quick-window.png";
  // Lives until main returns, since both HOME and the copied notes are inside it. HOME is changed
  // before the App is made, so the app starts with the temporary one.
  base::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::unsetenv("PENNET_THEME");
  const std::string folder = home.file("Notes");
  copy_folder(argv[1], folder);

  ui::App app;
  kit::init(app);
  pennet_editor::tokens::init(app);
  // Without the bindings the real ctrl+p pressed below would reach the window and open nothing.
  pennet_editor::view::bind_keys(app);
  pennet_editor::view::fake::Installed fakes;
  fakes.install(app, base::system_clock());
  // Takes the services the fakes installed, replaces only the quick-open port with the real one
  // and puts the set back. This has to come after install, or there would be no set to start from.
  pennet_editor::view::Services s = pennet_editor::view::services(app);
  s.quick = quick::make_port();
  app.set_global(std::move(s));

  const std::string note = folder + "/Welcome.md";
  const auto text = base::fs::read_file(note, 1 << 20);
  check(bool(text), "read " + note);
  // Scanned here and handed to the sidebar below, so quick open has a tree to find headings in
  // without waiting for a listing.
  auto tree = pennet_doc::tree::scan(folder);
  check(bool(tree), "scan " + folder);
  // The editor titles the window with the note's file name.
  ui::Window& w = ui::Window::open<Editor>(
      app, pennet_editor::view::fixed_window_options(note),
      [&](ui::Window&, EditorContext& cx) { return Editor(text ? *text : std::string(), note, cx); });
  ui::Entity<Editor> editor = *w.root<Editor>();
  editor.update([&](Editor& e, EditorContext&) {
    pennet_editor::view::FolderView listed(folder);
    // Moves the tree out, so it must not be read after this. If the scan failed, the folder is
    // listed with no tree and the failed check is already counted.
    if (tree) listed.tree = std::move(*tree);
    e.sidebar().list(std::move(listed));
  });
  w.focus(editor.read().focus);
  app.run_until([&] { return w.frame_count() > 0; }, base::kHangGuardMs);

  // No window manager runs on the virtual display: the window is given the keyboard focus directly.
  const std::string id = "$(timeout 30 xdotool search --sync --name '^Welcome.md$' | head -1)";
  // The shell runs the search inside the command, waits up to 30 seconds for a window of exactly
  // that title and passes on the first match. windowfocus --sync returns once the focus has
  // arrived, so the keys that follow go to this window.
  const std::string keys = "xdotool windowfocus --sync " + id + " key --delay 50 ctrl+p";
  check(std::system(keys.c_str()) == 0, "xdotool presses ctrl+p");
  // std::system blocks this thread, so the app handles the key press only when it is pumped here.
  app.run_until([&] { return editor.read().quick().is_open(); }, base::kHangGuardMs);
  check(editor.read().quick().is_open(), "the panel opens");
  // No window is named, so the character goes to whatever has the focus: the window focused above.
  // The quotes keep the shell from taking # as the start of a comment.
  const std::string hash = "xdotool type --delay 50 '#'";
  check(std::system(hash.c_str()) == 0, "xdotool types #");
  app.run_until(
      [&] {
        // The panel is fetched anew at each poll and may be null. Waiting for both the heading
        // mode and the text makes sure the key press has been taken in before the results are
        // read.
        const auto* p = editor.read().quick().panel();
        return p && p->heads && p->input.read().text() == "#";
      },
      base::kHangGuardMs);
  app.run_until([&] { return w.settled(); }, base::kHangGuardMs);
  const auto* p = editor.read().quick().panel();
  check(p && p->title == "Headings in Notes", "the title reads " + (p ? p->title : std::string("nothing")));
  // Paths are compared as strings, so the hit has to spell the path just as note does, from the
  // same folder.
  check(p && !p->hits.empty() && p->hits[0].path == note, "the open note's headings come first");
  // Every heading of the example notes, at most the eight rows the theme shows at once.
  const size_t hits = p ? p->hits.size() : 0;
  size_t drawn = 0;
  // Each comparison adds 0 or 1, which counts the rows really drawn, not the hits held in the
  // panel.
  for (const auto& el : w.inspector()) drawn += el.id.starts_with("quick-row:");
  // 7 hits need 7 rows and 20 hits need 8, while 5 hits fail whatever is drawn.
  check(hits >= 7 && drawn == std::min<size_t>(hits, 8),
        std::to_string(drawn) + " rows drawn of " + std::to_string(hits));

  const ui::Image shot = w.grab_screen();
  check(!shot.empty(), "the screen is grabbed");
  if (!shot.empty()) {
    if (auto saved = shot.save_png(shot_path); !saved) std::fprintf(stderr, "%s\n", saved.error().to_string().c_str());
  }
  std::printf("%s; screenshot %s\n", failures ? "FAILED" : "ok", shot_path.c_str());
  return failures ? 1 : 0;
}
