// The format bars: the header's format bar (the caret block's style, inline wraps, list styles, a table,
// the insert menu and the pin), shown by its toggle or pinned for the session, and the inline wrap bar
// drawn over a selection. The bar holds only whether the toggle shows it; the pin is the session's, and
// its buttons act through the Editor.
#pragma once

#include "pennet_editor/state.h"
#include "pennet_editor/view/services.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/geometry.h"

namespace pennet_editor {
struct Tokens;
}

namespace pennet_editor::view {

class FormatBar {
 public:
  // Whether the toggle shows the bar (a pinned bar shows either way).
  bool shown() const { return shown_; }
  void set_shown(bool shown) { shown_ = shown; }

  // The bar while it is shown or `pinned`, for the caret's block and inline style; nothing otherwise.
  ui::AnyElement render(const state::Document& doc, bool pinned, const Tokens& tokens,
                        const ui::WeakEntity<Editor>& editor) const;
  // The inline wrap bar at its anchor: bold, italic, strikethrough and code around the selection.
  static ui::AnyElement render_wrap(ui::Point at, const Tokens& tokens, const ui::WeakEntity<Editor>& editor,
                                    ui::App& app);

 private:
  bool shown_ = false;
};

}  // namespace pennet_editor::view
