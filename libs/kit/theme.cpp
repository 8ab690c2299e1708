/*
 * Builds the default theme, stores it as the App's global and registers the input's key bindings.
 * Looking the theme up runs that same setup when none is stored yet, so there is a global to refer
 * to.
 */
#include "kit/theme.h"

#include "kit/input.h"
#include "ui/app.h"

namespace kit {

Theme default_theme() {
  Theme theme;
  theme.text = ui::hsla(0, 0, 0.067f, 1);
  theme.muted = ui::hsla(0, 0, 0.42f, 1);
  theme.accent = ui::hsla(0, 0, 0.067f, 1);
  theme.hover = ui::hsla(0, 0, 0.95f, 1);
  theme.pressed = ui::hsla(0, 0, 0.9f, 1);
  theme.disabled = ui::hsla(0, 0, 0.9f, 1);
  theme.background = ui::white();
#ifdef __APPLE__
  theme.mono_family = "Menlo";
#else
  theme.mono_family = "DejaVu Sans Mono";
#endif
  return theme;
}

void init(ui::App& app) {
  app.set_global(default_theme());
  bind_input_keys(app);
}

const Theme& theme(ui::App& app) {
  if (!app.has_global<Theme>()) init(app);
  return app.global<Theme>();
}

}  // namespace kit
