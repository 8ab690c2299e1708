// Parses a note, applies one edit to it and checks the incremental reparse against a full parse of the new
// text, blocks and definitions (an edit may make, change or remove a definition that blocks outside its window
// refer to), and that every block's pieces cover its content. The reparse runs twice: on a list of blocks over
// the plain text, and as the editor runs it, on a block list over a gap buffer with its gap at the edit.
//
// Input: NOTE [0xFF INSERTED [0xFF PLACE]]. 0xFF never occurs in UTF-8, so it separates the parts; NOTE and
// INSERTED are made valid UTF-8 by replacing bad sequences. PLACE gives the edit's offset (its first two
// bytes) and how many bytes it removes (the third); without it the edit sits in the middle of the note.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "pennet_doc/block.h"
#include "pennet_doc/note_text.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void check_coverage(const pennet_doc::Blocks& blocks, std::string_view text) {
  for (const pennet_doc::Block& b : blocks.blocks) require(pennet_doc::block::coverage_fault(b, text).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace block = pennet_doc::block;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\xff');
  const size_t second = first == std::string_view::npos ? first : input.find('\xff', first + 1);
  std::string text = base::utf8::decode_lossy(input.substr(0, first));
  std::string inserted = first == std::string_view::npos
                             ? std::string("\n")
                             : base::utf8::decode_lossy(input.substr(first + 1, second - (first + 1)));
  uint64_t at = text.size() / 2;
  uint64_t removed = 0;
  if (second != std::string_view::npos) {
    const std::string_view place = input.substr(second + 1);
    const auto byte = [&](size_t i) { return i < place.size() ? static_cast<uint8_t>(place[i]) : 0u; };
    at = (byte(0) | byte(1) << 8) % (text.size() + 1);
    removed = byte(2);
  }
  at = base::utf8::floor_boundary(text, at);
  removed = base::utf8::floor_boundary(text, at + removed) - at;

  pennet_doc::Blocks old = block::parse_blocks(text, true);
  check_coverage(old, text);
  pennet_doc::BlockList list(old.blocks);
  pennet_doc::Definitions list_definitions = old.definitions;
  pennet_doc::NoteText gapped(text);

  const std::string gone = text.substr(at, removed);
  text.replace(at, removed, inserted);
  block::reparse(old.blocks, old.definitions, text, at, gone, inserted.size());
  gapped.replace(at, removed, inserted);
  block::reparse(list, list_definitions, gapped, at, gone, inserted.size());

  const pennet_doc::Blocks full = block::parse_blocks(text, true);
  check_coverage(full, text);
  require(old.blocks == full.blocks);
  require(old.definitions == full.definitions);
  require(list == full.blocks);
  require(list_definitions == full.definitions);
  require(gapped.str() == text);
  return 0;
}
