// Unicode services on UTF-8 text with byte offsets (ICU underneath; no ICU type leaks out).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base::unicode {

bool is_white_space(char32_t cp);  // the White_Space property
bool is_alphabetic(char32_t cp);   // the Alphabetic property
bool is_numeric(char32_t cp);      // general category N (Nd, Nl, No)
bool is_punctuation(char32_t cp);  // general category P
bool is_symbol(char32_t cp);       // general category S
bool is_mark(char32_t cp);         // general category M

// `text` without the White_Space characters at its start and end (a view into `text`).
std::string_view trim_white_space(std::string_view text);

// The full lowercase mapping of one character: one to three characters.
struct Lower {
  std::array<char32_t, 3> cps{};
  uint8_t count = 0;
};
Lower to_lower(char32_t cp);

// Full lowercase of a string (context-free: each character mapped on its own, as to_lower does).
std::string lowercase(std::string_view text);

// Full uppercase of a string (ß becomes SS).
std::string uppercase(std::string_view text);

// Full case folding, for caseless comparison of labels.
std::string fold_case(std::string_view text);

// Display width in terminal columns: East Asian Wide and Fullwidth count 2, combining marks, format
// characters and controls 0, everything else 1.
uint32_t char_width(char32_t cp);
uint64_t display_width(std::string_view text);

// Extended grapheme cluster boundaries (UAX #29) as byte offsets, including 0 and text.size().
std::vector<uint64_t> grapheme_boundaries(std::string_view text);
// The grapheme boundary after / before `offset` (offset itself is clamped to a character boundary).
uint64_t next_grapheme(std::string_view text, uint64_t offset);
uint64_t prev_grapheme(std::string_view text, uint64_t offset);
uint64_t grapheme_count(std::string_view text);

// Word boundaries (UAX #29; "\r\n" is one segment) as byte offsets, including 0 and text.size().
std::vector<uint64_t> word_boundaries(std::string_view text);

// One word-break segment and whether it is a word (letters, digits, ideographs) or not (blanks,
// punctuation, line breaks).
struct WordSegment {
  uint64_t start = 0;
  uint64_t end = 0;
  bool is_word = false;
};
std::vector<WordSegment> word_segments(std::string_view text);

}  // namespace base::unicode
