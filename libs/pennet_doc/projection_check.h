/*
 * Walks a projection's segments once in display order, then its table cells if it has a layout,
 * and returns at the first broken rule with a message meant for EXPECT_TRUE or ASSERT_TRUE. Two
 * running ends, one in the display text and one in the note, carry the order and overlap checks
 * from segment to segment. Cell ranges are checked against the display text alone, not against the
 * segments.
 */
#pragma once
// Test helper: the invariants every projection keeps, whatever the block and the reveal.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8.h"
#include "pennet_doc/display.h"

namespace pennet_doc::check {

inline ::testing::AssertionResult projection_invariants(std::string_view text, const Block& block,
                                                        const Projection& p) {
  auto fail = [&](std::size_t i, const std::string& what) {
    return ::testing::AssertionFailure() << "segment " << i << ": " << what << " (display text \"" << p.text << "\")";
  };
  std::uint64_t display_end = 0;
  // Starting at the content start makes the order check below also reject a first segment that
  // reaches back into the block's leading markup.
  std::uint64_t source_end = block.content_start;
  for (std::size_t i = 0; i < p.segments.size(); ++i) {
    const Segment& s = p.segments[i];
    if (s.length == 0) return fail(i, "empty");
    if (s.display_start < display_end) return fail(i, "display order");
    if (s.source_start < source_end) return fail(i, "source order or before the content start");
    if (!p.table && s.display_start != display_end) return fail(i, "gap in the display text");
    // Only a table gets here with a gap. For "a\n\nb", whose middle cell is empty, the segments
    // start at 0 and 3, so bytes 1 and 2 must be line feeds.
    for (std::uint64_t k = display_end; k < s.display_start; ++k) {
      if (p.text[k] != '\n') return fail(i, "uncovered display byte other than a line feed");
    }
    if (s.display_start + s.length > p.text.size()) return fail(i, "past the display text");
    if (s.source_start + s.length > block.end) return fail(i, "past the block's end");
    if (text.substr(s.source_start, s.length) != std::string_view(p.text).substr(s.display_start, s.length))
      return fail(i, "display bytes differ from note bytes");
    if (!base::utf8::is_boundary(text, s.source_start) || !base::utf8::is_boundary(text, s.source_start + s.length))
      return fail(i, "not on character boundaries");
    display_end = s.display_start + s.length;
    source_end = s.source_start + s.length;
  }
  // Catches trailing text after the last segment, or any text when there are no segments; the
  // index reported is then one past the last.
  if (!p.table && display_end != p.text.size()) return fail(p.segments.size(), "display text longer than segments");
  if (p.table) {
    // Cells follow each other with one line feed between them and cover every segment.
    std::uint64_t at = 0;
    bool first = true;
    for (const auto& row : p.table->rows) {
      for (const CellRange& cell : row) {
        // The same "a\n\nb" needs cells 0..1, 2..2 and 3..4: each starts one past the previous
        // end, also across rows, and an empty cell still takes its separator.
        std::uint64_t expected = first ? 0 : at + 1;
        if (cell.start != expected || cell.end < cell.start)
          return ::testing::AssertionFailure()
                 << "cell range " << cell.start << ".." << cell.end << " expected at " << expected;
        if (!first && p.text[at] != '\n') return ::testing::AssertionFailure() << "no line feed between cells";
        at = cell.end;
        first = false;
      }
    }
    if (at != p.text.size()) return ::testing::AssertionFailure() << "cells end at " << at << " of " << p.text.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace pennet_doc::check
