// The rename field of the sidebar: shown in place of a note row's title while the user types the note's
// new name. The Editor opens it and applies or drops what was typed; the Files tab draws it.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/entity.h"

namespace kit {
class TextInput;
}

namespace pennet_editor::view {

// A rename in progress: the note, the field, and the subscription that keeps the field's Enter and focus
// loss reaching the editor.
struct PendingRename {
  std::string path;
  ui::Entity<kit::TextInput> input;
  ui::Subscription subscription;
};

class RenameField {
 public:
  // Shows the field; a rename pending already goes without being applied.
  void open(PendingRename pending) { pending_ = std::move(pending); }
  // Closes the field, handing back the rename it held; none when it was closed.
  std::optional<PendingRename> take() { return std::exchange(pending_, std::nullopt); }

  bool is_open() const { return pending_.has_value(); }
  // The field when it stands in the row of this note (its path as the row has it).
  const ui::Entity<kit::TextInput>* input_in_row(const std::string& note) const {
    return pending_ && pending_->path == note ? &pending_->input : nullptr;
  }
  // The field while it is open.
  const ui::Entity<kit::TextInput>* input() const { return pending_ ? &pending_->input : nullptr; }

 private:
  std::optional<PendingRename> pending_;
};

}  // namespace pennet_editor::view
