// The editor's popup menu: one entry type for every menu a window offers (block styles, inserts, the
// sidebar's menus), and the `PopupMenu` the Editor holds: the open menu, drawn as one floating panel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pennet_editor/view/services.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/geometry.h"

namespace pennet_editor {
struct Tokens;
}

namespace pennet_editor::view::menu {

// What a chosen item does. It gets the Editor as an argument: entries live inside the Editor, so an
// action that held the Editor's strong handle would keep it alive forever.
using MenuAction = std::shared_ptr<const std::function<void(Editor&, ui::Window&, EditorContext&)>>;

template <class F>
MenuAction action(F&& fn) {
  return std::make_shared<const std::function<void(Editor&, ui::Window&, EditorContext&)>>(std::forward<F>(fn));
}

// How an item's label is styled.
enum class Preview : uint8_t { Plain = 0, Heading = 1, Quote = 2, Code = 3 };

// One row: an item, a section title (its text in `label`) or a separator.
struct Entry {
  enum class Kind : uint8_t { Item = 0, Title = 1, Separator = 2 };
  Kind kind = Kind::Item;
  bool selected = false;  // drawn with the hover background as the current choice
  Preview preview = Preview::Plain;
  uint8_t level = 0;      // the heading preview's level
  float indent = 0;       // extra left padding, px
  MenuAction alt_action;  // run instead of `action` for a mouse click released with Alt held; may be empty
  MenuAction action;
  std::optional<std::string> hint;  // short text at the right end
  std::string label;

  static Entry item(std::string label, MenuAction action) {
    Entry e;
    e.label = std::move(label);
    e.action = std::move(action);
    return e;
  }
  static Entry title(std::string text) {
    Entry e;
    e.kind = Kind::Title;
    e.label = std::move(text);
    return e;
  }
  static Entry separator() {
    Entry e;
    e.kind = Kind::Separator;
    return e;
  }
};

// An open menu: its entries, the window point of the panel's top-left corner and its width.
struct Menu {
  std::vector<Entry> entries;
  ui::Point origin;
  float width = 0;
};

}  // namespace pennet_editor::view::menu

namespace pennet_editor::view {

// The window's one popup menu: none, or the menu open now.
class PopupMenu {
 public:
  // The open menu; null while none is open.
  const menu::Menu* shown() const { return menu_ ? &*menu_ : nullptr; }
  // Replaces any open menu by these entries at a window point and width.
  void open(std::vector<menu::Entry> entries, ui::Point origin, float width);
  // Closes the open menu; false when none was open.
  bool close();
  // Closes the open menu and hands it over; none when none was open.
  std::optional<menu::Menu> take();
  // The open menu's panel, drawn over the whole window; nothing while no menu is open.
  ui::AnyElement render(const Tokens& tokens, const ui::WeakEntity<Editor>& editor, ui::App& app) const;

 private:
  std::optional<menu::Menu> menu_;
};

// Where a menu opened from the header goes: left of the pointer by `back`, just under the header (at the
// window's top without a theme).
ui::Point below_header(const ui::Window& window, float back, const Tokens* tokens);

}  // namespace pennet_editor::view
