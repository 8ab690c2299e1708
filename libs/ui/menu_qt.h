// Internal to the ui library: the Qt menu bar built from the App's menus.
#pragma once

#include <QKeySequence>

#include <optional>
#include <vector>

#include "ui/keymap.h"
#include "ui/menu.h"

class QMenuBar;

namespace ui {
class Window;
}

namespace ui::detail {

// A new menu bar whose items dispatch their actions in `window`; the caller takes ownership.
QMenuBar* build_menu_bar(Window& window, const std::vector<Menu>& menus);
// The Qt key sequence of a keystroke; nothing for a key Qt has no code for.
std::optional<QKeySequence> key_sequence(const Keystroke& keystroke);

}  // namespace ui::detail
