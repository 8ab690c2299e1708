#pragma once
// Read-only services over a note's text: the outline of its headings, and case-insensitive find.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pennet_doc/block.h"

namespace pennet_doc {

// One heading of a note.
struct OutlineItem {
  std::string text;          // the displayed words, joined by single blanks; may be empty
  std::uint64_t offset = 0;  // the heading block's content start
  std::uint8_t level = 0;    // 1 to 6

  bool operator==(const OutlineItem&) const = default;
};

namespace outline {

// One item per heading block of `blocks` (the current parse of `text`), in order.
std::vector<OutlineItem> outline(std::string_view text, std::span<const Block> blocks);

// Every case-insensitive occurrence of `query` in `text`, in order, never overlapping, at most `limit`.
// An ASCII query compares ASCII letters only; any other query compares the per-character lowercase forms
// of both sides, and a hit always covers whole characters of the text.
std::vector<Range> find_all(std::string_view text, std::string_view query, std::size_t limit);

}  // namespace outline
}  // namespace pennet_doc
