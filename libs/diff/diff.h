// Myers diff over token sequences: the shortest edit script from an old token list to a new one, in linear
// space, optionally cut short by a deadline.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/clock.h"

namespace diff {

enum class Tag : uint8_t { Equal, Delete, Insert, Replace };

// One operation of a diff with its half-open index ranges in the old and the new list. A Delete has an
// empty new range, an Insert an empty old range; Equal ranges have the same length and equal tokens.
struct Op {
  Tag tag = Tag::Equal;
  uint64_t old_start = 0;
  uint64_t old_end = 0;
  uint64_t new_start = 0;
  uint64_t new_end = 0;

  friend bool operator==(const Op&, const Op&) = default;
};

// When to stop looking for the shortest difference, read from `clock`.
struct Deadline {
  const base::Clock& clock;
  base::Instant at;

  bool passed() const { return clock.now() >= at; }
};

// The operations turning `old_tokens` into `new_tokens`, covering both lists in order. Equal runs and
// changed runs alternate: adjacent deletions and insertions are compacted into one Replace. Tokens are
// compared byte for byte.
//
// The result is a shortest diff (fewest deleted plus inserted tokens) unless one stretch between equal runs
// holds hundreds of differences: such a stretch is cut where the search has got furthest, which keeps the
// cost near linear and the diff close to shortest. Once the deadline has passed, whatever stretch is still
// being worked on is reported as deleted and inserted as a whole: the result stays a correct diff, only
// coarser.
std::vector<Op> diff(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens);
std::vector<Op> diff(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                     const Deadline& deadline);

// A token list with the hash of every token, so that a list diffed against several others is hashed once.
// The diff of two hashed lists is the diff of their tokens.
struct Hashed {
  std::vector<std::string_view> tokens;
  std::vector<uint64_t> hashes;
};

// The tokens, hashed.
Hashed hashed(std::vector<std::string_view> tokens);
// The text cut after every '\n' (each line keeps its line break; a last line without one is a token too).
std::vector<std::string_view> split_lines(std::string_view text);
// The same lines, hashed in the same pass.
Hashed hashed_lines(std::string_view text);

std::vector<Op> diff(const Hashed& old_tokens, const Hashed& new_tokens);
std::vector<Op> diff(const Hashed& old_tokens, const Hashed& new_tokens, const Deadline& deadline);

}  // namespace diff
