/*
 * Decodes, validates and encodes UTF-8, and moves byte offsets to character boundaries. Forward
 * reading rests on decode_at, whose length tells the loops how far to advance; it is at least 1
 * inside the text, so they end even on malformed input. Reading backwards finds a likely start and
 * decodes forward from it. The floor and ceil functions look at continuation bits alone and do not
 * validate.
 */
#include "base/utf8.h"

namespace base::utf8 {

namespace {

// Decodes one well-formed sequence at `i`, or reports the length of the maximal subpart that is invalid
// (Unicode 15, table 3-7: the valid ranges of the second byte depend on the first).
Decoded decode_at(const unsigned char* s, uint64_t n, uint64_t i) {
  // Past the end the length is 0 yet the result counts as valid, so a loop that advances by length
  // must test the offset itself.
  if (i >= n) return {0, 0, true};
  unsigned char b0 = s[i];
  if (b0 < 0x80) return {b0, 1, true};
  uint32_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // After E0 a second byte below A0 would encode a value under U+0800, which has a shorter form;
    // after ED one above 9F would give a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // Likewise F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  uint32_t len = 1;
  for (uint32_t k = 0; k < need; ++k) {
    uint64_t j = i + 1 + k;
    if (j >= n) return {kReplacement, len, false};
    unsigned char b = s[j];
    unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    // The offending byte is not counted, so it is decoded afresh next: E4 41 gives a replacement
    // of length 1, then "A".
    if (b < l || b > h) return {kReplacement, len, false};
    // Each continuation byte adds six bits: E4 B8 AD goes from 4 to 0x138 to 0x4E2D.
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {cp, len, true};
}

}  // namespace

Decoded decode(std::string_view text, uint64_t offset) {
  return decode_at(reinterpret_cast<const unsigned char*>(text.data()), text.size(), offset);
}

Decoded decode_before(std::string_view text, uint64_t offset) {
  if (offset == 0 || offset > text.size()) return {0, 0, true};
  uint64_t start = offset - 1;
  // A character is at most 4 bytes: look back over at most 3 continuation bytes.
  while (start > 0 && offset - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  Decoded d = decode(text, start);
  // The sequence must end exactly at `offset`. For "a" followed by a stray 80, the look back
  // reaches "a", which ends one byte short, so the stray byte is reported alone as invalid.
  if (d.valid && start + d.length == offset) return d;
  return {kReplacement, 1, false};
}

uint64_t valid_up_to(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  uint64_t n = text.size(), i = 0;
  while (i < n) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t w;
      __builtin_memcpy(&w, s + i, 8);
      // The mask picks the top bit of each of the eight bytes; one set bit means a byte outside
      // ASCII, left to the slower steps below.
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    Decoded d = decode_at(s, n, i);
    if (!d.valid) return i;
    i += d.length;
  }
  return n;
}

bool is_valid(std::string_view text) { return valid_up_to(text) == text.size(); }

std::string decode_lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  uint64_t n = text.size(), i = 0;
  while (i < n) {
    Decoded d = decode_at(s, n, i);
    if (d.valid) {
      out.append(text.substr(i, d.length));
    } else {
      // One U+FFFD stands for a whole invalid subpart, not for each byte: E4 B8 41 becomes U+FFFD
      // and "A".
      append(out, kReplacement);
    }
    i += d.length;
  }
  return out;
}

uint64_t floor_boundary(std::string_view text, uint64_t offset) {
  if (offset >= text.size()) return text.size();
  while (offset > 0 && is_continuation(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

uint64_t ceil_boundary(std::string_view text, uint64_t offset) {
  if (offset >= text.size()) return text.size();
  while (offset < text.size() && is_continuation(static_cast<unsigned char>(text[offset]))) ++offset;
  return offset;
}

uint64_t next_boundary(std::string_view text, uint64_t offset) {
  if (offset >= text.size()) return text.size();
  Decoded d = decode(text, offset);
  // Starting on a continuation byte, decode reports an invalid byte of length 1, so the step is a
  // single byte and may still end inside the character.
  return offset + (d.length ? d.length : 1);
}

uint64_t prev_boundary(std::string_view text, uint64_t offset) {
  if (offset == 0) return 0;
  if (offset > text.size()) return text.size();
  Decoded d = decode_before(text, offset);
  return offset - (d.length ? d.length : 1);
}

void append(std::string& out, char32_t cp) {
  // Surrogates and values above U+10FFFF have no valid UTF-8 form; replacing them first keeps the
  // output well formed.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    // U+1F600, for example, splits into 0, 1F, 18 and 0, giving F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(char32_t cp) {
  std::string s;
  append(s, cp);
  return s;
}

}  // namespace base::utf8
