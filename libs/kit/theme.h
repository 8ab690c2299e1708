// The kit's theme: the colours and monospace family its own controls draw with. One global of the App;
// the application replaces its colours with those of its own theme.
#pragma once

#include <string>

#include "ui/geometry.h"

namespace ui {
class App;
}

namespace kit {

struct Theme {
  ui::Hsla text;
  ui::Hsla muted;
  ui::Hsla accent;
  // A control's background under the pointer, and while it is pressed or the selected choice.
  ui::Hsla hover;
  ui::Hsla pressed;
  // The text and icons of a disabled control.
  ui::Hsla disabled;
  // The background the controls sit on.
  ui::Hsla background;
  // The family of monospace text when nothing else names one.
  std::string mono_family;

  friend bool operator==(const Theme&, const Theme&) = default;
};

// Ink on white, with the platform's usual monospace family.
Theme default_theme();

// Installs the theme global with its defaults, replacing an earlier one, and registers the input's actions
// and key bindings (context "Input") once per App. The application runs it before its own bindings.
void init(ui::App& app);

// The current theme; the defaults until init runs.
const Theme& theme(ui::App& app);

}  // namespace kit
