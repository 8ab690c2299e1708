// The panel's three modes: recent notes for a blank query, headings after "#", notes otherwise.
#include <algorithm>

#include "base/fs.h"
#include "base/unicode.h"
#include "pennet_editor/view/quick.h"

namespace pennet_editor::view::quick {

// Ends each component with a NUL, which no path component can hold, so two keys are equal only
// when the components match one by one. "/n//open.md" and "/n/open.md" give the same key.
std::string path_key(std::string_view path) {
  std::string key;
  for (const auto part : base::fs::components(path)) {
    key += part;
    key += '\0';
  }
  return key;
}

// The three lists run parallel to docs: rank() looks them up by a note's position, so they must be
// rebuilt whenever docs changes, even if only its order does.
void Kept::keep_docs(const std::vector<Doc>& docs) {
  names.clear(), files.clear(), doc_keys.clear();
  names.reserve(docs.size()), files.reserve(docs.size()), doc_keys.reserve(docs.size());
  for (const auto& d : docs) {
    names.push_back(lower(d.name));
    files.push_back(lower(last_component(d.path)));
    doc_keys.push_back(path_key(d.path));
  }
}

// Parallel to hs in the same way; rank() reads these only for a "#" query whose headings are in.
void Kept::keep_heads(const std::vector<Head>& hs) {
  heads.clear(), head_keys.clear();
  heads.reserve(hs.size()), head_keys.reserve(hs.size());
  for (const auto& h : hs) {
    heads.push_back(lower(h.text));
    head_keys.push_back(path_key(h.path));
  }
}

// The time needs both a modification time and a label function, as in "Notes · t30"; without
// either the detail is the folder alone.
Hit doc_hit(const Doc& doc, std::vector<Range> ranges, const TimeLabel& time_label) {
  Hit h;
  h.text = doc.name;
  h.ranges = std::move(ranges);
  h.detail = doc.modified && time_label ? doc.folder + " · " + time_label(*doc.modified) : doc.folder;
  h.path = doc.path;
  return h;
}

namespace {

// A scored row before it is built: its score, which candidate or heading it came from, and its ranges.
struct Scored {
  int32_t score = 0;
  // Breaks ties in cut() and leads back to the source note or heading afterwards.
  size_t index = 0;
  std::vector<Range> ranges;
};

// Highest first; equal scores in production order, as a stable sort would leave them. Only the rows kept
// are put in order.
void cut(std::vector<Scored>& scored) {
  // Indexes are distinct, so no two rows compare equal and partial_sort, which isn't stable, still
  // gives one fixed order.
  const auto better = [](const Scored& a, const Scored& b) {
    return a.score != b.score ? a.score > b.score : a.index < b.index;
  };
  const size_t keep = std::min<size_t>(scored.size(), kMaxHits);
  std::partial_sort(scored.begin(), scored.begin() + ptrdiff_t(keep), scored.end(), better);
  scored.resize(keep);
}

// Newest recent position first, then the newest modification time; absent values last.
bool recent_before(const Doc& a, const Doc& b) {
  // Position 0 comes before 1, and any position before none.
  if (a.recent != b.recent) return a.recent && (!b.recent || *a.recent < *b.recent);
  // Covers two absent times as well; the caller's stable sort then keeps candidate order.
  if (a.modified == b.modified) return false;
  if (!a.modified || !b.modified) return bool(a.modified);
  return std::pair(a.modified->sec, a.modified->nsec) > std::pair(b.modified->sec, b.modified->nsec);
}

}  // namespace

// kept must have been built from these same docs and, when present, heads. The query is trimmed
// first, so white space alone counts as blank.
Ranked rank(const std::vector<Doc>& docs, const std::optional<std::vector<Head>>& heads, const Kept& kept,
            std::string_view query_text, const std::optional<std::string>& open_note, std::string_view heading_label,
            const TimeLabel& time_label) {
  Ranked out;
  const std::optional<std::string> open_key = open_note ? std::optional(path_key(*open_note)) : std::nullopt;
  const std::string_view query = base::unicode::trim_white_space(query_text);

  if (query.empty()) {
    out.title = "Recent";
    std::vector<size_t> order;
    for (size_t i = 0; i < docs.size(); ++i)
      if (!open_key || kept.doc_keys[i] != *open_key) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return recent_before(docs[a], docs[b]); });
    // Scores -i keep this order through the cut.
    for (size_t i = 0; i < order.size() && i < kMaxHits; ++i)
      out.hits.push_back(doc_hit(docs[order[i]], {}, time_label));
    return out;
  }

  std::vector<Scored> scored;
  if (query.front() == '#') {
    out.title = "Headings in " + std::string(heading_label);
    // No value means the read is still running; an empty list keeps the "Headings in" title and
    // gives no rows.
    if (!heads) {
      out.title = "Reading headings…";
      return out;
    }
    // "#  pla " searches for "pla".
    const Query q = lower_query(base::unicode::trim_white_space(query.substr(1)));
    for (size_t i = 0; i < heads->size(); ++i) {
      auto m = score(kept.heads[i], q);
      if (!m) continue;
      // With "#" alone every heading scores 0, so the open note's 5 lifts its headings above the
      // rest even when they come last in heads.
      const int32_t bonus = open_key && kept.head_keys[i] == *open_key ? 5 : 0;
      scored.push_back({m->score + bonus, i, std::move(m->ranges)});
    }
    cut(scored);
    for (auto& s : scored) {
      const Head& h = (*heads)[s.index];
      Hit hit;
      hit.offset = h.offset;
      hit.text = h.text;
      hit.ranges = std::move(s.ranges);
      hit.detail = h.note;
      hit.path = h.path;
      if (!h.snippet.empty()) hit.snippet = h.snippet;
      out.hits.push_back(std::move(hit));
    }
    return out;
  }

  out.title = "Files";
  const Query q = lower_query(query);
  for (size_t i = 0; i < docs.size(); ++i) {
    Scored s{0, i, {}};
    // The file name is tried only when the name fails. Unlike the recent list, this mode keeps the
    // open note.
    if (auto m = score(kept.names[i], q)) {
      s.score = m->score;
      s.ranges = std::move(m->ranges);
    } else if (auto f = score(kept.files[i], q)) {
      s.score = f->score - 10;  // only the file name matched: nothing of the name is highlighted
    } else {
      continue;
    }
    // Position 0 adds 20, 19 adds 1, and 20 or more adds nothing. Taking the minimum before the
    // cast keeps a huge position from overflowing int32_t.
    if (const auto& p = docs[i].recent) s.score += 20 - int32_t(std::min<uint64_t>(*p, 20));
    scored.push_back(std::move(s));
  }
  cut(scored);
  for (auto& s : scored) out.hits.push_back(doc_hit(docs[s.index], std::move(s.ranges), time_label));
  return out;
}

}  // namespace pennet_editor::view::quick
