/*
 * Keeps one clipboard per App in a global slot, filled on first use, and reaches the system one
 * through QClipboard.
 */
#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "ui/app.h"

namespace ui {

namespace {

// The App global that holds the clipboard in use.
struct ClipboardSlot {
  std::shared_ptr<Clipboard> clipboard;
};

}  // namespace

Clipboard& Clipboard::get(App& app) {
  ClipboardSlot& slot = app.default_global<ClipboardSlot>();
  if (!slot.clipboard) slot.clipboard = std::make_shared<SystemClipboard>();
  return *slot.clipboard;
}

void Clipboard::set(App& app, std::unique_ptr<Clipboard> clipboard) {
  // This releases the slot's old clipboard, so a reference from an earlier get() must not be used
  // afterwards.
  app.default_global<ClipboardSlot>().clipboard = std::move(clipboard);
}

ClipboardItem SystemClipboard::read() {
  ClipboardItem item;
  QClipboard* cb = QGuiApplication::clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  // With no text to read, the optional stays unset, which callers can tell from an empty string.
  if (data && data->hasText()) item.text = data->text().toStdString();
  return item;
}

void SystemClipboard::write_text(std::string text) {
  if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(QString::fromStdString(text));
}

}  // namespace ui
