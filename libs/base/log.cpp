/*
 * Turns a textual level spec into a filter and hands out named spdlog loggers that share one sink.
 * get() makes and registers a logger on first request, while install() replaces the shared filter
 * and sink and then updates the loggers already registered, so either may come first. Both hold
 * one mutex throughout, so a logger cannot be made from the old settings and registered after
 * install() has gone through the registry.
 */
#include "base/log.h"

#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>

#include "base/ascii.h"

namespace base::log {
namespace {

struct State {
  std::mutex mutex;
  Filter filter;
  spdlog::sink_ptr sink;
};

// Built on the first call, so a logger requested during static initialisation already finds its
// mutex and default filter.
State& state() {
  static State s;
  return s;
}

// Ignores case, and leaves `level` as it was when the name is unknown.
bool parse_level(std::string_view text, spdlog::level::level_enum& level) {
  const std::string lower = base::ascii::lower(text);
  static constexpr std::pair<std::string_view, spdlog::level::level_enum> kNames[] = {
      {"trace", spdlog::level::trace},       {"debug", spdlog::level::debug},  {"info", spdlog::level::info},
      {"warn", spdlog::level::warn},         {"warning", spdlog::level::warn}, {"error", spdlog::level::err},
      {"critical", spdlog::level::critical}, {"off", spdlog::level::off},
  };
  for (const auto& [name, value] : kNames) {
    if (lower == name) {
      level = value;
      return true;
    }
  }
  return false;
}

// The caller holds the state's mutex, since the standard error sink is created here once and kept
// for later loggers.
std::shared_ptr<spdlog::logger> make(State& s, const std::string& target) {
  if (!s.sink) s.sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>(target, s.sink);
  logger->set_level(s.filter.level_for(target));
  // Records reach the file at once, so nothing is lost when the process dies right after.
  logger->flush_on(spdlog::level::trace);
  return logger;
}

}  // namespace

Filter Filter::parse(std::string_view spec) {
  Filter f;
  while (!spec.empty()) {
    const size_t comma = spec.find(',');
    const std::string_view entry = base::ascii::trim_blanks(spec.substr(0, comma));
    // Without a comma the rest is set empty explicitly: npos + 1 wraps to 0 and the same entry
    // would be parsed forever.
    spec = comma == std::string_view::npos ? std::string_view() : spec.substr(comma + 1);
    if (entry.empty()) continue;
    const size_t eq = entry.find('=');
    spdlog::level::level_enum level = spdlog::level::trace;
    if (eq == std::string_view::npos) {
      // A bare word is tried as a level first, so a module named "info" needs the form
      // "info=trace". The last bare level wins.
      if (parse_level(entry, level)) {
        f.fallback = level;
      } else {
        f.directives.push_back({std::string(entry), spdlog::level::trace});
      }
      continue;
    }
    const std::string_view target = base::ascii::trim_blanks(entry.substr(0, eq));
    if (target.empty() || !parse_level(base::ascii::trim_blanks(entry.substr(eq + 1)), level)) continue;
    f.directives.push_back({std::string(target), level});
  }
  return f;
}

// For "a::b=trace,a=info" and target "a::b::c", the first directive matches with length 4; the
// second also covers it, but 1 < 4, so trace stays.
spdlog::level::level_enum Filter::level_for(std::string_view target) const {
  spdlog::level::level_enum level = fallback;
  size_t best = 0;
  bool found = false;
  for (const Directive& d : directives) {
    const bool covers =
        target == d.target || (target.starts_with(d.target) && target.substr(d.target.size()).starts_with("::"));
    // Later directives win over earlier ones of the same length.
    if (covers && (!found || d.target.size() >= best)) {
      level = d.level;
      best = d.target.size();
      found = true;
    }
  }
  return level;
}

void install(const Filter& filter, spdlog::sink_ptr sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.filter = filter;
  s.sink = std::move(sink);
  // Loggers made before start-up (held by their modules) move to the new sink and levels too.
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& logger) {
    logger->sinks().assign(1, s.sink);
    logger->set_level(s.filter.level_for(logger->name()));
  });
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string name(target);
  // Looked up under the lock, because registering a name twice throws.
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = make(s, name);
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace base::log
