/*
 * Converts between file URLs and paths, and carries received paths to the function that opens
 * them. Receiving only appends to the shared vector; a repeating task later empties it and does
 * the opening. A hand-over from another start joins the same queue when it has URLs, and otherwise
 * takes the reopen route.
 */
#include "app/open_queue.h"

#include <utility>

#include "base/log.h"
#include "base/utf8.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet {
namespace {

constexpr std::string_view kFileScheme = "file://";

// The -1 lets percent_decode test both digits before it combines them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text: "%41" passes with 2 < 3 and gives 4 * 16 + 1 =
    // 65, 'A', while "%4" is copied as it stands. Decoded bytes are not scanned again, so "%2541"
    // yields "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool is_localhost(std::string_view host) {
  constexpr std::string_view kLocal = "localhost";
  // Equal lengths also keep kLocal[i] in range below.
  if (host.size() != kLocal.size()) return false;
  for (size_t i = 0; i < host.size(); ++i) {
    const char c = (host[i] >= 'A' && host[i] <= 'Z') ? static_cast<char>(host[i] - 'A' + 'a') : host[i];
    if (c != kLocal[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> path_of_file_url(std::string_view url) {
  if (!url.starts_with(kFileScheme)) return std::nullopt;
  std::string_view rest = url.substr(kFileScheme.size());
  // The host ends at the first '/'. Read as part of the path it would make "file://localhost/x.md" the
  // relative path "localhost/x.md"; a file on another host is nothing this program can open.
  const size_t slash = rest.find('/');
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty()) {
    if (!is_localhost(host)) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  // Escapes are decoded first because one character may span several: "%C3%A9" is valid UTF-8 only
  // once both bytes are there.
  return base::utf8::decode_lossy(percent_decode(rest));
}

std::string file_url_of_path(std::string_view path) {
  std::string url(kFileScheme);
  url.reserve(url.size() + path.size());
  for (const char c : path) {
    // Unsigned, so that bytes above 127 index the digit table correctly: 0xC3 gives 12 and 3,
    // hence "%C3".
    const auto b = static_cast<unsigned char>(c);
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '/' ||
                       b == '-' || b == '.' || b == '_' || b == '~';
    if (plain) {
      url.push_back(c);
    } else {
      url.push_back('%');
      url.push_back("0123456789ABCDEF"[b >> 4]);
      url.push_back("0123456789ABCDEF"[b & 15]);
    }
  }
  return url;
}

void queue_open_urls(const OpenQueue& queue, const std::vector<std::string>& urls) {
  for (const std::string& url : urls) {
    if (std::optional<std::string> path = path_of_file_url(url)) {
      queue->push_back(std::move(*path));
    } else if (url.starts_with(kFileScheme)) {
      base::log::get("pennet")->warn("not opening {}: the file is on another host", url);
    }
  }
}

ui::Task drain_open_queue(OpenQueue queue, ui::App& app, OpenFn open) {
  auto pass = [queue, open = std::move(open)] {
    if (queue->empty()) return;
    // The batch is taken off the queue before anything opens, so a path queued during an open
    // waits for the next pass and cannot disturb the loop.
    std::vector<std::string> paths = std::exchange(*queue, {});
    ui::App::get().update([&](ui::App& a) {
      for (const std::string& path : paths) open(path, a);
    });
  };
  // The first pass as soon as tasks run, so a file handed over during launch opens without waiting.
  app.spawn(pass).detach();
  return app.every(kDrainPeriodMs, std::move(pass));
}

void handle_reopen(ui::App& app, const std::function<void(ui::App&)>& open_notes) {
  if (app.windows().empty()) open_notes(app);
}

void take_handed_over(ui::App& app, const OpenQueue& queue, const std::vector<std::string>& urls,
                      const std::function<void(ui::App&)>& open_notes) {
  app.update([&](ui::App& a) {
    if (!urls.empty()) {
      queue_open_urls(queue, urls);
      return;
    }
    handle_reopen(a, open_notes);
    // Looked up after handle_reopen, which may just have opened the first window; if there is
    // still none, nothing is activated.
    ui::Window* front = a.active_window();
    if (!front && !a.windows().empty()) front = a.windows().back();
    if (front) front->activate();
  });
}

}  // namespace pennet
