// The application's start-up work, run once on the UI thread when the App starts: the kit, the theme
// tokens, the Store, the editor's ports and keys, the application's actions and menus, then the first
// windows and the pending-open task.
#pragma once

#include <string>
#include <vector>

#include "app/open_queue.h"

namespace ui {
class App;
}

namespace pennet {

// Installs the editor's ports: the clock, the workspace, the sidebar, quick open and the 3D model views.
void install_services(ui::App& app);

// Everything the windows need, up to the menu bar.
void init_ui(ui::App& app);

// The first windows: the command-line paths, each checked first ("pennet: {} isn't there" when it is not);
// without any, the last session's windows, else the notes folder unless a file waits on the queue.
// False when paths were given and no window opened.
bool open_first_windows(const std::vector<std::string>& paths, const OpenQueue& queue, ui::App& app);

// init_ui, the first windows and the pending-open task. When paths were given and none opened a window,
// the process ends here with status 1, without saving anything.
void init_app(const std::vector<std::string>& paths, const OpenQueue& queue, ui::App& app);

}  // namespace pennet
