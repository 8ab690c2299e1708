// Folding the event stream into top-level blocks with pieces.
#include "pennet_doc/block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pennet_doc::block {
namespace {

// Each block is expected in the form block::describe gives it: kind, marker, line start, content start,
// end, level, depths and pieces.
struct Case {
  std::string name;
  std::string text;
  std::vector<std::string> blocks;
};

void check(const Case& c, bool at_start = true) {
  SCOPED_TRACE(c.name);
  const Blocks parsed = parse_blocks(c.text, at_start);
  std::vector<std::string> got;
  for (const Block& b : parsed.blocks) {
    got.push_back(describe(b));
    EXPECT_EQ(coverage_fault(b, c.text), "");
  }
  EXPECT_EQ(got, c.blocks);
}

TEST(Blocks, Headings) {
  const Case cases[] = {
      // The '# ' before the content start belongs to no piece.
      {"atx", "# Title", {"heading heading(1) line 0 content 2 end 7 level 1: text 2..7"}},
      {"setext", "Title\n=====", {"heading heading(1) line 0 content 0 end 11 level 1: text 0..5, mark 5..11"}},
      {"empty atx", "# ", {"heading heading(1) line 0 content 2 end 2 level 1:"}},
      {"closing run", "## a ##", {"heading heading(2) line 0 content 3 end 7 level 2: text 3..4, mark 4..7"}},
      {"indented", "  ### x", {"heading heading(3) line 0 content 6 end 7 level 3: text 6..7"}},
      {"in an item", "- # H", {"heading heading(1) line 0 content 4 end 5 level 1 list 1: text 4..5"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Blocks, ListItemsCarryTheirMarkerOnTheirFirstBlock) {
  const Case cases[] = {
      {"task checked", "- [x] done", {"paragraph task(x) line 0 content 6 end 10 list 1: text 6..10"}},
      {"task open", "- [ ] next", {"paragraph task( ) line 0 content 6 end 10 list 1: text 6..10"}},
      // The shown number counts from the list's first number, not from each item's own digits.
      {"ordered",
       "3. a\n3. b",
       {"paragraph ordered(3) line 0 content 3 end 4 list 1: text 3..4",
        "paragraph ordered(4) line 5 content 8 end 9 list 1: text 8..9"}},
      {"nested",
       "- a\n  - b",
       {"paragraph bullet line 0 content 2 end 3 list 1: text 2..3",
        "paragraph bullet line 4 content 8 end 9 list 2: text 8..9"}},
      {"empty item", "- ", {"paragraph bullet line 0 content 2 end 2 list 1:"}},
      {"empty ordered item then text",
       "1.\n\ntext",
       {"paragraph ordered(1) line 0 content 2 end 2 list 1:", "paragraph line 4 content 4 end 8: text 4..8"}},
      {"second block of an item",
       "- a\n\n  b",
       {"paragraph bullet line 0 content 2 end 3 list 1: text 2..3",
        "paragraph line 5 content 7 end 8 list 1: text 7..8"}},
      // The quoted paragraph comes first; the item's bullet goes to an empty paragraph at the line's end.
      {"quote in an item",
       "- > q",
       {"paragraph line 0 content 4 end 5 list 1 quote 1: text 4..5",
        "paragraph bullet line 0 content 5 end 5 list 1:"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Blocks, ContinuationLinesAndBreaks) {
  const Case cases[] = {
      {"quote",
       "> a\n> b",
       {"paragraph line 0 content 2 end 7 quote 1: text 2..3, break 3..4, prefix 4..6, text 6..7"}},
      // The carriage return of a CRLF break is markup outside every construct.
      {"crlf", "a\r\nb\r\n", {"paragraph line 0 content 0 end 4: text 0..1, mark 1..2, break 2..3, text 3..4"}},
      {"hard break", "a  \nb", {"paragraph line 0 content 0 end 5: text 0..1, mark 1..3, break 3..4, text 4..5"}},
      {"item continuation",
       "- a\n  b",
       {"paragraph bullet line 0 content 2 end 7 list 1: text 2..3, break 3..4, prefix 4..6, text 6..7"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Blocks, InlineConstructs) {
  const Case cases[] = {
      // One blank is stripped from each side of a code span; it becomes a mark of the span.
      {"code span",
       "` a `",
       {"paragraph line 0 content 0 end 5: inline 0..2 in 0..5, text:code 2..3, inline 3..5 in 0..5"}},
      // A span made only of blanks keeps them as code text.
      {"blank code span",
       "`  `",
       {"paragraph line 0 content 0 end 4: inline 0..1 in 0..4, text:code 1..3, inline 3..4 in 0..4"}},
      {"nested emphasis",
       "**a *b***",
       {"paragraph line 0 content 0 end 9: inline 0..2 in 0..9, text:strong 2..4, inline 4..5 in 4..7, "
        "text:strong,emphasis 5..6, inline 6..9 in 0..9"}},
      {"link",
       "[a](u) ~~b~~",
       {"paragraph line 0 content 0 end 12: inline 0..1 in 0..6, text:link 1..2, inline 2..6 in 0..6, text 6..7, "
        "inline 7..9 in 7..12, text:strikethrough 9..10, inline 10..12 in 7..12"}},
      // An escaped character is a text run of its own; the backslash is markup.
      {"escape and inline html",
       "\\* <b>",
       {"paragraph line 0 content 0 end 6: mark 0..1, text 1..2, text 2..3, text:code 3..6"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Blocks, CodeRulesTablesAndRawBlocks) {
  // Code text keeps the style around it (none); its line feeds belong to the text.
  const Case cases[] = {
      {"fenced",
       "```mermaid\ngraph\n```",
       {"code block line 0 content 0 end 20: fence 0..10 info 3..10, break 10..11, text 11..17, fence 17..20 info "
        "20..20"}},
      {"fence info trimmed",
       "~~~ x y \nz\n~~~",
       {"code block line 0 content 0 end 14: fence 0..8 info 4..7, break 8..9, text 9..11, fence 11..14 info 14..14"}},
      {"fenced in a quote",
       "> ```\n> a\n> ```",
       {"code block line 0 content 2 end 15 quote 1: fence 2..5 info 5..5, break 5..6, prefix 6..8, text 8..10, fence "
        "10..15 info 15..15"}},
      {"indented", "    a\n    b", {"code block line 0 content 4 end 11: text 4..6, prefix 6..10, text 10..11"}},
      {"rule", "***", {"rule line 0 content 0 end 3: mark 0..3"}},
      {"table", "| a |\n|---|\n| b |", {"table line 0 content 0 end 17: text:code 0..17"}},
      {"html block", "<div>\nx\n</div>", {"raw line 0 content 0 end 14: text:code 0..14"}},
      {"footnote definition",
       "[^1]: note\n\nafter",
       {"raw line 0 content 0 end 10: text:code 0..10", "paragraph line 12 content 12 end 17: text 12..17"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Blocks, FrontMatterOnlyAtTheStart) {
  const Case with = {"front matter",
                     "---\na: 1\n---\n# H",
                     {"raw line 0 content 0 end 12: text:code 0..12",
                      "heading heading(1) line 13 content 15 end 16 level 1: text 15..16"}};
  check(with);
  const Case without = {"not at start",
                        "---\na: 1\n---\n# H",
                        {"rule line 0 content 0 end 3: mark 0..3",
                         "heading heading(2) line 4 content 4 end 12 level 2: text 4..8, mark 8..12",
                         "heading heading(1) line 13 content 15 end 16 level 1: text 15..16"}};
  check(without, false);
  const Case unclosed = {"unclosed",
                         "---\na: 1\n",
                         {"rule line 0 content 0 end 3: mark 0..3", "paragraph line 4 content 4 end 8: text 4..8"}};
  check(unclosed);
}

TEST(Blocks, FrontMatterEnd) {
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"---\na\n---\nrest", 9},
      {"---\r\na\r\n...\r\n", 11},
      {"---\n---", 7},
      {"---\na\n--- \n", std::nullopt},  // the closing line must be exactly the mark
      {"---\na\n", std::nullopt},
      {"--- \na\n---", std::nullopt},
      {"---", std::nullopt},
      {"", std::nullopt},
      {"x\n---\na\n---", std::nullopt},
  };
  for (const auto& [text, end] : cases) EXPECT_EQ(front_matter_end(text), end) << text;
}

TEST(Blocks, LineStartAndTrimmedLineEnd) {
  EXPECT_EQ(line_start("ab\ncd", 4), 3u);
  EXPECT_EQ(line_start("ab\ncd", 3), 3u);
  EXPECT_EQ(line_start("ab\ncd", 2), 0u);
  EXPECT_EQ(line_start("", 0), 0u);
  EXPECT_EQ(line_start("a\n", 99), 2u);
  EXPECT_EQ(trim_line_end("a\r\n\r\n", 0, 5), 1u);
  EXPECT_EQ(trim_line_end("a\r\n", 2, 3), 2u);
  EXPECT_EQ(trim_line_end("a\n", 0, 9), 1u);
}

// Every definition is found with its normalised label, at its line, in text order; duplicates too, as the
// reparse counts on them when one of two goes.
TEST(Blocks, Definitions) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", ""},
      {"a[^1] note", ""},
      {"[a]: /url\n\ntext", "link a at 0; "},
      {"> [B  c]: /url", "link b c at 2; "},
      {"x ]: y", ""},
      {"a\n[x]: /u", ""},
      {"[a]: /1\n[A]: /2\n", "link a at 0; link a at 8; "},
      {"[^N]: note\n\nsee [^N]", "footnote n at 0; "},
      {"---\nt: 1\n---\n[x]: /u", "link x at 13; "},
      {"t\n\n[^f]: one\n\n[l]: /u", "footnote f at 3; link l at 14; "},
  };
  for (const auto& [text, want] : cases) {
    std::string got;
    for (const markdown::Label& d : parse_blocks(text, true).definitions) {
      got += (d.footnote ? "footnote " : "link ") + d.label + " at " + std::to_string(d.at) + "; ";
    }
    EXPECT_EQ(got, want) << text;
  }
}

// A block records the labels its bracketed text was looked up under, defined or not; an inline link looks up
// none.
TEST(Blocks, ReferenceBits) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"plain", 0},
      {"[t](/u)", 0},
      // An undefined footnote reference is looked up as a link as well.
      {"see [X] and [^y]", label_bit("x") | label_bit("y") | label_bit("^y")},
      {"[a][B]", label_bit("b")},
      {"[^y]: z\n\n[^Y]", label_bit("y")},
  };
  for (const auto& [text, bits] : cases) {
    const Blocks parsed = parse_blocks(text, true);
    EXPECT_EQ(parsed.blocks.back().references, bits) << text;
  }
}

// Absurd nesting stays at the top of the depth range instead of wrapping round to a top-level block.
TEST(Blocks, DeepNestingSaturates) {
  const std::string text = std::string(300, '>') + " a";
  const Blocks parsed = parse_blocks(text, true);
  ASSERT_EQ(parsed.blocks.size(), 1u);
  EXPECT_EQ(parsed.blocks[0].quote_depth, 255);
  EXPECT_EQ(coverage_fault(parsed.blocks[0], text), "");
}

std::string repeat(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// Container prefixes stacked on one line fold with work proportional to the text: each level closes a block
// of its own, and none of them may read the whole line or walk every container around it again.
TEST(Blocks, StackedContainerPrefixesFoldInLinearWork) {
  const std::pair<const char*, std::string_view> units[] = {
      {"quotes and bullets", "> - "},
      {"bullets", "- "},
      {"ordered", "1. "},
      {"ordered parens", "1) "},
      {"quotes", "> "},
      {"quotes without blanks", ">"},
      {"quotes and ordered", ">1. "},
      {"mixed", "- 1. > * 3) + "},
  };
  for (const auto& [name, unit] : units) {
    std::uint64_t small = 0;
    std::uint64_t large = 0;
    const std::string s = repeat(unit, 1000) + "x\n" + repeat(unit, 1000) + "y";
    const std::string l = repeat(unit, 4000) + "x\n" + repeat(unit, 4000) + "y";
    parse_blocks(s, true, small);
    const Blocks parsed = parse_blocks(l, true, large);
    // Linear work grows 4x; a quadratic fold would grow 16x.
    EXPECT_LT(large, small * 6) << name << ": " << small << " -> " << large;
    EXPECT_LT(large, l.size() * 200) << name;
    for (const Block& b : parsed.blocks) ASSERT_EQ(coverage_fault(b, l), "") << name;
  }
}

TEST(Blocks, PieceStaysCompact) { EXPECT_EQ(sizeof(Piece), 24u); }

// A BlockList reads as the plain list it stands for: the same blocks, with every move and replacement
// applied, whatever order runs are read and brought up to date in. A plain vector, moved offset by offset,
// is the model; replacements insert and remove a few blocks or many (across runs), and moves go both ways.
TEST(BlockListTest, ReadsAsThePlainListAfterMovesAndReplacements) {
  std::string note;
  for (int i = 0; i < 300; ++i) {
    note += "Para " + std::to_string(i) + " with *some* `code`\n\n- item\n  - inner\n\n";
  }
  const std::vector<Block> parsed = parse_blocks(note, true).blocks;
  const auto moved = [](Block b, std::uint64_t delta) {
    b.line_start += delta;
    b.end += delta;
    b.content_start += delta;
    for (Piece& p : b.pieces) {
      p.start += delta;
      p.end += delta;
    }
    return b;
  };
  std::vector<Block> model = parsed;
  BlockList list(parsed);
  ASSERT_EQ(list, model);
  std::mt19937 rng(99);
  for (int step = 0; step < 600; ++step) {
    const std::size_t n = model.size();
    if (rng() % 2 == 0) {
      const std::size_t from = rng() % (n + 1);
      const std::uint64_t delta = rng() % 2 ? rng() % 50 : std::uint64_t{0} - rng() % 50;
      list.shift(from, delta);
      for (std::size_t i = from; i < n; ++i) model[i] = moved(model[i], delta);
    } else {
      const std::size_t first = rng() % (n + 1);
      const std::size_t last = std::min(n, first + (rng() % 4 == 0 ? rng() % 400 : rng() % 3));
      std::vector<Block> with;
      const std::size_t count = rng() % (rng() % 4 == 0 ? 300 : 4);
      for (std::size_t k = 0; k < count; ++k) with.push_back(parsed[rng() % parsed.size()]);
      list.replace(first, last, with);
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                  model.begin() + static_cast<std::ptrdiff_t>(last));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(first), with.begin(), with.end());
    }
    ASSERT_EQ(list.size(), model.size()) << step;
    // A few reads between changes leave most runs behind, so later changes meet runs in both states.
    for (int r = 0; r < 3 && !model.empty(); ++r) {
      const std::size_t i = rng() % model.size();
      ASSERT_EQ(list[i], model[i]) << "step " << step << " block " << i;
    }
    if (step % 50 == 49) {
      ASSERT_EQ(list, model) << step;
      ASSERT_EQ(list.to_vector(), model) << step;
    }
  }
  ASSERT_EQ(list, model);
  // Iterators walk the blocks in order and work with the standard searches.
  std::vector<Block> walked(list.begin(), list.end());
  EXPECT_EQ(walked, model);
  if (!model.empty()) {
    const std::uint64_t p = model[model.size() / 2].end;
    const auto it = std::partition_point(list.begin(), list.end(), [&](const Block& b) { return b.end < p; });
    const auto expected = std::partition_point(model.begin(), model.end(), [&](const Block& b) { return b.end < p; });
    EXPECT_EQ(it - list.begin(), expected - model.begin());
  }
}

// Removing most blocks of every run leaves many short runs, which the list then cuts anew; the blocks
// (and moves still pending on some runs) come through unchanged.
TEST(BlockListTest, ShortRunsAreCutAnew) {
  std::string note;
  for (int i = 0; i < 3000; ++i) note += "Line " + std::to_string(i) + "\n\n";
  std::vector<Block> model = parse_blocks(note, true).blocks;
  ASSERT_EQ(model.size(), 3000u);
  BlockList list(model);
  list.shift(1500, 7);
  for (std::size_t i = 1500; i < model.size(); ++i) {
    model[i].line_start += 7;
    model[i].end += 7;
    model[i].content_start += 7;
    for (Piece& p : model[i].pieces) {
      p.start += 7;
      p.end += 7;
    }
  }
  // Runs start as 128 blocks each: keep the first block of each and remove the rest, run by run.
  for (std::size_t kept = 0; kept < model.size(); ++kept) {
    const std::size_t last = std::min(model.size(), kept + 1 + 127);
    list.replace(kept + 1, last, {});
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(kept + 1),
                model.begin() + static_cast<std::ptrdiff_t>(last));
    ASSERT_EQ(list.size(), model.size());
  }
  EXPECT_EQ(list, model);
}

// The list's own search finds what std::partition_point finds on the plain list, also while runs are behind
// on moves: forward moves keep the block ends sorted, and rebuilding runs around unchanged blocks reshapes
// them.
TEST(BlockListTest, PartitionPointAgreesWithThePlainList) {
  std::string note;
  for (int i = 0; i < 500; ++i) note += "Line " + std::to_string(i) + "\n\n";
  std::vector<Block> model = parse_blocks(note, true).blocks;
  BlockList list(model);
  std::mt19937 rng(5);
  for (int step = 0; step < 300; ++step) {
    const std::size_t from = rng() % (model.size() + 1);
    if (rng() % 2 == 0) {
      const std::uint64_t delta = rng() % 40;
      list.shift(from, delta);
      for (std::size_t i = from; i < model.size(); ++i) {
        model[i].line_start += delta;
        model[i].end += delta;
        model[i].content_start += delta;
        for (Piece& p : model[i].pieces) {
          p.start += delta;
          p.end += delta;
        }
      }
    } else {
      const std::size_t last = std::min(model.size(), from + rng() % 300);
      list.replace(from, last,
                   std::vector<Block>(model.begin() + static_cast<std::ptrdiff_t>(from),
                                      model.begin() + static_cast<std::ptrdiff_t>(last)));
    }
    const std::uint64_t p = rng() % (model.back().end + 10);
    const auto before = [&](const Block& b) { return b.end < p; };
    ASSERT_EQ(list.partition_point(before),
              static_cast<std::size_t>(std::partition_point(model.begin(), model.end(), before) - model.begin()))
        << step;
  }
  EXPECT_EQ(list, model);
}

}  // namespace
}  // namespace pennet_doc::block
