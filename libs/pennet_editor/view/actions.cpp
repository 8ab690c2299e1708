// The editor actions' registration.
#include "pennet_editor/view/actions.h"

#include <cstdlib>

#include "base/log.h"

namespace pennet_editor::view {

void register_actions() {
#define PENNET_EDITOR_REGISTER_ACTION(Name)                                                          \
  if (auto done = ui::register_action<Name>("pennet_editor::" #Name); !done) {                       \
    base::log::get("pennet_editor::view")->critical("could not register the editor's actions: {}", \
                                                    done.error().to_string());                       \
    std::abort();                                                                                    \
  }
  PENNET_EDITOR_ACTIONS(PENNET_EDITOR_REGISTER_ACTION)
#undef PENNET_EDITOR_REGISTER_ACTION
}

}  // namespace pennet_editor::view
