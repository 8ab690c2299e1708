// The application's own actions: quitting, the active window (close, minimise), hiding applications and
// the About prompt. They act on the application as a whole, with or without a window, through listeners
// on the App; every other menu item sends an editor action to the focused window.
#pragma once

#include <vector>

#include "ui/callbacks.h"
#include "ui/keymap.h"

namespace ui {
class App;
class Window;
}  // namespace ui

// Every application action, in the order its listener is registered.
#define PENNET_APP_ACTIONS(X) X(Quit) X(CloseWindow) X(Minimize) X(HideApp) X(HideOthers) X(ShowAll) X(About)

namespace pennet {

// Each action is a unit type: two values are equal exactly when their types are.
#define PENNET_DECLARE_APP_ACTION(Name)                         \
  struct Name {                                                 \
    friend bool operator==(const Name&, const Name&) = default; \
  };
PENNET_APP_ACTIONS(PENNET_DECLARE_APP_ACTION)
#undef PENNET_DECLARE_APP_ACTION

// Adds the actions to the framework's registry as "pennet::Name". Explicit, since a static library drops
// static registrars, and idempotent. A name taken by another type stops the process.
void register_actions();

// The keys that hold in every window whatever has focus: cmd-q, cmd-w, cmd-m, cmd-h and alt-cmd-h.
std::vector<ui::KeyBinding> bindings();

// Binds the keys and registers one listener per action on the App, Quit's first, and answers the window
// manager's close requests with quit_instead_of_closing. The listeners live as long as the App.
void install(ui::App& app);

// The Quit path: the session is saved with the windows open now and the Store marked as quitting, then
// the application quits.
void quit(ui::App& app);

// On Linux the application ends with its last editor window: closing it while not quitting runs the
// Quit path instead (the session keeps that window) and answers true. Otherwise nothing happens and it
// answers false. The window manager's close button and the CloseWindow action both ask it first.
bool quit_instead_of_closing(ui::Window& window, ui::App& app);

// What CloseWindow does to a window: the Quit path when it is the last, else it closes.
void close_window(ui::Window& window, ui::App& app);

// The window About shows its prompt on: the active one, else the first; none without windows.
ui::Window* about_target(ui::App& app);

}  // namespace pennet
