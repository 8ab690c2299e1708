// The editor's key bindings: one constant table of 70 keystrokes, each dispatching an editor action in a
// key context, handed to the framework's keymap once per process.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "ui/keymap.h"

namespace ui {
class App;
}

namespace pennet_editor::view {

// The key contexts of an editor window: its page (which tracks the editor's focus), its root element,
// and the quick-open panel's text input.
inline constexpr std::string_view kEditorContext = "PennetEditor";
inline constexpr std::string_view kWindowContext = "PennetWindow";
inline constexpr std::string_view kQuickInputContext = "QuickOpen > Input";

// One row of the table: a keystroke in the framework's syntax ("cmd-shift-z"), a fresh value of the
// action it dispatches, and the key context where it holds.
struct KeyRow {
  std::string_view keystroke;
  ui::Action (*action)();
  std::string_view context;
};

// The 70 rows in their order: the editing, window and quick-open keys, then the line and document edges
// and the character palette.
std::span<const KeyRow> bindings();

// The rows as framework bindings, in order. The error names the first row that does not parse: its
// number from 1, its keystroke and its context.
base::Result<std::vector<ui::KeyBinding>> parse_bindings(std::span<const KeyRow> rows);

// Registers the editor's actions, then adds the 70 bindings to the App's keymap in one call. Called once
// per process, at start-up or by the bench harness. A row that does not parse is a programming error: the
// process stops, naming it.
void bind_keys(ui::App& app);

}  // namespace pennet_editor::view
