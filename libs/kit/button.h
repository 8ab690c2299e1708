// The kit's button and the looks the kit's floating surfaces share. A `Button` is built like a Div (its
// box is styled through box()) and drawn from the framework's elements: a background under the pointer,
// another while the left button is held on it or while it is the selected choice, a disabled look that
// takes no clicks, and a tooltip under it while the pointer rests on it. `Surface` is one look for panels,
// bars over the page and chips: background, border, radius, shadow.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/div.h"
#include "ui/element.h"
#include "ui/geometry.h"

namespace kit {

struct Theme;

// The colours of a button: its text and icon, its background under the pointer, while pressed (or
// selected), its text and icon while disabled, and the background it sits on (its tooltip's text).
struct ButtonColors {
  ui::Hsla text;
  ui::Hsla hover;
  ui::Hsla pressed;
  ui::Hsla disabled;
  ui::Hsla background;
  friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};
// The kit theme's button colours.
ButtonColors button_colors(const Theme& theme);

class Button {
 public:
  // A button with this id (clicks and the pressed look need one) in these colours; its box is a row
  // with its content centred.
  Button(std::string id, const ButtonColors& colors);
  Button(std::string id, uint64_t index, const ButtonColors& colors);

  // The text, after the icon when there is one.
  Button& label(std::string text);
  // The kit icon at `source` (see kit::icon), `size` px square, in the button's text colour (or its
  // disabled colour), before the label.
  Button& icon(std::string source, float size);
  // Any other content, after the icon and the label.
  Button& child(ui::AnyElement content);
  // Shown under the button while the pointer rests on it.
  Button& tooltip(std::string text);
  // A disabled button has no hover or pressed background, no pointer cursor, and no clicks.
  Button& disabled(bool on = true);
  // Drawn pressed in: the current choice.
  Button& selected(bool on = true);
  Button& on_click(std::function<void(const ui::ClickEvent&, ui::Window&)> fn);
  // The button's box, for its size, padding, radius, text and placement.
  ui::Div& box() { return box_; }

  bool is_disabled() const { return disabled_; }
  ui::AnyElement into_element() &&;

 private:
  ui::Div box_;
  ButtonColors colors_;
  std::optional<std::pair<std::string, float>> icon_;
  std::optional<std::string> label_;
  std::vector<ui::AnyElement> extra_;
  std::optional<std::string> tooltip_;
  std::function<void(const ui::ClickEvent&, ui::Window&)> click_;
  bool disabled_ = false;
  bool selected_ = false;
};

// Lets a Button be a Div's child as it is.
ui::AnyElement into_element(Button&& button);
ui::AnyElement into_element(Button& button);

// How far a surface stands off what lies under it.
enum class Elevation : uint8_t { Flat = 0, Raised = 1, Floating = 2 };

// The look of a floating surface: a popup panel or bar (background, a 1 px border, radius, a shadow) or a
// chip (background and radius only).
struct Surface {
  ui::Hsla background;
  std::optional<ui::Hsla> border;  // a 1 px border in this colour
  float radius = 0;
  Elevation elevation = Elevation::Flat;
};
// A popup panel or a bar over the page: `background` with a 1 px `border`, raised (bars) or floating
// (menus).
Surface popup_surface(ui::Hsla background, ui::Hsla border, float radius, Elevation elevation);
// A chip: `background` and a radius, no border and no shadow.
Surface chip_surface(ui::Hsla background, float radius);

// Gives the div the surface's looks.
ui::Div& surface(ui::Div& div, const Surface& look);
// The same for a div being built, so that its builder calls may follow.
inline ui::Div& surface(ui::Div&& div, const Surface& look) { return surface(div, look); }

}  // namespace kit
