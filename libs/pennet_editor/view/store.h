// The Store: the application-wide holder of the Session, with what only a running application knows: where
// the session file lives, which editor windows are alive with their last recorded state, and whether the
// user asked to quit. Every change of the working set goes through it and is saved at once.
//
// An App global, touched only on the UI thread. Writers call store::ensure and then save_session; readers
// use store::session, which without a Store gives an empty Session made once and never saved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pennet_editor/session.h"

namespace ui {
class App;
}

namespace pennet_editor::view::store {

struct Store {
  Session session;
  // The editor windows alive now (editor entity id, last recorded state), in the order in which they first
  // recorded themselves.
  std::vector<std::pair<uint64_t, WindowState>> live;
  // The support folder's session.json; none without a support folder, and then nothing is ever saved.
  std::optional<std::string> session_file;
  // Set once the user asked to quit: from then on the window list is no longer rebuilt from `live`.
  bool quitting = false;
};

// Builds the Store at start-up: moves the older application's folders when it is not running, loads the
// session and installs the Store as the App's global. Off macOS it also hands the session's trash to the
// desktop's.
void init(ui::App& app);
// The Store, installed empty (default Session, no file) when there is none yet.
Store& ensure(ui::App& app);
// Brings the session's window list up to date (unless quitting) and writes the session file. A failure is
// logged and the application carries on.
void save_session(Store& store);
// The Quit action's step before the application quits: the windows open now are saved, then the Store is
// marked as quitting.
void quitting(ui::App& app);
// The session for readers: the Store's, or an empty one when there is no Store.
const Session& session(ui::App& app);
// The notes folder: the session's, else the default one, resolved to its real path when it can be; none
// when neither is known.
std::optional<std::string> notes_folder(ui::App& app);

// Records a window's state: nothing happens when it is recorded already with an equal state; otherwise it
// is replaced or appended and the session saved.
void remember(ui::App& app, uint64_t editor, WindowState state);
// Drops a closed window from the session, unless the application is quitting.
void forget(ui::App& app, uint64_t editor);

}  // namespace pennet_editor::view::store
