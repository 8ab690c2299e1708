// Incremental reparse: a window between safe boundaries is parsed again, the rest is shifted, and the
// result is always what a full parse of the new text gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/fs.h"
#include "base/utf8.h"
#include "pennet_doc/block.h"

namespace pennet_doc::block {
namespace {

// A value no parse writes into a paragraph's heading level. A block that still carries it after a reparse
// was kept, not parsed again.
constexpr std::uint8_t kStamp = 99;

struct Note {
  std::string text;
  std::vector<Block> blocks;
  Definitions definitions;

  explicit Note(std::string t) : text(std::move(t)) {
    Blocks b = parse_blocks(text, true);
    blocks = std::move(b.blocks);
    definitions = std::move(b.definitions);
  }

  void stamp_all() {
    for (Block& b : blocks) b.heading_level = kStamp;
  }

  // Replaces `removed_length` bytes at `at` with `inserted` and reparses.
  Replaced edit(std::uint64_t at, std::uint64_t removed_length, std::string_view inserted) {
    const std::string removed = text.substr(at, removed_length);
    text.replace(at, removed_length, inserted);
    return reparse(blocks, definitions, text, at, removed, inserted.size());
  }

  // The blocks with the stamps of kept ones taken off again: what a full parse gives when the reparse is
  // right (the notes stamped hold no headings).
  std::vector<Block> unstamped() const {
    std::vector<Block> out = blocks;
    for (Block& b : out) {
      if (b.heading_level == kStamp) b.heading_level = 0;
    }
    return out;
  }

  std::vector<bool> kept() const {
    std::vector<bool> out;
    for (const Block& b : blocks) out.push_back(b.heading_level == kStamp);
    return out;
  }
};

// Four paragraphs: appending to the third parses again only from the second to the fourth's line start;
// the first stays as it was and the fourth is kept with every offset shifted.
TEST(Reparse, OnlyTheWindowIsParsedAgain) {
  Note note("a\n\nb\n\nc\n\nd");
  const Block d_before = note.blocks[3];
  note.stamp_all();
  // A mark, which plain typing inside the paragraph's text would not be: the window is parsed again.
  note.edit(7, 0, "*");
  EXPECT_EQ(note.text, "a\n\nb\n\nc*\n\nd");
  EXPECT_EQ(note.kept(), (std::vector<bool>{true, false, false, true}));
  const Block& d = note.blocks[3];
  EXPECT_EQ(d.line_start, d_before.line_start + 1);
  EXPECT_EQ(d.content_start, d_before.content_start + 1);
  EXPECT_EQ(d.end, d_before.end + 1);
  ASSERT_EQ(d.pieces.size(), 1u);
  EXPECT_EQ(d.pieces[0].start, 10u);
  EXPECT_EQ(note.blocks[2].end, 8u);
}

// Kept blocks move with every offset, payloads included.
TEST(Reparse, KeptBlocksShiftTheirPayloads) {
  Note note("a\n\nb\n\n*x* `y`\n\n```js\nz\n```");
  note.edit(0, 1, "long");
  const Blocks full = parse_blocks(note.text, true);
  EXPECT_EQ(note.blocks, full.blocks);
  note.edit(0, 4, "");
  EXPECT_EQ(note.blocks, parse_blocks(note.text, true).blocks);
}

struct WindowCase {
  std::string name;
  std::string text;
  std::uint64_t at, removed;
  std::string inserted;
  std::vector<bool> kept;  // which blocks of the result were kept rather than parsed again
};

TEST(Reparse, WindowBounds) {
  // The edits type a mark: plain text typed inside a paragraph's text takes the in-line path instead.
  const WindowCase cases[] = {
      // Inside the first block there is nothing before to start from.
      {"first block", "a\n\nb\n\nc", 0, 0, "*", {false, true, true}},
      // A list item cannot bound a window: it starts at 0 and takes the list whole.
      {"no safe block before", "- a\n\n- b\n\nc\n\nd", 10, 0, "*", {false, false, false, true}},
      {"after a safe block", "p\n\na\n\n- b\n\nc", 8, 0, "*", {true, false, false, true}},
      // A block the edit touches cannot start the window; the one before it does (and is parsed again).
      {"edit at a block's end", "p\n\na\n\nb\n\nc", 7, 0, "*", {true, false, false, true}},
      {"edit right before the last block", "p\n\na\n\nb", 6, 0, "*", {true, false, false}},
      // An indented line or one without a blank line above ends no window.
      {"indented next line", "a\n\nb\n\n c\n\nd", 3, 0, "*", {false, false, false, true}},
      {"no blank line above", "p\n\na\n\nb\n## c", 7, 0, "*", {true, false, false, false}},
      {"new blank lines", "a\n\nbc\n\nd", 4, 0, "\n\n", {false, false, false, true}},
      // A line that continued a definition's paragraph was a paragraph of its own; after a blank line the
      // edit makes, it starts a list, or a rule where it was one's underline.
      {"a blank line made after a definition", "[a]: /u\n2. it\n\nd", 7, 0, "\n", {false, true}},
      {"a blank line made above a rule", "[x]: /u \"t\"\n---\r\n\nd", 11, 0, "\n", {false, true}},
      {"joined paragraphs", "a\n\nb\n\nc\n\nd", 4, 2, "", {false, false, true}},
      {"heading ends a window", "# a\n\nb\n\n## c", 6, 0, "*", {false, false, true}},
      // A window that ends in a code block is given up for a full parse.
      {"code block last in the window", "a\n\nb\n\n    c\n\nd", 3, 0, "*", {false, false, false, false}},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    Note note(c.text);
    note.stamp_all();
    note.edit(c.at, c.removed, c.inserted);
    EXPECT_EQ(note.kept(), c.kept);
    // Kept or not, the blocks are those of a full parse (the stamps aside).
    std::vector<Block> unstamped = note.blocks;
    const Blocks full = parse_blocks(note.text, true);
    ASSERT_EQ(unstamped.size(), full.blocks.size());
    for (std::size_t i = 0; i < unstamped.size(); ++i) {
      if (c.kept[i]) unstamped[i].heading_level = full.blocks[i].heading_level;
    }
    EXPECT_EQ(unstamped, full.blocks);
  }
}

struct FullCase {
  std::string name;
  std::string text;
  std::uint64_t at, removed;
  std::string inserted;
};

// Applies the case's edit to its note, every block stamped first, and checks the result against a full parse;
// with `reparsed_whole`, every block must have been parsed again (no stamp left).
Note edited(const FullCase& c, bool reparsed_whole) {
  SCOPED_TRACE(c.name);
  Note note(c.text);
  note.stamp_all();
  note.edit(c.at, c.removed, c.inserted);
  const Blocks full = parse_blocks(note.text, true);
  EXPECT_EQ(reparsed_whole ? note.blocks : note.unstamped(), full.blocks);
  EXPECT_EQ(note.definitions, full.definitions);
  return note;
}

struct InLineCase {
  std::string name;
  std::string text;
  std::uint64_t at, removed;
  std::string inserted;
  bool in_line;  // whether the edit changes one line of a block in place
};

// The case's edit on its note: it takes the in-line path when the case says so, keeping every block, and
// gives what a full parse gives either way.
void check_in_line(const InLineCase& c) {
  SCOPED_TRACE(c.name);
  Note note(c.text);
  note.stamp_all();
  const std::string removed = note.text.substr(c.at, c.removed);
  note.text.replace(c.at, c.removed, c.inserted);
  const Replaced replaced = reparse(note.blocks, note.definitions, note.text, c.at, removed, c.inserted.size());
  EXPECT_EQ(replaced.in_line, c.in_line);
  if (c.in_line) {
    EXPECT_EQ(note.kept(), std::vector<bool>(note.blocks.size(), true));
  }
  const Blocks full = parse_blocks(note.text, true);
  EXPECT_EQ(note.unstamped(), full.blocks);
  EXPECT_EQ(note.definitions, full.definitions);
}

// An edit inside one content line of a top-level fenced code block, or one row of a table other than its
// delimiter row, that leaves the line what it was parses that line alone: every block is kept, the edited one
// changed in place. Anything else that could change the block's lines takes the window parse.
TEST(Reparse, InsideOneLineOfACodeBlockOrTable) {
  const std::string code = "a\n\n```js\nlet x;\n\nlog\n```\n\nb";
  const std::string table = "a\n\n| h | i |\n| - | -: |\n| c | `d` |\n| e | **f** |\n\nb";
  const InLineCase cases[] = {
      {"code: typed", code, 13, 0, "y", true},
      {"code: line emptied", code, 9, 6, "", true},
      {"code: blank line filled", code, 16, 0, "  x *y*", true},
      {"code: replaced at the line's end", code, 19, 1, "``", true},
      {"code: closing fence made", code, 16, 0, "```", false},
      {"code: line break typed", code, 13, 0, "\n", false},
      {"code: carriage return typed", code, 13, 0, "\r", false},
      {"code: fence line", code, 7, 0, "x", false},
      {"code: closing fence line", code, 22, 0, "x", false},
      {"code: unclosed, its last line typed", "```\nab", 5, 0, "x", true},
      {"code: unclosed, its last line emptied", "```\nab", 4, 2, "", false},
      {"code: indented fence", "  ```\nab\n  ```", 7, 0, "x", false},
      {"code: in a quote", "> ```\n> ab\n> ```", 9, 0, "x", false},
      {"table: typed in a row", table, 27, 0, "x", true},
      {"table: mark typed", table, 27, 0, "*", true},
      {"table: code span opened", table, 29, 0, "`", true},
      {"table: cell added", table, 35, 0, " g |", true},
      {"table: last row", table, 47, 1, "", true},
      {"table: pipe removed", table, 24, 1, "", false},
      {"table: link typed", table, 27, 0, "[x]", false},
      {"table: typed in the header", table, 5, 0, "x", true},
      {"table: header's last cell emptied", table, 9, 1, "", true},
      {"table: cell added to the header", table, 12, 0, " j |", false},
      {"table: header's first pipe removed", table, 3, 1, "", false},
      {"table: link typed in the header", table, 5, 0, "[x]", false},
      {"table: delimiter row", table, 15, 0, "-", false},
      {"table: line break typed", table, 27, 0, "\n", false},
  };
  for (const InLineCase& c : cases) check_in_line(c);
}

// Plain text typed or removed inside one text piece of a paragraph, in a list, a quote or at the top level,
// changes that piece alone: every block is kept, the edited one changed in place. Whatever could start or
// end an inline construct or a block, or change what a construct around the line reads, takes the window
// parse.
TEST(Reparse, InsideOneLineOfAParagraph) {
  const std::string list = "a\n\n- one two\n- [ ] three *four*\n  five\n\nb";
  const std::string quote = "> q one\n> two `c\n> d` e\n>\n> f";
  const std::string para = "p *a\nbb cc\ndd* e\nff";
  const InLineCase cases[] = {
      {"list: typed in an item", list, 6, 0, "x", true},
      {"list: typed at an item's end", list, 12, 0, "s", true},
      {"list: blank typed inside", list, 9, 0, " ", true},
      {"list: blank typed at the end", list, 12, 0, " ", true},
      {"list: word removed", list, 8, 4, "", true},
      {"list: non-ASCII typed", list, 7, 0, "é日", true},
      {"list: typed in a task", list, 22, 0, "x", true},
      {"list: typed in a lazy line", list, 37, 0, "x", true},
      {"list: at the item's first byte", list, 5, 0, "x", false},
      {"list: marker edited", list, 3, 0, "x", false},
      // The empty paragraph of the outer item follows the inner items' blocks, on the edited line.
      {"list: typed at the end of an inner item on its item's line", "- - it\n  - ab\n  - \n- c\n", 6, 0, "ab", false},
      {"list: mark typed", list, 6, 0, "*", false},
      {"list: typed beside a mark", list, 30, 0, "x", false},
      {"list: line break typed", list, 6, 0, "\n", false},
      {"quote: typed", quote, 4, 0, "x", true},
      {"quote: inside a code span over lines", quote, 16, 0, "x", false},
      {"quote: removed up to a code span", quote, 13, 1, "", false},
      {"quote: after the quote mark", quote, 10, 0, "x", false},
      {"quote: last line", quote, 29, 0, "g", true},
      {"paragraph: inside emphasis over lines", para, 9, 0, "x", true},
      {"paragraph: blank inside emphasis", para, 9, 0, " ", true},
      {"paragraph: at a line's first byte", para, 5, 0, "x", false},
      {"paragraph: last line", para, 19, 0, "g", true},
      {"paragraph: emptied line", para, 5, 5, "", false},
      {"paragraph: with a reference", "p [a]\nbb", 7, 0, "x", false},
      {"paragraph: in a definition's title", "[a]: /u\n'b c\nd'", 10, 0, "x", false},
      {"paragraph: with a tag over lines", "p <a\nb 1c\nd>", 7, 1, "", false},
      {"paragraph: in a link", "[a\nbc](/u)", 4, 0, "x", false},
      {"paragraph: an autolink made", "p wwwx.b", 5, 1, "", false},
  };
  for (const InLineCase& c : cases) check_in_line(c);
}

// Blanks and words typed or removed at the end of a line of a paragraph lay out that line's tail again: the
// blanks ending a line are no text but a mark of their own (two or more make a hard break), and on a
// paragraph's last line they lie past the block's end when the paragraph is directly in an item of a tight
// list. What could change a construct or a break, or where the list's tightness cannot be told from its
// blocks, takes the window parse.
TEST(Reparse, AtTheEndOfALineOfAParagraph) {
  const std::string tight = "a\n\n- one two\n- three  \n  four\n- five six \n\nb";
  const std::string loose = "- one\n\n- two three\n- four \n";
  const std::string quote = "> q one\n> two *s\n> t*\n> u v \n>\n> w";
  const std::string para = "p *a\nbb cc \ndd* e\nff gg\nhh\\\nii";
  const std::string nested = "- a\n  > b c\n  > d\n- e";
  const InLineCase cases[] = {
      {"tight: letter after a blank at an item's end", "- one \n- two", 6, 0, "x", true},
      {"tight: second blank at an item's end", "- one \n- two", 6, 0, " ", true},
      {"tight: blank removed at an item's end", "- one \n- two", 5, 1, "", true},
      {"tight: last letter removed", tight, 11, 1, "", true},
      {"tight: word removed up to the blank", tight, 9, 3, "", true},
      {"tight: blank at the end of a hard break line", tight, 22, 0, " ", true},
      {"tight: letter typed over a hard break", tight, 20, 2, "x", true},
      {"tight: blank at an item's last line", tight, 29, 0, " ", true},
      {"tight: letter after the blank ending the list", tight, 41, 0, "x", true},
      {"loose: blank typed at an item's end", loose, 18, 0, " ", false},
      {"loose: letter after a blank at an item's end", loose, 26, 0, "y", true},
      {"loose: blank removed at an item's end", loose, 25, 1, "", true},
      {"quote: blank typed at a line's end", quote, 7, 0, " ", true},
      {"quote: two blanks typed", quote, 7, 0, "  ", true},
      {"quote: letter after the blanks", quote, 28, 0, "x", true},
      {"quote: blank removed at the paragraph's end", quote, 27, 1, "", true},
      {"quote: blank after a closing mark", quote, 21, 0, " ", false},
      {"quote: blank typed at the quote's end", quote, 34, 0, " ", true},
      {"paragraph: blank inside emphasis over lines", para, 4, 0, " ", false},
      {"paragraph: letter after a blank inside emphasis", para, 11, 0, "x", true},
      {"paragraph: blank removed inside emphasis", para, 10, 1, "", true},
      {"paragraph: last letter removed leaving a blank", "p ab c\nd", 5, 1, "", true},
      {"paragraph: blank typed at a line's end", para, 23, 0, " ", true},
      {"paragraph: blank typed at the last line's end", para, 30, 0, " ", true},
      {"paragraph: backslash typed at a line's end", para, 23, 0, "\\", false},
      {"paragraph: blank typed before a backslash break", para, 26, 0, " ", false},
      {"paragraph: tab typed at a line's end", para, 23, 0, "\t", false},
      // Whether the paragraph lies directly in the item or in a quote around it is not in the blocks.
      {"item in a quote: blank at the end", "> - a b\n> - c", 7, 0, " ", false},
      {"quote in an item: blank at its last line's end", nested, 17, 0, " ", false},
      {"quote in an item: blank at a line's end", nested, 11, 0, " ", true},
      // An item ending in blanks leaves a gap its blocks cannot tell from a blank line.
      {"tight, an item ending in blanks", "- a \n- b c", 10, 0, " ", false},
      {"crlf line", "p ab\r\nc", 4, 0, " ", false},
  };
  for (const InLineCase& c : cases) check_in_line(c);
}

struct ItemCase {
  std::string name;
  std::string text;
  std::uint64_t at, removed;
  std::string inserted;
  bool local;  // whether only a few items around the edit are parsed again
};

// The case's edit on its note gives what a full parse gives; when the case says so, only a few items were
// parsed again and every other block was kept.
void check_items(const ItemCase& c) {
  SCOPED_TRACE(c.name);
  Note note(c.text);
  note.stamp_all();
  const std::size_t old_size = note.blocks.size();
  const Replaced r = note.edit(c.at, c.removed, c.inserted);
  const bool local = !r.in_line && r.first > 0 && r.old_end < old_size && r.old_end - r.first <= 4;
  EXPECT_EQ(local, c.local);
  if (c.local) {
    for (std::size_t i = 0; i < note.blocks.size(); ++i) {
      EXPECT_EQ(note.kept()[i], i < r.first || i >= r.new_end) << i;
    }
  }
  const Blocks full = parse_blocks(note.text, true);
  EXPECT_EQ(note.unstamped(), full.blocks);
  EXPECT_EQ(note.definitions, full.definitions);
}

// Making, filling, emptying and removing the lines of items in a list parses only the items around the edit;
// anything that could change the list's other items, or that lies near the list's start, parses the list.
TEST(Reparse, LineMadeOrRemovedAmongTheItemsOfAList) {
  const std::string bullets = "p\n\n- a1\n- b2\n- c3\n- d4\n- e5\n- f6\n\nq";
  const std::string empty = "- a1\n- b2\n- c3\n- \n- d4\n- e5\n";
  const std::string filled = "- a1\n- b2\n- c3\n- x\n- d4\n- e5\n";
  const std::string ordered = "1. a\n2. b\n3. c\n4. \n5. e\n6. f\n";
  const std::string loose = "- a1\n\n- b2\n\n- c3\n\n- d4\n\n- e5\n";
  const std::string nested = "- a\n  - b\n  - c\n  - d\n  - e\n- f\n";
  const std::string quoted = "> - a\n> - b\n> - c\n> - d\n> - e\n";
  const ItemCase cases[] = {
      {"bullets: Enter at an item's end", bullets, 17, 0, "\n- ", true},
      {"bullets: Enter inside an item", bullets, 16, 0, "\n- ", true},
      {"bullets: Enter before the last item", bullets, 27, 0, "\n- ", true},
      {"bullets: Enter at the last item's end", bullets, 32, 0, "\n- ", false},
      {"bullets: Enter near the list's start", bullets, 7, 0, "\n- ", false},
      {"bullets: line feed alone leaves a blank line", bullets, 17, 0, "\n", true},
      {"bullets: Shift-Enter leaves a blank line in the list", bullets, 17, 0, "\n  ", true},
      {"bullets: Shift-Enter and text", bullets, 17, 0, "\n  xy", true},
      {"bullets: lines joined", bullets, 17, 3, "", true},
      {"bullets: line feed removed", bullets, 17, 1, "", true},
      {"bullets: Enter with another bullet", bullets, 17, 0, "\n* ", false},
      {"bullets: Enter with an ordered marker", bullets, 17, 0, "\n1. ", false},
      {"bullets: heading made", bullets, 17, 0, "\n- # h", true},
      {"bullets: fence opened", bullets, 17, 0, "\n- ```", true},
      {"bullets: rule made", bullets, 17, 0, "\n- - -", false},
      {"bullets: definition made", bullets, 17, 0, "\n- [a]: /u", false},
      {"bullets: nested item made", bullets, 17, 0, "\n  - x", true},
      {"bullets: blanks left at a line's end", bullets, 17, 0, " \n- ", false},
      {"empty item: first letter", empty, 17, 0, "x", true},
      {"empty item: removed", empty, 14, 3, "", true},
      {"empty item: Enter after it", empty, 17, 0, "\n- ", true},
      {"item emptied", filled, 17, 1, "", true},
      {"item emptied to its marker", filled, 16, 2, "", true},
      {"ordered: first letter on an empty item", ordered, 18, 0, "x", true},
      {"ordered: Enter adds an item", ordered, 13, 0, "\n4. ", false},
      {"ordered: lines joined", ordered, 13, 4, "", false},
      {"ordered: marker's number changed", ordered, 15, 1, "9", true},
      {"ordered: other delimiter", ordered, 16, 1, ")", false},
      {"ordered tasks: Enter adds an item", "1. [ ] a\n2. [ ] b\n3. [ ] c\n4. [ ] d\n5. e\n", 26, 0, "\n4. ", false},
      {"ordered: first letter on an empty task", "1. a\n2. b\n3. [ ] \n4. d\n5. e\n", 17, 0, "x", true},
      // A definition ends a list without a block: the window's list may start after it, numbered from its own
      // first item, or the list after the window's may.
      {"ordered: first item's number after a definition", "1. a\n2. b\n\n[x]: /u\n\n15. c\n16. d\n17. e\n", 23, 0, "7",
       false},
      // The item holding a quote starts another list, and the one after it a third, numbered from its digits.
      {"ordered: first item's number after an item of another list", "1. a\n2. b\n1) > q\n5. c\n6. d\n7. e\n", 18, 0,
       "5", false},
      {"ordered: Enter before a definition", "1. a\n2. b\n3. c\n4. d\n\n[x]: /u\n\n7. e\n8. f\n", 9, 0, "\n3. ", false},

      {"loose: Enter", loose, 16, 0, "\n- ", true},
      {"nested: Enter in the inner list", nested, 15, 0, "\n  - ", false},
      {"quoted: Enter", quoted, 17, 0, "\n> - ", false},
      {"crlf lines", "- a\r\n- b\r\n- c\r\n- d\r\n- e\r\n", 11, 0, "\r\n- ", false},
  };
  for (const ItemCase& c : cases) check_items(c);
}

// A long list and edits on it, made one after another: each reparse must equal a full parse, on a list of
// blocks and on a block list alike, and parse again only the items around the edit.
struct LongListCase {
  std::string name;
  std::string text;
  struct Step {
    std::uint64_t at, removed;
    std::string inserted;
  };
  std::vector<Step> steps;
  // Whether only a few blocks are parsed again; and whether the first step renumbers the later items of an
  // ordered list, which replaces them all (kept as they were but for their numbers).
  bool local = true;
  bool renumbers = false;
  std::size_t blocks_after = 1;  // after the list
};

void check_long_list(const LongListCase& c) {
  SCOPED_TRACE(c.name);
  Note note(c.text);
  BlockList list(note.blocks);
  Definitions list_definitions = note.definitions;
  for (const LongListCase::Step& s : c.steps) {
    SCOPED_TRACE(testing::PrintToString(s.inserted) + " at " + std::to_string(s.at));
    note.stamp_all();
    const std::size_t old_size = note.blocks.size();
    const std::string removed = note.text.substr(s.at, s.removed);
    const Replaced r = note.edit(s.at, s.removed, s.inserted);
    const Blocks full = parse_blocks(note.text, true);
    EXPECT_EQ(note.unstamped(), full.blocks);
    EXPECT_EQ(note.definitions, full.definitions);
    EXPECT_EQ(reparse(list, list_definitions, note.text, s.at, removed, s.inserted.size()), r);
    EXPECT_EQ(list, full.blocks);
    const auto kept = note.kept();
    const auto parsed = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), false));
    EXPECT_EQ(parsed <= 6, c.local) << parsed << " blocks parsed of " << old_size;
    if (!c.local) continue;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      if (i < r.first || i >= r.new_end) {
        EXPECT_TRUE(kept[i]) << i;
      }
    }
    if (c.renumbers && &s == &c.steps.front()) {
      // Through the list's last item.
      EXPECT_EQ(r.old_end, old_size - c.blocks_after);
      EXPECT_EQ(r.new_end, note.blocks.size() - c.blocks_after);
    } else {
      EXPECT_LE(r.old_end - r.first, 6u);
      EXPECT_LE(r.new_end - r.first, 6u);
    }
  }
}

// `count` items made by `item` (given each item's index), then a paragraph; `at` the end of item k's
// first line.
struct LongList {
  std::string text;
  std::vector<std::uint64_t> ends;
  LongList(int count, const std::function<std::string(int)>& item) {
    for (int i = 0; i < count; ++i) {
      const std::string s = item(i);
      ends.push_back(text.size() + s.find('\n'));
      text += s;
    }
    text += "\nafter\n";
  }
};

// Enter, with or without the next item's marker, and the first letters on the new line; an item inserted
// or removed; Shift-Enter leaving a blank line, and that line removed: in loose, nested, ordered and tight
// lists of 300 items, each parses only the items around the edit. When the list turns from tight to loose
// or back, every other item is checked to be the same either way without being parsed; when an ordered
// list gains or loses an item, its later items are renumbered without being parsed.
TEST(Reparse, EditsInALongListParseOnlyTheItemsAroundThem) {
  const LongList loose(300, [](int i) { return "- item " + std::to_string(i) + "\n\n"; });
  const LongList nested(300, [](int i) { return "- top " + std::to_string(i) + "\n  - sub a\n  - sub b\n"; });
  const LongList ordered(300, [](int i) { return std::to_string(i + 1) + ". item\n"; });
  const LongList tight(300, [](int i) { return "- item " + std::to_string(i) + "\n"; });
  // Item 20 ends with blanks: in a loose list they belong to its block, in a tight one they do not.
  const LongList blanks(300, [](int i) { return "- item " + std::to_string(i) + (i == 20 ? "  \n" : "\n"); });
  const LongList escaped(300, [](int i) { return std::string(i == 20 ? "- \\*item\n" : "- item\n"); });
  const std::uint64_t l = loose.ends[150], n = nested.ends[150], o = ordered.ends[150], t = tight.ends[150];
  const std::uint64_t sub = nested.ends[150] + 10;  // the end of the item's first sub-item
  const LongListCase cases[] = {
      {"loose: Enter and letters", loose.text, {{l, 0, "\n- "}, {l + 3, 0, "x"}, {l + 4, 0, "y"}}},
      {"loose: Enter without a marker, and letters", loose.text, {{l, 0, "\n"}, {l + 1, 0, "x"}}},
      {"loose: Enter inside an item", loose.text, {{l - 2, 0, "\n- "}}},
      {"loose: item removed", loose.text, {{l, 2 + loose.ends[151] - loose.ends[150] - 2, ""}}},
      {"loose: Shift-Enter and letters", loose.text, {{l, 0, "\n  "}, {l + 3, 0, "x"}}},
      {"nested: Enter in a sub-item and letters", nested.text, {{sub, 0, "\n  - "}, {sub + 5, 0, "x"}}},
      {"nested: Enter in an item holding a sub-list", nested.text, {{n, 0, "\n- "}, {n + 3, 0, "x"}}},
      {"nested: Enter after the last sub-item", nested.text, {{sub + 10, 0, "\n- "}, {sub + 13, 0, "x"}}},
      {"nested: sub-item removed", nested.text, {{sub, 10, ""}}},
      {"ordered: Enter and letters", ordered.text, {{o, 0, "\n152. "}, {o + 6, 0, "x"}}, true, true},
      {"ordered: item removed", ordered.text, {{o, ordered.ends[151] - o, ""}}, true, true},
      {"ordered: Enter near the end", ordered.text, {{ordered.ends[298], 0, "\n300. "}}},
      // A lone carriage return ends the parser's line: the bulleted item after it ends the list, and the
      // items after that make another list, numbered from its own first item.
      {"ordered, a list started after a carriage return: Enter",
       ordered.text.substr(0, ordered.ends[199]) + "\r- bullet" + ordered.text.substr(ordered.ends[199]),
       {{o, 0, "\n152. "}},
       true,
       true,
       102},
      // The renumbering stops where a list of another delimiter follows.
      {"ordered, another list after it: Enter and letters",
       ordered.text.substr(0, ordered.text.size() - 7) + "1) x\n2) y\n\nafter\n",
       {{o, 0, "\n152. "}, {o + 6, 0, "x"}},
       true,
       true,
       3},
      {"ordered: number typed", ordered.text, {{o - 7, 0, "0"}}},
      {"tight: Shift-Enter leaves a blank line, then removed", tight.text, {{t, 0, "\n  "}, {t, 3, ""}}},
      {"tight: line feed leaves a blank line, then removed", tight.text, {{t, 0, "\n"}, {t, 1, ""}}},
      {"tight: blank line made by Enter after Enter", tight.text, {{t, 0, "\n- "}, {t + 1, 2, "\n"}}},
      // The other items are not the same either way: the list is parsed whole.
      {"tight, an item ending in blanks: blank line made", blanks.text, {{blanks.ends[150], 0, "\n"}}, false},
      {"tight, an item opening with an escape: blank line made", escaped.text, {{escaped.ends[150], 0, "\n"}}, false},
  };
  for (const LongListCase& c : cases) check_long_list(c);
}

// Making, filling, emptying and joining lines among the paragraphs of a long block quote parses only the
// paragraphs around the edit; anything that could change the quote's other blocks parses the quote.
TEST(Reparse, LineMadeOrRemovedAmongTheParagraphsOfAQuote) {
  const std::string quote = "p\n\n> a one\n> two\n>\n> b three\n>\n> c four\n>\n> d five\n>\n> e\n\nq";
  const std::uint64_t b = quote.find("b three"), c = quote.find("c four");
  const ItemCase cases[] = {
      {"Enter inside a paragraph", quote, b + 1, 0, "\n> ", true},
      {"Enter at a paragraph's end", quote, b + 7, 0, "\n> ", true},
      {"a new paragraph", quote, b + 7, 0, "\n>\n> ", true},
      {"first letters on a new line", quote, b + 7, 0, "\n>\n> xy", true},
      {"lines joined", quote, c - 3, 3, "", true},
      {"a paragraph's text removed", quote, c, 6, "", true},
      {"a mark typed", quote, b, 0, "*", true},
      {"a lazy line made", quote, b + 7, 0, "\nlazy", false},
      {"a list made", quote, b + 7, 0, "\n>\n> - x", false},
      {"a heading made", quote, b + 7, 0, "\n>\n> # x", false},
      {"a nested quote made", quote, b + 7, 0, "\n>\n> > x", false},
      {"a fence opened", quote, b + 7, 0, "\n>\n> ```", false},
      {"the quote left", quote, b + 7, 0, "\n\nx", false},
      {"the blank line before a paragraph filled", quote, c - 2, 0, "x", false},
      {"in the quote's first paragraph", quote, quote.find("a one") + 1, 0, "\n> ", false},
      {"a definition made", quote, b + 7, 0, "\n>\n> [x]: /u", false},
      {"crlf lines", "> a\r\n>\r\n> b\r\n>\r\n> c\r\n>\r\n> d\r\n", 10, 0, "\r\n> ", false},
  };
  for (const ItemCase& k : cases) check_items(k);
}

// `count` random edits on `original` at line ends and inside lines: line breaks and what `typed` holds
// typed, backspaces that join or empty lines, line feeds taken out, the note made anew every `fresh` edits.
// Each reparse must equal a full parse; answers how many edits parsed only a few blocks around them.
int random_line_edits(const std::string& original, const std::vector<std::string_view>& typed, std::uint32_t seed,
                      int count, int fresh) {
  std::mt19937 rng(seed);
  Note note(original);
  int local = 0;
  for (int i = 0; i < count; ++i) {
    if (i % fresh == 0) note = Note(original);
    const std::string before = note.text;
    const std::size_t old_size = note.blocks.size();
    std::vector<std::uint64_t> ends;
    for (std::uint64_t e = note.text.find('\n'); e != std::string::npos; e = note.text.find('\n', e + 1))
      ends.push_back(e);
    std::uint64_t at = ends[rng() % ends.size()];
    std::uint64_t removed = 0;
    switch (rng() % 4) {
      case 0: break;  // at a line's end
      case 1:         // a backspace or a few, joining lines or emptying one
        removed = std::min<std::uint64_t>(at, 1 + rng() % 4);
        at -= removed;
        break;
      case 2:  // the line feed and the next line's marker taken out
        removed = std::min<std::uint64_t>(note.text.size() - at, 1 + rng() % 3);
        break;
      default:  // inside the line
        at = line_start(note.text, at) + rng() % (at - line_start(note.text, at) + 1);
    }
    at = base::utf8::floor_boundary(note.text, at);
    removed = base::utf8::floor_boundary(note.text, at + removed) - at;
    const std::string inserted(typed[rng() % typed.size()]);
    const Replaced r = note.edit(at, removed, inserted);
    local += !r.in_line && r.first > 0 && r.old_end < old_size && r.old_end - r.first <= 4;
    const Blocks full = parse_blocks(note.text, true);
    EXPECT_EQ(note.blocks, full.blocks) << "edit " << i << ": " << at << ", " << removed << ", "
                                        << testing::PrintToString(inserted) << " on " << testing::PrintToString(before);
    EXPECT_EQ(note.definitions, full.definitions);
    if (testing::Test::HasFailure()) break;
  }
  return local;
}

// Line breaks, quote markers, letters and backspaces at random places among the paragraphs of quotes, plain
// and with lists, nested quotes and code inside: each reparse equals a full parse, and many of the edits
// parse only the paragraphs around them.
TEST(Reparse, MatchesFullParseAfterLinesMadeAndRemovedInQuotes) {
  std::string original = "# t\n\n";
  for (int i = 0; i < 12; ++i) original += "> para " + std::to_string(i) + " *w*\n>\n";
  original += "\nx\n\n> a\n> - b\n> - c\n>\n> > d\n>\n>     code\n>\n> e\n>\n> f\nlazy\n\np\n";
  EXPECT_GT(random_line_edits(original, {"\n> ", "\n>\n> ", "\n> ", "\n", "x", "ab", " ", "> ", "", "\n> - ", "\n>\n"},
                              23, 2000, 25),
            100);
}

// Line breaks, new items, letters and backspaces at random places among the items of lists, bulleted and
// ordered, tight and loose, nested and quoted: each reparse equals a full parse, and many of the edits parse
// only the items around them.
TEST(Reparse, MatchesFullParseAfterLinesMadeAndRemovedInLists) {
  std::string original = "# t\n\n";
  for (int i = 0; i < 12; ++i) original += "- item " + std::to_string(i) + "\n";
  // Paragraphs part the lists: a list's blank lines do not reach the next.
  original += "\nx\n\n";
  for (int i = 1; i < 10; ++i) original += std::to_string(i) + ". n" + std::to_string(i) + "\n";
  original += "\ny\n\n- a\n  - b\n  - c\n- d\n\n> - q\n> - r\n> - s\n\nz\n\n- [ ] t\n- [x] u\n- v *w*\n- x\n\np\n";
  // Back to the start now and then: a blank line once made leaves a list loose for good.
  EXPECT_GT(random_line_edits(original,
                              {"\n- ", "\n- ", "\n- ", "\n", "\n1. ", "\n* ", "x", "x", "ab", " ", "- ", "", "\n  - "},
                              17, 3000, 20),
            100);
}

// Line breaks, blank lines, new items and letters at random places in lists whose items are not all plain:
// items ending in blanks or opening with an escape, tasks, headings, quotes, code and nested lists in items,
// ordered lists with tasks and either delimiter side by side. Each reparse equals a full parse, and many
// edits parse only the items around them.
TEST(Reparse, MatchesFullParseAfterLinesMadeAndRemovedInMixedLists) {
  std::string original = "# t\n\n";
  const char* items[] = {
      "- a", "- b  ", "- \\*c", "- [ ] d", "- # e", "- > f", "- g\n  - h\n  - i", "- j\n\n  k", "- ```\n  l\n  ```",
      "- m"};
  for (int i = 0; i < 30; ++i) original += std::string(items[i % 10]) + "\n";
  original += "\nx\n\n";
  for (int i = 1; i < 20; ++i) original += std::to_string(i) + (i % 5 == 0 ? ". [ ] n" : ". n") + "\n";
  original += "1) o\n2) p\n\ny\n\n";
  for (int i = 0; i < 20; ++i) original += "- q" + std::to_string(i) + "\n\n";
  original += "z\n";
  EXPECT_GT(random_line_edits(original,
                              {"\n- ", "\n- ", "\n", "\n  ", "\n\n", "\n1. ", "\n  - ", "x", "ab", "  ", "\\",
                               "\n- [ ] ", "", "\n2) "},
                              29, 3000, 15),
            100);
}

// Edits after which a local parse could differ from a full one parse the whole note again.
TEST(Reparse, FullParseWhereALocalOneCouldDiffer) {
  const FullCase cases[] = {
      {"fence opened", "a\n\nb\n\nc\n\nd", 3, 0, "```\n"},
      {"table made", "a\n\nb\n\nc\n\nd", 4, 0, "|\n|-|"},
      {"html block opened", "a\n\nb\n\nc\n\nd", 3, 0, "<!--\n"},
      {"front matter closed", "---\na\n\nb\n\nc", 5, 0, "\n---"},
      {"front matter opened", "--\na\n---\n\nb\n\nc", 0, 0, "-"},
  };
  for (const FullCase& c : cases) edited(c, true);
}

// With definitions in the note, an edit parses its window again, and beyond it only the blocks holding a
// reference whose label came to be defined or stopped being so.
TEST(Reparse, DefinitionsKeepTheReparseLocal) {
  struct DefinitionCase {
    const char* name;
    std::string text;
    std::uint64_t at;
    std::uint64_t removed;
    std::string inserted;
    std::vector<bool> kept;
  };
  const std::string plain = "p [x]\n\nq\n\nr\n\ns";
  const std::string defined = plain + "\n\n[x]: /u";
  const std::string footnoted = "p [^f]\n\nq\n\nr\n\ns";
  const DefinitionCase cases[] = {
      {"edit in a paragraph far from the definition",
       "p [x]\n\nq\n\nr\n\ns\n\n[x]: /u\n\nt",
       11,
       0,
       "*",
       {true, false, false, true, true}},
      {"a definition added makes an earlier [x] a link",
       plain,
       plain.size(),
       0,
       "\n\n[x]: /u",
       {false, true, false, false}},
      {"the definition removed", defined, plain.size(), defined.size() - plain.size(), "", {false, true, false, false}},
      {"a definition's label changed", "p [x] [y]\n\nq\n\nr\n\ns\n\n[x]: /u", 21, 1, "y", {false, true, true, false}},
      {"a footnote definition added",
       footnoted,
       footnoted.size(),
       0,
       "\n\n[^f]: note",
       {false, true, false, false, false}},
      {"a footnote definition removed",
       footnoted + "\n\n[^f]: note",
       footnoted.size(),
       12,
       "",
       {false, true, false, false}},
      {"a reference's label edited", "p [x]\n\nq [y]\n\nr\n\ns\n\n[x]: /u", 4, 0, "z", {false, true, true, true}},
      {"a definition's destination edited", "p [x]\n\nq\n\nr\n\n[x]: /u\n\ns", 20, 0, "v", {true, true, false, true}},
      {"a definition turned into a paragraph",
       "p [x]\n\nq\n\nr\n\n[x]: /u\n\ns",
       16,
       1,
       "",
       {false, true, false, false, true}},
  };
  for (const DefinitionCase& c : cases) {
    EXPECT_EQ(edited({c.name, c.text, c.at, c.removed, c.inserted}, false).kept(), c.kept) << c.name;
  }
  // Edits that make, join or break definitions and footnote references give what a full parse gives; so does
  // one that changes what most blocks refer to, which parses the note whole.
  std::string many;
  for (int i = 0; i < 200; ++i) many += "[x] " + std::to_string(i) + "\n\n";
  const FullCase edits[] = {
      {"a definition most blocks refer to", many, many.size(), 0, "[x]: /u"},
      {"footnote typed", "a\n\nb\n\nc", 7, 0, "[^"},
      {"footnote completed", "a\n\nb[\n\nc", 5, 0, "^"},
      {"footnote joined by a deletion", "a\n\nb[x^\n\nc", 5, 1, ""},
      {"reference definition text removed", "a\n\nb\n\nx ]: y\n\nc\n\nd", 8, 2, ""},
      {"reference definition text in the window", "a\n\nb\nx ]: y\n\nc\n\nd", 3, 0, "x"},
      {"reference definition made", "a\n\nb\n\n[x] /u\n\nc\n\nd", 9, 0, ":"},
      {"footnote defined before its reference", "[^a] x\n\nb\n\nc\n\nd", 11, 0, "[^a]: n\n\n"},
      {"definition in a quote", "[q]\n\nb\n\n> c\n\nd", 14, 0, "\n\n> [q]: /u"},
  };
  for (const FullCase& c : edits) edited(c, false);
}

TEST(Reparse, OpenedFenceRunsToTheEnd) {
  Note note("a\n\nb\n\nc\n\nd");
  note.edit(3, 0, "```");
  ASSERT_EQ(note.blocks.size(), 2u);
  EXPECT_EQ(note.blocks[1].kind, BlockKind::CodeBlock);
  EXPECT_EQ(note.blocks[1].end, note.text.size());
}

TEST(Reparse, FrontMatter) {
  // Deleting the closing line turns the former front matter into ordinary Markdown.
  Note note("---\na: 1\n---\n\npara\n\nend");
  ASSERT_EQ(note.blocks[0].kind, BlockKind::Raw);
  note.edit(9, 4, "");
  EXPECT_EQ(note.text, "---\na: 1\n\npara\n\nend");
  EXPECT_EQ(note.blocks, parse_blocks(note.text, true).blocks);
  EXPECT_EQ(note.blocks[0].kind, BlockKind::Rule);

  // An edit in the first block after front matter parses from 0 and finds it again.
  Note again("---\na: 1\n---\npara\n\nend");
  again.edit(14, 0, "x");
  EXPECT_EQ(again.blocks, parse_blocks(again.text, true).blocks);
  EXPECT_EQ(again.blocks[0].kind, BlockKind::Raw);

  // Editing inside the front matter keeps it when it still closes where the blocks say.
  Note inside("---\na: 1\n---\n\npara");
  inside.edit(5, 0, "bc");
  EXPECT_EQ(inside.blocks, parse_blocks(inside.text, true).blocks);
  EXPECT_EQ(inside.blocks[0].end, 14u);
}

TEST(Reparse, SafeBoundary) {
  const auto first = [](std::string_view text) { return parse_blocks(text, true).blocks.at(0); };
  const auto last = [](std::string_view text) { return parse_blocks(text, true).blocks.back(); };
  struct Case {
    std::string name;
    Block block;
    std::string text;
    std::uint64_t at;
    bool safe;
  };
  const Case cases[] = {
      {"paragraph at 0", first("a"), "a", 0, true},
      {"after a blank line", last("x\n\na"), "x\n\na", 3, true},
      {"after blanks and a CR", last("x\n \t\r\na"), "x\n \t\r\na", 6, true},
      {"no blank line above", last("x\na"), "x\na", 2, false},
      {"not after a line feed", last("x\n\na"), "x\n\na", 4, false},
      {"indented", last("x\n\n a"), "x\n\n a", 3, false},
      {"tab indented", first("a"), "x\n\n\ta", 3, false},
      {"at the text's end", first("a"), "x\n\n", 3, true},
      {"past the text's end", first("a"), "x\n\n", 4, false},
      {"heading", first("# h"), "# h", 0, true},
      {"rule", first("***"), "***", 0, true},
      {"code block", first("```\na\n```"), "```", 0, false},
      {"table", first("|a|\n|-|"), "|a|", 0, false},
      {"raw", first("<div>"), "<div>", 0, false},
      {"list item", first("- a"), "- a", 0, false},
      {"second block of an item", last("- a\n\n  b"), "b", 0, false},
      {"quoted", first("> a"), "> a", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_boundary(c.block, c.text, c.at), c.safe) << c.name;
}

// Random edits over the corpus notes: after each one the reparsed blocks are exactly those of a full parse
// and every block's pieces cover its content.

std::vector<std::pair<std::string, std::string>> corpus() {
  std::vector<std::pair<std::string, std::string>> out;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(PENNET_FIXTURES) / "corpus")) {
    if (entry.path().extension() == ".md") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::string all;
  for (const auto& p : paths) {
    auto text = base::fs::read_file(p.string(), 1 << 20);
    EXPECT_TRUE(text.has_value()) << p;
    if (!text) continue;
    out.emplace_back(p.filename().string(), *text);
    all += *text + "\n";
  }
  // Every note in one: many safe boundaries, so most edits take the incremental path.
  out.emplace_back("all", all);
  return out;
}

// Markdown-significant snippets, weighted by repetition; references and definitions of a few labels come
// often enough that edits make, change and remove definitions that other blocks refer to.
const std::string_view kSnippets[] = {
    "\n",  "\n",  "\n\n",  "\n\n", "```",  "```\n",     "~~~",   "|",         "| a |",       "|---|", "- ",
    "- ",  "* ",  "1. ",   "3) ",  "[ ] ", "[x] ",      "> ",    "> ",        "\r\n",        "\r",    "#",
    "# ",  "## ", "    ",  "  ",   "\t",   "***",       "---",   "---\n",     "===",         "*",     "**",
    "_",   "~~",  "`",     "``",   "[",    "]",         "](u)",  "<",         ">",           "<div>", "<!--",
    "-->", "\\",  "&amp;", "é",    "日本", "😀",         "x",     "word ",     "[^",          "]:",    "[a]: /u\n",
    "[a]", "[A]", "[^a]",  "[b]",  "[^b]", "[^a]: n\n", "[^b]:", "[b]: /v\n", "\n[a]: /w\n",
};

std::string random_insert(std::mt19937& rng) {
  if (rng() % 3 != 0) return std::string(kSnippets[rng() % std::size(kSnippets)]);
  std::string out;
  for (int n = 1 + static_cast<int>(rng() % 6); n > 0; --n) {
    const std::uint32_t r = rng() % 100;
    if (r < 80) {
      out += static_cast<char>(r < 10 ? "\n\r\t "[r % 4] : 32 + rng() % 95);
    } else {
      base::utf8::append(out, static_cast<char32_t>(r < 90 ? 0xA0 + rng() % 0x700 : 0x4E00 + rng() % 0x5000));
    }
  }
  return out;
}

// Edits within one line of `original` at random places, as typing makes them, `insert` giving what each
// types (a line break becomes "x"): each reparse equals a full parse, through an in-line path or around it.
// Counts in `in_line` the edits that took an in-line path.
void edit_lines_at_random(const std::string& original, unsigned seed, int edits,
                          const std::function<std::string(std::mt19937&)>& insert, int& in_line) {
  std::mt19937 rng(seed);
  Note note(original);
  for (int i = 0; i < edits; ++i) {
    if (note.text.size() > 3 * original.size()) note = Note(original);
    const std::string before = note.text;
    const std::uint64_t at = base::utf8::floor_boundary(note.text, rng() % (note.text.size() + 1));
    const std::uint64_t line_end = std::min(note.text.find('\n', at), note.text.size());
    const std::uint64_t removed =
        base::utf8::floor_boundary(note.text, std::min<std::uint64_t>(line_end, at + rng() % 3)) - at;
    std::string inserted = insert(rng);
    if (inserted.find_first_of("\r\n") != std::string::npos) inserted = "x";
    in_line += note.edit(at, removed, inserted).in_line;
    const Blocks full = parse_blocks(note.text, true);
    ASSERT_EQ(note.blocks, full.blocks) << "edit " << i << ": " << at << ", " << removed << ", "
                                        << testing::PrintToString(inserted) << " on " << testing::PrintToString(before);
    ASSERT_EQ(note.definitions, full.definitions);
  }
}

// Random edits within one line of the code blocks and tables of a note.
TEST(Reparse, MatchesFullParseAfterRandomEditsInOneLine) {
  const std::string original =
      "# t\n\n```\nlet a = 1;\n\n  *b* `c` [d]\n```\n\n| h | i |\n|---|:-:|\n| a | *b* |\n| `c` | d \\| e |\n"
      "|  |\n\n~~~~ x\n```\nq\n~~~~\n[d]: /u\n\n| x |\n| - |\n| y |\np\n";
  int in_line = 0;
  edit_lines_at_random(
      original, 7, 3000, [](std::mt19937& rng) { return std::string(kSnippets[rng() % std::size(kSnippets)]); },
      in_line);
  // Many of them took the line path.
  EXPECT_GT(in_line, 300);
}

// Random edits within one line of the paragraphs of lists, quotes and the top level, mostly plain text
// typed and removed.
TEST(Reparse, MatchesFullParseAfterRandomEditsInOneLineOfAParagraph) {
  const std::string original =
      "# t\n\n- one two\n- [ ] three *four\n  five* six\n  - deep `code\n    span` x\nlazy line\n\n1. n [a] m\n"
      "2) k <b\n   c> l\n\n> q one\n> two **s\n> t** u\n>\n> > v w\n> x ~~y~~ z\n\np *a\nbb cc\ndd* e\nff www.x.y "
      "g\nh i@j.k l\n\n[a]: /u\n  'ti\n  tle'\n\n日本 é x\n";
  int in_line = 0;
  edit_lines_at_random(
      original, 11, 4000,
      [](std::mt19937& rng) {
        const std::string_view plain[] = {"a", "b", "Z", "7", " ", "  ", "é", "日本", "xy", "1", "q r"};
        return std::string(rng() % 4 == 0 ? kSnippets[rng() % std::size(kSnippets)] : plain[rng() % std::size(plain)]);
      },
      in_line);
  // Many of them took the in-line path.
  EXPECT_GT(in_line, 150);
}

// Random words, blanks and hard breaks typed and removed at the ends of the lines of paragraphs in tight and
// loose lists, quotes and at the top level, as typing at the end of a line makes them: each reparse equals a
// full parse, and many take the in-line path.
TEST(Reparse, MatchesFullParseAfterTypingAtLineEnds) {
  const std::string original =
      "# t\n\n- one two\n- three *four\n  five* six\n  - deep\n    down\n- 7\n\n1. n\n\n2. m k\n   l\n\n"
      "> q one\n> two **s\n> t** u\n>\n> > v w\n> - x\n>   y\n\np *a\nbb cc\ndd* e\nff\n\n- a\n  > b\n  > c\n"
      "\n* e `f\n  g` h\n* i\n\nj [k](u)\nl\n";
  const std::string_view typed[] = {"x", "y",  "Z",  "7",  "\u00e9", "\u00a0", " ", " ",
                                    " ", "  ", "\\", "\t", "ab",     "*",      ""};
  std::mt19937 rng(5);
  Note note(original);
  int in_line = 0;
  for (int i = 0; i < 4000; ++i) {
    if (note.text.size() > 2 * original.size()) note = Note(original);
    const std::string before = note.text;
    std::vector<std::uint64_t> ends;
    for (std::uint64_t e = note.text.find('\n'); e != std::string::npos; e = note.text.find('\n', e + 1))
      ends.push_back(e);
    ends.push_back(note.text.size());
    std::uint64_t end = ends[rng() % ends.size()];
    const std::uint64_t start = line_start(note.text, end);
    // Now and then before the blanks ending the line.
    if (rng() % 4 == 0) {
      while (end > start && note.text[end - 1] == ' ') --end;
    }
    // A backspace or two now and then.
    const std::uint64_t back = rng() % 3 == 0 ? 1 + rng() % 2 : 0;
    const std::uint64_t at = base::utf8::floor_boundary(note.text, std::max(start, end - std::min(end, back)));
    const std::string inserted(typed[rng() % std::size(typed)]);
    in_line += note.edit(at, end - at, inserted).in_line;
    const Blocks full = parse_blocks(note.text, true);
    ASSERT_EQ(note.blocks, full.blocks) << "edit " << i << ": " << at << ", " << end - at << ", "
                                        << testing::PrintToString(inserted) << " on " << testing::PrintToString(before);
    ASSERT_EQ(note.definitions, full.definitions);
  }
  EXPECT_GT(in_line, 900);
}

TEST(Reparse, MatchesFullParseAfterRandomEdits) {
  constexpr int kEditsPerNote = 400;
  for (const auto& [name, original] : corpus()) {
    std::mt19937 rng(static_cast<std::uint32_t>(std::hash<std::string>{}(name)&0xffff));
    Note note(original);
    for (int i = 0; i < kEditsPerNote; ++i) {
      if (note.text.size() > 3 * original.size() + 200) note = Note(original);
      const std::string before = note.text;
      const std::uint64_t at = base::utf8::floor_boundary(note.text, rng() % (note.text.size() + 1));
      const std::uint64_t removed = base::utf8::floor_boundary(note.text, at + (rng() % 4 == 0 ? 0 : rng() % 8)) - at;
      const std::string inserted = rng() % 5 == 0 ? std::string() : random_insert(rng);
      note.edit(at, removed, inserted);
      const Blocks full = parse_blocks(note.text, true);
      const bool same = note.blocks == full.blocks && note.definitions == full.definitions;
      EXPECT_EQ(note.blocks, full.blocks)
          << name << " edit " << i << ": " << at << ", " << removed << ", " << testing::PrintToString(inserted)
          << " on " << testing::PrintToString(before);
      EXPECT_EQ(note.definitions, full.definitions);
      for (const Block& b : full.blocks) {
        const std::string fault = coverage_fault(b, note.text);
        EXPECT_EQ(fault, "") << name << " edit " << i << " in " << testing::PrintToString(note.text);
        if (!fault.empty()) return;
      }
      if (!same) return;
    }
  }
}

}  // namespace
}  // namespace pennet_doc::block
