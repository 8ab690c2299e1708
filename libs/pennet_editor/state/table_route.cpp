// The table routes of typing, Enter, Tab and Shift-Enter. Tables are not edited cell by cell yet: every
// route declines, so the text and the caret are handled as in any other block.
#include "pennet_editor/state.h"

namespace pennet_editor::state {

bool Document::type_in_table(std::string_view) { return false; }
bool Document::enter_in_table() { return false; }
bool Document::indent_in_table(bool) { return false; }
bool Document::line_break_in_table() { return false; }

}  // namespace pennet_editor::state
