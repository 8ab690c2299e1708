/*
 * Merges by diffing base against ours and base against theirs, then walking both hunk lists
 * together in base order. Hunks that overlap or touch in base form one cluster, and each cluster
 * yields an edit to ours, a word-level retry, a conflict, or nothing when ours already has the
 * right text. Both diffs count in base tokens, so running deltas translate a cluster into token
 * indices of each side, and ours' indices become byte offsets. Edits and conflicts are both
 * recorded in ours' bytes; only after the edits are applied are the conflicts moved to merged
 * positions.
 */
#include "pennet_doc/merge.h"

#include <algorithm>
#include <cstring>

#include "base/unicode.h"
#include "diff/diff.h"

namespace pennet_doc::merge {
namespace {

// Counted afresh for each diff, so a merge with many clashing regions can take several times this
// unless `until` caps it.
constexpr base::Nanos kDiffBudget = 200 * base::kMillisecond;

std::string join(std::span<const std::string_view> tokens, uint64_t from, uint64_t to) {
  size_t size = 0;
  for (uint64_t i = from; i < to; ++i) size += tokens[i].size();
  std::string out;
  out.reserve(size);
  for (uint64_t i = from; i < to; ++i) out.append(tokens[i]);
  return out;
}

// Both ends are passed to std::equal, so lists of different lengths compare unequal rather than
// being read past the shorter one.
bool same_tokens(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

Tokens split_lines(std::string_view text) { return diff::split_lines(text); }

// The words are views into `text`, which must outlive them. Fewer than two boundaries give no
// words.
Tokens split_words(std::string_view text) {
  Tokens words;
  const std::vector<uint64_t> bounds = base::unicode::word_boundaries(text);
  for (size_t i = 1; i < bounds.size(); ++i) words.push_back(text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]));
  return words;
}

namespace {

// Joins neighbouring non-equal ops into one hunk: a deletion of old [2,3) at new 2 followed by an
// insertion of new [2,4) at old 3 gives {2, 3, 2, 4}.
std::vector<Hunk> hunks_of(const std::vector<diff::Op>& ops) {
  std::vector<Hunk> hunks;
  bool in_run = false;
  for (const diff::Op& op : ops) {
    if (op.tag == diff::Tag::Equal) {
      in_run = false;
    } else if (in_run) {
      hunks.back().old_end = op.old_end;
      hunks.back().new_end = op.new_end;
    } else {
      hunks.push_back({op.old_start, op.old_end, op.new_start, op.new_end});
      in_run = true;
    }
  }
  return hunks;
}

// A diff's deadline: 200 ms from now, or `until` when that comes first.
diff::Deadline deadline_from(const base::Clock& clock, std::optional<base::Instant> until) {
  base::Instant at = clock.now().saturating_add(kDiffBudget);
  if (until) at = std::min(at, *until);
  return {clock, at};
}

}  // namespace

std::vector<Hunk> diff_hunks(std::span<const std::string_view> old_tokens, std::span<const std::string_view> new_tokens,
                             const base::Clock& clock, std::optional<base::Instant> until) {
  return hunks_of(diff::diff(old_tokens, new_tokens, deadline_from(clock, until)));
}

void merge_hunks(const diff::Hashed& base_hashed, const diff::Hashed& ours_hashed, const diff::Hashed& theirs_hashed,
                 uint64_t offset, bool retry_words, std::vector<Edit>& edits, std::vector<Conflict>& conflicts,
                 const base::Clock& clock, std::optional<base::Instant> until) {
  const std::vector<Hunk> ours_hunks = hunks_of(diff::diff(base_hashed, ours_hashed, deadline_from(clock, until)));
  const std::vector<Hunk> theirs_hunks = hunks_of(diff::diff(base_hashed, theirs_hashed, deadline_from(clock, until)));
  const std::span<const std::string_view> base_tokens = base_hashed.tokens;
  const std::span<const std::string_view> ours_tokens = ours_hashed.tokens;
  const std::span<const std::string_view> theirs_tokens = theirs_hashed.tokens;
  // Tokens that the clusters already passed added to (or removed from) each side.
  int64_t ours_delta = 0;
  int64_t theirs_delta = 0;
  // Byte offset of ours' token `ours_at`; clusters come in order, so it only moves forward.
  uint64_t ours_at = 0;
  uint64_t ours_byte = offset;
  // Sums token sizes from where the last call stopped, so a whole merge walks ours once. The index
  // must not be lower than in an earlier call, which is why start is asked for before end.
  auto byte_of = [&](uint64_t index) {
    for (; ours_at < index; ++ours_at) ours_byte += ours_tokens[ours_at].size();
    return ours_byte;
  };

  size_t oi = 0, ti = 0;
  while (oi < ours_hunks.size() || ti < theirs_hunks.size()) {
    const bool start_ours =
        oi < ours_hunks.size() && !(ti < theirs_hunks.size() && theirs_hunks[ti].old_start < ours_hunks[oi].old_start);
    const uint64_t h = start_ours ? ours_hunks[oi].old_start : theirs_hunks[ti].old_start;
    // The chosen hunk is only read here. The first round of `take` consumes it, since its start is
    // never past `l`, so each cluster moves at least one index forward.
    uint64_t l = start_ours ? ours_hunks[oi].old_end : theirs_hunks[ti].old_end;
    int64_t ours_growth = 0, theirs_growth = 0;
    bool ours_in = false, theirs_in = false;
    // Hunks that overlap or only touch the cluster join it, from either side, until none is left.
    auto take = [&l](const std::vector<Hunk>& hunks, size_t& i, int64_t& growth, bool& in) {
      bool took = false;
      for (; i < hunks.size() && hunks[i].old_start <= l; ++i) {
        const Hunk& hunk = hunks[i];
        l = std::max(l, hunk.old_end);
        growth +=
            static_cast<int64_t>(hunk.new_end - hunk.new_start) - static_cast<int64_t>(hunk.old_end - hunk.old_start);
        in = took = true;
      }
      return took;
    };
    // A hunk taken from one side can bring the other side's next one within reach. With ours [1,3)
    // and [5,6) and theirs [2,5), the first round stretches `l` to 5, the second takes [5,6), and
    // the third finds nothing: the cluster is [1,6).
    for (bool grew = true; grew;) {
      const bool ours_took = take(ours_hunks, oi, ours_growth, ours_in);
      const bool theirs_took = take(theirs_hunks, ti, theirs_growth, theirs_in);
      grew = ours_took || theirs_took;
    }

    const auto ours_from = static_cast<uint64_t>(static_cast<int64_t>(h) + ours_delta);
    // The end also includes this cluster's own growth. With h = 4, l = 5, a delta of 2 and a
    // growth of 1, ours' stretch is tokens [6,8).
    const auto ours_to = static_cast<uint64_t>(static_cast<int64_t>(l) + ours_delta + ours_growth);
    const auto theirs_from = static_cast<uint64_t>(static_cast<int64_t>(h) + theirs_delta);
    const auto theirs_to = static_cast<uint64_t>(static_cast<int64_t>(l) + theirs_delta + theirs_growth);
    const uint64_t start = byte_of(ours_from);
    const uint64_t end = byte_of(ours_to);
    const auto ours_stretch = ours_tokens.subspan(ours_from, ours_to - ours_from);
    const auto theirs_stretch = theirs_tokens.subspan(theirs_from, theirs_to - theirs_from);

    // A cluster changed by ours alone, or identically by both sides, matches neither branch and
    // adds nothing, as ours already holds the result.
    if (theirs_in && !ours_in) {
      edits.push_back({start, end, join(theirs_tokens, theirs_from, theirs_to)});
    } else if (theirs_in && !same_tokens(ours_stretch, theirs_stretch)) {
      // Past the overall deadline the word split alone could take long on a large region: it stays whole.
      if (retry_words && !(until && clock.now() >= *until)) {
        const std::string base_text = join(base_tokens, h, l);
        const std::string ours_text = join(ours_tokens, ours_from, ours_to);
        const std::string theirs_text = join(theirs_tokens, theirs_from, theirs_to);
        // The word tokens point into the three local strings, which live until this call returns.
        // Passing `start` as offset keeps the nested ranges in ours' bytes, and `false` stops the
        // recursion after one level.
        merge_hunks(diff::hashed(split_words(base_text)), diff::hashed(split_words(ours_text)),
                    diff::hashed(split_words(theirs_text)), start, false, edits, conflicts, clock, until);
      } else {
        conflicts.push_back({join(theirs_tokens, theirs_from, theirs_to), join(base_tokens, h, l), start, end});
      }
    }
    // Updated only after the cluster is handled, because its own start must be mapped with the
    // growth of earlier clusters alone.
    ours_delta += ours_growth;
    theirs_delta += theirs_growth;
  }
}

std::string apply(std::string_view text, std::span<const Edit> edits) {
  size_t size = text.size();
  // Removes before adding, so the unsigned size cannot wrap while the edits lie inside the text
  // and do not overlap.
  for (const Edit& edit : edits) size = size - (edit.end - edit.start) + edit.text.size();
  std::string out;
  out.reserve(size);
  uint64_t at = 0;
  for (const Edit& edit : edits) {
    out.append(text.substr(at, edit.start - at));
    out.append(edit.text);
    at = edit.end;
  }
  out.append(text.substr(at));
  return out;
}

MergeOutput merge(std::string_view base_text, std::string_view ours, std::string_view theirs, const base::Clock& clock,
                  std::optional<base::Instant> until) {
  MergeOutput out;
  // Theirs brings nothing new in either case, so the edits stay empty. Ours equal to base still
  // takes the full path, since the caller needs the edits that lead to theirs.
  if (theirs == base_text || theirs == ours) {
    out.text = std::string(ours);
    return out;
  }
  merge_hunks(diff::hashed_lines(base_text), diff::hashed_lines(ours), diff::hashed_lines(theirs), 0, true, out.edits,
              out.conflicts, clock, until);
  out.text = merge::apply(ours, out.edits);
  // Conflict ranges were found in ours; the edits before each one move it in the merged text.
  int64_t shift = 0;
  size_t e = 0;
  for (Conflict& conflict : out.conflicts) {
    // `e` and `shift` carry over between conflicts, which relies on both lists being sorted. An
    // edit replacing bytes [0,1) with three bytes moves a conflict at [5,7) to [7,9).
    for (; e < out.edits.size() && out.edits[e].end <= conflict.start; ++e) {
      const Edit& edit = out.edits[e];
      shift += static_cast<int64_t>(edit.text.size()) - static_cast<int64_t>(edit.end - edit.start);
    }
    conflict.start = static_cast<uint64_t>(static_cast<int64_t>(conflict.start) + shift);
    conflict.end = static_cast<uint64_t>(static_cast<int64_t>(conflict.end) + shift);
  }
  return out;
}

}  // namespace pennet_doc::merge
