// Collects what one module's logger writes while the object lives. For tests.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace base::log {

// The capture of one target's log lines, read back with text().
class Capture {
 public:
  explicit Capture(std::string target) : target_(std::move(target)) {
    spdlog::drop(target_);
    spdlog::register_logger(
        std::make_shared<spdlog::logger>(target_, std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)));
  }
  ~Capture() { spdlog::drop(target_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::string text() const { return out_.str(); }
  // How often `what` occurs in what was written.
  size_t count(const std::string& what) const {
    const std::string all = out_.str();
    size_t n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
  }

 private:
  std::string target_;
  std::ostringstream out_;
};

}  // namespace base::log
