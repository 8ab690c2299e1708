#include "app/failure_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/temp_dir.h"
#include "pennet_doc/file.h"

namespace pennet {
namespace {

// The box shows only where a person without a terminal would look for the reason, and never for tests or
// CI, which would wait on it forever.
TEST(FailureBox, ShownOnADisplayWithoutATerminalUnlessTestsOrCiSayNo) {
  struct Case {
    Surroundings s;
    bool shown;
  } cases[] = {
      {{"xcb", false, std::nullopt, std::nullopt}, true},  // started from a file manager or a menu
      {{"wayland", false, std::nullopt, std::nullopt}, true},
      {{"xcb", false, "", ""}, true},                      // set empty counts as unset
      {{"xcb", true, std::nullopt, std::nullopt}, false},  // a terminal reads standard error
      {{"offscreen", false, std::nullopt, std::nullopt}, false},
      {{"minimal", false, std::nullopt, std::nullopt}, false},
      {{"", false, std::nullopt, std::nullopt}, false},
      {{"xcb", false, "1", std::nullopt}, false},  // the end-to-end harness
      {{"xcb", false, std::nullopt, "true"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shows_failure_box(c.s), c.shown)
        << c.s.platform << " terminal " << c.s.stderr_is_terminal << " no prompts " << c.s.no_prompts.value_or("-")
        << " ci " << c.s.ci.value_or("-");
  }
}

// One line per path that opened nothing: missing, or a note that could not be read; a folder always opens.
TEST(FailureBox, ExplainsEachPath) {
  base::TempDir dir;
  const std::string big = dir.file("big.md");
  dir.write("big.md", std::string(pennet_doc::file::kOpenLimit + 1, 'x'));
  const std::vector<std::string> reasons = explain_nothing_opened({dir.file("missing.md"), dir.path(), big});
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[0], dir.file("missing.md") + " isn't there");
  EXPECT_EQ(reasons[1].rfind("could not open " + big + ": ", 0), 0u) << reasons[1];
  EXPECT_NE(reasons[1].find("8 MiB"), std::string::npos) << reasons[1];
}

}  // namespace
}  // namespace pennet
