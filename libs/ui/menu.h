// The application menu bar: menus of items that send actions by name to the window they were chosen in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keymap.h"

namespace ui {

class App;

// One entry of a menu: an item that sends a registered action, a separator, a submenu, or the system's
// services submenu (which exists on macOS only and is left out elsewhere).
struct MenuItem {
  enum class Kind { Action, Separator, Submenu, Services };
  Kind kind = Kind::Separator;
  std::string label;
  std::string action;           // the action's registered name ("pennet::Quit")
  std::vector<MenuItem> items;  // a submenu's entries

  static MenuItem action_item(std::string label, std::string action_name) {
    return {Kind::Action, std::move(label), std::move(action_name), {}};
  }
  static MenuItem separator() { return {}; }
  static MenuItem submenu(std::string label, std::vector<MenuItem> items) {
    return {Kind::Submenu, std::move(label), {}, std::move(items)};
  }
  static MenuItem services() { return {Kind::Services, "Services", {}, {}}; }
};

// A menu of the menu bar: its title and entries, top to bottom.
struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

// Key hints, in the platform's key names as its menu bar shows them: "Ctrl+Alt+0" on Linux, "⌥⌘0" on
// macOS. A hint beside a menu row or in a bar is made here from the binding itself, so it always says what
// the menu bar says.
std::string key_text(const Keystroke& keystroke);
// The hint of the named action: its first binding in the App's keymap, the one the menu bar shows; none
// when the action has no binding.
std::optional<std::string> key_hint(const App& app, std::string_view action);
// A click with modifiers held, named the same way: "Alt+click" on Linux, "⌥-click" on macOS.
std::string click_text(const Modifiers& modifiers);

}  // namespace ui
