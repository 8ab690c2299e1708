// What agents at work in a note show on the page: their rails, marks, carets and margin notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pennet_editor/view/rows.h"

namespace pennet_editor::view {

// An agent at work in the note.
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
// What the agents at work in the note show. Nothing in the program adds to it yet: the header shows who is
// present, the page draws the rails, marks and carets, and the margin holds the notes.
class Agents {
 public:
  const std::vector<Agent>& present() const { return agents_; }
  const std::vector<AgentRail>& rails() const { return rails_; }
  const std::vector<AgentMark>& marks() const { return marks_; }
  const std::vector<AgentCaret>& carets() const { return carets_; }
  const std::vector<MarginNote>& notes() const { return notes_; }
  // How many agent items are new.
  uint64_t fresh() const { return fresh_; }

  void add_agent(Agent agent) { agents_.push_back(std::move(agent)); }
  void add_rail(AgentRail rail) { rails_.push_back(rail); }
  void add_mark(AgentMark mark) { marks_.push_back(mark); }
  void add_caret(AgentCaret caret) { carets_.push_back(caret); }
  void add_note(MarginNote note) { notes_.push_back(std::move(note)); }
  void set_fresh(uint64_t fresh) { fresh_ = fresh; }

 private:
  std::vector<Agent> agents_;
  std::vector<AgentRail> rails_;
  std::vector<AgentMark> marks_;
  std::vector<AgentCaret> carets_;
  std::vector<MarginNote> notes_;
  uint64_t fresh_ = 0;
};

}  // namespace pennet_editor::view
