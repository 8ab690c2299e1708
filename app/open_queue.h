// Files the system hands over while the application runs (a note opened from the file manager, a file
// dropped on the dock icon) arrive as URLs, possibly before start-up is done. They wait on the pending-open
// queue until the pending-open task opens them: at once, then every 150 ms.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/task.h"

namespace ui {
class App;
}

namespace pennet {

// Paths as text in arrival order, shared between the open-URLs handler (which appends) and the task (which
// takes everything). Only the UI thread touches it.
using OpenQueue = std::shared_ptr<std::vector<std::string>>;

inline constexpr double kDrainPeriodMs = 150;

// Opens one path (nav::open_path in the application).
using OpenFn = std::function<void(const std::string& path, ui::App& app)>;

// The path a "file://" URL names: percent escapes decoded (a '%' without two hexadecimal digits stays as
// it is), invalid UTF-8 replaced by U+FFFD. An empty or "localhost" host is dropped, so
// "file://localhost/x.md" names "/x.md". None for any other scheme or any other host.
std::optional<std::string> path_of_file_url(std::string_view url);

// The "file://" URL of an absolute path: every byte but ASCII letters, digits, '/' and "-._~" is
// percent-encoded, so path_of_file_url gives the path back (a path that is not UTF-8 comes back with
// U+FFFD in place of its invalid bytes).
std::string file_url_of_path(std::string_view path);

// The open-URLs handler: appends the path of each file URL to the queue; other URLs are skipped.
void queue_open_urls(const OpenQueue& queue, const std::vector<std::string>& urls);

// The pending-open task: takes everything queued and opens it, in order, within one update; the first
// pass runs as soon as the App runs tasks, then one every kDrainPeriodMs.
ui::Task drain_open_queue(OpenQueue queue, ui::App& app, OpenFn open);

// The reopen handler (the dock icon clicked with no window shown): the notes folder when no window is
// open, else nothing.
void handle_reopen(ui::App& app, const std::function<void(ui::App&)>& open_notes);

// What another start of the program handed over (ui::handover), taken as the platform's events are: URLs
// go to the queue, none is a reopen. A reopen also brings the active window, else the one opened last, to
// the front: a second start is how a Linux desktop asks for the program, and nothing else raises it the
// way clicking the dock icon does on macOS.
void take_handed_over(ui::App& app, const OpenQueue& queue, const std::vector<std::string>& urls,
                      const std::function<void(ui::App&)>& open_notes);

}  // namespace pennet
