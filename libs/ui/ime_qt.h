// The adapter between Qt's input-method events and queries and an InputHandler; used by the window's
// widget and by tests.
#pragma once

#include <QInputMethodEvent>
#include <QVariant>

#include "ui/ime.h"

namespace ui::ime {

// Most UTF-16 units of text the platform gets on each side of the caret.
inline constexpr uint64_t kSurroundingUnits = 1024;

// Applies a composition or commit to the handler (slots 3 and 4). Returns whether the handler was left
// with marked text.
bool apply(InputHandler& handler, const QInputMethodEvent& event);

// Answers an input-method query from the handler; `element` is the registration's bounds (slot 11).
QVariant query(InputHandler& handler, Bounds element, Qt::InputMethodQuery q);

// Qt's own input method.
class QtBridge final : public ImeBridge {
 public:
  void reset() override;
  void commit() override;
  void update() override;
};

}  // namespace ui::ime
