#include "diff/diff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace diff {
namespace {

// A fast 64-bit hash of a token, eight bytes at a time. Its quality only affects speed: tokens with equal
// hashes are still compared byte for byte.
uint64_t hash_token(std::string_view token) {
  constexpr uint64_t k1 = 0x9e3779b97f4a7c15ULL;
  constexpr uint64_t k2 = 0xc2b2ae3d27d4eb4fULL;
  const char* p = token.data();
  size_t left = token.size();
  uint64_t h = token.size() * k1;
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = (std::rotl(h ^ (word * k2), 31)) * k1;
  }
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, p, left);
    h = (std::rotl(h ^ (word * k2), 31)) * k1;
  }
  // The finaliser of MurmurHash3, so that every bit depends on every input bit.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// A set of hashes that may answer "present" for a hash it never saw (rarely), but never "absent" for one it
// did: a Bloom filter with three bits per hash inside one 64-bit word, small enough to stay in the cache.
class HashFilter {
 public:
  explicit HashFilter(size_t expected) {
    size_t words = 16;
    while (words * 4 < expected) words <<= 1;  // 16 bits per hash
    words_.assign(words, 0);
    mask_ = words - 1;
  }
  void add(uint64_t hash) { words_[hash & mask_] |= bits(hash); }
  // Most lookups miss the cache; asking for the word early lets many of them run at once.
  void prefetch(uint64_t hash) const { __builtin_prefetch(&words_[hash & mask_]); }
  bool may_hold(uint64_t hash) const { return (words_[hash & mask_] & bits(hash)) == bits(hash); }

 private:
  static uint64_t bits(uint64_t hash) {
    return (uint64_t{1} << ((hash >> 40) & 63)) | (uint64_t{1} << ((hash >> 46) & 63)) |
           (uint64_t{1} << ((hash >> 52) & 63));
  }

  std::vector<uint64_t> words_;
  uint64_t mask_ = 0;
};

// The linear-space divide and conquer of Myers' "An O(ND) Difference Algorithm": find the middle snake of
// the shortest edit path, then solve both halves. Marks every token that is not part of the common
// subsequence as changed. Tokens are compared by their 64-bit hashes here; the caller checks the bytes of
// the tokens it pairs.
class Search {
 public:
  Search(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b, std::vector<uint8_t>& changed_a,
         std::vector<uint8_t>& changed_b, const Deadline* deadline)
      : a_(a), b_(b), changed_a_(changed_a), changed_b_(changed_b), deadline_(deadline) {
    // Left uninitialised: each search initialises only the diagonals it reaches.
    const size_t size = a.size() + b.size() + 4;
    forward_.reset(new int64_t[size]);
    backward_.reset(new int64_t[size]);
  }

  void compare(int64_t a_lo, int64_t a_hi, int64_t b_lo, int64_t b_hi) {
    // Recursion goes into the smaller half and the loop carries on with the larger one, so the depth stays
    // logarithmic even when the splits are lopsided.
    for (;;) {
      while (a_lo < a_hi && b_lo < b_hi && a_[a_lo] == b_[b_lo]) ++a_lo, ++b_lo;
      while (a_lo < a_hi && b_lo < b_hi && a_[a_hi - 1] == b_[b_hi - 1]) --a_hi, --b_hi;
      int64_t x = 0;
      int64_t y = 0;
      if (a_lo == a_hi || b_lo == b_hi || expired_ || !middle(a_lo, a_hi - a_lo, b_lo, b_hi - b_lo, x, y)) {
        for (int64_t i = a_lo; i < a_hi; ++i) changed_a_[i] = 1;
        for (int64_t j = b_lo; j < b_hi; ++j) changed_b_[j] = 1;
        return;
      }
      if (x + y <= (a_hi - a_lo) + (b_hi - b_lo) - x - y) {
        compare(a_lo, a_lo + x, b_lo, b_lo + y);
        a_lo += x;
        b_lo += y;
      } else {
        compare(a_lo + x, a_hi, b_lo + y, b_hi);
        a_hi = a_lo + x;
        b_hi = b_lo + y;
      }
    }
  }

 private:
  // Finds a point (x, y) of a shortest edit path from (0, 0) to (n, m) of the stretch starting at a0 and
  // b0, searching forward from the start and backward from the end until the two searches meet. False when
  // the deadline passed first, or when the stretch has nothing in common.
  //
  // The search costs the square of the number of differences. When that number is large (some hundreds in
  // one stretch), the search stops early and splits at the furthest point either direction reached: the
  // diff stays correct and, with differences spread along the texts as edits make them, close to shortest.
  bool middle(int64_t a0, int64_t n, int64_t b0, int64_t m, int64_t& split_x, int64_t& split_y) {
    const int64_t max_d = (n + m + 1) / 2;
    const int64_t offset = max_d;
    const int64_t length = 2 * max_d + 2;
    int64_t* v1 = forward_.get();
    int64_t* v2 = backward_.get();
    // -1 marks a diagonal not reached yet. Step d reads diagonals -d - 1 to d + 1, so the window grows by
    // one on each side per step.
    v1[offset - 1] = v1[offset] = v2[offset - 1] = v2[offset] = -1;
    v1[offset + 1] = 0;
    v2[offset + 1] = 0;
    const int64_t delta = n - m;
    // With an odd delta the forward search finds the overlap, with an even one the backward search does.
    const bool front = (delta & 1) != 0;
    int64_t k1_start = 0, k1_end = 0, k2_start = 0, k2_end = 0;
    const uint64_t* a = a_.data() + a0;
    const uint64_t* b = b_.data() + b0;
    const int64_t cost_limit = std::max<int64_t>(256, static_cast<int64_t>(std::sqrt(static_cast<double>(n + m))));
    int64_t best_forward = -1, best_forward_x = 0;    // furthest point of the forward search: x + y, x
    int64_t best_backward = -1, best_backward_x = 0;  // and of the backward one, counted from (n, m)
    for (int64_t d = 0; d < max_d; ++d) {
      if (deadline_ != nullptr && deadline_->passed()) {
        expired_ = true;
        return false;
      }
      if (d > 0) {
        if (offset - d - 1 >= 0) v1[offset - d - 1] = v2[offset - d - 1] = -1;
        if (offset + d + 1 < length) v1[offset + d + 1] = v2[offset + d + 1] = -1;
      }
      for (int64_t k1 = -d + k1_start; k1 <= d - k1_end; k1 += 2) {
        const int64_t k1_offset = offset + k1;
        int64_t x1 = (k1 == -d || (k1 != d && v1[k1_offset - 1] < v1[k1_offset + 1])) ? v1[k1_offset + 1]
                                                                                      : v1[k1_offset - 1] + 1;
        int64_t y1 = x1 - k1;
        while (x1 < n && y1 < m && a[x1] == b[y1]) ++x1, ++y1;
        v1[k1_offset] = x1;
        if (x1 <= n && y1 <= m && x1 + y1 > best_forward && x1 + y1 < n + m) {
          best_forward = x1 + y1;
          best_forward_x = x1;
        }
        if (x1 > n) {
          k1_end += 2;  // ran off the right of the grid
        } else if (y1 > m) {
          k1_start += 2;  // ran off the bottom
        } else if (front) {
          const int64_t k2_offset = offset + delta - k1;
          if (k2_offset >= offset - d && k2_offset <= offset + d && v2[k2_offset] != -1 && x1 >= n - v2[k2_offset]) {
            split_x = x1;
            split_y = y1;
            return true;
          }
        }
      }
      for (int64_t k2 = -d + k2_start; k2 <= d - k2_end; k2 += 2) {
        const int64_t k2_offset = offset + k2;
        int64_t x2 = (k2 == -d || (k2 != d && v2[k2_offset - 1] < v2[k2_offset + 1])) ? v2[k2_offset + 1]
                                                                                      : v2[k2_offset - 1] + 1;
        int64_t y2 = x2 - k2;
        while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) ++x2, ++y2;
        v2[k2_offset] = x2;
        if (x2 <= n && y2 <= m && x2 + y2 > best_backward && x2 + y2 < n + m) {
          best_backward = x2 + y2;
          best_backward_x = x2;
        }
        if (x2 > n) {
          k2_end += 2;
        } else if (y2 > m) {
          k2_start += 2;
        } else if (!front) {
          const int64_t k1_offset = offset + delta - k2;
          if (k1_offset >= offset - d - 1 && k1_offset <= offset + d + 1 && v1[k1_offset] != -1) {
            const int64_t x1 = v1[k1_offset];
            if (x1 >= n - x2) {
              split_x = x1;
              split_y = offset + x1 - k1_offset;
              return true;
            }
          }
        }
      }
      if (d >= cost_limit && std::max(best_forward, best_backward) > 0) {
        if (best_forward >= best_backward) {
          split_x = best_forward_x;
          split_y = best_forward - best_forward_x;
        } else {
          split_x = n - best_backward_x;
          split_y = m - (best_backward - best_backward_x);
        }
        return true;
      }
    }
    return false;
  }

  const std::vector<uint64_t>& a_;
  const std::vector<uint64_t>& b_;
  std::vector<uint8_t>& changed_a_;
  std::vector<uint8_t>& changed_b_;
  const Deadline* deadline_;
  bool expired_ = false;
  std::unique_ptr<int64_t[]> forward_;
  std::unique_ptr<int64_t[]> backward_;
};

constexpr size_t kPrefetchAhead = 16;

// One side of a diff: the hash of each token and a filter of them all.
struct Hashed {
  std::vector<uint64_t> hashes;
  HashFilter filter;
};

Hashed hash_all(std::span<const std::string_view> tokens) {
  Hashed side{std::vector<uint64_t>(tokens.size()), HashFilter(tokens.size())};
  for (size_t i = 0; i < tokens.size(); ++i) side.hashes[i] = hash_token(tokens[i]);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (i + kPrefetchAhead < tokens.size()) side.filter.prefetch(side.hashes[i + kPrefetchAhead]);
    side.filter.add(side.hashes[i]);
  }
  return side;
}

// The tokens of one side that the other side may hold, as hashes with their indices; the rest are marked
// changed.
struct Kept {
  std::vector<uint64_t> hashes;
  std::vector<size_t> index;
};

Kept keep_shared(const Hashed& side, const Hashed& other, std::vector<uint8_t>& changed) {
  Kept kept;
  const std::vector<uint64_t>& hashes = side.hashes;
  // Most tokens are usually kept; growing two vectors of millions of entries step by step copies them over.
  kept.hashes.reserve(hashes.size());
  kept.index.reserve(hashes.size());
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i + kPrefetchAhead < hashes.size()) other.filter.prefetch(hashes[i + kPrefetchAhead]);
    if (other.filter.may_hold(hashes[i])) {
      kept.hashes.push_back(hashes[i]);
      kept.index.push_back(i);
    } else {
      changed[i] = 1;
    }
  }
  return kept;
}

// Marks the changed tokens of two lists whose first tokens differ and whose last tokens differ.
void mark_changes(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                  std::vector<uint8_t>& changed_old, std::vector<uint8_t>& changed_new, const Deadline* deadline) {
  const Hashed old_side = hash_all(old_tokens);
  const Hashed new_side = hash_all(new_tokens);
  // A token that occurs on one side only is changed in every diff, so leaving it out of the search keeps the
  // result minimal; in real texts most edited lines are such tokens, which leaves the search little to do.
  // (The filter may keep a few such tokens, which costs time but not minimality.)
  const Kept old_kept = keep_shared(old_side, new_side, changed_old);
  const Kept new_kept = keep_shared(new_side, old_side, changed_new);
  const std::vector<uint64_t>& a = old_kept.hashes;
  const std::vector<uint64_t>& b = new_kept.hashes;

  std::vector<uint8_t> changed_a(a.size(), 0);
  std::vector<uint8_t> changed_b(b.size(), 0);
  Search search(a, b, changed_a, changed_b, deadline);
  search.compare(0, static_cast<int64_t>(a.size()), 0, static_cast<int64_t>(b.size()));
  // Unchanged tokens pair up in order. Equal hashes of different bytes are next to impossible, but should
  // it happen the pair is counted as changed on both sides, which keeps the diff correct.
  size_t j = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (changed_a[i]) continue;
    while (changed_b[j]) ++j;
    if (old_tokens[old_kept.index[i]] != new_tokens[new_kept.index[j]]) changed_a[i] = changed_b[j] = 1;
    ++j;
  }
  for (size_t i = 0; i < a.size(); ++i) changed_old[old_kept.index[i]] = changed_a[i];
  for (size_t k = 0; k < b.size(); ++k) changed_new[new_kept.index[k]] = changed_b[k];
}

std::vector<Op> run(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                    const Deadline* deadline) {
  const size_t n = old_tokens.size();
  const size_t m = new_tokens.size();
  size_t prefix = 0;
  while (prefix < n && prefix < m && old_tokens[prefix] == new_tokens[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix && old_tokens[n - 1 - suffix] == new_tokens[m - 1 - suffix]) {
    ++suffix;
  }

  std::vector<uint8_t> changed_old(n, 0);
  std::vector<uint8_t> changed_new(m, 0);
  const auto old_mid = old_tokens.subspan(prefix, n - prefix - suffix);
  const auto new_mid = new_tokens.subspan(prefix, m - prefix - suffix);
  if (old_mid.empty() || new_mid.empty()) {
    std::fill(changed_old.begin() + prefix, changed_old.end() - suffix, 1);
    std::fill(changed_new.begin() + prefix, changed_new.end() - suffix, 1);
  } else {
    std::vector<uint8_t> mid_old(old_mid.size(), 0);
    std::vector<uint8_t> mid_new(new_mid.size(), 0);
    mark_changes(old_mid, new_mid, mid_old, mid_new, deadline);
    std::copy(mid_old.begin(), mid_old.end(), changed_old.begin() + prefix);
    std::copy(mid_new.begin(), mid_new.end(), changed_new.begin() + prefix);
  }

  // Unchanged tokens pair up in order on both sides; everything between two such runs is one change.
  std::vector<Op> ops;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    const size_t i0 = i, j0 = j;
    if (i < n && j < m && !changed_old[i] && !changed_new[j]) {
      while (i < n && j < m && !changed_old[i] && !changed_new[j]) ++i, ++j;
      ops.push_back({Tag::Equal, i0, i, j0, j});
      continue;
    }
    while (i < n && changed_old[i]) ++i;
    while (j < m && changed_new[j]) ++j;
    const Tag tag = i == i0 ? Tag::Insert : j == j0 ? Tag::Delete : Tag::Replace;
    ops.push_back({tag, i0, i, j0, j});
  }
  return ops;
}

}  // namespace

std::vector<Op> diff(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens) {
  return run(old_tokens, new_tokens, nullptr);
}

std::vector<Op> diff(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                     const Deadline& deadline) {
  return run(old_tokens, new_tokens, &deadline);
}

}  // namespace diff
