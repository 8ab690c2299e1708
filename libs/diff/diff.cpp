#include "diff/diff.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace diff {
namespace {

__extension__ using Wide = unsigned __int128;

// The high and the low half of the 128-bit product, folded: one multiplication mixes 64 bits into 64.
uint64_t fold(uint64_t a, uint64_t b) {
  const Wide product = static_cast<Wide>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t read64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

uint64_t read32(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// A fast 64-bit hash of a token, sixteen bytes per multiplication; short tokens are read in overlapping
// pieces, so no token is copied or read past its end. Its quality only affects speed: tokens with equal
// hashes are still compared byte for byte.
uint64_t hash_token(std::string_view token) {
  constexpr uint64_t k0 = 0xa0761d6478bd642fULL;
  constexpr uint64_t k1 = 0xe7037ed1a0b428dbULL;
  const char* p = token.data();
  const size_t n = token.size();
  uint64_t seed = k0;
  uint64_t a = 0;
  uint64_t b = 0;
  if (n <= 16) {
    if (n >= 4) {
      const size_t mid = (n >> 3) << 2;  // 0 below 8 bytes, else 4
      a = (read32(p) << 32) | read32(p + mid);
      b = (read32(p + n - 4) << 32) | read32(p + n - 4 - mid);
    } else if (n > 0) {
      a = (uint64_t{static_cast<uint8_t>(p[0])} << 16) | (uint64_t{static_cast<uint8_t>(p[n >> 1])} << 8) |
          static_cast<uint8_t>(p[n - 1]);
    }
  } else {
    size_t left = n;
    for (; left > 16; p += 16, left -= 16) seed = fold(read64(p) ^ k1, read64(p + 8) ^ seed);
    // The last sixteen bytes, overlapping bytes already read when fewer are left.
    a = read64(p + left - 16);
    b = read64(p + left - 8);
  }
  return fold(k1 ^ n, fold(a ^ k1, b ^ seed));
}

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;

// The high bit of each byte of the word that is '\n', and of no other.
uint64_t newlines_in(uint64_t word) {
  const uint64_t x = word ^ (kOnes * '\n');
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Calls line(start, end) for every line of the text, each with its '\n'; a last line without one too.
// Eight bytes are searched at a time.
template <typename F>
void each_line(std::string_view text, F&& line) {
  const char* const data = text.data();
  const size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (uint64_t found = newlines_in(read64(data + i)); found != 0;) {
      const int bit = std::endian::native == std::endian::little ? std::countr_zero(found) : std::countl_zero(found);
      const size_t end = i + static_cast<size_t>(bit >> 3) + 1;
      line(start, end);
      start = end;
      found ^= uint64_t{1} << (std::endian::native == std::endian::little ? bit : 63 - bit);
    }
  }
  for (; i < n; ++i) {
    if (data[i] == '\n') {
      line(start, i + 1);
      start = i + 1;
    }
  }
  if (start < n) line(start, n);
}

// An upper bound of the number of lines, for reserving. Counts in the bytes of a word, flushed before any
// of them can overflow.
size_t count_lines(std::string_view text) {
  size_t count = 1;
  size_t i = 0;
  while (i + 8 <= text.size()) {
    uint64_t counters = 0;
    for (int k = 0; k < 255 && i + 8 <= text.size(); ++k, i += 8) counters += newlines_in(read64(text.data() + i)) >> 7;
    count += static_cast<size_t>((counters * kOnes) >> 56);
  }
  for (; i < text.size(); ++i) count += text[i] == '\n';
  return count;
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

HashFilter filter_of(std::span<const uint64_t> hashes) {
  HashFilter filter(hashes.size());
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i + kPrefetchAhead < hashes.size()) filter.prefetch(hashes[i + kPrefetchAhead]);
    filter.add(hashes[i]);
  }
  return filter;
}

// The tokens of one side that the other side may hold, as hashes with their indices; the rest are marked
// changed.
struct Kept {
  std::vector<uint64_t> hashes;
  std::vector<size_t> index;
};

Kept keep_shared(std::span<const uint64_t> hashes, const HashFilter& other, std::span<uint8_t> changed) {
  Kept kept;
  // Most tokens are usually kept; growing two vectors of millions of entries step by step copies them over.
  kept.hashes.reserve(hashes.size());
  kept.index.reserve(hashes.size());
  for (size_t i = 0; i < hashes.size(); ++i) {
    if (i + kPrefetchAhead < hashes.size()) other.prefetch(hashes[i + kPrefetchAhead]);
    if (other.may_hold(hashes[i])) {
      kept.hashes.push_back(hashes[i]);
      kept.index.push_back(i);
    } else {
      changed[i] = 1;
    }
  }
  return kept;
}

// One side of a diff as the search sees it.
struct Side {
  std::span<const std::string_view> tokens;
  std::span<const uint64_t> hashes;

  Side sub(size_t from, size_t count) const { return {tokens.subspan(from, count), hashes.subspan(from, count)}; }
  bool same(size_t i, const Side& other, size_t j) const {
    return hashes[i] == other.hashes[j] && tokens[i] == other.tokens[j];
  }
};

// Marks the changed tokens of two lists whose first tokens differ and whose last tokens differ.
void mark_changes(const Side& old_side, const Side& new_side, std::span<uint8_t> changed_old,
                  std::span<uint8_t> changed_new, const Deadline* deadline) {
  // A token that occurs on one side only is changed in every diff, so leaving it out of the search keeps the
  // result minimal; in real texts most edited lines are such tokens, which leaves the search little to do.
  // (The filter may keep a few such tokens, which costs time but not minimality.)
  const Kept old_kept = keep_shared(old_side.hashes, filter_of(new_side.hashes), changed_old);
  const Kept new_kept = keep_shared(new_side.hashes, filter_of(old_side.hashes), changed_new);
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
    if (old_side.tokens[old_kept.index[i]] != new_side.tokens[new_kept.index[j]]) changed_a[i] = changed_b[j] = 1;
    ++j;
  }
  for (size_t i = 0; i < a.size(); ++i) changed_old[old_kept.index[i]] = changed_a[i];
  for (size_t k = 0; k < b.size(); ++k) changed_new[new_kept.index[k]] = changed_b[k];
}

std::vector<Op> run(const Side& old_side, const Side& new_side, const Deadline* deadline) {
  const size_t n = old_side.tokens.size();
  const size_t m = new_side.tokens.size();
  size_t prefix = 0;
  while (prefix < n && prefix < m && old_side.same(prefix, new_side, prefix)) ++prefix;
  size_t suffix = 0;
  while (suffix < n - prefix && suffix < m - prefix && old_side.same(n - 1 - suffix, new_side, m - 1 - suffix)) {
    ++suffix;
  }

  std::vector<uint8_t> changed_old(n, 0);
  std::vector<uint8_t> changed_new(m, 0);
  const size_t old_mid = n - prefix - suffix;
  const size_t new_mid = m - prefix - suffix;
  if (old_mid == 0 || new_mid == 0) {
    std::fill(changed_old.begin() + prefix, changed_old.end() - suffix, 1);
    std::fill(changed_new.begin() + prefix, changed_new.end() - suffix, 1);
  } else {
    mark_changes(old_side.sub(prefix, old_mid), new_side.sub(prefix, new_mid),
                 std::span(changed_old).subspan(prefix, old_mid), std::span(changed_new).subspan(prefix, new_mid),
                 deadline);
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

std::vector<Op> run(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                    const Deadline* deadline) {
  std::vector<uint64_t> old_hashes(old_tokens.size());
  for (size_t i = 0; i < old_tokens.size(); ++i) old_hashes[i] = hash_token(old_tokens[i]);
  std::vector<uint64_t> new_hashes(new_tokens.size());
  for (size_t i = 0; i < new_tokens.size(); ++i) new_hashes[i] = hash_token(new_tokens[i]);
  return run(Side{old_tokens, old_hashes}, Side{new_tokens, new_hashes}, deadline);
}

}  // namespace

std::vector<Op> diff(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens) {
  return run(old_tokens, new_tokens, nullptr);
}

std::vector<Op> diff(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                     const Deadline& deadline) {
  return run(old_tokens, new_tokens, &deadline);
}

Hashed hashed(std::vector<std::string_view> tokens) {
  Hashed out{std::move(tokens), {}};
  out.hashes.resize(out.tokens.size());
  for (size_t i = 0; i < out.tokens.size(); ++i) out.hashes[i] = hash_token(out.tokens[i]);
  return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(count_lines(text));
  each_line(text, [&](size_t start, size_t end) { lines.push_back(text.substr(start, end - start)); });
  return lines;
}

Hashed hashed_lines(std::string_view text) {
  Hashed out;
  const size_t count = count_lines(text);
  out.tokens.reserve(count);
  out.hashes.reserve(count);
  each_line(text, [&](size_t start, size_t end) {
    const std::string_view line = text.substr(start, end - start);
    out.tokens.push_back(line);
    out.hashes.push_back(hash_token(line));
  });
  return out;
}

std::vector<Op> diff(const Hashed& old_tokens, const Hashed& new_tokens) {
  return run(Side{old_tokens.tokens, old_tokens.hashes}, Side{new_tokens.tokens, new_tokens.hashes}, nullptr);
}

std::vector<Op> diff(const Hashed& old_tokens, const Hashed& new_tokens, const Deadline& deadline) {
  return run(Side{old_tokens.tokens, old_tokens.hashes}, Side{new_tokens.tokens, new_tokens.hashes}, &deadline);
}

}  // namespace diff
