// The notation of every editing test: '^' writes the head (the caret) and '$' the anchor when it differs
// from the head. Neither stands in the notes the tests edit, pipe tables included.
// Shared by the command tests of this folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pennet_editor/state.h"

namespace pennet_editor::state::testing {

inline constexpr char kHeadMark = '^';
inline constexpr char kAnchorMark = '$';

// A document over the text without its marks, with anchor and head where the marks stood.
inline Document marked(std::string_view with_marks, const base::Clock& clock = base::system_clock()) {
  std::string text;
  Offset head = 0;
  std::optional<Offset> anchor;
  for (char c : with_marks) {
    if (c == kHeadMark) {
      head = text.size();
    } else if (c == kAnchorMark) {
      anchor = text.size();
    } else {
      text += c;
    }
  }
  Document doc(std::move(text), clock);
  doc.select({anchor.value_or(head), head});
  return doc;
}

// The document's text with its head and anchor written as marks.
inline std::string shown(const Document& doc) {
  std::string out = doc.text();
  if (doc.anchor() == doc.head()) return out.insert(doc.head(), 1, kHeadMark);
  if (doc.anchor() > doc.head()) return out.insert(doc.anchor(), 1, kAnchorMark).insert(doc.head(), 1, kHeadMark);
  return out.insert(doc.head(), 1, kHeadMark).insert(doc.anchor(), 1, kAnchorMark);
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
