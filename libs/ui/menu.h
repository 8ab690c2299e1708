// The application menu bar: menus of items that send actions by name to the window they were chosen in.
#pragma once

#include <string>
#include <vector>

namespace ui {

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

}  // namespace ui
