// Undo steps: grouping edits, undo and redo, and the saved point.
#include "pennet_editor/state/history.h"

#include <utility>

namespace pennet_editor::state {
namespace {

// Steps that later typing may still extend: those begun by typing or by a table edit.
bool open_to_typing(EditKind kind) {
  return kind == EditKind::TableWord || kind == EditKind::Table || kind == EditKind::Typing;
}

// Edits that may extend a step: typing into a cell, and text typing that adds no white space (a word
// boundary ends the step).
bool extends_typing(EditKind kind, bool white_space) {
  return kind == EditKind::TableWord || (kind == EditKind::Typing && !white_space);
}

}  // namespace

bool joins_step(const Txn& last, EditKind kind, bool white_space, Selection before, base::Instant now) {
  return open_to_typing(last.kind) && last.after == before && now.saturating_since(last.time) / base::kSecond == 0 &&
         extends_typing(kind, white_space);
}

void History::record(std::vector<Change> changes, EditKind kind, bool white_space, Selection before, Selection after,
                     base::Instant now) {
  if (!undo_.empty() && joins_step(undo_.back(), kind, white_space, before, now)) {
    Txn& txn = undo_.back();
    for (auto& c : changes) txn.changes.push_back(std::move(c));
    txn.after = after;
    txn.time = now;
    txn.id = next_id_++;
  } else {
    undo_.push_back(Txn{std::move(changes), now, before, after, kind, next_id_++});
  }
  redo_.clear();
}

void History::amend_selection(Selection after) {
  if (!undo_.empty()) undo_.back().after = after;
}

const Txn* History::undo() {
  if (undo_.empty()) return nullptr;
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
  return &redo_.back();
}

const Txn* History::redo() {
  if (redo_.empty()) return nullptr;
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
  return &undo_.back();
}

void History::mark_saved() { saved_ = current(); }

bool History::is_saved() const { return current() == saved_; }

}  // namespace pennet_editor::state
