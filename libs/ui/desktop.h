// The desktop's services as the application uses them: path prompts, revealing a file in the file manager,
// opening a file with its default program and the trash. An App global, replaceable by a recording fake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace ui {

class Window;

// What a path prompt lets the user choose, the text of its confirming button ("Move Here") and the folder
// it starts in (the platform's choice when none is given).
struct PathPrompt {
  bool files = true;
  bool directories = false;
  bool multiple = false;
  std::string prompt;
  std::optional<std::filesystem::path> start_in;
};

// A path prompt's answer: the chosen paths, nothing when the user cancelled, or why there was no prompt.
using PathAnswer = base::Result<std::optional<std::vector<std::filesystem::path>>>;

// The desktop services of the process; `Desktop::get()` is the App's (the system's unless replaced).
class Desktop {
 public:
  using PathsFn = std::function<void(PathAnswer, Window&)>;

  virtual ~Desktop() = default;

  // Asks for paths in a prompt on the window and returns at once. The answer comes later, on the UI thread
  // inside an update; the answer of a window that closed first is dropped.
  virtual void prompt_for_paths(Window& window, const PathPrompt& options, PathsFn on_answer) = 0;
  // Shows the file selected in the file manager; when that cannot be done, opens its folder.
  virtual void reveal(const std::filesystem::path& path) = 0;
  // Opens the file or folder with its default program.
  virtual void open(const std::filesystem::path& path) = 0;
  // Moves the file or folder to the trash.
  virtual base::Result<void> trash(const std::filesystem::path& path) = 0;

  // The App's desktop, made as the system's on first use.
  static Desktop& get();
  // Replaces the App's desktop (a fake in tests).
  static void install(std::shared_ptr<Desktop> desktop);

 protected:
  // Hands an answer to the window with this id, inside an update, when it is still open.
  static void answer_window(uint64_t window_id, const PathsFn& on_answer, PathAnswer answer);
};

// The system's services: Qt's file dialog, the freedesktop file-manager interface on D-Bus, Qt's URL
// opener and trash.
class SystemDesktop final : public Desktop {
 public:
  // Opens a URL; false when nothing could open it.
  using UrlOpener = std::function<bool(const std::string& url)>;
  // `open_url` replaces the system's opener (tests record what would be opened).
  explicit SystemDesktop(UrlOpener open_url = nullptr);

  void prompt_for_paths(Window& window, const PathPrompt& options, PathsFn on_answer) override;
  void reveal(const std::filesystem::path& path) override;
  void open(const std::filesystem::path& path) override;
  base::Result<void> trash(const std::filesystem::path& path) override;

 private:
  UrlOpener open_url_;
};

// A desktop that records what it was asked and answers prompts when a test says so.
class FakeDesktop final : public Desktop {
 public:
  // A prompt as it was asked.
  struct Prompt {
    uint64_t window = 0;
    PathPrompt options;
    PathsFn on_answer;  // cleared once answered
  };

  void prompt_for_paths(Window& window, const PathPrompt& options, PathsFn on_answer) override;
  void reveal(const std::filesystem::path& path) override { revealed.push_back(path); }
  void open(const std::filesystem::path& path) override { opened.push_back(path); }
  base::Result<void> trash(const std::filesystem::path& path) override;

  // Answers the i-th prompt as the system would; a prompt is answered at most once.
  void answer(size_t i, PathAnswer answer);

  std::vector<Prompt> prompts;
  std::vector<std::filesystem::path> revealed, opened, trashed;
  // What trash() gives; a failure moves nothing and records nothing.
  base::Result<void> trash_result;
};

}  // namespace ui
