/*
 * Keeps the record of open windows in step with the session file. `remember` and `forget` edit
 * `live`, and `save_session` copies it into the session's window list before writing. `quitting`
 * saves one last time and then freezes that list, so windows closing during shutdown stay recorded
 * for the next start.
 */
#include "pennet_editor/view/store.h"

#include <algorithm>

#include "base/fs.h"
#include "base/log.h"
#include "pennet_doc/draft.h"
#include "ui/app.h"
#include "ui/desktop.h"

namespace pennet_editor::view::store {

namespace {

std::shared_ptr<spdlog::logger> logger() { return base::log::get("pennet_editor::view::store"); }

bool same_path(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && !b;
  return base::fs::components(*a) == base::fs::components(*b);
}

// Decides whether `remember` may skip a save, so a field added to WindowState must be compared
// here too or its changes alone would not be written.
bool same_window(const WindowState& a, const WindowState& b) {
  return a.sidebar == b.sidebar && same_path(a.folder, b.folder) && same_path(a.file, b.file);
}

}  // namespace

void init(ui::App& app) {
#if !defined(__APPLE__)
  // The workspace library knows no UI: on this platform its trash is the desktop's, asked at each call so a
  // desktop installed later (a fake in tests) is the one used.
  session::set_trash_handler([](std::string_view path) -> base::Result<void> {
    if (!ui::App::try_get()) return base::fail("the application has ended");
    return ui::Desktop::get().trash(std::string(path));
  });
#endif
  // Asked once, so both moves below follow the same answer. The folder move comes before `app_dir`
  // is looked up and the session loaded, so they see its result.
  const bool old_running = session::old_app_running();
  if (!old_running) {
    if (auto moved = pennet_doc::draft::migrate_app_dir())
      logger()->info("moved {} to {}", moved->first, moved->second);
  }
  Store store;
  if (auto dir = pennet_doc::draft::app_dir()) {
    store.session_file = base::fs::join(*dir, "session.json");
    store.session = Session::load(*store.session_file);
  }
  if (old_running) {
    logger()->warn("Kallo is still running; its files move to Pennet once it has quit");
  } else if (auto moved = store.session.migrate_notes()) {
    logger()->info("moved {} to {}", moved->first, moved->second);
    if (store.session_file) {
      // Saved directly rather than through `save_session`: `live` is still empty here, and
      // rebuilding from it would wipe the window list just loaded.
      if (auto saved = store.session.save(*store.session_file); !saved)
        logger()->warn("could not save the session: {}", saved.error().to_string());
    }
  }
  app.set_global(std::move(store));
}

Store& ensure(ui::App& app) { return app.default_global<Store>(); }

void save_session(Store& store) {
  if (!store.quitting) {
    store.session.windows.clear();
    for (const auto& [id, state] : store.live) store.session.windows.push_back(state);
  }
  // The list above is rebuilt even without a file, so readers in this run still see it.
  if (!store.session_file) return;
  if (auto saved = store.session.save(*store.session_file); !saved)
    logger()->warn("could not save the session: {}", saved.error().to_string());
}

void quitting(ui::App& app) {
  Store& store = ensure(app);
  // The save must precede the flag, since `save_session` no longer rebuilds the list once it is
  // set.
  save_session(store);
  store.quitting = true;
}

const Session& session(ui::App& app) {
  if (const Store* store = app.try_global<Store>()) return store->session;
  static const Session empty;
  return empty;
}

std::optional<std::string> notes_folder(ui::App& app) {
  const Session& s = session(app);
  std::optional<std::string> notes = s.notes ? s.notes : session::default_notes();
  // When the path can't be resolved, it is used as it stands.
  if (notes) notes = base::fs::canonical(*notes).value_or(*notes);
  return notes;
}

void remember(ui::App& app, uint64_t editor, WindowState state) {
  Store& store = ensure(app);
  auto it = std::find_if(store.live.begin(), store.live.end(), [&](const auto& e) { return e.first == editor; });
  if (it != store.live.end()) {
    // An equal state returns before the save, which spares a disk write. A changed one is replaced
    // in place, keeping the window's position.
    if (same_window(it->second, state)) return;
    it->second = std::move(state);
  } else {
    store.live.emplace_back(editor, std::move(state));
  }
  save_session(store);
}

void forget(ui::App& app, uint64_t editor) {
  // Looks the Store up without creating one, as there is nothing to forget without it.
  Store* store = app.try_global<Store>();
  if (!store || store->quitting) return;
  std::erase_if(store->live, [&](const auto& e) { return e.first == editor; });
  save_session(*store);
}

}  // namespace pennet_editor::view::store
