// When nothing the command line named could open, the program ends with status 1 and says why on standard
// error. A person who started it from a file manager or a menu has no terminal to read that on, so there
// the reason is shown in a message box as well.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pennet {

// What the decision reads of the process's surroundings.
struct Surroundings {
  std::string platform;                   // the windowing platform: "xcb", "wayland", "cocoa", "offscreen"...
  bool stderr_is_terminal = false;        // someone reads standard error
  std::optional<std::string> no_prompts;  // PENNET_NO_PROMPTS
  std::optional<std::string> ci;          // CI
};

// Whether the reason goes to a message box too: on a platform with a display, when standard error is not
// a terminal, and unless PENNET_NO_PROMPTS or CI is set to anything but "" (tests and CI runs must never
// wait on a box that nobody closes; the end-to-end harness sets PENNET_NO_PROMPTS for every start).
bool shows_failure_box(const Surroundings& surroundings);

// The surroundings of this process; the platform is the running application's.
Surroundings this_process();

// Why the paths given opened nothing, one line each: a path that is not there, or a note that could not
// be read. The notes that could not be read are also written to standard error as "pennet: ..." (the
// paths that are not there were, as they were met).
std::vector<std::string> explain_nothing_opened(const std::vector<std::string>& paths);

// Shows the reasons in a modal message box and returns once it is closed.
void show_failure_box(const std::vector<std::string>& reasons);

// The same for a start that ends before the application is made: a bare one is made for the box when the
// box is wanted and a display is named.
void show_failure_box_before_app(const std::vector<std::string>& reasons, int argc, char** argv);

}  // namespace pennet
