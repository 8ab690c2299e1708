// Deletion inside table cells is not routed yet: Backspace and Delete treat a table like any other block.
#include "pennet_editor/state.h"

namespace pennet_editor::state {

bool Document::delete_in_table(bool, bool) { return false; }

}  // namespace pennet_editor::state
