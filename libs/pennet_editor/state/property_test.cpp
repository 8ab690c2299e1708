// Random edits on the notes of the corpus: after every step the blocks and blank rows must be what a full
// parse of the text gives, and undoing everything must give back the note.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Snippets that open and close Markdown constructs, so that edits cross block boundaries often.
const char* const kSnippets[] = {
    "a", "x y", "\n", "\n\n", "\r\n", "# ", "- ", "1. ", "> ", "```", "```\n", "**", "*", "`", "[", "](u)",
    "| a | b |\n|---|---|\n", "[^1]", "[r]: /u\n", "---\n", "- [ ] ", "    ", "\t", "\xC3\xA9", "\xF0\x9F\x98\x80",
};

// A caret position: a character boundary, never between the CR and LF of a line break (one grapheme).
Offset random_offset(std::mt19937& rng, const std::string& text) {
  const Offset at = base::utf8::floor_boundary(text, rng() % (text.size() + 1));
  return at > 0 && at < text.size() && text[at - 1] == '\r' && text[at] == '\n' ? at - 1 : at;
}

void check_current(const Document& doc, const std::string& what) {
  const auto full = pennet_doc::block::parse_blocks(doc.text, true);
  ASSERT_EQ(doc.blocks, full.blocks) << what;
  ASSERT_EQ(doc.blanks, blank_rows(doc.text, doc.blocks)) << what;
  ASSERT_LE(doc.head, doc.text.size()) << what;
  ASSERT_LE(doc.anchor, doc.text.size()) << what;
}

TEST(DocumentProperty, RandomEditsKeepTheParseAndUndoRestores) {
  const std::filesystem::path corpus = std::filesystem::path(PENNET_FIXTURES) / "corpus";
  std::vector<std::filesystem::path> notes;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() == ".md") notes.push_back(entry.path());
  }
  std::sort(notes.begin(), notes.end());
  ASSERT_FALSE(notes.empty());
  std::mt19937 rng(20240917);
  for (const auto& path : notes) {
    const std::string original = read(path);
    base::FakeClock clock;
    Document doc(original, clock);
    std::string log = path.filename().string();
    for (int step = 0; step < 150; ++step) {
      clock.advance(static_cast<base::Nanos>(rng() % 3) * 400 * base::kMillisecond);
      const std::string snippet = kSnippets[rng() % std::size(kSnippets)];
      switch (rng() % 8) {
        case 0:
        case 1:
          doc.anchor = doc.head = random_offset(rng, doc.text);
          [[fallthrough]];
        case 2:
          doc.insert(snippet);
          log += " insert@" + std::to_string(doc.head);
          break;
        case 3: {
          Offset a = random_offset(rng, doc.text);
          Offset b = std::min<Offset>(doc.text.size(), a + rng() % 40);
          b = base::utf8::floor_boundary(doc.text, b);
          if (b > 0 && b < doc.text.size() && doc.text[b - 1] == '\r' && doc.text[b] == '\n') --b;
          doc.replace(a, b, snippet);
          log += " replace@" + std::to_string(a) + "-" + std::to_string(b);
          break;
        }
        case 4:
          doc.anchor = doc.head = random_offset(rng, doc.text);
          log += " enter@" + std::to_string(doc.head);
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
          doc.anchor = doc.head = random_offset(rng, doc.text);
          log += " indent@" + std::to_string(doc.head);
          doc.indent(rng() % 2 == 0);
          break;
      }
      check_current(doc, log);
      if (HasFatalFailure()) return;
      // Stepping from anywhere gives a position in the text, on a character boundary.
      const Offset from = random_offset(rng, doc.text);
      const Offset to = doc.step(from, rng() % 2 == 0, rng() % 2 == 0);
      ASSERT_TRUE(base::utf8::is_boundary(doc.text, to)) << log << " step from " << from;
    }
    while (!doc.undo_stack.empty()) doc.undo();
    EXPECT_EQ(doc.text, original) << log;
    check_current(doc, log + " undo all");
  }
}

}  // namespace
}  // namespace pennet_editor::state
