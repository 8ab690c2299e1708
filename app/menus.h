// The menu bar: the application menu, File, Edit, Format, View, Go and Window. Items send actions by name:
// the application's ("pennet::…") or the focused editor's ("pennet_editor::…"). None is tied to a standard
// system action and none carries a check mark; the bar does not change with the focused window.
#pragma once

#include <vector>

#include "ui/menu.h"

namespace pennet {

enum class Platform { MacOS, Linux };

// The platform this program is built for.
Platform this_platform();

// The menus for a platform. Linux has no services, and no hiding or showing of applications: the
// application menu leaves those items out (the actions stay registered and do nothing there).
std::vector<ui::Menu> menu_bar(Platform platform);

}  // namespace pennet
