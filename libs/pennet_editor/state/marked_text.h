// Test notation for documents with a selection: one mark character writes the head (the caret) and another
// the anchor when it differs from the head, '|' and '^' unless other marks are given (tables hold '|').
// Shared by the command tests of this folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pennet_editor/state.h"

namespace pennet_editor::state::testing {

// The characters that write the head and the anchor.
struct Marks {
  char head = '|';
  char anchor = '^';
};

// A document over the text without its marks, with anchor and head where the marks stood.
inline Document marked(std::string_view with_marks, const base::Clock& clock = base::system_clock(),
                       Marks marks = {}) {
  std::string text;
  Offset head = 0;
  std::optional<Offset> anchor;
  for (char c : with_marks) {
    if (c == marks.head) {
      head = text.size();
    } else if (c == marks.anchor) {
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
inline std::string shown(const Document& doc, Marks marks = {}) {
  std::string out = doc.text();
  if (doc.anchor() == doc.head()) return out.insert(doc.head(), 1, marks.head);
  if (doc.anchor() > doc.head()) return out.insert(doc.anchor(), 1, marks.anchor).insert(doc.head(), 1, marks.head);
  return out.insert(doc.head(), 1, marks.head).insert(doc.anchor(), 1, marks.anchor);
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
