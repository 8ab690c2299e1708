// Scanners shared by the block and inline passes, references, escapes and the text arena.

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "markdown/internal.h"

namespace markdown::detail {
namespace {

// Recognises small pieces of Markdown and HTML syntax at a given index and rewrites escaped text
// and labels. Apart from a yes-or-no check on tag lines, the scan functions return the number of
// bytes matched, with 0 for no match; scan_link_destination fails with -1 instead, because an
// empty destination is a valid match. unescape drives scan_entity, which looks names up in a
// sorted table, and the Arena holds the bytes of rewritten text behind the views handed out. The
// open and close tag scanners serve both the inline tag scan and the line check.
struct Entity {
  std::string_view name;
  std::string_view value;
};

constexpr Entity kEntities[] = {
#include "markdown/entities.inc"
};

using base::ascii::is_space;

}  // namespace

// Copies s into the current chunk and returns a view of the copy. Views stay valid when chunks_
// grows, since that moves the owning pointers and not the bytes, so they last as long as their
// chunk does.
std::string_view Arena::store(std::string_view s) {
  if (s.empty()) return {};
  if (s.size() > capacity_ - used_) {
    // A string longer than 16384 bytes gets a chunk of exactly its size. The unused tail of the
    // previous chunk is given up, as capacity_ and used_ describe the last chunk alone.
    std::size_t size = std::max<std::size_t>(16384, s.size());
    chunks_.push_back(std::make_unique<char[]>(size));
    capacity_ = size;
    used_ = 0;
  }
  char* p = chunks_.back().get() + used_;
  std::memcpy(p, s.data(), s.size());
  used_ += s.size();
  return {p, s.size()};
}

std::string_view lookup_entity(std::string_view name) {
  // The binary search needs kEntities sorted by name in byte order; an entry out of place could be
  // missed. Matching is case-sensitive.
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const Entity& e, std::string_view n) { return e.name < n; });
  if (it != std::end(kEntities) && it->name == name) return it->value;
  return {};
}

// Decodes the reference at i and returns its length with '&' and ';', so "&#35;" sets decoded to
// "#" and returns 5. On 0, decoded is left untouched.
std::size_t scan_entity(std::string_view s, std::size_t i, std::string_view& decoded, Arena& arena) {
  if (i + 2 >= s.size() || s[i] != '&') return 0;
  std::size_t k = i + 1;
  if (s[k] == '#') {
    ++k;
    bool hex = false;
    if (k < s.size() && (s[k] == 'x' || s[k] == 'X')) {
      hex = true;
      ++k;
    }
    std::size_t digits_start = k;
    std::uint32_t cp = 0;
    // The digit limits keep cp within 32 bits, at most 0xFFFFFF or 9999999. One digit more leaves
    // the scan on a digit instead of ';', which rejects the whole reference.
    while (k < s.size() && k - digits_start < (hex ? 6u : 7u)) {
      char c = s[k];
      const int d = hex ? base::ascii::hex_value(c) : (is_ascii_digit(c) ? c - '0' : -1);
      if (d < 0) break;
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      ++k;
    }
    if (k == digits_start || k >= s.size() || s[k] != ';') return 0;
    // Zero, surrogates and values past the Unicode range still count as references and are
    // consumed, but decode to the replacement character.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = base::utf8::kReplacement;
    std::string out;
    base::utf8::append(out, static_cast<char32_t>(cp));
    decoded = arena.store(out);
    return k + 1 - i;
  }
  std::size_t name_start = k;
  while (k < s.size() && is_ascii_alnum(s[k]) && k - name_start < 32) ++k;
  if (k == name_start || k >= s.size() || s[k] != ';') return 0;
  std::string_view v = lookup_entity(s.substr(name_start, k - name_start));
  if (v.empty()) return 0;
  // The table's views point at static storage, so a named value needs no arena copy, unlike the
  // local string built above.
  decoded = v;
  return k + 1 - i;
}

// Resolves backslash escapes and entities in one pass, so the result of an escape is not read
// again: "\&#35;" gives "&#35;", while "&#35;" gives "#".
std::string_view unescape(std::string_view s, Arena& arena) {
  std::size_t first = 0;
  while (first < s.size() && s[first] != '\\' && s[first] != '&') ++first;
  // With nothing to resolve, the input view itself is returned without a copy. The result may thus
  // borrow from s or from the arena, and both must outlive it.
  if (first == s.size()) return s;
  std::string out(s.substr(0, first));
  for (std::size_t i = first; i < s.size();) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      out.push_back(s[i + 1]);
      i += 2;
    } else if (c == '&') {
      std::string_view d;
      std::size_t len = scan_entity(s, i, d, arena);
      if (len > 0) {
        out.append(d);
        i += len;
      } else {
        out.push_back(c);
        ++i;
      }
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return arena.store(out);
}

}  // namespace markdown::detail

namespace markdown {

// Makes the key under which labels compare equal: "  Foo   Bar " becomes "foo bar".
std::string normalize_label(std::string_view label) {
  using detail::is_space;
  std::string collapsed;
  collapsed.reserve(label.size());
  bool space = false;
  for (char c : label) {
    if (is_space(c)) {
      space = true;
      continue;
    }
    // A run of whitespace is written as one space when the next other byte arrives, so trailing
    // whitespace is dropped; the empty test drops leading whitespace.
    if (space && !collapsed.empty()) collapsed.push_back(' ');
    space = false;
    collapsed.push_back(c);
  }
  // Pure ASCII labels take a cheap per-byte lowering; a single byte above 0x7F sends the whole
  // label through Unicode case folding.
  bool ascii = std::all_of(collapsed.begin(), collapsed.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    for (char& c : collapsed) c = base::ascii::lower(c);
    return collapsed;
  }
  return base::unicode::fold_case(collapsed);
}

}  // namespace markdown

namespace markdown::detail {

std::size_t scan_link_label(std::string_view s, std::size_t i) {
  if (i >= s.size() || s[i] != '[') return 0;
  bool nonblank = false;
  // The bound lets ']' lie at most 1000 bytes after '[', leaving up to 999 bytes of label between
  // them.
  for (std::size_t k = i + 1; k < s.size() && k - i <= 1000; ++k) {
    char c = s[k];
    if (c == '\\' && k + 1 < s.size() && is_ascii_punct(s[k + 1])) {
      // An escaped character counts as content, and its bracket neither opens nor closes: "[\]]"
      // is a label of length 4.
      nonblank = true;
      ++k;
      continue;
    }
    if (c == '[') return 0;
    if (c == ']') {
      if (!nonblank || k - i - 1 > 999) return 0;
      return k + 1 - i;
    }
    if (!is_space(c)) nonblank = true;
  }
  return 0;
}

// On success dest excludes the angle brackets and keeps its escapes unresolved; on -1 it is not
// set. angle tells "<>", which returns 2, from an empty bare destination, which returns 0; both
// give an empty dest.
long scan_link_destination(std::string_view s, std::size_t i, std::string_view& dest, bool& angle) {
  angle = false;
  if (i < s.size() && s[i] == '<') {
    angle = true;
    for (std::size_t k = i + 1; k < s.size(); ++k) {
      char c = s[k];
      if (c == '\\' && k + 1 < s.size() && is_ascii_punct(s[k + 1])) {
        ++k;
        continue;
      }
      if (c == '\n' || c == '\r' || c == '<') return -1;
      if (c == '>') {
        dest = s.substr(i + 1, k - i - 1);
        return static_cast<long>(k + 1 - i);
      }
    }
    return -1;
  }
  int depth = 0;
  std::size_t k = i;
  while (k < s.size()) {
    char c = s[k];
    if (c == '\\' && k + 1 < s.size() && is_ascii_punct(s[k + 1])) {
      k += 2;
      continue;
    }
    if (c == '(') {
      if (++depth > 32) return -1;
    } else if (c == ')') {
      // An unmatched ')' belongs to the enclosing link: from the first 'a' of "a(b)c)" the scan
      // stops at the last ')' and returns 5.
      if (depth == 0) break;
      --depth;
    } else if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
      // The unsigned comparison keeps UTF-8 bytes from 0x80 up inside the destination; as negative
      // chars they would end it here.
      break;
    }
    ++k;
  }
  if (depth != 0) return -1;
  dest = s.substr(i, k - i);
  return static_cast<long>(k - i);
}

// The returned length includes both delimiters, and escapes inside are skipped but not resolved.
std::size_t scan_link_title(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  char open = s[i];
  char close;
  if (open == '"' || open == '\'') {
    close = open;
  } else if (open == '(') {
    close = ')';
  } else {
    return 0;
  }
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    char c = s[k];
    if (c == '\\' && k + 1 < s.size() && is_ascii_punct(s[k + 1])) {
      ++k;
      continue;
    }
    if (c == close) return k + 1 - i;
    if (open == '(' && c == '(') return 0;
  }
  return 0;
}

namespace {

// Whitespace inside a tag: blanks and at most one line ending at a time.
std::size_t skip_tag_ws(std::string_view s, std::size_t k) {
  while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\n' || s[k] == '\r')) ++k;
  return k;
}

// Expects the caller to have found '<' at i. Each round of the loop either ends the tag or takes
// one attribute.
std::size_t scan_open_tag(std::string_view s, std::size_t i) {
  std::size_t k = i + 1;
  if (k >= s.size() || !is_ascii_alpha(s[k])) return 0;
  while (k < s.size() && (is_ascii_alnum(s[k]) || s[k] == '-')) ++k;
  while (true) {
    std::size_t ws = skip_tag_ws(s, k);
    if (ws < s.size() && s[ws] == '>') return ws + 1 - i;
    if (ws + 1 < s.size() && s[ws] == '/' && s[ws + 1] == '>') return ws + 2 - i;
    if (ws == k) return 0;  // an attribute needs whitespace before it
    k = ws;
    if (k >= s.size()) return 0;
    char c = s[k];
    if (!(is_ascii_alpha(c) || c == '_' || c == ':')) return 0;
    ++k;
    while (k < s.size() && (is_ascii_alnum(s[k]) || s[k] == '_' || s[k] == '.' || s[k] == ':' || s[k] == '-')) ++k;
    std::size_t before_eq = k;
    std::size_t e = skip_tag_ws(s, k);
    if (e < s.size() && s[e] == '=') {
      e = skip_tag_ws(s, e + 1);
      if (e >= s.size()) return 0;
      char q = s[e];
      if (q == '"' || q == '\'') {
        // A quoted value may hold '>' and line endings, so "<a b='>'>" is one tag of 9 bytes.
        const void* end = std::memchr(s.data() + e + 1, q, s.size() - e - 1);
        if (!end) return 0;
        k = static_cast<std::size_t>(static_cast<const char*>(end) - s.data()) + 1;
      } else {
        std::size_t v = e;
        while (v < s.size() && !is_space(s[v]) && s[v] != '"' && s[v] != '\'' && s[v] != '=' && s[v] != '<' &&
               s[v] != '>' && s[v] != '`')
          ++v;
        if (v == e) return 0;
        k = v;
      }
    } else {
      // Without '=', go back to the end of the name: the next attribute needs the whitespace just
      // skipped, as in "<a b c>".
      k = before_eq;
    }
  }
}

std::size_t scan_close_tag(std::string_view s, std::size_t i) {
  std::size_t k = i + 2;
  if (k >= s.size() || !is_ascii_alpha(s[k])) return 0;
  while (k < s.size() && (is_ascii_alnum(s[k]) || s[k] == '-')) ++k;
  k = skip_tag_ws(s, k);
  if (k < s.size() && s[k] == '>') return k + 1 - i;
  return 0;
}

}  // namespace

std::size_t scan_html_tag(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size() || s[i] != '<') return 0;
  char c = s[i + 1];
  if (is_ascii_alpha(c)) return scan_open_tag(s, i);
  if (c == '/') return scan_close_tag(s, i);
  // Offsets found in rest count from '<', so adding the terminator's length gives the tag's
  // length.
  std::string_view rest = s.substr(i);
  if (rest.starts_with("<!--")) {
    // These two short comments overlap their own opener; the search from offset 4 would miss their
    // end and run on to a later "-->".
    if (rest.starts_with("<!-->")) return 5;
    if (rest.starts_with("<!--->")) return 6;
    std::size_t e = rest.find("-->", 4);
    return e == std::string_view::npos ? 0 : e + 3;
  }
  if (c == '?') {
    std::size_t e = rest.find("?>", 2);
    return e == std::string_view::npos ? 0 : e + 2;
  }
  if (rest.starts_with("<![CDATA[")) {
    std::size_t e = rest.find("]]>", 9);
    return e == std::string_view::npos ? 0 : e + 3;
  }
  if (c == '!' && rest.size() > 2 && is_ascii_alpha(rest[2])) {
    std::size_t e = rest.find('>', 2);
    return e == std::string_view::npos ? 0 : e + 1;
  }
  return 0;
}

// Only blanks may follow the tag up to the end of s, so s must stop before the line ending. The
// byte at i is taken to be '<' unchecked.
bool scan_html_open_or_close_tag_line(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return false;
  std::size_t len = s[i + 1] == '/' ? scan_close_tag(s, i) : scan_open_tag(s, i);
  if (len == 0) return false;
  for (std::size_t k = i + len; k < s.size(); ++k)
    if (!is_space_or_tab(s[k])) return false;
  return true;
}

// Fills cells with [start, end) offsets into s, blanks kept: "| a | b |" gives [1, 4) and [5, 8).
// The closing pipe opens no further cell.
std::size_t split_row(std::string_view s, std::uint64_t start, std::uint64_t end,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& cells) {
  cells.clear();
  std::uint64_t content_end = end;
  while (content_end > start && is_space_or_tab(s[content_end - 1])) --content_end;
  std::uint64_t i = start;
  if (i < content_end && s[i] == '|') ++i;
  std::uint64_t cell = i;
  bool any_pipe = false;
  for (; i < content_end; ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < content_end) {
      // Skipping the escaped byte keeps "\|" inside its cell.
      ++i;
    } else if (c == '|') {
      cells.emplace_back(cell, i);
      cell = i + 1;
      any_pipe = true;
    }
  }
  // A last cell without a closing pipe runs to the end of the line, blanks included.
  if (cell < content_end) {
    cells.emplace_back(cell, end);
  } else if (!any_pipe) {
    // A row that is blank or a lone pipe still yields one empty cell, so the count is at least 1.
    cells.emplace_back(cell, content_end);
  }
  return cells.size();
}

}  // namespace markdown::detail
