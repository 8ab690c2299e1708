// A check of the event stream's invariants, shared by the tests and the fuzz target.

#include <string>
#include <vector>

#include "base/utf8.h"
#include "markdown/internal.h"

namespace markdown::detail {

// Parses the text and replays its events against a stack of open Starts, returning an empty string
// when the rules hold and otherwise a message for the first violation. An event must lie inside
// its parent and start no earlier than the previous sibling's end. That floor is kept in the
// innermost open entry, or in top_end when nothing is open.
std::string check_events(std::string_view text, std::uint64_t max_events) {
  struct Open {
    Event start;
    std::uint64_t last_end;
  };
  std::vector<Open> stack;
  std::uint64_t top_end = 0;
  bool valid_utf8 = base::utf8::is_valid(text);
  Parser parser(text);
  std::uint64_t count = 0;
  auto where = [&](const Event& e) {
    return std::string(kind_name(e.kind)) + " " + std::string(tag_name(e.tag)) + " [" + std::to_string(e.start) + ", " +
           std::to_string(e.end) + ")";
  };
  while (const Event* e = parser.next()) {
    // Exactly max_events events are accepted; the cap also ends the loop if the parser never
    // returns null.
    if (++count > max_events) return "too many events";
    if (e->start > e->end || e->end > text.size()) return "range outside the text: " + where(*e);
    if (valid_utf8 && (!base::utf8::is_boundary(text, e->start) || !base::utf8::is_boundary(text, e->end)))
      return "range off a character boundary: " + where(*e);
    if (e->kind == Kind::End) {
      if (stack.empty()) return "End without Start: " + where(*e);
      const Event& s = stack.back().start;
      if (s.tag != e->tag || s.start != e->start || s.end != e->end)
        return "End does not match its Start: " + where(*e);
      // The pop leaves s dangling, so the code below reads the range from e.
      stack.pop_back();
      if (stack.empty()) {
        top_end = e->end;
      } else {
        // After a child [2, 5) closes, its next sibling must start at 5 or later.
        stack.back().last_end = e->end;
      }
      continue;
    }
    std::uint64_t floor = stack.empty() ? top_end : stack.back().last_end;
    if (e->start < floor) return "event before its predecessor's end: " + where(*e);
    if (!stack.empty()) {
      const Event& p = stack.back().start;
      if (e->start < p.start || e->end > p.end) return "event outside its parent " + where(p) + ": " + where(*e);
    }
    if (e->kind == Kind::Start) {
      stack.push_back({*e, e->start});
    } else if (stack.empty()) {
      top_end = e->end;
    } else {
      stack.back().last_end = e->end;
    }
  }
  if (!stack.empty()) return "unclosed " + where(stack.back().start);
  return {};
}

}  // namespace markdown::detail
