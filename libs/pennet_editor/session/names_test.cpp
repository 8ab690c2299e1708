#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "pennet_editor/session.h"

namespace pennet_editor::session {
namespace {

using base::ScopedEnv;
using base::TempDir;

// Only the first non-blank line is looked at; its leading marks, one list marker and inline marks go.
TEST(NoteNames, TitleOf) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"## My *notes*", "My notes"},
           {"- [x] Buy milk", "Buy milk"},
           {"- [ ] Buy milk", "Buy milk"},
           {"- [X] Buy milk", "X Buy milk"},  // only a lower-case x makes a task marker
           {"> Quote", "Quote"},
           {"#", std::nullopt},
           {"**", std::nullopt},
           {"---", "---"},
           {"", std::nullopt},
           {" \n\t\r\n\u3000\n", std::nullopt},
           {"\n\n  # Title  \r\nbody", "Title"},
           {"# \nSecond", std::nullopt},
           {"* star item", "star item"},
           {"+ plus item", "+ plus item"},
           {"1. numbered", "1. numbered"},
           {"- - twice", "- twice"},
           {"# [link](x) `code` ~~s~~ _e_", "link(x) code s e"},
           {"#Tight", "Tight"},
           {"title\r", "title"},
       }) {
    EXPECT_EQ(title_of(c.text), c.want) << c.text;
  }
}

TEST(NoteNames, Slug) {
  const std::string long_title(70, 'a');
  // 59 letters, then "İ", whose lower case is two characters: the slug ends at 61.
  const std::string dotted = std::string(59, 'a') + "İbc";
  struct Case {
    std::string title;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"Plans for 2025!", "plans-for-2025"},
           {"Ça va?", "ça-va"},
           {"***", "untitled"},
           {"", "untitled"},
           {"(draft) Notes", "draft-notes"},
           {"a -- b", "a-b"},
           {"Ⅻ ½ ٣", "ⅻ-½-٣"},
           {"日本語 メモ", "日本語-メモ"},
           {long_title, std::string(60, 'a')},
           {std::string(59, 'a') + " b", std::string(59, 'a')},
           {std::string(58, 'a') + " bcd", std::string(58, 'a') + "-b"},
           {dotted, std::string(59, 'a') + "i\u0307"},
           {"bad \xff byte", "bad-byte"},
       }) {
    EXPECT_EQ(slug(c.title), c.want) << c.title;
  }
}

TEST(NoteNames, FreeName) {
  TempDir dir;
  const std::string n = dir.path();
  EXPECT_EQ(free_name(n, "slug"), n + "/slug.md");
  dir.write("slug.md", "");
  dir.write("slug-2.md", "");
  EXPECT_EQ(free_name(n, "slug"), n + "/slug-3.md");
  // The note's own file counts as free, however its path is spelled.
  EXPECT_EQ(free_name(n, "slug", n + "/slug.md"), n + "/slug.md");
  EXPECT_EQ(free_name(n, "slug", n + "//slug-2.md"), n + "/slug-2.md");
  EXPECT_EQ(free_name(n, "slug", std::string_view(n + "/other.md")), n + "/slug-3.md");
  // A folder of that name is taken too.
  ASSERT_TRUE(base::fs::create_dirs(n + "/dir.md"));
  EXPECT_EQ(free_name(n, "dir"), n + "/dir-2.md");
}

// Links go up with ".." from the base and down to the target; spaces and the brackets that would end or
// open a link destination are percent-encoded.
TEST(NoteNames, RelativeLink) {
  struct Case {
    std::string base;
    std::string target;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"/n/a", "/n/b/c d.md", "../b/c%20d.md"},
           {"/n", "/n/x.md", "x.md"},
           {"/n/", "/n//x.md", "x.md"},
           {"/n/a", "/n/b.md", "../b.md"},
           {"/n/a/b", "/m/x.md", "../../../m/x.md"},
           {"/n", "/n/notes (old)/<x>.md", "notes%20%28old%29/%3Cx%3E.md"},
           {"/n", "/n/bad\xff.md", "bad\uFFFD.md"},
       }) {
    EXPECT_EQ(relative_link(c.base, c.target), c.want) << c.base << " -> " << c.target;
  }
}

TEST(NoteNames, Tilde) {
  {
    ScopedEnv env({{"HOME", "/home/a"}});
    EXPECT_EQ(tilde("/home/a"), "~");
    EXPECT_EQ(tilde("/home/a/"), "~");
    EXPECT_EQ(tilde("/home/a/Documents/x.md"), "~/Documents/x.md");
    EXPECT_EQ(tilde("/home//a/./b"), "~/b");
    EXPECT_EQ(tilde("/home/ab/x.md"), "/home/ab/x.md");
    EXPECT_EQ(tilde("/other/\xff.md"), "/other/\uFFFD.md");
  }
  {
    ScopedEnv env({{"HOME", std::nullopt}});
    EXPECT_EQ(tilde("/home/a/x.md"), "/home/a/x.md");
  }
  {
    ScopedEnv env({{"HOME", ""}});
    EXPECT_EQ(tilde("/home/a/x.md"), "/home/a/x.md");
  }
}

// Elsewhere than macOS the Trash is the desktop's, reached through the handler the UI layer installs.
#if !defined(__APPLE__)
TEST(NoteNames, TrashThroughHandler) {
  set_trash_handler(nullptr);
  auto none = trash("/n/a.md");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "Couldn't move it to the Trash");

  std::vector<std::string> asked;
  set_trash_handler([&](std::string_view p) -> base::Result<void> {
    asked.emplace_back(p);
    if (p == "/n/locked.md") return base::fail("Permission denied");
    return {};
  });
  EXPECT_TRUE(trash("/n/a.md"));
  auto failed = trash("/n/locked.md");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "Couldn't move it to the Trash: Permission denied");
  EXPECT_EQ(asked, (std::vector<std::string>{"/n/a.md", "/n/locked.md"}));
  set_trash_handler(nullptr);
}
#endif

}  // namespace
}  // namespace pennet_editor::session
