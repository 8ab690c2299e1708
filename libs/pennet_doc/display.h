#pragma once
// Projecting one block for display: the text the editor lays out for it, with the markup hidden wherever
// the user is not working on it, and the segments that map every run of that text back to the note.
//
// Pure functions, no errors. Offsets are UTF-8 byte offsets, into the note text or into the display text.

#include <string_view>

#include "pennet_doc/block.h"
#include "pennet_doc/projection.h"

namespace pennet_doc::display {

// Projects `block`, which must come from a parse of this very `text`. Tables go to table::project first
// and fall back to the projection of any other block when their text does not read as a table.
Projection project(std::string_view text, const Block& block, const Reveal& reveal);

}  // namespace pennet_doc::display
