// The link between an open note and its file, as the editor view holds it: the records only. The file
// work (opening with a recovery draft, checks for outside changes, autosave) belongs to the workspace and
// reaches the editor through its port (view/services.h). UI-free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "pennet_doc/merge.h"

namespace pennet_editor::sync {

// What opening, checking or saving a note reports.
struct Outcome {
  enum class Kind { Recovered, Merged, Problem };
  Kind kind = Kind::Merged;
  std::string message;  // Problem only: a short sentence for the user

  static Outcome recovered() { return {Kind::Recovered, {}}; }
  static Outcome merged() { return {Kind::Merged, {}}; }
  static Outcome problem(std::string message) { return {Kind::Problem, std::move(message)}; }

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// One open note's link to its file. Only the fields the view reads are defined here; the workspace adds
// the rest of its bookkeeping beside them.
struct FileSync {
  std::string path;
  // The text last read from or written to the file.
  std::string base;
  // Regions both the editor and another program changed; a banner offers to settle them.
  std::vector<pennet_doc::Conflict> conflicts;
  // The last edit not yet saved; none while nothing waits to be written.
  std::optional<base::Instant> changed_at;
};

}  // namespace pennet_editor::sync
