/*
 * Folds line breaks out of a text and finds the offsets a caret can step to, given nothing but the
 * text and a byte offset. Character steps go straight to the grapheme functions, while the word
 * functions cut the whole text into segments on each call and scan them. No state is kept between
 * calls.
 */
#include "kit/editing.h"

#include <vector>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kit::editing {
namespace {

// Whether a segment of the text holds a letter or a digit: the segments word motion stops after.
bool holds_word(std::string_view text, const base::unicode::WordSegment& s) {
  for (uint64_t at = s.start; at < s.end;) {
    base::utf8::Decoded d = base::utf8::decode(text, at);
    if (base::unicode::is_alphabetic(d.cp) || base::unicode::is_numeric(d.cp)) return true;
    // A decode that reports no length still moves on by one byte, so the loop ends on malformed
    // text.
    at += d.length ? d.length : 1;
  }
  return false;
}

}  // namespace

std::string single_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
    } else if (c == '\n') {
      out += ' ';
    } else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += ' ';
      // Both separators take three bytes: two are skipped here and the third by the loop's own
      // step.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

uint64_t next_char(std::string_view text, uint64_t offset) { return base::unicode::next_grapheme(text, offset); }
uint64_t prev_char(std::string_view text, uint64_t offset) { return base::unicode::prev_grapheme(text, offset); }

uint64_t next_word(std::string_view text, uint64_t offset) {
  for (const auto& s : base::unicode::word_segments(text))
    if (s.end > offset && holds_word(text, s)) return s.end;
  return text.size();
}

uint64_t prev_word(std::string_view text, uint64_t offset) {
  const std::vector<base::unicode::WordSegment> segments = base::unicode::word_segments(text);
  // Scanning from the back makes the first match the nearest: in "foo_bar baz" from 11, "baz"
  // starts at 8 and is returned.
  for (auto it = segments.rbegin(); it != segments.rend(); ++it)
    if (it->start < offset && holds_word(text, *it)) return it->start;
  return 0;
}

std::pair<uint64_t, uint64_t> word_at(std::string_view text, uint64_t offset) {
  const std::vector<base::unicode::WordSegment> segments = base::unicode::word_segments(text);
  for (const auto& s : segments)
    if (offset >= s.start && offset < s.end) return {s.start, s.end};
  if (!segments.empty()) return {segments.back().start, segments.back().end};
  return {0, 0};
}

}  // namespace kit::editing
