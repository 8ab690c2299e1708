#include "base/unicode.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include "base/ascii.h"
#include "base/utf8.h"

namespace base::unicode {

namespace {

uint32_t category_mask(char32_t cp) { return U_GET_GC_MASK(static_cast<UChar32>(cp)); }

// Break iterators are costly to create, so each thread keeps one of each kind.
icu::BreakIterator* iterator(bool words) {
  thread_local std::unique_ptr<icu::BreakIterator> graphemes, words_it;
  auto& slot = words ? words_it : graphemes;
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                     : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) slot.reset();
  }
  return slot.get();
}

// Runs `fn(boundary, rule_status)` for each boundary of the text after 0, in order. UText over UTF-8
// indexes the text natively, so ICU's positions are our byte offsets.
template <class Fn>
bool each_boundary(std::string_view text, bool words, Fn&& fn) {
  icu::BreakIterator* it = iterator(words);
  if (!it) return false;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return false;
  it->setText(ut, status);
  if (U_FAILURE(status)) {
    utext_close(ut);
    return false;
  }
  for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next()) {
    if (b == 0) continue;
    if (!fn(static_cast<uint64_t>(b), it->getRuleStatus())) break;
  }
  // Detach the text before closing it: the iterator is reused.
  UText* empty = utext_openUTF8(nullptr, "", 0, &status);
  it->setText(empty, status);
  utext_close(ut);
  utext_close(empty);
  return true;
}

// Every grapheme or word boundary of the text, 0 and its end included.
std::vector<uint64_t> all_boundaries(std::string_view text, bool words) {
  std::vector<uint64_t> out{0};
  if (text.empty()) return out;
  each_boundary(text, words, [&](uint64_t b, int32_t) {
    out.push_back(b);
    return true;
  });
  if (out.back() != text.size()) out.push_back(text.size());
  return out;
}

}  // namespace

bool is_white_space(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE); }

std::string_view trim_white_space(std::string_view text) {
  uint64_t start = 0;
  while (start < text.size()) {
    auto d = utf8::decode(text, start);
    if (!is_white_space(d.cp)) break;
    start += d.length;
  }
  uint64_t end = text.size();
  while (end > start) {
    auto d = utf8::decode_before(text, end);
    if (!is_white_space(d.cp)) break;
    end -= d.length;
  }
  return text.substr(start, end - start);
}
bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }
bool is_numeric(char32_t cp) { return (category_mask(cp) & U_GC_N_MASK) != 0; }
bool is_punctuation(char32_t cp) { return (category_mask(cp) & U_GC_P_MASK) != 0; }
bool is_symbol(char32_t cp) { return (category_mask(cp) & U_GC_S_MASK) != 0; }
bool is_mark(char32_t cp) { return (category_mask(cp) & U_GC_M_MASK) != 0; }

Lower to_lower(char32_t cp) {
  Lower out;
  if (cp < 0x80) {
    out.cps[0] = (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    out.count = 1;
    return out;
  }
  // The only unconditional full lowercase mapping longer than one character (SpecialCasing.txt); all the
  // others depend on context or language, which a context-free mapping leaves out.
  if (cp == 0x130) {
    out.cps[0] = U'i';
    out.cps[1] = 0x307;
    out.count = 2;
    return out;
  }
  out.cps[0] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
  out.count = 1;
  return out;
}

namespace {

template <class Op>
std::string case_map(std::string_view text, Op op) {
  UErrorCode status = U_ZERO_ERROR;
  thread_local std::unique_ptr<UCaseMap, void (*)(UCaseMap*)> map(nullptr, ucasemap_close);
  if (!map) {
    map.reset(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
    if (U_FAILURE(status)) return std::string(text);
  }
  // Full mappings grow a string by at most a factor of three.
  std::string out(text.size() * 3 + 4, '\0');
  int32_t n = op(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                 static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.assign(static_cast<size_t>(n), '\0');
    n = op(map.get(), out.data(), n, text.data(), static_cast<int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::string lowercase(std::string_view text) {
  // ASCII needs no ICU call.
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    return base::ascii::lower(text);
  }
  // Map one character at a time so that the result does not depend on context (final sigma), as
  // to_lower of each character would give.
  std::string out;
  out.reserve(text.size());
  for (uint64_t i = 0; i < text.size();) {
    auto d = utf8::decode(text, i);
    if (!d.valid) {
      out.append(text.substr(i, d.length));
    } else {
      auto l = to_lower(d.cp);
      for (uint8_t k = 0; k < l.count; ++k) utf8::append(out, l.cps[k]);
    }
    i += d.length;
  }
  return out;
}

std::string uppercase(std::string_view text) {
  std::string out(text);
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    else c = base::ascii::upper(c);
  }
  return ascii ? out : case_map(text, ucasemap_utf8ToUpper);
}

std::string fold_case(std::string_view text) { return case_map(text, ucasemap_utf8FoldCase); }

uint32_t char_width(char32_t cp) {
  auto c = static_cast<UChar32>(cp);
  if (cp == 0) return 0;
  uint32_t mask = category_mask(cp);
  if (mask & (U_GC_MN_MASK | U_GC_ME_MASK | U_GC_CF_MASK | U_GC_CC_MASK)) return 0;
  // Hangul medial vowels and final consonants join the preceding syllable.
  if (cp >= 0x1160 && cp <= 0x11FF) return 0;
  int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  return 1;
}

uint64_t display_width(std::string_view text) {
  uint64_t w = 0;
  for (uint64_t i = 0; i < text.size();) {
    auto d = utf8::decode(text, i);
    w += d.cp < 0x80 ? (d.cp >= 0x20 && d.cp != 0x7F ? 1 : 0) : char_width(d.cp);
    i += d.length;
  }
  return w;
}

std::vector<uint64_t> grapheme_boundaries(std::string_view text) { return all_boundaries(text, false); }

uint64_t next_grapheme(std::string_view text, uint64_t offset) {
  offset = utf8::floor_boundary(text, offset);
  if (offset >= text.size()) return text.size();
  // Only the neighbourhood matters: a cluster rarely spans more than a few dozen bytes, but emoji
  // sequences can be long, so widen the window until the boundary lies strictly inside it.
  for (uint64_t window = 64;; window *= 4) {
    uint64_t end = utf8::floor_boundary(text, offset + window);
    std::string_view part = text.substr(offset, end - offset);
    uint64_t found = 0;
    each_boundary(part, false, [&](uint64_t b, int32_t) {
      found = b;
      return false;
    });
    if (found == 0) return utf8::next_boundary(text, offset);
    if (offset + found < end || end == text.size()) return offset + found;
  }
}

uint64_t prev_grapheme(std::string_view text, uint64_t offset) {
  offset = utf8::floor_boundary(text, offset);
  if (offset == 0) return 0;
  for (uint64_t window = 64;; window *= 4) {
    // Start the scan at a line start or a place well before the offset; boundaries near the start of the
    // window can be wrong (a cut cluster), so only trust the last boundary before `offset`.
    uint64_t start = offset > window ? utf8::floor_boundary(text, offset - window) : 0;
    std::string_view part = text.substr(start, offset - start);
    uint64_t last = 0;
    each_boundary(part, false, [&](uint64_t b, int32_t) {
      if (start + b < offset) last = b;
      return start + b < offset;
    });
    if (last > 0 || start == 0) return start + last;
  }
}

uint64_t grapheme_count(std::string_view text) {
  if (text.empty()) return 0;
  uint64_t n = 0;
  each_boundary(text, false, [&](uint64_t, int32_t) {
    ++n;
    return true;
  });
  return n;
}

std::vector<uint64_t> word_boundaries(std::string_view text) { return all_boundaries(text, true); }

std::vector<WordSegment> word_segments(std::string_view text) {
  std::vector<WordSegment> out;
  uint64_t prev = 0;
  each_boundary(text, true, [&](uint64_t b, int32_t status) {
    // UBRK_WORD_NONE covers blanks and punctuation; any other status is a word of some kind.
    out.push_back({prev, b, !(status >= UBRK_WORD_NONE && status < UBRK_WORD_NONE_LIMIT)});
    prev = b;
    return true;
  });
  return out;
}

}  // namespace base::unicode
