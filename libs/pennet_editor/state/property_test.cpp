// Random edits on the notes of the corpus: after every step the blocks and blank rows must be what a full
// parse of the text gives, and undoing everything must give back the note.
#include <gtest/gtest.h>

#include <random>

#include "base/utf8.h"
#include "pennet_editor/state.h"
#include "pennet_editor/state/corpus_notes.h"

namespace pennet_editor::state {
namespace {

using testing::check_current;
using testing::random_offset;

// Snippets that open and close Markdown constructs, so that edits cross block boundaries often.
const char* const kSnippets[] = {
    "a",
    "x y",
    "\n",
    "\n\n",
    "\r\n",
    "# ",
    "- ",
    "1. ",
    "> ",
    "```",
    "```\n",
    "**",
    "*",
    "`",
    "[",
    "](u)",
    "| a | b |\n|---|---|\n",
    "[^1]",
    "[r]: /u\n",
    "---\n",
    "- [ ] ",
    "    ",
    "\t",
    "\xC3\xA9",
    "\xF0\x9F\x98\x80",
};

TEST(DocumentProperty, RandomEditsKeepTheParseAndUndoRestores) {
  const auto notes = testing::corpus_notes();
  ASSERT_FALSE(notes.empty());
  std::mt19937 rng(20240917);
  for (const auto& [name, original] : notes) {
    base::FakeClock clock;
    Document doc(original, clock);
    std::string log = name;
    for (int step = 0; step < 150; ++step) {
      clock.advance(static_cast<base::Nanos>(rng() % 3) * 400 * base::kMillisecond);
      const std::string snippet = kSnippets[rng() % std::size(kSnippets)];
      switch (rng() % 8) {
        case 0:
        case 1: doc.place_caret(random_offset(rng, doc.text())); [[fallthrough]];
        case 2:
          doc.insert(snippet);
          log += " insert@" + std::to_string(doc.head());
          break;
        case 3: {
          Offset a = random_offset(rng, doc.text());
          Offset b = std::min<Offset>(doc.text().size(), a + rng() % 40);
          b = base::utf8::floor_boundary(doc.text(), b);
          doc.replace(a, b, snippet);
          log += " replace@" + std::to_string(a) + "-" + std::to_string(b);
          break;
        }
        case 4:
          doc.place_caret(random_offset(rng, doc.text()));
          log += " enter@" + std::to_string(doc.head());
          doc.enter();
          break;
        case 5:
          doc.undo();
          log += " undo";
          break;
        case 6:
          doc.redo();
          log += " redo";
          break;
        case 7:
          doc.place_caret(random_offset(rng, doc.text()));
          log += " indent@" + std::to_string(doc.head());
          doc.indent(rng() % 2 == 0);
          break;
      }
      check_current(doc, log);
      if (HasFatalFailure()) return;
      // Stepping from anywhere gives a position in the text, on a character boundary; a step that moves
      // never stops between the CR and the LF of a line break.
      const Offset from = random_offset(rng, doc.text());
      const Offset to = doc.step(from, rng() % 2 == 0 ? Direction::Forward : Direction::Backward,
                                 rng() % 2 == 0 ? Unit::Word : Unit::Grapheme);
      ASSERT_TRUE(base::utf8::is_boundary(doc.text(), to)) << log << " step from " << from;
      ASSERT_FALSE(to != from && to > 0 && to < doc.text().size() && doc.text()[to - 1] == '\r' &&
                   doc.text()[to] == '\n')
          << log << " step from " << from << " splits a line break";
    }
    while (!doc.history().undo_steps().empty()) doc.undo();
    EXPECT_EQ(doc.text(), original) << log;
    check_current(doc, log + " undo all");
  }
}

// The blank rows are updated around each edit only; after random edits that make and break runs of blank
// lines (line breaks, blanks, lines of white space, deleted stretches) they must be what a walk of the whole
// text finds, and so must the rows after the edit, which only moved.
// Snippets that make and break runs of blank lines.
const char* const kBlankSnippets[] = {"\n",    "\n\n",           "\n\n\n", "\r\n\r\n", " ",        "\t\n",
                                      "\n \n", "\xE2\x80\x83\n", "x",      "- ",       "\n\nx\n\n"};

TEST(DocumentProperty, BlankRowsAfterEditsAreThoseOfTheWholeText) {
  const auto& blanks = kBlankSnippets;
  auto notes = testing::corpus_notes();
  ASSERT_FALSE(notes.empty());
  notes.emplace_back("runs of blank lines", "a\n\n\n\nb\n\n\n\n\n\nc\n \n\t\n\nd\n\n\n");
  std::mt19937 rng(777);
  for (const auto& [name, original] : notes) {
    base::FakeClock clock;
    Document doc(original, clock);
    std::string log = name;
    for (int step = 0; step < 200; ++step) {
      clock.advance(base::kSecond);
      const std::string snippet = blanks[rng() % std::size(blanks)];
      const Offset a = random_offset(rng, doc.text());
      const Offset b = base::utf8::floor_boundary(doc.text(), std::min<Offset>(doc.text().size(), a + rng() % 12));
      switch (rng() % 5) {
        case 0:
        case 1:
          doc.splice(a, a, snippet);
          log += " insert@" + std::to_string(a);
          break;
        case 2:
          doc.splice(a, b, "");
          log += " delete@" + std::to_string(a) + "-" + std::to_string(b);
          break;
        case 3:
          doc.splice(a, b, snippet);
          log += " replace@" + std::to_string(a) + "-" + std::to_string(b);
          break;
        case 4:
          doc.undo();
          log += " undo";
          break;
      }
      const auto full = pennet_doc::block::parse_blocks(doc.text(), true);
      ASSERT_EQ(doc.blanks(), blank_rows(doc.text(), full.blocks)) << log;
    }
  }
}

// Runs of edits near one place, as typing makes them, with nothing asking for the whole text in between:
// the text keeps its gap open across the run, and the reparse and the blank rows read only around each
// edit. They must still match a full parse of the same edits made to a plain string.
TEST(DocumentProperty, TypingRunsReadOnlyAroundTheEdit) {
  auto notes = testing::corpus_notes();
  ASSERT_FALSE(notes.empty());
  std::mt19937 rng(4242);
  for (const auto& [name, original] : notes) {
    base::FakeClock clock;
    Document doc(original, clock);
    std::string plain = original;
    std::string log = name;
    for (int run = 0; run < 12; ++run) {
      Offset at = random_offset(rng, plain);
      for (int step = 0; step < 25; ++step) {
        clock.advance(100 * base::kMillisecond);
        if (rng() % 4 == 0 && at > 0) {
          const Offset from = base::utf8::floor_boundary(plain, at - 1 - std::min<Offset>(at - 1, rng() % 6));
          doc.splice(from, at, "");
          plain.erase(from, at - from);
          log += " delete@" + std::to_string(from) + "-" + std::to_string(at);
          at = from;
        } else {
          const std::string snippet = rng() % 2 == 0 ? kSnippets[rng() % std::size(kSnippets)]
                                                     : kBlankSnippets[rng() % std::size(kBlankSnippets)];
          doc.splice(at, at, snippet);
          plain.insert(at, snippet);
          log += " insert@" + std::to_string(at);
          at += snippet.size();
        }
        const auto full = pennet_doc::block::parse_blocks(plain, true);
        ASSERT_EQ(doc.blocks(), full.blocks) << log;
        ASSERT_EQ(doc.blanks(), blank_rows(plain, full.blocks)) << log;
        ASSERT_EQ(doc.title_block(), testing::first_title(full.blocks)) << log;
        ASSERT_EQ(doc.text_through_line(at), std::string_view(plain).substr(0, doc.text_through_line(at).size()))
            << log;
      }
      ASSERT_TRUE(doc.text_equals(plain)) << log;
    }
    ASSERT_EQ(doc.text(), plain) << log;
  }
}

}  // namespace
}  // namespace pennet_editor::state
