/*
 * Checks the Markdown pull parser from outside: a Parser is built over a text, next() is called
 * until it returns null, and what came out is compared with what is expected. The range tests turn
 * the events into short lines with dump and run tables of cases through check_cases. Other tests
 * read what the parser has gathered once it is drained, such as the definition flag, the reference
 * labels and the work count. The growth test compares work counts for a small and a fourfold
 * input, so its result does not depend on the speed of the machine.
 */
#include "markdown/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/gcc_warnings.h"
#include "markdown/html.h"
#include "markdown/internal.h"

namespace {

using markdown::Event;
using markdown::Kind;
using markdown::Parser;
using markdown::Tag;

// Puts a text on one line for expected strings and failure messages. A backslash passes through
// unchanged, so a line feed and the two characters \n look the same in the result, which is meant
// for reading and cannot be turned back into the source.
std::string escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// One line per event: kind, tag, range, then what the event carries.
std::vector<std::string> dump(std::string_view text) {
  std::vector<std::string> out;
  // The parser is drained here, and what each event carries is copied into a string of its own, so
  // the result holds no pointers into the parser or the text.
  Parser parser(text);
  while (const Event* e = parser.next()) {
    std::string line(markdown::kind_name(e->kind));
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    if (e->kind == Kind::Start || e->kind == Kind::End) line += " " + std::string(markdown::tag_name(e->tag));
    // The range is a pair of byte offsets, start included and end excluded: "Title" at the front
    // of a text is 0 5. An End event repeats the range of its Start.
    line += " " + std::to_string(e->start) + " " + std::to_string(e->end);
    PENNET_GCC12_FALSE_RESTRICT_END
    if (e->kind == Kind::Start) {
      // A level 1 heading made by underlining gives " h1 setext", and one made with # gives " h1".
      if (e->tag == Tag::Heading) line += " h" + std::to_string(e->level) + (e->setext ? " setext" : "");
      // A bullet list gets no suffix, so a missing n= in an expected line means the list is
      // unordered.
      if (e->tag == Tag::List && e->ordered) line += " n=" + std::to_string(e->number);
      if (e->tag == Tag::CodeBlock) line += e->fenced ? " fenced" : " indented";
      if (e->tag == Tag::Table) {
        line += " align=";
        // The enumerator's value is the index into the literal, so Align must keep the order none,
        // left, centre, right with values 0 to 3. A delimiter row of :-- and --: prints "lr".
        // Reordering the enum would change these letters without a compile error.
        for (markdown::Align a : e->alignments) line += "nlcr"[static_cast<int>(a)];
      }
      if (e->tag == Tag::Link || e->tag == Tag::Image) line += " dest=" + escaped(e->text);
      // An empty title prints nothing, so a link with "" as its title dumps like a link without
      // one.
      if (!e->title.empty()) line += " title=" + escaped(e->title);
      // For these two tags the text is the info string or the footnote label. Links and images
      // also use the text field, but theirs is the destination and is already printed after dest=.
      if ((e->tag == Tag::CodeBlock || e->tag == Tag::FootnoteDefinition) && !e->text.empty())
        line += " " + escaped(e->text);
    } else if (e->kind == Kind::TaskListMarker) {
      line += e->checked ? " checked" : " unchecked";
    } else if (e->kind != Kind::End && !e->text.empty()) {
      // Breaks and rules have no text, so their lines end after the range. Text is separated by
      // one blank, so "Code 0 4" followed by three blanks means a code span holding two.
      line += " " + escaped(e->text);
    }
    out.push_back(line);
  }
  return out;
}

// One row of a table test. The name appears just in failure messages, and events must equal the
// output of dump line for line, in order.
struct Case {
  const char* name;
  std::string_view text;
  std::vector<std::string> events;
};

// Uses EXPECT and not ASSERT, so one bad case does not hide the ones after it. A failure is
// reported at the line below whichever test called, so the message carries the case name and the
// text to tell them apart.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(dump(c.text), c.events) << c.name << ": " << escaped(c.text);
  }
}

// Fixes which bytes a block's range covers. A container's range leaves out the final line ending
// but takes in markers and prefixes: "> a\n> b" is a quote 0 7, while its second text starts at 6,
// after the prefix. Items of a tight list hold their text directly, and a blank line between items
// makes the list loose and adds Paragraph events around it.
TEST(ParserRanges, BlockConventions) {
  // Two cases need counting. In ">\t\tcode" the first tab runs from column 1 to 4 and the quote
  // takes one of its columns; with the second tab that leaves six columns, four go to the code
  // indentation, and the two left over become a text of two blanks with the range of the second
  // tab, 2 3. In the CRLF fence, text is cut at each CR so that the pieces stay plain slices of
  // the source: a is 5 6, the CR at 6 is skipped, and the next piece is 7 9.
  check_cases({
      {"setext heading covers its underline, no break before it",
       "Title\n=====",
       {"Start Heading 0 11 h1 setext", "Text 0 5 Title", "End Heading 0 11"}},
      {"ATX heading text leaves out the opening run",
       "# Title",
       {"Start Heading 0 7 h1", "Text 2 7 Title", "End Heading 0 7"}},
      {"ATX heading covers a closing sequence and trailing blanks",
       "## Title ##  \nx",
       {"Start Heading 0 13 h2", "Text 3 8 Title", "End Heading 0 13", "Start Paragraph 14 15", "Text 14 15 x",
        "End Paragraph 14 15"}},
      {"empty ATX heading", "# ", {"Start Heading 0 2 h1", "End Heading 0 2"}},
      {"checked task",
       "- [x] done",
       {"Start List 0 10", "Start Item 0 10", "TaskListMarker 2 5 checked", "Text 6 10 done", "End Item 0 10",
        "End List 0 10"}},
      {"unchecked task",
       "- [ ] next",
       {"Start List 0 10", "Start Item 0 10", "TaskListMarker 2 5 unchecked", "Text 6 10 next", "End Item 0 10",
        "End List 0 10"}},
      {"empty task item",
       "- [ ]  \n",
       {"Start List 0 7", "Start Item 0 7", "TaskListMarker 2 5 unchecked", "End Item 0 7", "End List 0 7"}},
      {"ordered list keeps its first number",
       "3. a\n3. b",
       {"Start List 0 9 n=3", "Start Item 0 4", "Text 3 4 a", "End Item 0 4", "Start Item 5 9", "Text 8 9 b",
        "End Item 5 9", "End List 0 9"}},
      {"nested list",
       "- a\n  - b",
       {"Start List 0 9", "Start Item 0 9", "Text 2 3 a", "Start List 6 9", "Start Item 6 9", "Text 8 9 b",
        "End Item 6 9", "End List 6 9", "End Item 0 9", "End List 0 9"}},
      {"empty item reaches the end of its line",
       "- ",
       {"Start List 0 2", "Start Item 0 2", "End Item 0 2", "End List 0 2"}},
      {"empty ordered item", "1.\n", {"Start List 0 2 n=1", "Start Item 0 2", "End Item 0 2", "End List 0 2"}},
      {"quote inside an item",
       "- > q",
       {"Start List 0 5", "Start Item 0 5", "Start BlockQuote 2 5", "Start Paragraph 4 5", "Text 4 5 q",
        "End Paragraph 4 5", "End BlockQuote 2 5", "End Item 0 5", "End List 0 5"}},
      {"continuation text starts after the quote prefix",
       "> a\n> b",
       {"Start BlockQuote 0 7", "Start Paragraph 2 7", "Text 2 3 a", "SoftBreak 3 4", "Text 6 7 b", "End Paragraph 2 7",
        "End BlockQuote 0 7"}},
      {"loose items have paragraphs",
       "- a\n\n- b\n",
       {"Start List 0 8", "Start Item 0 3", "Start Paragraph 2 3", "Text 2 3 a", "End Paragraph 2 3", "End Item 0 3",
        "Start Item 5 8", "Start Paragraph 7 8", "Text 7 8 b", "End Paragraph 7 8", "End Item 5 8", "End List 0 8"}},
      {"fenced code with its info string",
       "```mermaid\ncode\n```",
       {"Start CodeBlock 0 19 fenced mermaid", "Text 11 16 code\\n", "End CodeBlock 0 19"}},
      {"fenced code inside a quote",
       "> ```\n> a\n>  b\n> ```\n",
       {"Start BlockQuote 0 20", "Start CodeBlock 2 20 fenced", "Text 8 10 a\\n", "Text 12 15  b\\n",
        "End CodeBlock 2 20", "End BlockQuote 0 20"}},
      {"fenced code inside an item, fence indentation removed",
       "- ```\n   x\n  ```",
       {"Start List 0 16", "Start Item 0 16", "Start CodeBlock 2 16 fenced", "Text 8 11  x\\n", "End CodeBlock 2 16",
        "End Item 0 16", "End List 0 16"}},
      {"indented fence removes its indentation from content",
       "  ```\n    x\n  ```",
       {"Start CodeBlock 2 17 fenced", "Text 8 12   x\\n", "End CodeBlock 2 17"}},
      {"unclosed fence runs to the end of the text",
       "```\ncode\n\n",
       {"Start CodeBlock 0 10 fenced", "Text 4 10 code\\n\\n", "End CodeBlock 0 10"}},
      {"CRLF code leaves the CR out",
       "```\r\na\r\nb\r\n```\r\n",
       {"Start CodeBlock 0 14 fenced", "Text 5 6 a", "Text 7 9 \\nb", "Text 10 11 \\n", "End CodeBlock 0 14"}},
      {"made-up tab blanks are their own text",
       ">\t\tcode\n",
       {"Start BlockQuote 0 8", "Start CodeBlock 2 8 indented", "Text 2 3   ", "Text 3 8 code\\n", "End CodeBlock 2 8",
        "End BlockQuote 0 8"}},
      {"indented code excludes trailing blank lines",
       "    a\n    b\n\n\nc",
       {"Start CodeBlock 4 12 indented", "Text 4 6 a\\n", "Text 10 12 b\\n", "End CodeBlock 4 12",
        "Start Paragraph 14 15", "Text 14 15 c", "End Paragraph 14 15"}},
      {"rule", "***", {"Rule 0 3"}},
      {"paragraph stops before blank lines",
       "a\nb  \n\n\n",
       {"Start Paragraph 0 5", "Text 0 1 a", "SoftBreak 1 2", "Text 2 3 b", "End Paragraph 0 5"}},
      {"CRLF breaks end after the line feed",
       "a\r\nb  \r\nc\\\r\nd\r\n",
       {"Start Paragraph 0 13", "Text 0 1 a", "SoftBreak 1 3", "Text 3 4 b", "HardBreak 4 8", "Text 8 9 c",
        "HardBreak 9 12", "Text 12 13 d", "End Paragraph 0 13"}},
      {"lines ending in a line feed, a lone CR and a CRLF, mixed",
       "a\nb\rc\nd\r\ne\n\rf",
       {"Start Paragraph 0 10", "Text 0 1 a", "SoftBreak 1 2", "Text 2 3 b", "SoftBreak 3 4", "Text 4 5 c",
        "SoftBreak 5 6", "Text 6 7 d", "SoftBreak 7 9", "Text 9 10 e", "End Paragraph 0 10", "Start Paragraph 12 13",
        "Text 12 13 f", "End Paragraph 12 13"}},
      {"definitions belong to no block",
       "[a]: /x\n[b]: /y 'T'\npara\n",
       {"Start Paragraph 20 24", "Text 20 24 para", "End Paragraph 20 24"}},
      {"HTML block of each kind",
       "<div>\nx\n</div>\n\n<!-- c\n-->\ny",
       {"Start HtmlBlock 0 14", "Html 0 14 <div>\\nx\\n</div>", "End HtmlBlock 0 14", "Start HtmlBlock 16 26",
        "Html 16 26 <!-- c\\n-->", "End HtmlBlock 16 26", "Start Paragraph 27 28", "Text 27 28 y",
        "End Paragraph 27 28"}},
      {"footnote definition",
       "[^n]: note\n    more\n\nx",
       {"Start FootnoteDefinition 0 19 n", "Start Paragraph 6 19", "Text 6 10 note", "SoftBreak 10 11",
        "Text 15 19 more", "End Paragraph 6 19", "End FootnoteDefinition 0 19", "Start Paragraph 21 22", "Text 21 22 x",
        "End Paragraph 21 22"}},
  });
}

// Fixes the inline ranges, where an event's text can differ from the bytes it covers. In
// "x&amp;y&#35;" the first entity covers 1 6 but its text is the single character &. An escape
// works the other way: in "a\\*b" the range 2 3 leaves the backslash at 1 outside any text, so
// neighbouring Text events need not touch.
TEST(ParserRanges, InlineConventions) {
  // Destinations and titles arrive decoded, so /u?x=&amp; is expected as /u?x=& and the escaped
  // quote in the title as a plain one. In "***a***" the emphasis is the outer pair, 0 7, and the
  // strong text lies inside it at 1 6.
  check_cases({
      {"code span marks and content", "` a `", {"Start Paragraph 0 5", "Code 0 5 a", "End Paragraph 0 5"}},
      {"code span of blanks keeps them", "`  `", {"Start Paragraph 0 4", "Code 0 4   ", "End Paragraph 0 4"}},
      {"code span across lines", "`a\nb`", {"Start Paragraph 0 5", "Code 0 5 a b", "End Paragraph 0 5"}},
      {"escape is its own text without the backslash",
       "a\\*b",
       {"Start Paragraph 0 4", "Text 0 1 a", "Text 2 3 *", "Text 3 4 b", "End Paragraph 0 4"}},
      {"entity is its own decoded text",
       "x&amp;y&#35;",
       {"Start Paragraph 0 12", "Text 0 1 x", "Text 1 6 &", "Text 6 7 y", "Text 7 12 #", "End Paragraph 0 12"}},
      {"link with a title",
       "[a *b*](/u?x=&amp; \"T\\\"\") z",
       {"Start Paragraph 0 27", "Start Link 0 25 dest=/u?x=& title=T\"", "Text 1 3 a ", "Start Emphasis 3 6",
        "Text 4 5 b", "End Emphasis 3 6", "End Link 0 25", "Text 25 27  z", "End Paragraph 0 27"}},
      {"reference link covers its label",
       "[x][r]\n\n[r]: <a b>",
       {"Start Paragraph 0 6", "Start Link 0 6 dest=a b", "Text 1 2 x", "End Link 0 6", "End Paragraph 0 6"}},
      {"image",
       "![alt](i.png)",
       {"Start Paragraph 0 13", "Start Image 0 13 dest=i.png", "Text 2 5 alt", "End Image 0 13", "End Paragraph 0 13"}},
      {"autolink covers its angle brackets",
       "<https://a.b/c>",
       {"Start Paragraph 0 15", "Start Link 0 15 dest=https://a.b/c", "Text 1 14 https://a.b/c", "End Link 0 15",
        "End Paragraph 0 15"}},
      {"email autolink",
       "<me@x.org>",
       {"Start Paragraph 0 10", "Start Link 0 10 dest=mailto:me@x.org", "Text 1 9 me@x.org", "End Link 0 10",
        "End Paragraph 0 10"}},
      {"strong, emphasis and strikethrough",
       "***a*** ~~b~~ ~c~",
       {"Start Paragraph 0 17", "Start Emphasis 0 7", "Start Strong 1 6", "Text 3 4 a", "End Strong 1 6",
        "End Emphasis 0 7", "Text 7 8  ", "Start Strikethrough 8 13", "Text 10 11 b", "End Strikethrough 8 13",
        "Text 13 14  ", "Start Strikethrough 14 17", "Text 15 16 c", "End Strikethrough 14 17", "End Paragraph 0 17"}},
      {"three tildes are text", "a ~~~b~~~", {"Start Paragraph 0 9", "Text 0 9 a ~~~b~~~", "End Paragraph 0 9"}},
      {"inline HTML",
       "a <b class=\"x\">c</b>",
       {"Start Paragraph 0 20", "Text 0 2 a ", "InlineHtml 2 15 <b class=\"x\">", "Text 15 16 c",
        "InlineHtml 16 20 </b>", "End Paragraph 0 20"}},
      {"footnote reference covers the brackets",
       "a[^1]\n\n[^1]: b",
       {"Start Paragraph 0 5", "Text 0 1 a", "FootnoteReference 1 5 1", "End Paragraph 0 5",
        "Start FootnoteDefinition 7 14 1", "Start Paragraph 13 14", "Text 13 14 b", "End Paragraph 13 14",
        "End FootnoteDefinition 7 14"}},
      {"footnote reference without definition stays text",
       "a[^1]",
       {"Start Paragraph 0 5", "Text 0 5 a[^1]", "End Paragraph 0 5"}},
  });
}

// Fixes the shape of tables: a row has as many cells as the header. Missing cells are added as
// empty ranges at the end of the row, as 25 25 after "| c |", and surplus ones yield no events
// although the row's range still covers them, as in "c | d | e", where the row is 22 31 and the
// last cell ends at 28. The delimiter row has no events of its own but lies within the table's
// range.
TEST(ParserRanges, TableConventions) {
  // An escaped pipe does not split a cell, and its backslash is dropped even inside a code span:
  // the eight bytes from 2 to 8 and their neighbours give one cell, 1 9, with the code text a|b.
  check_cases({
      {"cells between pipes, blanks included; short row padded",
       "| a | b |\n|:--|--:|\n| c |\n",
       {"Start Table 0 25 align=lr", "Start TableHead 0 9", "Start TableCell 1 4", "Text 2 3 a", "End TableCell 1 4",
        "Start TableCell 5 8", "Text 6 7 b", "End TableCell 5 8", "End TableHead 0 9", "Start TableRow 20 25",
        "Start TableCell 21 24", "Text 22 23 c", "End TableCell 21 24", "Start TableCell 25 25", "End TableCell 25 25",
        "End TableRow 20 25", "End Table 0 25"}},
      {"blank cell and excess cells dropped, no outer pipes",
       "a | b\n--- | :-:\n|   |\nc | d | e",
       {"Start Table 0 31 align=nc",
        "Start TableHead 0 5",
        "Start TableCell 0 2",
        "Text 0 1 a",
        "End TableCell 0 2",
        "Start TableCell 3 5",
        "Text 4 5 b",
        "End TableCell 3 5",
        "End TableHead 0 5",
        "Start TableRow 16 21",
        "Start TableCell 17 20",
        "End TableCell 17 20",
        "Start TableCell 21 21",
        "End TableCell 21 21",
        "End TableRow 16 21",
        "Start TableRow 22 31",
        "Start TableCell 22 24",
        "Text 22 23 c",
        "End TableCell 22 24",
        "Start TableCell 25 28",
        "Text 26 27 d",
        "End TableCell 25 28",
        "End TableRow 22 31",
        "End Table 0 31"}},
      {"missing cells follow a last cell that runs to the line end",
       "| a | b |\n|---|---|\n| c  \n",
       {"Start Table 0 25 align=nn", "Start TableHead 0 9", "Start TableCell 1 4", "Text 2 3 a", "End TableCell 1 4",
        "Start TableCell 5 8", "Text 6 7 b", "End TableCell 5 8", "End TableHead 0 9", "Start TableRow 20 25",
        "Start TableCell 21 25", "Text 22 23 c", "End TableCell 21 25", "Start TableCell 25 25", "End TableCell 25 25",
        "End TableRow 20 25", "End Table 0 25"}},
      {"escaped pipe inside a cell",
       "| `a\\|b` |\n| - |",
       {"Start Table 0 16 align=n", "Start TableHead 0 10", "Start TableCell 1 9", "Code 2 8 a|b", "End TableCell 1 9",
        "End TableHead 0 10", "End Table 0 16"}},
      {"a table interrupts a paragraph",
       "p\n| a |\n| - |",
       {"Start Paragraph 0 1", "Text 0 1 p", "End Paragraph 0 1", "Start Table 2 13 align=n", "Start TableHead 2 7",
        "Start TableCell 3 6", "Text 4 5 a", "End TableCell 3 6", "End TableHead 2 7", "End Table 2 13"}},
  });
}

// The reference event keeps the label as written, Note, and the definition event has note, so
// matching has to fold case. The blank line and the indented b start a second paragraph in the
// note, and the unindented c still belongs to it as a lazy continuation, which is why the
// definition runs to 32.
TEST(Parser, FootnotesMatchTheirDefinitionWhateverTheCase) {
  // The same text goes through the event dump and the HTML renderer, so the label folding is
  // checked in both.
  std::string_view text = "See[^Note].\n\n[^note]: a\n\n    b\nc\n";
  EXPECT_EQ(dump(text), (std::vector<std::string>{
                            "Start Paragraph 0 11", "Text 0 3 See", "FootnoteReference 3 10 Note", "Text 10 11 .",
                            "End Paragraph 0 11", "Start FootnoteDefinition 13 32 note", "Start Paragraph 22 23",
                            "Text 22 23 a", "End Paragraph 22 23", "Start Paragraph 29 32", "Text 29 30 b",
                            "SoftBreak 30 31", "Text 31 32 c", "End Paragraph 29 32", "End FootnoteDefinition 13 32"}));
  // The reference and its definition share one number.
  EXPECT_EQ(markdown::render_html(text),
            "<p>See<sup class=\"footnote-reference\"><a href=\"#note\">1</a></sup>.</p>\n"
            "<div class=\"footnote-definition\" id=\"note\"><sup class=\"footnote-definition-label\">1</sup>\n"
            "<p>a</p>\n<p>b\nc</p>\n</div>\n");
}

// Definitions produce no events, so this flag is how a caller learns that a text holds one. It
// counts definitions nested in quotes and lists, but not footnotes, a label with no destination,
// or lookalikes inside fenced or indented code.
TEST(Parser, LinkReferenceDefinitionFlag) {
  struct FlagCase {
    std::string_view text;
    bool defs;
  };
  const FlagCase cases[] = {
      {"[a]: /x\n", true},
      {"> - [a]: /x 'title'\n", true},
      {"para\n\n  [a]:\n  /x\n", true},
      {"[a]\n", false},
      {"[^a]: footnote\n", false},
      {"    [a]: /x\n", false},
      {"```\n[a]: /x\n```\n", false},
      {"[a]: \n", false},
  };
  for (const FlagCase& c : cases) {
    Parser p(c.text);
    // The flag is read once next() has returned null, with the whole text parsed.
    while (p.next()) {}
    EXPECT_EQ(p.has_link_reference_definitions(), c.defs) << escaped(c.text);
  }
}

// Labels defined by the rest of a document: a part resolves its references against them as against its own
// definitions, and reports the labels it looked up and the definitions it holds.
class Defined final : public markdown::OutsideLabels {
 public:
  // The comparison is exact, so the parser must pass labels already normalised: "[X  Y]" has to
  // arrive as "x y", in lower case with its blanks collapsed, or no link would come out.
  bool link(std::string_view label) const override { return label == "x y"; }
  // The label comes without its caret, so [^N] is asked for as "n".
  bool footnote(std::string_view label) const override { return label == "n"; }
};

TEST(Parser, OutsideLabels) {
  struct OutsideCase {
    std::string_view text;
    std::string events;  // the kinds and tags of the references' events, in order
    // Written as offset, colon, label and a blank per entry, with ^ before a footnote label, as
    // "7:^n ". The definitions below use the same form.
    std::string references;
    std::string definitions;
  };
  // In the first case z is defined nowhere, yet it is listed at 12 because it was looked up, while
  // no Link event appears for it. In the second, the offset is that of the whole reference: [t][x
  // y] is listed at 0, not at 3 where its label begins. An inline link and a code span look up no
  // label, so the last case lists nothing.
  const OutsideCase cases[] = {
      {"[X  Y] [^N] [z]", "Link FootnoteReference ", "0:x y 7:^n 12:z ", ""},
      {"[t][x y] [x y][]", "Link Link ", "0:x y 9:x y ", ""},
      {"[z]\n\n[z]: /u\n\n[^n]: note\n", "Link ", "0:z ", "5:z 14:^n "},
      // Own definitions are found first; an outside one only where the text has none.
      {"[x y]\n\n[x y]: /own\n", "Link ", "0:x y ", "7:x y "},
      {"[t](/inline) `[x y]`", "Link ", "", ""},
  };
  // Declared outside the loop, so it outlives the parsers that are given its address.
  const Defined defined;
  for (const OutsideCase& c : cases) {
    Parser p(c.text, &defined);
    std::string events;
    while (const Event* e = p.next()) {
      if (e->kind == Kind::FootnoteReference) events += "FootnoteReference ";
      if (e->kind == Kind::Start && e->tag == Tag::Link) events += "Link ";
    }
    // Takes the labels by value and sorts the copy by offset, so the expected strings do not
    // depend on the order in which the parser lists them.
    const auto listed = [](std::vector<markdown::Label> labels) {
      std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
      std::string out;
      for (const auto& l : labels) out += std::to_string(l.at) + ":" + (l.footnote ? "^" : "") + l.label + " ";
      return out;
    };
    EXPECT_EQ(events, c.events) << escaped(c.text);
    EXPECT_EQ(listed(p.references()), c.references) << escaped(c.text);
    EXPECT_EQ(listed(p.definitions()), c.definitions) << escaped(c.text);
  }
  // Without outside labels a parser keeps no references, so a whole document pays nothing for them.
  Parser whole("[z] [^n]");
  while (whole.next()) {}
  // The labels in this text are undefined ones like the z above, which is listed when outside
  // labels are given.
  EXPECT_TRUE(whole.references().empty());
}

// Every example of the suites, and each with CRLF line endings, yields well-formed events.
TEST(Parser, EventsNestOnTheExampleSuites) {
  for (const char* file : {"commonmark-0.31.2.json", "gfm-0.29-extensions.json"}) {
    std::ifstream in(std::string(PENNET_TESTDATA) + "/markdown/" + file);
    // Stops the test when a suite cannot be opened; parsing an empty stream as JSON would throw
    // instead and hide the cause.
    ASSERT_TRUE(in);
    for (const auto& ex : nlohmann::json::parse(in)) {
      std::string md = ex.at("markdown").get<std::string>();
      std::string crlf;
      for (char c : md) {
        // The CR goes in before its line feed, giving the second variant. It matters because CRs
        // are left out of text and widen the breaks, so the ranges differ from those of the first
        // variant.
        if (c == '\n') crlf.push_back('\r');
        crlf.push_back(c);
      }
      for (const std::string& text : {md, crlf}) {
        // The result is a description of the fault, and an empty string means that the events are
        // well formed.
        std::string fault = markdown::detail::check_events(text, 1u << 20);
        EXPECT_EQ(fault, "") << escaped(text);
      }
    }
  }
}

// Parsers share no state: two of them pulled in turn, one stopped early, give what each gives alone.
TEST(Parser, InterleavedParsersAreIndependent) {
  // The two texts use different blocks, and the first has a link definition and a table while the
  // second has a fence and a footnote, so state leaking from one parser to the other would show in
  // the events or in the flag.
  std::string a = "# T\n\n[r]: /x\n\n- [x] a *b* [r]\n\n| h |\n| - |\n| c |\n";
  std::string b = "> q `c`\n\n```\nz\n```\n\n[^1]: n\n";
  Parser pa(a);
  Parser pb(b);
  std::vector<std::string> got_a;
  std::vector<std::string> got_b;
  // Copies the event into a string at once, so the lines collected earlier do not depend on later
  // calls to next(). The tag is left out; kind, range and text are compared.
  auto line = [](const Event& e) {
    return std::string(markdown::kind_name(e.kind)) + " " + std::to_string(e.start) + " " + std::to_string(e.end) +
           " " + std::string(e.text);
  };
  // One event from each in turn; b stops after six.
  while (const Event* e = pa.next()) {
    got_a.push_back(line(*e));
    // Six events take b exactly through its quote: the starts of quote and paragraph, the text,
    // the code span and the two ends. The fence and the footnote are still unread when pb is left
    // alone, and pa carries on to its end.
    if (got_b.size() < 6) {
      const Event* f = pb.next();
      ASSERT_NE(f, nullptr);
      got_b.push_back(line(*f));
    }
  }
  std::vector<std::string> alone_a;
  std::vector<std::string> alone_b;
  Parser qa(a);
  while (const Event* e = qa.next()) alone_a.push_back(line(*e));
  Parser qb(b);
  // Pulls the same six events from a fresh parser, so both lists for b have equal length.
  for (int i = 0; i < 6; ++i) alone_b.push_back(line(*qb.next()));
  EXPECT_EQ(got_a, alone_a);
  EXPECT_EQ(got_b, alone_b);
  EXPECT_TRUE(pa.has_link_reference_definitions());
  // The definition in b is a footnote, which does not set this flag.
  EXPECT_FALSE(pb.has_link_reference_definitions());
}

// Joins n copies of unit. n must not be negative, as the cast below would turn it into a huge
// size.
std::string repeat(std::string_view unit, int n) {
  std::string s;
  s.reserve(unit.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// Drains a parser and returns its own work count plus the number of events. Counting events
// matters because a parser could do little counted work per event and still put out far more of
// them than the input has bytes.
std::uint64_t work_for(const std::string& text) {
  Parser p(text);
  std::uint64_t events = 0;
  while (p.next()) ++events;
  return p.work() + events;
}

// Pathological inputs cost work proportional to their size: doubling the input at most roughly doubles it.
TEST(Parser, PathologicalInputsStayNearLinear) {
  // make is a plain function pointer, so the lambdas in the table must not capture anything. Its n
  // sets the size, and the text it returns has to grow in proportion to n for the ratio check to
  // mean anything.
  struct Shape {
    const char* name;
    std::string (*make)(int n);
  };
  const Shape shapes[] = {
      {"nested brackets", [](int n) { return std::string(n, '[') + "a" + std::string(n, ']'); }},
      {"unclosed brackets", [](int n) { return std::string(n, '[') + "a"; }},
      {"links inside open brackets",
       [](int n) {
         // The inner lambda is called on the spot and may capture n, since just the outer one has
         // to convert to a function pointer.
         return std::string(n, '[') + [n] {
           std::string s;
           for (int i = 0; i < n; ++i) s += "[a](b)";
           return s;
         }();
       }},
      {"deep emphasis", [](int n) { return std::string(20 * n, '*') + "a" + std::string(20 * n, '*'); }},
      {"wide table of short rows",
       [](int n) {
         // The text has 6n + 4 bytes, 24004 for n = 4000, but padding all the rows in full would
         // give 4000 times 4000 cells. This shape passes just when padding is bounded by something
         // other than rows times columns.
         std::string s;
         for (int i = 0; i < n; ++i) s += "|a";
         s += "|\n";
         for (int i = 0; i < n; ++i) s += "|-";
         s += "|\n";
         for (int i = 0; i < n; ++i) s += "x\n";
         return s;
       }},
      {"link openers",
       [](int n) {
         // No closing parenthesis follows, so every attempt to read a link destination here fails
         // and must fail cheaply.
         std::string s;
         for (int i = 0; i < n; ++i) s += "[a](b ";
         return s;
       }},
      {"nested emphasis", [](int n) { return std::string(n, '*') + "a" + std::string(n, '*'); }},
      {"alternating emphasis",
       [](int n) {
         // Leaves many openers of two kinds waiting without a closer.
         std::string s;
         for (int i = 0; i < n; ++i) s += "*a _b ";
         return s;
       }},
      {"unmatched closers",
       [](int n) {
         // The reverse case: each star can close but has no opener to find, so a search back
         // through the text must not be repeated in full.
         std::string s;
         for (int i = 0; i < n; ++i) s += "a* ";
         return s;
       }},
      {"backtick runs",
       [](int n) {
         std::string s;
         // Run lengths cycle through 0 to 199, so a run finds its match 200 steps later, past 199
         // runs of other lengths. The modulo also keeps the size linear in n; with runs of length
         // i the input itself would grow 16x when n grows 4x.
         for (int i = 1; i <= n; ++i) s += std::string(i % 200, '`') + "x";
         return s;
       }},
      {"unclosed comments",
       [](int n) {
         std::string s;
         // No --> follows, so a search for the end started at each opener would run to the end of
         // the text.
         for (int i = 0; i < n; ++i) s += "<!-- a ";
         return s;
       }},
      {"many definitions",
       [](int n) {
         std::string s;
         for (int i = 0; i < n; ++i) s += "[l" + std::to_string(i) + "]: /u\n";
         // The closing reference makes the parser look up one label among n, and needs n to be at
         // least 2 so that l1 exists.
         return s + "[l1]";
       }},
      {"nested quotes", [](int n) { return std::string(n, '>') + " a\n"; }},
      {"nested lists",
       [](int n) {
         std::string s;
         // Indentation rises by two blanks per line and returns to zero after 50 lines. Without
         // that limit the blanks alone would make the text quadratic in n.
         for (int i = 0; i < n; ++i) s += std::string(2 * static_cast<std::size_t>(i % 50), ' ') + "- a\n";
         return s;
       }},
  };
  // Expects large to be about four times small, since the factor of 7 below is chosen for that
  // ratio.
  auto check = [](std::string_view name, const std::string& small, const std::string& large) {
    std::uint64_t w_small = work_for(small);
    std::uint64_t w_large = work_for(large);
    // Linear work grows 4x; allow room for logarithmic factors but not for a quadratic 16x.
    EXPECT_LT(w_large, w_small * 7) << name << ": " << w_small << " -> " << w_large;
    // The ratio alone would pass a parser that is equally wasteful at both sizes, so this also
    // caps the cost per byte: 8001 bytes of nested brackets may cost less than 1,600,200.
    EXPECT_LT(w_large, large.size() * 200) << name;
  };
  for (const Shape& shape : shapes) check(shape.name, shape.make(1000), shape.make(4000));

  // Container markers stacked on one line, each opening a container inside the one before, then what ends
  // the line (a paragraph, a rule, blank lines).
  const std::pair<std::string_view, std::string_view> stacked[] = {
      {"- ", "x"},     {"* ", "x"},  {"+ ", "x\n"}, {"1. ", "x"},  {"2) ", "x"},  {"- ", "* * *"},
      {"- ", "\n\nx"}, {"-\t", "x"}, {"> ", "x"},   {"> - ", "x"}, {">1. ", "x"}, {"- 1. > * 3) + ", "x\n"},
  };
  for (const auto& [unit, tail] : stacked) {
    // The tail is added once and stays the same at both sizes, so just the nesting depth grows. A
    // failure names the unit and not the tail, and "- " occurs with more than one tail.
    check(unit, repeat(unit, 1000) + std::string(tail), repeat(unit, 4000) + std::string(tail));
  }
  // Two such lines, the second continuing the containers of the first.
  check("two lines", repeat("- ", 1000) + "x\n" + repeat("- ", 1000) + "y\n",
        repeat("- ", 4000) + "x\n" + repeat("- ", 4000) + "y\n");
}

}  // namespace
