// Three-way merge of note texts: the editor's text (ours) and the file's new text (theirs), both descended
// from the text last read or written (base). Changes made on one side only are carried over, identical
// changes count once, and lines both sides changed differently are merged again word by word; what still
// clashes keeps ours' version in the text and is reported as a conflict.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "diff/diff.h"

namespace pennet_doc {

// One region of a diff between two token lists, as token indices; the old list is always base.
struct Hunk {
  uint64_t old_start = 0;
  uint64_t old_end = 0;  // equal to old_start for a pure insertion
  uint64_t new_start = 0;
  uint64_t new_end = 0;  // equal to new_start for a pure deletion

  friend bool operator==(const Hunk&, const Hunk&) = default;
};

// A stretch both sides changed differently. Ours' version is the text between start and end (in ours while
// merging, in the merged text in a result); theirs' and base's versions are kept here.
struct Conflict {
  std::string theirs;
  std::string base;
  uint64_t start = 0;
  uint64_t end = 0;

  friend bool operator==(const Conflict&, const Conflict&) = default;
};

namespace merge {

// Replace the byte range [start, end) of a text by `text`.
struct Edit {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string text;

  friend bool operator==(const Edit&, const Edit&) = default;
};

}  // namespace merge

// The result of a merge: the merged text, the edits that turn ours into it (sorted, not overlapping, ranges
// in ours) and the conflicts (sorted, not overlapping, ranges in the merged text).
struct MergeOutput {
  std::string text;
  std::vector<merge::Edit> edits;
  std::vector<Conflict> conflicts;
};

namespace merge {

using Tokens = std::vector<std::string_view>;

// Merges theirs' changes since base into ours. Each diff it makes gives up looking for the shortest
// difference 200 ms after it started on `clock`, and goes on with a coarser one. With `until`, the whole
// merge also stops looking at that instant: every diff still to come is coarse and clashing lines are no
// longer merged word by word. A coarse diff can only turn merged changes into conflicts (ours kept), never
// drop text.
MergeOutput merge(std::string_view base_text, std::string_view ours, std::string_view theirs,
                  const base::Clock& clock = base::system_clock(), std::optional<base::Instant> until = std::nullopt);

// `text` with `edits` applied. The edits are sorted, do not overlap and lie inside the text on character
// boundaries.
std::string apply(std::string_view text, std::span<const Edit> edits);

// The text cut after every '\n' (each line keeps its line break); a last line without one is a token too.
Tokens split_lines(std::string_view text);

// The text cut at its word boundaries (Unicode word segmentation; "\r\n" stays one token).
Tokens split_words(std::string_view text);

// The changed regions from `old_tokens` to `new_tokens`, each separated from the next by equal tokens. The
// diff stops looking 200 ms after it starts, or at `until` when that comes first.
std::vector<Hunk> diff_hunks(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                             const base::Clock& clock = base::system_clock(),
                             std::optional<base::Instant> until = std::nullopt);

// Merges the token lists region by region and appends edits and conflicts, with ranges in ours counted from
// `offset` (where ours' first token starts). With `retry_words`, regions both sides changed differently are
// merged again on word tokens before they count as conflicts.
void merge_hunks(const diff::Hashed& base_tokens, const diff::Hashed& ours_tokens, const diff::Hashed& theirs_tokens,
                 uint64_t offset, bool retry_words, std::vector<Edit>& edits, std::vector<Conflict>& conflicts,
                 const base::Clock& clock = base::system_clock(), std::optional<base::Instant> until = std::nullopt);

}  // namespace merge
}  // namespace pennet_doc
