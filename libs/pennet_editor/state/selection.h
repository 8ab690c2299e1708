#pragma once
// Offsets, selections and edits: how positions in the note are named and carried through a change.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pennet_editor::state {

// A UTF-8 byte offset into the note, on a character boundary.
using Offset = std::uint64_t;

// A selection: the head is the caret, the anchor the other end; equal when nothing is selected.
struct Selection {
  Offset anchor = 0;
  Offset head = 0;

  bool operator==(const Selection&) const = default;
};

// One edit handed to Document::apply: replace [start, end) by text.
struct Edit {
  Offset start = 0;
  Offset end = 0;
  std::string text;
};

// Which way a caret step or a deletion goes.
enum class Direction : std::uint8_t { Backward, Forward };

// How far a caret step or a deletion reaches: one grapheme cluster or one word.
enum class Unit : std::uint8_t { Grapheme, Word };

// Where an offset strictly inside a replaced range lands: at the start or at the end of the replacement.
enum class Bias : std::uint8_t { Before, After };

// `offset` carried through edits that do not overlap, each given in the text before all of them (in any
// order). Edits ending at or before the offset shift it by their change of length, so an offset at an
// insertion point ends up after the inserted text; an offset inside a replaced range goes to the start or
// the end of the replacement by `bias`; edits after it leave it alone.
Offset map_offset(const std::vector<Edit>& edits, Offset offset, Bias bias);

// `offset` clamped to the text and moved back to a character boundary.
Offset clamp_offset(std::string_view text, Offset offset);

}  // namespace pennet_editor::state
