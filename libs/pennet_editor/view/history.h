// A window's back/forward history: the spots (a note and a caret offset) the user left by a jump, and the
// ones left by going back. The Editor decides when a spot is recorded and goes to the spot a step gives.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pennet_editor/view/rows.h"

namespace pennet_editor::view {

// One back/forward history entry of a window.
struct Spot {
  std::string path;
  Offset offset = 0;
  friend bool operator==(const Spot&, const Spot&) = default;
};

class History {
 public:
  // Records the spot left by a jump and forgets the forward spots; the same spot twice in a row is kept once.
  void push(Spot spot);
  // One step back (forward): the spot to go to, leaving `current` (none for an untitled note) on the other
  // side; none, changing nothing, when there is no spot that way.
  std::optional<Spot> step_back(std::optional<Spot> current);
  std::optional<Spot> step_forward(std::optional<Spot> current);
  // Forgets every spot, as when the window shows another folder.
  void clear();
  // The spots follow a note or folder that moved from `old_path` to `new_path`.
  void reroot(const std::string& old_path, const std::string& new_path);

  // Oldest first; the last spot is the next one back (forward).
  const std::vector<Spot>& back() const { return back_; }
  const std::vector<Spot>& forward() const { return forward_; }

 private:
  std::vector<Spot> back_;
  std::vector<Spot> forward_;
};

}  // namespace pennet_editor::view
