// The system clipboard (text in and out), an App global; an in-memory one stands in for it in tests.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ui {

class App;

// What the clipboard holds, as far as the program reads it.
struct ClipboardItem {
  std::optional<std::string> text;  // UTF-8
};

// The clipboard interface: the App's global one is over QClipboard unless a test set another.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual ClipboardItem read() = 0;
  virtual void write_text(std::string text) = 0;

  // The App's clipboard (the system one, made on first use).
  static Clipboard& get(App& app);
  // Replaces the App's clipboard (tests install an InMemoryClipboard).
  static void set(App& app, std::unique_ptr<Clipboard> clipboard);
};

// A clipboard that lives in the process only.
class InMemoryClipboard final : public Clipboard {
 public:
  ClipboardItem read() override { return item_; }
  void write_text(std::string text) override { item_.text = std::move(text); }

 private:
  ClipboardItem item_;
};

// The system clipboard through Qt.
class SystemClipboard final : public Clipboard {
 public:
  ClipboardItem read() override;
  void write_text(std::string text) override;
};

}  // namespace ui
