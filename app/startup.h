// Start-up of the `pennet` executable: logging (and, away from a terminal, the log file and crash
// records), then the program the arguments ask for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pennet {

inline constexpr std::string_view kVersion = "0.1.0-alpha.1";

// A log file larger than this is cut at start; one of exactly this size is appended to.
inline constexpr uint64_t kLogCutSize = 1024 * 1024;

// Opens (or cuts) `pennet.log` in `support_dir`, creating the folder, and writes the start banner with
// `wall_ms`. Gives the log file's path and a close-on-exec duplicate of its descriptor (-1 when that
// could not be made), or none when the file could not be opened.
struct LogFile {
  std::string path;
  int fd = -1;
};
std::optional<LogFile> open_log_file(const std::string& support_dir, int64_t wall_ms);

// The whole program: returns the exit status or ends the process itself.
int app_main(int argc, char** argv);

}  // namespace pennet
