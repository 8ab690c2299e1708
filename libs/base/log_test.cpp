/*
 * Checks the level a target gets by parsing a spec and querying the resulting filter, one table
 * row at a time.
 */
#include "base/log.h"

#include <gtest/gtest.h>

namespace base::log {
namespace {

// An override covers its module and the modules below it; the longest match wins; bad entries are skipped.
TEST(LogFilter, LevelForTarget) {
  using L = spdlog::level::level_enum;
  struct Case {
    std::string spec;
    std::string target;
    L level;
  };
  // The two rows for "a::b::c" differ only in directive order, which must not matter when the
  // lengths differ. In "debug,x=loud,=info" both overrides are dropped, one for its level and one
  // for its empty target, leaving x at debug.
  const std::vector<Case> cases = {
      {"", "pennet_doc::sheet", L::warn},
      {"info", "pennet_doc::sheet", L::info},
      {"warn,pennet_editor::view=debug", "pennet_editor::view::store", L::debug},
      {"warn,pennet_editor::view=debug", "pennet_editor::view", L::debug},
      {"warn,pennet_editor::view=debug", "pennet_editor::viewer", L::warn},
      {"warn,pennet_editor::view=debug", "pennet_editor", L::warn},
      {"error,a=info,a::b=trace", "a::b::c", L::trace},
      {"error,a::b=trace,a=info", "a::b::c", L::trace},
      {"error,a::b=trace,a=info", "a::x", L::info},
      {"pennet_sheets", "pennet_sheets", L::trace},
      {"debug,x=loud,=info", "x", L::debug},
      {" OFF , y = Error ", "y", L::err},
      {" OFF , y = Error ", "z", L::off},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Filter::parse(c.spec).level_for(c.target), c.level) << c.spec << " / " << c.target;
  }
}

}  // namespace
}  // namespace base::log
