#include <gtest/gtest.h>

#include "pennet_editor/state/selection.h"

namespace pennet_editor::state {
namespace {

// An offset carried through edits: before an edit it stays, at or after its end it shifts by the change of
// length (an insertion point included), strictly inside a replaced range it goes to the start (Before) or
// the end (After) of the replacement.
TEST(MapOffset, BothBiases) {
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    Offset offset;
    Offset before;  // with Bias::Before
    Offset after;   // with Bias::After
  };
  // "0123456789": [3, 6) "345" replaced by "ab".
  const std::vector<Edit> replace{{3, 6, "ab"}};
  const Case cases[] = {
      {"before the edit", replace, 2, 2, 2},
      {"at its start", replace, 3, 3, 3},
      {"inside it", replace, 4, 3, 5},
      {"just before its end", replace, 5, 3, 5},
      {"at its end", replace, 6, 5, 5},
      {"after it", replace, 9, 8, 8},
      {"at an insertion", {{4, 4, "xyz"}}, 4, 7, 7},
      {"inside a deletion", {{2, 8, ""}}, 5, 2, 2},
      {"after a deletion", {{2, 8, ""}}, 9, 3, 3},
      // Several edits, each in the text before all of them and in any order.
      {"between two edits", {{7, 9, "Z"}, {1, 2, "AAA"}}, 5, 7, 7},
      {"inside the second of two", {{1, 2, "AAA"}, {7, 9, "Z"}}, 8, 9, 10},
      {"after both", {{7, 9, "Z"}, {1, 2, "AAA"}}, 10, 11, 11},
      {"inside the first, before the second", {{1, 4, ""}, {6, 6, "q"}}, 2, 1, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_offset(c.edits, c.offset, Bias::Before), c.before) << c.what;
    EXPECT_EQ(map_offset(c.edits, c.offset, Bias::After), c.after) << c.what;
  }
}

TEST(ClampOffset, StaysInTheTextOnACharacterBoundary) {
  const std::string text = "a\xC3\xA9z";  // a, é (two bytes), z
  EXPECT_EQ(clamp_offset(text, 0), 0u);
  EXPECT_EQ(clamp_offset(text, 2), 1u);
  EXPECT_EQ(clamp_offset(text, 3), 3u);
  EXPECT_EQ(clamp_offset(text, 99), 4u);
}

}  // namespace
}  // namespace pennet_editor::state
