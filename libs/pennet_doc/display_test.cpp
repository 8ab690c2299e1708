#include "pennet_doc/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/utf8.h"
#include "pennet_doc/projection_check.h"

namespace pennet_doc::display {
namespace {

// A segment written so that its kind shows: plain text as is, styled text behind its flags in parentheses
// (s strong, e emphasis, x strikethrough, c code, l link), marks in angle brackets, labels in braces.
std::string describe(const Projection& p, const Segment& s) {
  std::string bytes = p.text.substr(s.display_start, s.length);
  switch (s.kind.tag) {
    case SegmentKind::Tag::Mark: return "<" + bytes + ">";
    case SegmentKind::Tag::Label: return "{" + bytes + "}";
    case SegmentKind::Tag::Text: {
      std::string flags;
      const Style& st = s.kind.style;
      if (st.strong) flags += 's';
      if (st.emphasis) flags += 'e';
      if (st.strikethrough) flags += 'x';
      if (st.code) flags += 'c';
      if (st.link) flags += 'l';
      return flags.empty() ? bytes : "(" + flags + ")" + bytes;
    }
  }
  return bytes;
}

std::vector<std::string> describe(const Projection& p) {
  std::vector<std::string> out;
  for (const Segment& s : p.segments) out.push_back(describe(p, s));
  return out;
}

Reveal active(std::optional<std::uint64_t> caret, std::optional<std::uint64_t> anchor = std::nullopt) {
  return Reveal{caret, anchor, true};
}

struct Case {
  const char* name;
  std::string_view text;
  std::size_t block;  // index of the block projected
  Reveal reveal;
  std::vector<std::string> segments;
};

// Which markup shows under which reveal, one case per rule.
TEST(Display, RevealRules) {
  const Case cases[] = {
      // Hidden markup takes no room: each pair of asterisks sits at one display position.
      {"strong, nothing revealed", "a **b** c", 0, Reveal{}, {"a ", "(s)b", " c"}},
      {"strong, caret after the closing marks", "a **b** c", 0, active(7), {"a ", "<**>", "(s)b", "<**>", " c"}},
      {"strong, caret before the opening marks", "a **b** c", 0, active(2), {"a ", "<**>", "(s)b", "<**>", " c"}},
      {"strong, caret outside", "a **b** c", 0, active(1), {"a ", "(s)b", " c"}},
      {"strong, anchor inside", "a **b** c", 0, active(1, 4), {"a ", "<**>", "(s)b", "<**>", " c"}},
      {"strong, caret inside but block inactive", "a **b** c", 0, Reveal{4, std::nullopt, false}, {"a ", "(s)b", " c"}},
      {"code span, caret inside", "x `y` z", 0, active(3), {"x ", "<`>", "(c)y", "<`>", " z"}},
      {"link shows its destination only when touched", "[a](u) b", 0, active(8), {"(l)a", " b"}},
      {"link, caret inside", "[a](u) b", 0, active(0), {"<[>", "(l)a", "<](u)>", " b"}},
      // Markup outside any inline construct shows whenever the block is active.
      {"setext underline, inactive", "Title\n=====", 0, Reveal{}, {"Title"}},
      {"setext underline, active", "Title\n=====", 0, active(0), {"Title", "<\n=====>"}},
      {"rule, inactive", "***", 0, Reveal{}, {}},
      {"rule, active", "***", 0, active(0), {"<***>"}},
      // A fence line shows its info string as a label while inactive, and in full while active.
      {"fenced code, inactive", "```mermaid\ngraph\n```", 0, Reveal{}, {"{mermaid}", "\n", "graph\n"}},
      {"fenced code, active", "```mermaid\ngraph\n```", 0, active(12), {"<```mermaid>", "\n", "graph\n", "<```>"}},
      // Container prefixes of continuation lines never show.
      {"quote, inactive", "> a\n> b", 0, Reveal{}, {"a", "\n", "b"}},
      {"quote, active", "> a\n> b", 0, active(2), {"a", "\n", "b"}},
      {"list marker", "- [x] done", 0, active(6), {"done"}},
      {"empty list item", "- ", 0, active(2), {}},
  };
  for (const Case& c : cases) {
    Blocks parsed = block::parse_blocks(c.text, true);
    ASSERT_LT(c.block, parsed.blocks.size()) << c.name;
    const Block& b = parsed.blocks[c.block];
    Projection p = project(c.text, b, c.reveal);
    EXPECT_EQ(describe(p), c.segments) << c.name;
    EXPECT_FALSE(p.table) << c.name;
    EXPECT_TRUE(check::projection_invariants(c.text, b, p)) << c.name;
  }
}

// The display positions of hidden runs: the text after hidden asterisks begins where the text before ends.
TEST(Display, HiddenMarksTakeNoRoom) {
  std::string_view text = "a **b** c";
  Projection p = project(text, block::parse_blocks(text, true).blocks[0], Reveal{});
  EXPECT_EQ(p.text, "a b c");
  ASSERT_EQ(p.segments.size(), 3u);
  EXPECT_EQ(p.segments[0], (Segment{0, 0, 2, SegmentKind::text({})}));
  EXPECT_EQ(p.segments[1], (Segment{4, 2, 1, SegmentKind::text({1, 0, 0, 0, 0})}));
  EXPECT_EQ(p.segments[2], (Segment{7, 3, 2, SegmentKind::text({})}));
}

// The projection reads only the pieces, so hand-made blocks show each piece kind on its own.
TEST(Display, PieceKinds) {
  std::string_view text = "0123456789";
  Block b;
  b.content_start = 0;
  b.end = 10;
  b.pieces = {Piece::text(0, 2, {}),
              Piece::prefix(2, 3),
              Piece::mark(3, 4),
              Piece::inline_mark(4, 5, {4, 7}),
              Piece::text(5, 6, {0, 1, 0, 0, 0}),
              Piece::inline_mark(6, 7, {4, 7}),
              Piece::line_break(7, 8),
              Piece::fence(8, 10, {9, 10})};
  EXPECT_EQ(describe(project(text, b, Reveal{})), (std::vector<std::string>{"01", "(e)5", "7", "{9}"}));
  EXPECT_EQ(describe(project(text, b, active(0))), (std::vector<std::string>{"01", "<3>", "(e)5", "7", "<89>"}));
  EXPECT_EQ(describe(project(text, b, active(7))),
            (std::vector<std::string>{"01", "<3>", "<4>", "(e)5", "<6>", "7", "<89>"}));

  Block empty;
  EXPECT_EQ(project(text, empty, active(0)), Projection{});
  Block fence_without_info;
  fence_without_info.end = 3;
  fence_without_info.pieces = {Piece::fence(0, 3, {3, 3})};
  EXPECT_EQ(project("```", fence_without_info, Reveal{}), Projection{});
}

// Projects every block of `text` with nothing revealed and as the active block with carets and anchors
// spread over it, checking the invariants of each projection.
// Returns the number of table blocks that did not project as tables.
int check_all_blocks(std::string_view text, std::mt19937& rng, const std::string& where) {
  Blocks parsed = block::parse_blocks(text, true);
  int raw_tables = 0;
  for (const Block& b : parsed.blocks) {
    if (b.kind == BlockKind::Table && !project(text, b, Reveal{}).table) ++raw_tables;
    auto in_block = [&] {
      std::uint64_t at = b.content_start + rng() % (b.end - b.content_start + 1);
      return base::utf8::floor_boundary(text, at);
    };
    std::vector<Reveal> reveals = {Reveal{}, Reveal{std::nullopt, std::nullopt, true},
                                   Reveal{b.content_start, std::nullopt, true}, Reveal{b.end, std::nullopt, true}};
    for (int k = 0; k < 3; ++k) reveals.push_back(Reveal{in_block(), std::nullopt, true});
    reveals.push_back(Reveal{in_block(), in_block(), true});
    for (const Reveal& reveal : reveals) {
      Projection p = project(text, b, reveal);
      EXPECT_TRUE(check::projection_invariants(text, b, p))
          << where << ", block at " << b.content_start << ".." << b.end << ", caret " << reveal.caret.value_or(~0ull)
          << ", active " << reveal.block_active;
      // Only the table projection may add bytes of its own, the line feeds between cells.
      if (!p.table) {
        EXPECT_EQ(p.text.size(), [&] {
          std::uint64_t n = 0;
          for (const Segment& s : p.segments) n += s.length;
          return n;
        }()) << where;
      }
    }
  }
  return raw_tables;
}

// Property: the blocks of every note of the corpus, and of the notes that random edits make of them,
// project with the invariants kept, with and without reveal.
TEST(DisplayProperty, CorpusBlocksKeepTheInvariants) {
  auto entries = base::fs::list_dir(PENNET_FIXTURES "/corpus");
  ASSERT_TRUE(entries) << entries.error().message();
  std::sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  const std::string_view snippets[] = {"*",  "**",     "`", "|", "\n",   "> ",         "- ",      "# ",  "```\n",
                                       "~~", "[x](y)", "é", " ", "\r\n", "\U0001F600", "|---|\n", "1. ", "![m](m.glb)"};
  std::mt19937 rng(20261217);
  std::size_t notes = 0;
  for (const auto& entry : *entries) {
    if (entry.name.size() < 3 || entry.name.substr(entry.name.size() - 3) != ".md") continue;
    auto read = base::fs::read_file(PENNET_FIXTURES "/corpus/" + entry.name, 1 << 20);
    ASSERT_TRUE(read) << entry.name;
    std::string text = *read;
    ++notes;
    // Every table of the corpus reads as a table, in a quote or a list item too.
    EXPECT_EQ(check_all_blocks(text, rng, entry.name), 0) << entry.name;
    for (int edit = 0; edit < 30; ++edit) {
      std::uint64_t at = base::utf8::floor_boundary(text, rng() % (text.size() + 1));
      std::uint64_t end = base::utf8::floor_boundary(text, std::min<std::uint64_t>(text.size(), at + rng() % 6));
      text.replace(at, end - at, snippets[rng() % std::size(snippets)]);
      check_all_blocks(text, rng, entry.name + " after edit " + std::to_string(edit));
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(notes, 5u);
}

}  // namespace
}  // namespace pennet_doc::display
