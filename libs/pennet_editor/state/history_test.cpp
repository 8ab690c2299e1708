// The undo history on its own: the grouping rule, amending a step's selection, and the saved point.
#include <gtest/gtest.h>

#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

using base::kSecond;

// An edit joins the last step only when that step began as typing or a table edit, the edit starts where
// the step left the selection, less than a whole second has passed, and the edit is typing into a cell or
// typing without white space.
TEST(History, GroupingRule) {
  struct Case {
    const char* what;
    EditKind last;      // the kind the last step began with
    EditKind kind;      // the new edit's kind
    bool white_space;   // whether the new edit's text holds white space
    Selection before;   // the selection the new edit starts from (the step left {1, 1})
    base::Nanos pause;  // since the step's last edit
    bool joins;
  };
  const Selection left{1, 1};
  const Case cases[] = {
      {"typing a word", EditKind::Typing, EditKind::Typing, false, left, 0, true},
      {"typing a blank", EditKind::Typing, EditKind::Typing, true, left, 0, false},
      {"typing after a table edit", EditKind::Table, EditKind::Typing, false, left, 0, true},
      {"typing into a cell", EditKind::TableWord, EditKind::TableWord, false, left, 0, true},
      {"another table edit", EditKind::TableWord, EditKind::Table, false, left, 0, false},
      {"deletion", EditKind::Typing, EditKind::Command, false, left, 0, false},
      {"typing after a deletion", EditKind::Command, EditKind::Typing, false, left, 0, false},
      {"paste of several words", EditKind::Typing, EditKind::Typing, true, left, 0, false},
      {"paste of one word", EditKind::Typing, EditKind::Typing, false, left, 0, true},
      {"outside change", EditKind::Typing, EditKind::External, false, left, 0, false},
      {"typing after an outside change", EditKind::External, EditKind::Typing, false, left, 0, false},
      {"the caret moved", EditKind::Typing, EditKind::Typing, false, Selection{0, 0}, 0, false},
      {"a pause just under a second", EditKind::Typing, EditKind::Typing, false, left, kSecond - 1, true},
      {"a pause of a second", EditKind::Typing, EditKind::Typing, false, left, kSecond, false},
  };
  const base::Instant start(1'000'000'000'000);
  for (const auto& c : cases) {
    const Txn last{{Change{"", "a", 0}}, start, Selection{0, 0}, left, c.last, 1};
    EXPECT_EQ(joins_step(last, c.kind, c.white_space, c.before, start.saturating_add(c.pause)), c.joins) << c.what;

    // The history applies the same rule.
    History history;
    history.record({Change{"", "a", 0}}, c.last, false, Selection{0, 0}, left, start);
    history.record({Change{"", "b", 1}}, c.kind, c.white_space, c.before, Selection{2, 2},
                   start.saturating_add(c.pause));
    EXPECT_EQ(history.undo_steps().size(), c.joins ? 1u : 2u) << c.what;
  }
}

// A joined step keeps its first kind and first selection, and restores the last selection on redo.
TEST(History, JoiningExtendsTheStep) {
  const base::Instant t(1'000'000'000'000);
  History history;
  history.record({Change{"", "a", 0}}, EditKind::Typing, false, {0, 0}, {1, 1}, t);
  history.record({Change{"", "b", 1}}, EditKind::Typing, false, {1, 1}, {2, 2}, t.saturating_add(kSecond / 2));
  ASSERT_EQ(history.undo_steps().size(), 1u);
  const Txn& step = history.undo_steps().back();
  EXPECT_EQ(step.changes, (std::vector<Change>{{"", "a", 0}, {"", "b", 1}}));
  EXPECT_EQ(step.before, (Selection{0, 0}));
  EXPECT_EQ(step.after, (Selection{2, 2}));
  EXPECT_EQ(step.time, t.saturating_add(kSecond / 2));
}

// A command that places the caret after applying amends the selection the last step restores on redo.
TEST(History, AmendingTheSelection) {
  const base::Instant t(1'000'000'000'000);
  History history;
  history.amend_selection({5, 5});  // nothing to amend
  EXPECT_TRUE(history.undo_steps().empty());

  history.record({Change{"", "**", 0}}, EditKind::Command, false, {0, 0}, {4, 4}, t);
  history.amend_selection({2, 2});
  EXPECT_EQ(history.undo_steps().back().after, (Selection{2, 2}));
  EXPECT_EQ(history.undo_steps().back().before, (Selection{0, 0}));

  const Txn* undone = history.undo();
  ASSERT_NE(undone, nullptr);
  EXPECT_EQ(undone->after, (Selection{2, 2}));
  const Txn* redone = history.redo();
  ASSERT_NE(redone, nullptr);
  EXPECT_EQ(redone->after, (Selection{2, 2}));
}

TEST(History, UndoAndRedoMoveStepsBetweenTheLists) {
  const base::Instant t(1'000'000'000'000);
  History history;
  EXPECT_EQ(history.undo(), nullptr);
  EXPECT_EQ(history.redo(), nullptr);
  history.record({Change{"", "a", 0}}, EditKind::Command, false, {0, 0}, {1, 1}, t);
  history.record({Change{"", "b", 1}}, EditKind::Command, false, {1, 1}, {2, 2}, t);
  EXPECT_EQ(history.undo()->changes.front().new_text, "b");
  EXPECT_EQ(history.undo()->changes.front().new_text, "a");
  EXPECT_EQ(history.undo(), nullptr);
  EXPECT_EQ(history.redo_steps().size(), 2u);
  EXPECT_EQ(history.redo()->changes.front().new_text, "a");
  // A new edit drops what is left to redo.
  history.record({Change{"", "c", 1}}, EditKind::Command, false, {1, 1}, {2, 2}, t);
  EXPECT_TRUE(history.redo_steps().empty());
  EXPECT_EQ(history.undo_steps().size(), 2u);
}

// The saved point answers "is the text as last saved?" across undo, redo and further typing.
TEST(History, SavedPoint) {
  const base::Instant t(1'000'000'000'000);
  History history;
  EXPECT_TRUE(history.is_saved());  // as loaded

  history.record({Change{"", "a", 0}}, EditKind::Typing, false, {0, 0}, {1, 1}, t);
  EXPECT_FALSE(history.is_saved());
  history.undo();
  EXPECT_TRUE(history.is_saved());  // back to the loaded text
  history.redo();
  EXPECT_FALSE(history.is_saved());

  history.mark_saved();
  EXPECT_TRUE(history.is_saved());
  history.undo();
  EXPECT_FALSE(history.is_saved());
  history.redo();
  EXPECT_TRUE(history.is_saved());

  // Typing that joins the saved step changes the text all the same.
  history.record({Change{"", "b", 1}}, EditKind::Typing, false, {1, 1}, {2, 2}, t);
  ASSERT_EQ(history.undo_steps().size(), 1u);
  EXPECT_FALSE(history.is_saved());
  history.undo();
  EXPECT_FALSE(history.is_saved());  // the loaded text, not the saved one

  // Once a new edit drops the saved step from the redo list, no undo or redo reaches it again.
  history.redo();
  history.mark_saved();  // "ab"
  history.undo();
  history.record({Change{"", "c", 0}}, EditKind::Command, false, {0, 0}, {1, 1}, t);
  EXPECT_FALSE(history.is_saved());
  history.undo();
  EXPECT_FALSE(history.is_saved());
  history.redo();
  EXPECT_FALSE(history.is_saved());
}

// The Document keeps the saved point across its own undo and redo.
TEST(History, DocumentSavedPoint) {
  base::FakeClock clock;
  Document doc("", clock);
  EXPECT_TRUE(doc.history().is_saved());
  doc.insert("a");
  doc.mark_saved();
  doc.splice(1, 1, "b");
  EXPECT_FALSE(doc.history().is_saved());
  doc.undo();
  EXPECT_EQ(doc.text(), "a");
  EXPECT_TRUE(doc.history().is_saved());
  doc.undo();
  EXPECT_FALSE(doc.history().is_saved());
  doc.redo();
  EXPECT_TRUE(doc.history().is_saved());
}

}  // namespace
}  // namespace pennet_editor::state
