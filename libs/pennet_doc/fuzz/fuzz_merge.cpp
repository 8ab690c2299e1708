// Merges three texts cut from the input at its first two 0xFF bytes and checks what every merge promises:
// the edits are sorted and turn ours into the merged text, the conflicts are sorted and inside it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pennet_doc/merge.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\xff');
  if (first == std::string_view::npos) return 0;
  const size_t second = input.find('\xff', first + 1);
  if (second == std::string_view::npos) return 0;
  const std::string_view base = input.substr(0, first);
  const std::string_view ours = input.substr(first + 1, second - first - 1);
  const std::string_view theirs = input.substr(second + 1);

  const pennet_doc::MergeOutput out = pennet_doc::merge::merge(base, ours, theirs);
  uint64_t at = 0;
  for (const pennet_doc::merge::Edit& edit : out.edits) {
    require(at <= edit.start && edit.start <= edit.end);
    at = edit.end;
  }
  require(at <= ours.size());
  require(pennet_doc::merge::apply(ours, out.edits) == out.text);
  at = 0;
  for (const pennet_doc::Conflict& conflict : out.conflicts) {
    require(at <= conflict.start && conflict.start <= conflict.end);
    at = conflict.end;
  }
  require(at <= out.text.size());
  if (base == ours) require(out.text == theirs && out.conflicts.empty());
  return 0;
}
