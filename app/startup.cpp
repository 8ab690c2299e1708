#include "app/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "app/bench.h"
#include "app/crash.h"
#include "app/failure_box.h"
#include "app/hand_over.h"
#include "app/init.h"
#include "app/open_queue.h"
#include "base/clock.h"
#include "base/env.h"
#include "base/log.h"
#include "base/memory.h"
#include "base/utf8.h"
#include "pennet_doc/draft.h"
#include "pennet_editor/view/nav.h"
#include "pennet_sheets/command.h"
#include "ui/app.h"
#include "ui/handover.h"

namespace pennet {
namespace {

// Warnings and above; the text shaper is chatty about fonts, so only its errors.
constexpr std::string_view kDefaultFilter = "warn,ui::text=error";

spdlog::color_mode style_from_env() {
  const std::optional<std::string> style = base::env("PENNET_LOG_STYLE");
  if (style == "always") return spdlog::color_mode::always;
  if (style == "never") return spdlog::color_mode::never;
  return spdlog::color_mode::automatic;
}

std::string banner(int64_t wall_ms) {
  return "--- Pennet " + std::string(kVersion) + " started " + std::to_string(wall_ms < 0 ? 0 : wall_ms) + "\n";
}

// Standard output written straight to its descriptor through a buffer, keeping the system's error of the
// first write that failed: output lost to a full disk must end a command with that error, not with
// success, and a stream's state alone does not say what went wrong.
class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // errno of the first failed write, 0 when every write went through.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

  int sync() override { return drain() ? 0 : -1; }

 private:
  bool drain() {
    // After a failure the rest is dropped: the command fails with the first error.
    for (const char* p = pbase(); p < pptr() && error_ == 0;) {
      const ssize_t w = ::write(fd_, p, static_cast<size_t>(pptr() - p));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        error_ = w < 0 ? errno : EIO;
      } else {
        p += w;
      }
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

}  // namespace

std::optional<LogFile> open_log_file(const std::string& support_dir, int64_t wall_ms) {
  std::error_code ec;
  std::filesystem::create_directories(support_dir, ec);
  if (ec || !std::filesystem::is_directory(support_dir, ec)) return std::nullopt;
  LogFile log;
  log.path = support_dir + "/pennet.log";
  struct stat st {};
  const bool cut = ::stat(log.path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > kLogCutSize;
  // Opened without blocking and kept only when it is a regular file: a FIFO of that name would hold every
  // start until a reader came (and without one refuses a non-blocking open), a device would take the
  // records away. Either way the log stays on standard error.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (cut ? O_TRUNC : O_APPEND);
  int fd;
  do {
    fd = ::open(log.path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const std::string line = banner(wall_ms);
  // A failed banner write is ignored: the file still takes the records.
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
  log.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return log;
}

int app_main(int argc, char** argv) {
  base::keep_freed_memory();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool sheet = !args.empty() && args.front() == "sheet";
  // PENNET_BENCH (valid text) with a path runs the bench on the first path instead of the application.
  const std::optional<std::string> bench = base::env("PENNET_BENCH");
  const bool benching = !sheet && bench && base::utf8::is_valid(*bench) && !args.empty();

  // The application first meets the program that may already run on the support folder, before the log
  // file is opened: a start that hands its paths over leaves the folder untouched.
  std::optional<SupportClaim> claim;
  std::string claim_warning;
  if (!sheet && !benching) {
    // A desktop entry hands over file URLs (its %U); every other argument is a path as the system gave it.
    for (std::string& arg : args)
      if (arg.starts_with("file://"))
        if (std::optional<std::string> path = path_of_file_url(arg)) arg = std::move(*path);
    StartTurn turn = hand_over_or_claim(pennet_doc::draft::app_dir(), args, std::cerr);
    if (turn.exit_status) {
      show_failure_box_before_app(turn.nothing_opened, argc, argv);
      return *turn.exit_status;
    }
    claim = std::move(turn.claim);
    claim_warning = std::move(turn.warning);
  }

  const std::optional<std::string> filter_spec = base::env("PENNET_LOG");
  const base::log::Filter filter = base::log::Filter::parse(filter_spec ? *filter_spec : kDefaultFilter);
  const spdlog::color_mode style = style_from_env();
  spdlog::sink_ptr sink;

  if (::isatty(STDERR_FILENO) == 0) {
    if (const std::optional<std::string> dir = pennet_doc::draft::app_dir()) {
      if (const std::optional<LogFile> log = open_log_file(*dir, base::system_clock().wall_ms())) {
        if (log->fd >= 0) {
          if (std::FILE* file = ::fdopen(log->fd, "a")) {
            sink = std::make_shared<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(file, style);
          } else {
            ::close(log->fd);
          }
        }
        install_crash_hook(log->path);
      }
    }
  }
  if (!sink) sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(style);
  base::log::install(filter, sink);
  spdlog::set_default_logger(base::log::get("pennet"));

  if (!claim_warning.empty()) spdlog::warn("{}", claim_warning);

  if (sheet) {
    args.erase(args.begin());
    OutputBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    int status = pennet_sheets::sheet_command(args, out, std::cerr);
    out.flush();
    if (buffer.error() != 0) {
      std::cerr << "pennet: " << std::strerror(buffer.error()) << "\n";
      status = 1;
    }
    std::cerr.flush();
    std::exit(status);
  }

  if (benching) return bench_main(args.front(), *bench);

  ui::App app;
  // Made before the App runs, so that files handed over during launch wait on it.
  const OpenQueue queue = std::make_shared<std::vector<std::string>>();
  app.on_open_urls([queue](std::vector<std::string> urls) { queue_open_urls(queue, urls); });
  app.on_reopen([&app] { handle_reopen(app, pennet_editor::view::nav::open_notes); });
  // Listening before the first windows open: a start meanwhile waits for its answer instead of finding the
  // folder locked with nobody to talk to.
  std::unique_ptr<ui::handover::Listener> listener;
  ui::Subscription stop_listening;
  if (claim && !claim->socket.empty()) {
    if (auto made = ui::handover::Listener::listen(claim->socket, [&app, queue](ui::handover::Request request) {
          take_handed_over(app, queue, request.urls, pennet_editor::view::nav::open_notes);
        })) {
      listener = std::move(*made);
      // A quitting program takes nothing more: a start then waits for the lock and opens its files itself.
      stop_listening = app.on_quit([l = listener.get()](ui::App&) { l->close(); });
    } else {
      spdlog::warn("files cannot be handed over to this program: {}", made.error().to_string());
    }
  }
  init_app(args, queue, app);
  return app.run();
}

}  // namespace pennet
