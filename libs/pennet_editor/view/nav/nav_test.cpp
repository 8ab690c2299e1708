#include "pennet_editor/view/nav.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pennet_editor::view::nav {
namespace {

// Blank means nothing but White_Space and '#': a new note's "# " is blank, any other character is not.
TEST(Nav, IsBlank) {
  struct Case {
    std::string text;
    bool want;
  };
  for (const Case& c : std::vector<Case>{
           {"", true},
           {"# ", true},
           {" \n\t\r\n## #\n", true},
           {"\u00a0\u3000#", true},
           {"a", false},
           {"# a", false},
           {"#\n\n-", false},
           {"\xff", false},
       }) {
    EXPECT_EQ(is_blank(c.text), c.want) << c.text;
  }
}

}  // namespace
}  // namespace pennet_editor::view::nav
