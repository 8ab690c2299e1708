// The notation of every editing test: "‸" (U+2038, the caret mark of the slash command templates too)
// writes the head and "◊" (U+25CA) the anchor when it differs from the head. Neither is Markdown syntax, so
// both stand apart from pipes, carets, dollars and every other character the edited notes may hold.
// Shared by the command tests of this folder and the editor view's tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pennet_editor/state.h"

namespace pennet_editor::state::testing {

inline constexpr std::string_view kHeadMark = "\u2038";
inline constexpr std::string_view kAnchorMark = "\u25CA";

// A document over the text without its marks, with anchor and head where the marks stood.
inline Document marked(std::string_view with_marks, const base::Clock& clock = base::system_clock()) {
  std::string text;
  Offset head = 0;
  std::optional<Offset> anchor;
  for (std::size_t i = 0; i < with_marks.size();) {
    const std::string_view rest = with_marks.substr(i);
    if (rest.starts_with(kHeadMark)) {
      head = text.size();
      i += kHeadMark.size();
    } else if (rest.starts_with(kAnchorMark)) {
      anchor = text.size();
      i += kAnchorMark.size();
    } else {
      text += with_marks[i++];
    }
  }
  Document doc(std::move(text), clock);
  doc.select({anchor.value_or(head), head});
  return doc;
}

// The document's text with its head and anchor written as marks.
inline std::string shown(const Document& doc) {
  std::string out = doc.text();
  const auto put = [&](Offset at, std::string_view mark) { out.insert(at, mark); };
  if (doc.anchor() == doc.head()) {
    put(doc.head(), kHeadMark);
  } else if (doc.anchor() > doc.head()) {
    put(doc.anchor(), kAnchorMark);
    put(doc.head(), kHeadMark);
  } else {
    put(doc.head(), kHeadMark);
    put(doc.anchor(), kAnchorMark);
  }
  return out;
}

// One command case: the document before and after, in the notation above.
struct Case {
  std::string before;
  std::string after;
};

// Runs `command` on a case and checks the text and selection, that the blocks are those of a full parse,
// and that the command is exactly one undo step that undo and redo take back and restore (or no step at
// all when the text stays).
template <class Command>
void check(const Case& c, Command command) {
  Document doc = marked(c.before);
  const std::string original = doc.text();
  command(doc);
  EXPECT_EQ(shown(doc), c.after) << "from " << c.before;
  EXPECT_EQ(doc.blocks(), pennet_doc::block::parse_blocks(doc.text(), true).blocks) << c.before;
  if (doc.text() == original) {
    EXPECT_TRUE(doc.history().undo_steps().empty()) << c.before;
    EXPECT_EQ(doc.revision(), 0u) << c.before;
    return;
  }
  ASSERT_EQ(doc.history().undo_steps().size(), 1u) << c.before;
  const std::string after = shown(doc);
  doc.undo();
  EXPECT_EQ(shown(doc), c.before) << "undo";
  doc.redo();
  EXPECT_EQ(shown(doc), after) << "redo from " << c.before;
}

}  // namespace pennet_editor::state::testing
