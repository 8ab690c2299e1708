// Text functions. Positions and lengths count characters (code points), not bytes.
#include <cmath>

#include "base/unicode.h"
#include "base/utf8.h"
#include "calc/workbook/format.h"
#include "calc/workbook/functions.h"
#include "calc/workbook/input.h"

namespace calc::detail {
namespace {

// Byte offsets of each character's start, with the text's size at the end.
std::vector<size_t> char_starts(std::string_view s) {
  std::vector<size_t> out;
  // There are at most as many characters as bytes, plus the closing entry.
  out.reserve(s.size() + 1);
  // UTF-8 continuation bytes have the form 10xxxxxx, and any other byte starts a character.
  // "héllo" has 6 bytes and gives 0, 1, 3, 4, 5 and the end, 6.
  for (size_t i = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
  out.push_back(s.size());
  return out;
}

// The closing entry is not a character, so empty text gives 0.
size_t char_count(std::string_view s) { return char_starts(s).size() - 1; }

// Characters [from, from + count) of a text, clamped to its end.
std::string chars(std::string_view s, size_t from, size_t count) {
  auto starts = char_starts(s);
  size_t n = starts.size() - 1;
  if (from >= n) return "";
  // Comparing count with what is left avoids the sum from + count, which could overflow. For
  // "héllo", from 1 and count 3, to is 4 and bytes 1 to 5 give "éll".
  size_t to = count >= n - from ? n : from + count;
  return std::string(s.substr(starts[from], starts[to] - starts[from]));
}

// Character index of a byte offset (on a character boundary).
size_t char_index(std::string_view s, size_t byte) {
  size_t n = 0;
  // Counts the characters starting before the byte: in "héllo" byte 3 has h and é before it, so
  // the index is 2.
  for (size_t i = 0; i < byte; ++i) n += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
  return n;
}

Value text_result(std::string t) {
  // The length limit is applied to finished text here; functions that build text in a loop also
  // test it on the way to stop early.
  if (too_long(t)) return Value::of_error(ErrorCode::Value);
  return Value::of_text(std::move(t));
}

// A count argument: truncated, and not negative.
Expect<size_t> count_arg(const Context& ctx, std::vector<Operand>& args, size_t i, double fallback) {
  auto n = optional_number(ctx, args, i, fallback);
  if (!n) return fail_with(n.error());
  // Tested before truncation, so -0.5 is an error and not 0.
  if (*n < 0) return fail_with(ErrorCode::Value);
  // The cap comes before the cast because converting a double too large for size_t is undefined
  // behaviour.
  return size_t(std::min(std::trunc(*n), 1e9));
}

// A 1-based position argument: truncated, at least 1.
Expect<size_t> position_arg(const Context& ctx, std::vector<Operand>& args, size_t i, double fallback) {
  auto n = optional_number(ctx, args, i, fallback);
  if (!n) return fail_with(n.error());
  // Also tested before truncation: 0.9 fails, while 1.9 becomes 1. Callers rely on this when they
  // subtract 1 for a 0-based index.
  if (*n < 1) return fail_with(ErrorCode::Value);
  return size_t(std::min(std::trunc(*n), 1e9));
}

// Calls f(value, times) for the elements of an operand, row by row, empty cells included; a run of
// positions past the operand's stored part comes as one call with its rest value and length.
template <class F>
void for_each_element(const Context& ctx, const Operand& op, F f) {
  const Stored part = stored_part(ctx, op);
  const uint32_t rows = op_rows(op), cols = op_cols(op);
  const Value rest = rest_value(op);
  for (uint32_t r = 0; r < part.rows; ++r) {
    for (uint32_t c = 0; c < part.cols; ++c) f(element(ctx, op, r, c), uint64_t{1});
    // The unstored tail of a row is reported before the next row starts, which keeps the
    // row-by-row order that joined text depends on.
    if (cols > part.cols) f(rest, uint64_t{cols - part.cols});
  }
  // The rows below the stored part go out as one run. The product is 64-bit because a full sheet
  // has more positions than 32 bits can count.
  if (rows > part.rows) f(rest, uint64_t{rows - part.rows} * cols);
}

Operand fn_concatenate(Context& ctx, std::vector<Operand>& args) {
  std::string out;
  for (const Operand& op : args) {
    // An operand is read as a single text here, unlike in join, which spreads a range into its
    // cells.
    CALC_READ(t, text_arg(ctx, op));
    out += *t;
    if (too_long(out)) return error_operand(ErrorCode::Value);
  }
  return text_result(std::move(out));
}

// CONCAT and TEXTJOIN take ranges whole, row by row.
Operand join(const Context& ctx, std::span<const Operand> items, std::string_view delimiter, bool skip_empty) {
  std::string out;
  bool first = true;
  std::optional<ErrorCode> error;
  for (const Operand& op : items) {
    if (too_many_cells(op)) return error_operand(ErrorCode::Value);
    for_each_element(ctx, op, [&](const Value& v, uint64_t times) {
      // for_each_element has no way to stop, so the calls that remain after an error or an
      // overlong text return at once.
      if (error || too_long(out)) return;
      if (v.is_error()) {
        error = v.error;
        return;
      }
      std::string t = value_text(v);
      // Returning before the loop drops the delimiter along with the empty text.
      if (skip_empty && t.empty()) return;
      // A run of equal texts stops once the text is too long; one that adds nothing is passed over.
      if (delimiter.empty() && t.empty()) return;
      // With empties kept, a whole column adds over a million delimiters; the length test ends the
      // loop soon after the limit is passed.
      for (uint64_t i = 0; i < times && !too_long(out); ++i) {
        // A flag is needed because out may still be empty after the first item: "" and "a" joined
        // by "," give ",a".
        if (!first) out += delimiter;
        out += t;
        first = false;
      }
    });
  }
  if (error) return error_operand(*error);
  return text_result(std::move(out));
}

Operand fn_concat(Context& ctx, std::vector<Operand>& args) { return join(ctx, args, "", true); }

Operand fn_textjoin(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(delimiter, text_arg(ctx, args[0]));
  CALC_READ(skip, bool_arg(ctx, args[1]));
  // The items start after the delimiter and the flag. The table's minimum of three arguments means
  // there is at least one.
  return join(ctx, std::span(args).subspan(2), *delimiter, *skip);
}

Operand fn_len(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(t, text_arg(ctx, args[0]));
  return Value::of(double(char_count(*t)));
}

Operand fn_left(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(t, text_arg(ctx, args[0]));
  CALC_READ(n, count_arg(ctx, args, 1, 1));
  // A piece is no longer than the text it came from, so the length is not tested again. A count
  // past the end takes the whole text.
  return Value::of_text(chars(*t, 0, *n));
}

Operand fn_right(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(t, text_arg(ctx, args[0]));
  CALC_READ(n, count_arg(ctx, args, 1, 1));
  size_t len = char_count(*t);
  // The test keeps len - *n from wrapping below zero. For "héllo" and 3 the piece starts at
  // character 2 and is "llo".
  return Value::of_text(chars(*t, *n >= len ? 0 : len - *n, *n));
}

Operand fn_mid(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(t, text_arg(ctx, args[0]));
  CALC_READ(start, position_arg(ctx, args, 1, 1));
  CALC_READ(n, count_arg(ctx, args, 2, 0));
  return Value::of_text(chars(*t, *start - 1, *n));
}

// Shared by the functions that turn one text into another; f gets the text read from the first
// argument, and its result goes through the length check in case it grew.
template <class F>
Operand map_text(Context& ctx, std::vector<Operand>& args, F f) {
  CALC_READ(t, text_arg(ctx, args[0]));
  return text_result(f(*t));
}

Operand fn_upper(Context& ctx, std::vector<Operand>& args) {
  return map_text(ctx, args, [](const std::string& t) { return base::unicode::uppercase(t); });
}

Operand fn_lower(Context& ctx, std::vector<Operand>& args) {
  return map_text(ctx, args, [](const std::string& t) { return base::unicode::lowercase(t); });
}

// PROPER capitalises the first letter of every run of letters and lowercases the rest.
Operand fn_proper(Context& ctx, std::vector<Operand>& args) {
  return map_text(ctx, args, [](const std::string& t) {
    std::string out;
    bool in_word = false;
    for (size_t i = 0; i < t.size();) {
      auto d = base::utf8::decode(t, i);
      std::string_view one = std::string_view(t).substr(i, d.length);
      bool letter = base::unicode::is_alphabetic(d.cp);
      // Characters are copied whole, so multi-byte ones stay intact, and those that are not
      // letters pass unchanged.
      out += !letter ? std::string(one) : in_word ? base::unicode::lowercase(one) : base::unicode::uppercase(one);
      // Any non-letter ends the run, so the letter after a digit or an apostrophe is capitalised
      // again: "it's" becomes "It'S".
      in_word = letter;
      i += d.length;
    }
    return out;
  });
}

// TRIM removes spaces at both ends and collapses runs of spaces inside to one.
Operand fn_trim(Context& ctx, std::vector<Operand>& args) {
  return map_text(ctx, args, [](const std::string& t) {
    std::string out;
    for (char c : t) {
      // Looking at the last character written handles both rules at once. "  a   b  " becomes "a b
      // " here, with one space left at the end for the step below. Tabs are kept.
      if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
      out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  });
}

Operand fn_substitute(Context& ctx, std::vector<Operand>& args) {
  auto t = text_arg(ctx, args[0]);
  auto old_text = text_arg(ctx, args[1]);
  auto new_text = text_arg(ctx, args[2]);
  // All three texts are read first, then the first error in argument order is returned.
  for (auto* e : {&t, &old_text, &new_text})
    if (!*e) return error_operand(e->error());
  // Which occurrence to replace, counted from 1; unset means all of them.
  std::optional<size_t> instance;
  if (args.size() > 3) {
    CALC_READ(n, position_arg(ctx, args, 3, 1));
    instance = *n;
  }
  // Empty text would be found at pos again and again without moving forward, so the loop below
  // would not advance.
  if (old_text->empty()) return Value::of_text(*t);
  std::string out;
  size_t pos = 0, seen = 0;
  while (true) {
    size_t hit = t->find(*old_text, pos);
    if (hit == std::string::npos) break;
    ++seen;
    out.append(*t, pos, hit - pos);
    // Occurrences other than the chosen one are copied back: "a-b-c" with "-", "+" and 2 gives
    // "a-b+c".
    out += !instance || *instance == seen ? *new_text : *old_text;
    // The search goes on in the original text after the match, so inserted text is not searched
    // and matches do not overlap.
    pos = hit + old_text->size();
    if (too_long(out)) return error_operand(ErrorCode::Value);
  }
  out.append(*t, pos);
  return text_result(std::move(out));
}

Operand fn_replace(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(t, text_arg(ctx, args[0]));
  CALC_READ(start, position_arg(ctx, args, 1, 1));
  CALC_READ(n, count_arg(ctx, args, 2, 0));
  CALC_READ(repl, text_arg(ctx, args[3]));
  size_t len = char_count(*t);
  // A start past the end is moved to the end, which makes the replacement an append.
  size_t from = std::min(*start - 1, len);
  // For "héllo", start 2, count 1 and "e", this joins "h", "e" and the characters from 2 on,
  // "llo". Limiting the count to len - from keeps the second start within the text.
  return text_result(chars(*t, 0, from) + *repl + chars(*t, from + std::min(*n, len - from), len));
}

// FIND is case-sensitive and literal; SEARCH ignores case and knows the wildcards * ? ~.
Operand find_text(Context& ctx, std::vector<Operand>& args, bool search) {
  CALC_READ(needle, text_arg(ctx, args[0]));
  CALC_READ(hay, text_arg(ctx, args[1]));
  CALC_READ(start, position_arg(ctx, args, 2, 1));
  auto starts = char_starts(*hay);
  size_t len = starts.size() - 1;
  // Empty search text may also start just past the last character, and is found where it starts;
  // other text needs a character to start at.
  if (*start > len + 1 || (*start > len && !needle->empty())) return error_operand(ErrorCode::Value);
  if (needle->empty()) return Value::of(double(*start));
  if (!search) {
    // find works in bytes, so the start is turned into a byte offset and the hit back into a
    // character. "l" in "héllo" is at byte 3, which has two characters before it, giving 3.
    size_t hit = hay->find(*needle, starts[*start - 1]);
    if (hit == std::string::npos) return error_operand(ErrorCode::Value);
    return Value::of(double(char_index(*hay, hit) + 1));
  }
  // A match at character i is the pattern followed by anything.
  std::u32string pattern = folded_chars(*needle) + U"*";
  // The pattern up to its first "*" that is not escaped by "~". Once that head matches at some i, the
  // answer is settled: whatever follows the "*" and fails from there fails from every later start too.
  std::u32string_view head;
  for (size_t k = 0; k < pattern.size(); ++k) {
    // Skips the escaped character, so that "~*" is not taken for the wildcard that ends the head.
    if (pattern[k] == U'~' && k + 1 < pattern.size()) {
      ++k;
    } else if (pattern[k] == U'*') {
      head = std::u32string_view(pattern).substr(0, k + 1);
      break;
    }
  }
  std::vector<size_t> folded_starts;
  // Positions in the folded text need not equal character indexes, so the start of each character
  // is recorded for the loop below.
  std::u32string folded = folded_chars(*hay, &folded_starts);
  // Begins at the requested start, but i counts from the beginning of the text, and so does the
  // position returned.
  for (size_t i = *start - 1; i < len; ++i) {
    std::u32string_view rest = std::u32string_view(folded).substr(folded_starts[i]);
    if (wildcard_match_folded(pattern, rest)) return Value::of(double(i + 1));
    // For "a*c" in "xxabxab" the head "a*" matches at index 2 while the full pattern fails: no c
    // follows, so later starts are not tried.
    if (!head.empty() && wildcard_match_folded(head, rest)) break;
  }
  return error_operand(ErrorCode::Value);
}

Operand fn_find(Context& ctx, std::vector<Operand>& args) { return find_text(ctx, args, false); }
Operand fn_search(Context& ctx, std::vector<Operand>& args) { return find_text(ctx, args, true); }

Operand fn_rept(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(t, text_arg(ctx, args[0]));
  CALC_READ(n, count_arg(ctx, args, 1, 0));
  // The length is worked out as a double before anything is allocated, so a count of up to 1e9
  // cannot overflow it.
  if (*n > 0 && char_count(*t) * double(*n) > double(kMaxTextChars)) return error_operand(ErrorCode::Value);
  // Empty text passes the test above with any count; returning here avoids a billion empty
  // appends.
  if (t->empty()) return Value::of_text("");
  std::string out;
  out.reserve(t->size() * *n);
  for (size_t i = 0; i < *n; ++i) out += *t;
  return Value::of_text(std::move(out));
}

Operand fn_exact(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(a, text_arg(ctx, args[0]));
  CALC_READ(b, text_arg(ctx, args[1]));
  // The bytes are compared, so case counts: "a" and "A" differ.
  return Value::of_bool(*a == *b);
}

Operand fn_value(Context& ctx, std::vector<Operand>& args) {
  Value v = scalar(ctx, args[0]);
  if (v.is_error()) return v;
  if (v.is_number() || v.is_empty()) return Value::of(v.number);
  // TRUE and FALSE are refused here and not read as 1 and 0.
  if (v.is_bool()) return error_operand(ErrorCode::Value);
  auto n = text_to_number(v.text);
  if (!n) return error_operand(ErrorCode::Value);
  return Value::of(*n);
}

Operand fn_text(Context& ctx, std::vector<Operand>& args) {
  Value v = scalar(ctx, args[0]);
  if (v.is_error()) return v;
  CALC_READ(code, text_arg(ctx, args[1]));
  // Text that reads as a number is formatted as that number; other text goes to the formatter as
  // it is, so "abc" with "0.0" stays "abc".
  if (v.is_text())
    if (auto n = text_to_number(v.text)) v = Value::of(*n);
  auto out = format_with_code(v, *code);
  // The formatter gives nothing when the code cannot show the value, as when "0.00%" scales 1E+307
  // past the largest double.
  if (!out) return error_operand(ErrorCode::Value);
  return text_result(std::move(*out));
}

// The numbers are the fewest and the most arguments. Optional ones, such as the count of LEFT, get
// their fallback in count_arg or position_arg, while required ones are indexed without a check.
const FunctionSpec kFunctions[] = {
    {"CONCATENATE", 1, kAnyCount, fn_concatenate},
    {"CONCAT", 1, kAnyCount, fn_concat},
    {"TEXTJOIN", 3, kAnyCount, fn_textjoin},
    {"LEN", 1, 1, fn_len},
    {"LEFT", 1, 2, fn_left},
    {"RIGHT", 1, 2, fn_right},
    {"MID", 3, 3, fn_mid},
    {"UPPER", 1, 1, fn_upper},
    {"LOWER", 1, 1, fn_lower},
    {"PROPER", 1, 1, fn_proper},
    {"TRIM", 1, 1, fn_trim},
    {"SUBSTITUTE", 3, 4, fn_substitute},
    {"REPLACE", 4, 4, fn_replace},
    {"FIND", 2, 3, fn_find},
    {"SEARCH", 2, 3, fn_search},
    {"REPT", 2, 2, fn_rept},
    {"EXACT", 2, 2, fn_exact},
    {"VALUE", 1, 1, fn_value},
    {"TEXT", 2, 2, fn_text},
};

}  // namespace

// The span points at a static table, so it stays valid for the life of the program.
std::span<const FunctionSpec> text_functions() { return kFunctions; }

}  // namespace calc::detail
