// What the sidebar's real-window tools share: checks printed one a line, HOME and the support folder in
// temporary folders with a copy of a notes folder, and an App with the real ports showing Welcome.md.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "base/checks.h"
#include "base/fs.h"
#include "base/temp_dir.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/window.h"

namespace notes_window {

using base::checks::check;
using base::checks::failures;

// HOME and PENNET_HOME in temporary folders, and HOME/Notes a copy of the notes folder `source`.
struct Home {
  base::TempDir home;
  base::TempDir support;
  std::string notes = home.file("Notes");

  // False (with the reason printed) when the copy failed.
  bool copy(const char* source) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("PENNET_HOME", support.path().c_str(), 1);
    ::unsetenv("PENNET_THEME");
    std::error_code failed;
    std::filesystem::copy(source, notes, std::filesystem::copy_options::recursive, failed);
    if (failed) std::fprintf(stderr, "could not copy %s: %s\n", source, failed.message().c_str());
    return !failed;
  }
};

// The theme, the Store and the real workspace and sidebar ports, then a window on Welcome.md with the
// notes folder in its sidebar, activated; nullptr (reported) when none opened.
inline ui::Window* open_welcome(const std::string& notes, ui::App& app) {
  kit::init(app);
  pennet_editor::tokens::init(app);
  pennet_editor::view::store::init(app);
  pennet_editor::view::Services services;
  services.workspace = pennet_editor::view::make_workspace(base::system_clock());
  services.sidebar = pennet_editor::view::files::make_sidebar();
  app.set_global(std::move(services));
  const std::string welcome = *base::fs::canonical(notes + "/Welcome.md");
  ui::Window* opened = pennet_editor::view::nav::open_window(notes, welcome, true, std::nullopt, app);
  if (!opened) std::fprintf(stderr, "no window opened\n");
  else opened->activate();
  return opened;
}

}  // namespace notes_window
