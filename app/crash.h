// Crash records: when the process dies of a fatal signal or an uncaught exception, "CRASH: {}" and a
// backtrace are appended to the log file before the failure is reported as usual.
#pragma once

#include <string>

namespace pennet {

// Installs the hook for the rest of the process. The file is opened anew for each failure (never created:
// a log file deleted meanwhile gets no record), and the handlers that were installed before run after it.
void install_crash_hook(const std::string& log_path);

}  // namespace pennet
