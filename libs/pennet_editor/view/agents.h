// What agents at work in a note show on the page: their rails, marks, carets and margin notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pennet_editor/view/rows.h"

namespace pennet_editor::view {

// Agents at work in the note. Nothing in the program adds to it yet; the view draws whatever it holds.
struct Agent {
  std::string name;
  std::string label;
};
struct AgentRail {
  uint64_t agent = 0;
  Offset start = 0;
  Offset end = 0;
  bool waiting = false;
};
// What an agent did to a marked stretch of text.
enum class MarkKind : uint8_t { Written, Inserted, Deleted };
// Text an agent wrote, inserted or deleted, coloured with the agent's colour.
struct AgentMark {
  uint64_t agent = 0;
  Offset start = 0;
  Offset end = 0;
  MarkKind kind = MarkKind::Written;
};
struct AgentCaret {
  uint64_t agent = 0;
  Offset offset = 0;
};
struct NoteEntry {
  std::optional<uint64_t> author;  // an agent's index; none: the user
  std::string label;
  std::string body;
  std::optional<std::string> status;
  bool decision = false;  // offers "Accept ⌘↩" and "Reject"
};
struct MarginNote {
  std::vector<NoteEntry> entries;
  Offset anchor = 0;
};
struct Agents {
  std::vector<Agent> agents;
  std::vector<AgentRail> rails;
  std::vector<AgentMark> marks;
  std::vector<AgentCaret> carets;
  std::vector<MarginNote> notes;
  uint64_t fresh = 0;  // new agent items
};

}  // namespace pennet_editor::view
