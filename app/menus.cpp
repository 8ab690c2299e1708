/*
 * Builds the menu bar as plain data: each item pairs a label with the full name of an action,
 * which two small helpers join from a namespace prefix and a short name. The platform is an
 * argument of menu_bar, so either layout can be built on any machine, and this_platform supplies
 * the answer fixed at compile time. Only the application menu differs between the two.
 */
#include "app/menus.h"

#include <string>
#include <utility>

namespace pennet {
namespace {

using ui::MenuItem;

// The name is joined at run time, so the compiler cannot catch a misspelling: "Quit" becomes
// "pennet::Quit", which has to match the action's name exactly.
MenuItem app_item(std::string label, const char* name) {
  return MenuItem::action_item(std::move(label), std::string("pennet::") + name);
}
MenuItem editor_item(std::string label, const char* name) {
  return MenuItem::action_item(std::move(label), std::string("pennet_editor::") + name);
}

}  // namespace

Platform this_platform() {
#ifdef __APPLE__
  return Platform::MacOS;
#else
  // Every target that is not Apple's counts as Linux and gets the shorter application menu.
  return Platform::Linux;
#endif
}

std::vector<ui::Menu> menu_bar(Platform platform) {
  const MenuItem separator = MenuItem::separator();
  std::vector<MenuItem> application{app_item("About Pennet", "About"), separator};
  if (platform == Platform::MacOS) {
    // The inserted run brings its own closing separator, so Quit stands apart on both platforms;
    // without the run, the separator after About does that.
    application.insert(application.end(),
                       {MenuItem::services(), separator, app_item("Hide Pennet", "HideApp"),
                        app_item("Hide Others", "HideOthers"), app_item("Show All", "ShowAll"), separator});
  }
  application.push_back(app_item("Quit Pennet", "Quit"));
  return {
      {"Pennet", std::move(application)},
      {"File",
       {editor_item("New Note", "NewNote"), editor_item("Open Quickly…", "QuickOpen"), separator,
        editor_item("Open…", "Open"), editor_item("Open Folder…", "OpenFolder"), separator, editor_item("Save", "Save"),
        app_item("Close Window", "CloseWindow")}},
      {"Edit",
       {editor_item("Undo", "Undo"), editor_item("Redo", "Redo"), separator, editor_item("Cut", "Cut"),
        editor_item("Copy", "Copy"), editor_item("Paste", "Paste"), editor_item("Select All", "SelectAll"), separator,
        editor_item("Find…", "Find"), editor_item("Find Next", "FindNext"),
        editor_item("Find Previous", "FindPrevious")}},
      {"Format",
       {editor_item("Show Format Bar", "ToggleFormat"), separator, editor_item("Text", "StyleText"),
        editor_item("Heading 1", "StyleHeading1"), editor_item("Heading 2", "StyleHeading2"),
        editor_item("Heading 3", "StyleHeading3"), separator, editor_item("Bulleted List", "BulletList"),
        editor_item("Numbered List", "NumberedList"), editor_item("Task List", "TaskList"), separator,
        editor_item("Link", "Link")}},
      {"View",
       {editor_item("Sidebar", "ToggleSidebar"), editor_item("Files", "ShowFiles"),
        editor_item("Outline", "ShowOutline")}},
      {"Go", {editor_item("Back", "GoBack"), editor_item("Forward", "GoForward")}},
      {"Window", {app_item("Minimize", "Minimize")}},
  };
}

}  // namespace pennet
