#pragma once
// Undo and redo: the steps a document's edits group into, and the point where its text was last saved.

#include <cstdint>
#include <string>
#include <vector>

#include "base/clock.h"
#include "pennet_editor/state/selection.h"

namespace pennet_editor::state {

// Who made an edit; decides how it groups into undo steps. Kept in memory only: nothing saves or sends it.
enum class EditKind : std::uint8_t {
  TableWord,  // typing into a table cell, text without white space
  Table,      // every other table edit
  Typing,     // text typing, IME composition, replacement
  Command,    // an editing or formatting command
  External,   // an outside change
};

// One replacement as recorded: applying replaces [offset, offset + old_text.size()) by new_text; reverting
// replaces [offset, offset + new_text.size()) by old_text.
struct Change {
  std::string old_text;
  std::string new_text;
  Offset offset = 0;

  bool operator==(const Change&) const = default;
};

// One undo step.
struct Txn {
  std::vector<Change> changes;       // in the order they were applied
  base::Instant time;                // when its last edit was recorded
  Selection before;                  // restored by undo
  Selection after;                   // restored by redo
  EditKind kind = EditKind::Typing;  // the kind of its first edit
  std::uint64_t id = 0;              // new whenever its changes do, so that the saved point can name it
};

// The grouping rule: an edit joins the last step when that step began as typing or a table edit, the edit
// starts from the selection the step left, less than one whole second has passed since the step's last
// edit, and the edit is typing into a cell or text typing without white space. Commands, other table edits
// and outside changes therefore always start a step of their own, which their callers may still amend.
bool joins_step(const Txn& last, EditKind kind, bool white_space, Selection before, base::Instant now);

// The undo and redo lists of a document.
class History {
 public:
  // Records applied changes: they extend the last step when joins_step allows, else start a new one; the
  // redo list is emptied either way.
  void record(std::vector<Change> changes, EditKind kind, bool white_space, Selection before, Selection after,
              base::Instant now);
  // Replaces the selection the last step restores on redo, for edits that place the caret themselves after
  // applying. Nothing without a step.
  void amend_selection(Selection after);

  // Moves the last step to the redo list and returns it for the caller to revert; null when there is none.
  // The pointer is good until the history changes again.
  const Txn* undo();
  // Moves the most recently undone step back to the undo list and returns it to be applied again.
  const Txn* redo();

  const std::vector<Txn>& undo_steps() const { return undo_; }  // oldest first
  const std::vector<Txn>& redo_steps() const { return redo_; }  // the most recently undone last

  // The saved point: the present text is the one last saved (or loaded).
  void mark_saved();
  // Whether undo and redo have brought the text back to the saved point, with no edit since.
  bool is_saved() const;

 private:
  std::uint64_t current() const { return undo_.empty() ? 0 : undo_.back().id; }

  std::vector<Txn> undo_;
  std::vector<Txn> redo_;
  std::uint64_t next_id_ = 1;
  std::uint64_t saved_ = 0;  // the id of the last undo step at the saved point; 0 for an empty list
};

}  // namespace pennet_editor::state
