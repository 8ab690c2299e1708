// The process's levelled logger: one spdlog logger per module target ("pennet_editor::view::store"), all
// writing to one sink, each with the level the filter gives its target.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace base::log {

// A default level and overrides per module, as in "warn,pennet_editor::view=debug". An override names a
// module and applies to it and to every module below it ("a::b" covers "a::b::c", not "a::bc"); the longest
// matching override wins. A bare target without "=" turns on every level for it; entries that do not parse
// are skipped.
struct Filter {
  // One override: a module target and its level.
  struct Directive {
    std::string target;
    spdlog::level::level_enum level = spdlog::level::trace;
  };
  spdlog::level::level_enum fallback = spdlog::level::warn;
  std::vector<Directive> directives;

  static Filter parse(std::string_view spec);
  spdlog::level::level_enum level_for(std::string_view target) const;
};

// Sends every logger, present and future, to `sink` with the levels of `filter`. Called once at start-up;
// before that, loggers write to standard error with the default filter.
void install(const Filter& filter, spdlog::sink_ptr sink);

// The logger of a module target, made on first use.
std::shared_ptr<spdlog::logger> get(std::string_view target);

}  // namespace base::log
