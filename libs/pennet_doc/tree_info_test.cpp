#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/temp_dir.h"
#include "pennet_doc/tree.h"

namespace pennet_doc::tree {
namespace {

// A note's title is its first level-1 heading and its excerpt the first 80 characters of the first
// paragraph with text, read from the note's first 8192 bytes after any front matter.
TEST(ReadDocInfo, TitleAndExcerpt) {
  base::TempDir dir;
  struct Case {
    std::string text;
    std::optional<std::string> title;
    std::string excerpt;
  };
  const std::string hundred = std::string(90, 'x') + "0123456789";
  for (const Case& c : std::vector<Case>{
           {"---\ntitle: x\n---\n# Real\n\nBody", "Real", "Body"},
           {"---\nsummary\n\nmore\n---\n# Real\n\nBody", "Real", "Body"},
           // Front matter is only recognised with bare line feeds.
           {"---\r\nsummary\r\n\r\nmore\r\n---\r\n# Real\r\n\r\nBody", "Real", "summary"},
           {"Intro text\n# Title\nmore", "Title", "Intro text"},
           {"## Sub", std::nullopt, ""},
           {"a *b*\nd", std::nullopt, "a b d"},
           {"# One\n# Two\n\nfirst `code` and [link](u) and ![img](i.png) <b>html</b>  \nnext", "One",
            "first code and link and img html next"},
           {hundred, std::nullopt, hundred.substr(0, 80)},
           {std::string(30, 'x') + std::string(30, 'e') + "éééééééééééééééééééééééééééé", std::nullopt,
            std::string(30, 'x') + std::string(30, 'e') + "éééééééééééééééééééé"},
           // Tight list items and table cells are not paragraphs.
           {"- item\n- item\n\n| a | b |\n|---|---|\n| c | d |\n\nreal", std::nullopt, "real"},
           {"![](empty.png)\n\nsecond", std::nullopt, "second"},
           {std::string(8192, '\n') + "# Late\n\nlate", std::nullopt, ""},
           // A character cut at byte 8192 ends the text as U+FFFD.
           {"# " + std::string(8189, 'a') + "é", std::string(8189, 'a') + "\uFFFD", ""},
       }) {
    std::string path = dir.write("n.md", c.text);
    FileTime time{1'700'000'000, 5};
    DocInfo info = read_doc_info(path, time);
    EXPECT_EQ(info.title, c.title) << c.text.substr(0, 60);
    EXPECT_EQ(info.excerpt, c.excerpt) << c.text.substr(0, 60);
    EXPECT_EQ(info.modified, time);
  }
}

TEST(ReadDocInfo, UnreadableNoteKeepsItsTime) {
  base::TempDir dir;
  DocInfo info = read_doc_info(dir.file("missing.md"), FileTime{7, 8});
  EXPECT_EQ(info, (DocInfo{std::nullopt, "", FileTime{7, 8}}));
}

}  // namespace
}  // namespace pennet_doc::tree
