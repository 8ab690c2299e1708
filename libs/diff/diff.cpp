#include "diff/diff.h"

#include <algorithm>
#include <functional>

namespace diff {
namespace {

// Gives every distinct token a small integer id, so that the search compares integers instead of bytes.
class Interner {
 public:
  explicit Interner(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity <<= 1;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    keys_.reserve(expected);
    hashes_.reserve(expected);
  }

  uint32_t intern(std::string_view token) {
    const uint64_t hash = std::hash<std::string_view>{}(token);
    for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const uint32_t slot = slots_[i];
      if (slot == 0) {
        keys_.push_back(token);
        hashes_.push_back(hash);
        slots_[i] = static_cast<uint32_t>(keys_.size());
        return slot_id(slots_[i]);
      }
      if (hashes_[slot - 1] == hash && keys_[slot - 1] == token) return slot_id(slot);
    }
  }

  size_t size() const { return keys_.size(); }

 private:
  static uint32_t slot_id(uint32_t slot) { return slot - 1; }

  std::vector<uint32_t> slots_;  // id + 1, or 0 for an empty slot
  std::vector<std::string_view> keys_;
  std::vector<uint64_t> hashes_;
  size_t mask_ = 0;
};

// The linear-space divide and conquer of Myers' "An O(ND) Difference Algorithm": find the middle snake of
// the shortest edit path, then solve both halves. Marks every token that is not part of the common
// subsequence as changed.
class Search {
 public:
  Search(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, std::vector<uint8_t>& changed_a,
         std::vector<uint8_t>& changed_b, const Deadline* deadline)
      : a_(a), b_(b), changed_a_(changed_a), changed_b_(changed_b), deadline_(deadline) {
    const size_t size = a.size() + b.size() + 4;
    forward_.resize(size);
    backward_.resize(size);
  }

  void compare(int64_t a_lo, int64_t a_hi, int64_t b_lo, int64_t b_hi) {
    while (a_lo < a_hi && b_lo < b_hi && a_[a_lo] == b_[b_lo]) ++a_lo, ++b_lo;
    while (a_lo < a_hi && b_lo < b_hi && a_[a_hi - 1] == b_[b_hi - 1]) --a_hi, --b_hi;
    int64_t x = 0;
    int64_t y = 0;
    if (a_lo == a_hi || b_lo == b_hi || expired_ || !middle(a_lo, a_hi - a_lo, b_lo, b_hi - b_lo, x, y)) {
      for (int64_t i = a_lo; i < a_hi; ++i) changed_a_[i] = 1;
      for (int64_t j = b_lo; j < b_hi; ++j) changed_b_[j] = 1;
      return;
    }
    compare(a_lo, a_lo + x, b_lo, b_lo + y);
    compare(a_lo + x, a_hi, b_lo + y, b_hi);
  }

 private:
  // Finds a point (x, y) of a shortest edit path from (0, 0) to (n, m) of the stretch starting at a0 and
  // b0, searching forward from the start and backward from the end until the two searches meet. False when
  // the deadline passed first, or when the stretch has nothing in common.
  bool middle(int64_t a0, int64_t n, int64_t b0, int64_t m, int64_t& split_x, int64_t& split_y) {
    const int64_t max_d = (n + m + 1) / 2;
    const int64_t offset = max_d;
    const int64_t length = 2 * max_d + 2;
    int64_t* v1 = forward_.data();
    int64_t* v2 = backward_.data();
    std::fill(v1, v1 + length, -1);
    std::fill(v2, v2 + length, -1);
    v1[offset + 1] = 0;
    v2[offset + 1] = 0;
    const int64_t delta = n - m;
    // With an odd delta the forward search finds the overlap, with an even one the backward search does.
    const bool front = (delta & 1) != 0;
    int64_t k1_start = 0, k1_end = 0, k2_start = 0, k2_end = 0;
    const uint32_t* a = a_.data() + a0;
    const uint32_t* b = b_.data() + b0;
    for (int64_t d = 0; d < max_d; ++d) {
      if (deadline_ != nullptr && deadline_->passed()) {
        expired_ = true;
        return false;
      }
      for (int64_t k1 = -d + k1_start; k1 <= d - k1_end; k1 += 2) {
        const int64_t k1_offset = offset + k1;
        int64_t x1 = (k1 == -d || (k1 != d && v1[k1_offset - 1] < v1[k1_offset + 1])) ? v1[k1_offset + 1]
                                                                                      : v1[k1_offset - 1] + 1;
        int64_t y1 = x1 - k1;
        while (x1 < n && y1 < m && a[x1] == b[y1]) ++x1, ++y1;
        v1[k1_offset] = x1;
        if (x1 > n) {
          k1_end += 2;  // ran off the right of the grid
        } else if (y1 > m) {
          k1_start += 2;  // ran off the bottom
        } else if (front) {
          const int64_t k2_offset = offset + delta - k1;
          if (k2_offset >= 0 && k2_offset < length && v2[k2_offset] != -1 && x1 >= n - v2[k2_offset]) {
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
        if (x2 > n) {
          k2_end += 2;
        } else if (y2 > m) {
          k2_start += 2;
        } else if (!front) {
          const int64_t k1_offset = offset + delta - k2;
          if (k1_offset >= 0 && k1_offset < length && v1[k1_offset] != -1) {
            const int64_t x1 = v1[k1_offset];
            if (x1 >= n - x2) {
              split_x = x1;
              split_y = offset + x1 - k1_offset;
              return true;
            }
          }
        }
      }
    }
    return false;
  }

  const std::vector<uint32_t>& a_;
  const std::vector<uint32_t>& b_;
  std::vector<uint8_t>& changed_a_;
  std::vector<uint8_t>& changed_b_;
  const Deadline* deadline_;
  bool expired_ = false;
  std::vector<int64_t> forward_;
  std::vector<int64_t> backward_;
};

// Marks the changed tokens of old[lo, n - suffix) and new[lo, m - suffix), whose ends differ.
void mark_changes(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                  std::vector<uint8_t>& changed_old, std::vector<uint8_t>& changed_new, const Deadline* deadline) {
  const size_t n = old_tokens.size();
  const size_t m = new_tokens.size();
  Interner interner(n + m);
  std::vector<uint32_t> old_ids(n);
  std::vector<uint32_t> new_ids(m);
  for (size_t i = 0; i < n; ++i) old_ids[i] = interner.intern(old_tokens[i]);
  for (size_t j = 0; j < m; ++j) new_ids[j] = interner.intern(new_tokens[j]);

  // A token that occurs on one side only is changed in every diff, so leaving it out of the search keeps the
  // result minimal; in real texts most edited lines are such tokens, which leaves the search little to do.
  std::vector<uint8_t> seen(interner.size(), 0);
  for (uint32_t id : old_ids) seen[id] |= 1;
  for (uint32_t id : new_ids) seen[id] |= 2;
  std::vector<uint32_t> a, b;
  std::vector<size_t> a_index, b_index;
  for (size_t i = 0; i < n; ++i) {
    if (seen[old_ids[i]] == 3) {
      a.push_back(old_ids[i]);
      a_index.push_back(i);
    } else {
      changed_old[i] = 1;
    }
  }
  for (size_t j = 0; j < m; ++j) {
    if (seen[new_ids[j]] == 3) {
      b.push_back(new_ids[j]);
      b_index.push_back(j);
    } else {
      changed_new[j] = 1;
    }
  }

  std::vector<uint8_t> changed_a(a.size(), 0);
  std::vector<uint8_t> changed_b(b.size(), 0);
  Search search(a, b, changed_a, changed_b, deadline);
  search.compare(0, static_cast<int64_t>(a.size()), 0, static_cast<int64_t>(b.size()));
  for (size_t i = 0; i < a.size(); ++i) changed_old[a_index[i]] = changed_a[i];
  for (size_t j = 0; j < b.size(); ++j) changed_new[b_index[j]] = changed_b[j];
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
