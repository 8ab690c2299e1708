#include "base/ascii.h"

#include <gtest/gtest.h>

#include <cctype>

namespace base::ascii {
namespace {

// Every byte classifies and maps as <cctype> does in the "C" locale; UTF-8 bytes belong to no class.
TEST(Ascii, AgreesWithTheCLocaleOnEveryByte) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    EXPECT_EQ(is_digit(c), std::isdigit(b) != 0) << b;
    EXPECT_EQ(is_alpha(c), std::isalpha(b) != 0) << b;
    EXPECT_EQ(is_alnum(c), std::isalnum(b) != 0) << b;
    EXPECT_EQ(is_punct(c), std::ispunct(b) != 0) << b;
    EXPECT_EQ(is_blank(c), std::isblank(b) != 0) << b;
    EXPECT_EQ(is_space(c), std::isspace(b) != 0) << b;
    EXPECT_EQ(hex_value(c) >= 0, std::isxdigit(b) != 0) << b;
    EXPECT_EQ(lower(c), static_cast<char>(std::tolower(b))) << b;
    EXPECT_EQ(upper(c), static_cast<char>(std::toupper(b))) << b;
    EXPECT_EQ(lower(static_cast<unsigned char>(b)), std::tolower(b)) << b;
  }
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('9'), 9);
  EXPECT_EQ(hex_value('a'), 10);
  EXPECT_EQ(hex_value('F'), 15);
}

TEST(Ascii, TextCase) {
  EXPECT_EQ(lower("ReadMe.MD \xC3\x89t\xC3\xA9"), "readme.md \xC3\x89t\xC3\xA9");  // É stays
  EXPECT_EQ(upper("true \xC3\xA9t\xC3\xA9"), "TRUE \xC3\xA9T\xC3\xA9");            // é stays
  EXPECT_EQ(trim_blanks(" \t info = 1\t "), "info = 1");
  EXPECT_EQ(trim_blanks(" \t "), "");
  EXPECT_EQ(trim_blanks("\nx\n"), "\nx\n");  // line breaks are no blanks
  EXPECT_TRUE(iequals("GLTF", "gltf"));
  EXPECT_TRUE(iequals("", ""));
  EXPECT_FALSE(iequals("gltf", "glb"));
  EXPECT_FALSE(iequals("\xC3\x89", "\xC3\xA9"));  // É and é differ outside ASCII
}

}  // namespace
}  // namespace base::ascii
