/*
 * Translates between Qt's input-method protocol and an InputHandler, which holds the text and the
 * marked range. Events flow in through apply, which turns each into replacements on the handler;
 * Qt's questions are answered by query, which reads the handler afresh on each call. Nothing is
 * cached here, so both follow the handler's current state. QtBridge goes the other way, passing
 * requests on to Qt's global input method, or doing nothing when there is none.
 */
#include <QGuiApplication>
#include <QInputMethod>
#include <QRectF>

#include <algorithm>

#include "ui/ime_qt.h"

namespace ui::ime {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

QRectF to_qrect(Bounds b) { return QRectF(b.left(), b.top(), b.size.width, b.size.height); }

// The handler's text around a position: at most kSurroundingUnits on each side.
QString around(InputHandler& h, uint64_t at, Utf16Range& adjusted) {
  // Positions are unsigned, so the lower bound is tested before subtracting; otherwise a caret
  // near the start would wrap round.
  Utf16Range want{at > kSurroundingUnits ? at - kSurroundingUnits : 0, at + kSurroundingUnits};
  return QString::fromStdString(h.text_for_range(want, adjusted));
}

}  // namespace

// Applies the commit before the preedit, since one event may finish a composition and begin the
// next. Returns whether the handler still has marked text afterwards.
bool apply(InputHandler& h, const QInputMethodEvent& e) {
  const QString commit = e.commitString(), preedit = e.preeditString();
  const std::optional<Utf16Range> marked = h.marked_text_range();
  // Qt gives the replacement relative to the composition's start, else to the caret.
  const uint64_t base = marked ? marked->start : h.selected_text_range(false).head();
  std::optional<Utf16Range> range;
  if (e.replacementLength() > 0 || e.replacementStart() != 0) {
    // Signed arithmetic, because the offset may be negative: with base 10, start -3 and length 3
    // the range is 7 to 10. A start before the text is clamped to 0.
    int64_t start = std::max<int64_t>(0, int64_t(base) + e.replacementStart());
    range = Utf16Range{uint64_t(start), uint64_t(start) + uint64_t(std::max(0, e.replacementLength()))};
  }
  if (!commit.isEmpty()) {
    h.replace_text_in_range(range, utf8(commit));
    // The commit has used up the replacement; a preedit in the same event must not replace those
    // positions again.
    range.reset();
  }
  if (!preedit.isEmpty()) {
    // The Cursor attribute places the caret inside the composition; its length is only whether the caret
    // shows, never a selection.
    std::optional<Utf16Range> selected;
    for (const auto& a : e.attributes()) {
      if (a.type != QInputMethodEvent::Cursor) continue;
      uint64_t at = uint64_t(std::clamp<qsizetype>(a.start, 0, preedit.size()));
      selected = Utf16Range{at, at};
    }
    h.replace_and_mark_text_in_range(range, utf8(preedit), selected);
  } else if (commit.isEmpty() && marked) {
    // The composition was cancelled: its text goes.
    h.replace_and_mark_text_in_range(range, "", std::nullopt);
  }
  return h.marked_text_range().has_value();
}

QVariant query(InputHandler& h, Bounds element, Qt::InputMethodQuery q) {
  switch (q) {
    case Qt::ImEnabled: return h.accepts_text_input();
    case Qt::ImHints: return int(Qt::ImhMultiLine);
    case Qt::ImInputItemClipRectangle: return to_qrect(element);
    case Qt::ImCursorRectangle: {
      uint64_t head = h.selected_text_range(false).head();
      auto b = h.bounds_for_range({head, head});
      return b ? to_qrect(*b) : QRectF();
    }
    case Qt::ImAbsolutePosition: return qlonglong(h.selected_text_range(false).head());
    case Qt::ImSurroundingText: {
      Utf16Range adjusted;
      return around(h, h.selected_text_range(false).head(), adjusted);
    }
    case Qt::ImCursorPosition:
    // Both positions are offsets into the same text that ImSurroundingText returns, so the window
    // is centred on the head even for the anchor. With the answered text starting at 4, a head at
    // 10 is reported as 6; an anchor outside the window is clamped to its nearer edge.
    case Qt::ImAnchorPosition: {
      Utf16Selection sel = h.selected_text_range(false);
      Utf16Range adjusted;
      QString text = around(h, sel.head(), adjusted);
      uint64_t at = q == Qt::ImCursorPosition ? sel.head() : (sel.reversed ? sel.range.end : sel.range.start);
      at = std::clamp(at, adjusted.start, adjusted.start + uint64_t(text.size()));
      return qlonglong(at - adjusted.start);
    }
    case Qt::ImCurrentSelection: {
      Utf16Selection sel = h.selected_text_range(false);
      Utf16Range want = sel.range;
      // A long selection is cut at its end, keeping its start.
      want.end = std::min(want.end, want.start + 2 * kSurroundingUnits);
      Utf16Range adjusted;
      return QString::fromStdString(h.text_for_range(want, adjusted));
    }
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor: {
      uint64_t head = h.selected_text_range(false).head();
      Utf16Range want = q == Qt::ImTextBeforeCursor
                            ? Utf16Range{head > kSurroundingUnits ? head - kSurroundingUnits : 0, head}
                            : Utf16Range{head, head + kSurroundingUnits};
      Utf16Range adjusted;
      return QString::fromStdString(h.text_for_range(want, adjusted));
    }
    default: return QVariant();
  }
}

void QtBridge::reset() {
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->reset();
}

void QtBridge::commit() {
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->commit();
}

void QtBridge::update() {
  if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImQueryAll);
}

}  // namespace ui::ime
