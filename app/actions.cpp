/*
 * Turns application-wide actions and the window manager's close requests into calls on the App and
 * its windows. Listeners that touch a window go through later_on, which remembers the window's id
 * and acts when the current update ends. Both ways of closing a window meet in
 * quit_instead_of_closing, which reads the Store's quitting flag. quit has that flag set before it
 * ends the application, so closes that come later are let through.
 */
#include "app/actions.h"

#include <cstdlib>
#include <string>

#include "app/startup.h"
#include "base/log.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet {
namespace {

namespace store = pennet_editor::view::store;

// Linux has no application that lives on without windows: the last one closed ends it.
constexpr bool kQuitWithLastWindow =
#ifdef __APPLE__
    false;
#else
    true;
#endif

// Runs `fn` on the window, at the end of the current update, if it is still open then.
void later_on(ui::Window* window, ui::App& app, void (*fn)(ui::Window&, ui::App&)) {
  if (!window) return;
  // Only the id is captured, since the window may be gone by the time the deferred call runs; the
  // lookup then yields null and fn is skipped.
  app.defer([id = window->id(), fn](ui::App& a) {
    if (ui::Window* w = a.window(id)) fn(*w, a);
  });
}

}  // namespace

void register_actions() {
#define PENNET_REGISTER_APP_ACTION(Name)                                                                              \
  if (auto done = ui::register_action<::pennet::Name>("pennet::" #Name); !done) {                                     \
    base::log::get("pennet")->critical("could not register the application's actions: {}", done.error().to_string()); \
    std::abort();                                                                                                     \
  }
  PENNET_APP_ACTIONS(PENNET_REGISTER_APP_ACTION)
#undef PENNET_REGISTER_APP_ACTION
}

std::vector<ui::KeyBinding> bindings() {
  std::vector<ui::KeyBinding> out;
  auto bind = [&](const char* keys, ui::Action action) {
    // The result of make is dereferenced unchecked, so each key string given to bind has to be one
    // that parses.
    out.push_back(*ui::KeyBinding::make(keys, std::move(action)));
  };
  bind("cmd-q", ui::Action::of(Quit{}));
  bind("cmd-w", ui::Action::of(CloseWindow{}));
  bind("cmd-m", ui::Action::of(Minimize{}));
  bind("cmd-h", ui::Action::of(HideApp{}));
  bind("alt-cmd-h", ui::Action::of(HideOthers{}));
  return out;
}

void install(ui::App& app) {
  // Answering true refuses the close: the quit has taken its place and the window stays open for
  // now.
  app.on_close_request([](ui::Window& w) { return quit_instead_of_closing(w, ui::App::get()); });
  app.bind_keys(bindings());
  app.on_action<Quit>([](const Quit&, ui::App& a) { quit(a); }).detach();
  app.on_action<CloseWindow>([](const CloseWindow&, ui::App& a) { later_on(a.active_window(), a, close_window); })
      .detach();
  app.on_action<Minimize>([](const Minimize&, ui::App& a) {
       later_on(a.active_window(), a, [](ui::Window& w, ui::App&) { w.minimize(); });
     })
      .detach();
  app.on_action<HideApp>([](const HideApp&, ui::App& a) { a.hide(); }).detach();
  app.on_action<HideOthers>([](const HideOthers&, ui::App& a) { a.hide_others(); }).detach();
  app.on_action<ShowAll>([](const ShowAll&, ui::App& a) { a.show_all(); }).detach();
  app.on_action<About>([](const About&, ui::App& a) {
       later_on(about_target(a), a, [](ui::Window& w, ui::App&) {
         w.prompt(ui::Window::PromptLevel::Info, "About Pennet", "Pennet", "Version " + std::string(kVersion), {"OK"},
                  [](size_t, ui::Window&) {});
       });
     })
      .detach();
}

void quit(ui::App& app) {
  // This comes first, while the windows to be saved are still open. It also sets the flag without
  // which a close during the shutdown would start a second quit.
  store::quitting(app);
  app.quit();
}

bool quit_instead_of_closing(ui::Window& window, ui::App& app) {
  if (!kQuitWithLastWindow) return false;
  if (const store::Store* s = app.try_global<store::Store>(); s && s->quitting) return false;
  const auto editors = pennet_editor::view::nav::editor_windows(app);
  // Only editor windows are counted: with one editor and one other window open, closing the other
  // answers false, while closing the editor quits.
  if (editors.size() != 1 || editors.front().first != &window) return false;
  quit(app);
  return true;
}

void close_window(ui::Window& window, ui::App& app) {
  if (!quit_instead_of_closing(window, app)) window.close();
}

ui::Window* about_target(ui::App& app) {
  if (ui::Window* active = app.active_window()) return active;
  return app.windows().empty() ? nullptr : app.windows().front();
}

}  // namespace pennet
