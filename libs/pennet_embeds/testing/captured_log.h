// Sends the process's log lines into a string while a test looks at them, and back to standard error
// afterwards, so no later test writes into a stream that is gone.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "base/log.h"

namespace pennet_embeds::testing {

class CapturedLog {
 public:
  // `filter` as PENNET_LOG takes it; each line is "pattern" formatted (spdlog's flags).
  explicit CapturedLog(const std::string& filter, const std::string& pattern = "%v") {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink->set_pattern(pattern);
    base::log::install(base::log::Filter::parse(filter), sink);
  }
  ~CapturedLog() {
    base::log::install(base::log::Filter::parse("warn"), std::make_shared<spdlog::sinks::stderr_sink_mt>());
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::string text() const { return out_.str(); }
  void clear() { out_.str(""); }
  // Keeps capturing with another filter.
  void filter(const std::string& filter, const std::string& pattern = "%v") {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    sink->set_pattern(pattern);
    base::log::install(base::log::Filter::parse(filter), sink);
  }

 private:
  std::ostringstream out_;
};

}  // namespace pennet_embeds::testing
