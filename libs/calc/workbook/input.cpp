#include "calc/workbook/input.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#if !defined(__cpp_lib_to_chars)
#include <cerrno>
#include <clocale>
#include <cstdlib>
#if __has_include(<xlocale.h>)
#include <xlocale.h>
#endif
#endif

#include "base/ascii.h"
#include "calc/workbook/dates.h"

namespace calc::detail {
namespace {

using base::ascii::is_digit;

// Reads all of `s` (a decimal number, shape already checked) into `v`: result_out_of_range when it
// overflows or underflows a double.
std::errc read_double(std::string_view s, double& v) {
#if defined(__cpp_lib_to_chars)
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc()) return res.ec;
  return res.ptr == s.data() + s.size() ? std::errc() : std::errc::invalid_argument;
#else
  // libc++ before 17 reads no floating point with from_chars. strtod_l in the "C" locale reads the same
  // numbers whatever locale the process has set (Qt sets the user's, where the decimal point may be ',').
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  v = strtod_l(text.c_str(), &end, c_locale);
  if (end != text.c_str() + text.size()) return std::errc::invalid_argument;
  // ERANGE also comes with a subnormal result, which from_chars takes as it is.
  return errno == ERANGE && (v == 0 || std::isinf(v)) ? std::errc::result_out_of_range : std::errc();
#endif
}

}  // namespace

std::optional<double> parse_plain_number(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Check the shape first: from_chars alone would take "inf", "nan" and hexadecimal forms.
  size_t i = 0, int_digits = 0, frac_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  bool exp_negative = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    size_t exp_start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    if (i == exp_start) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  const std::errc ec = read_double(s, v);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not a number a cell can hold.
    if (!exp_negative) return std::nullopt;
    v = 0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

Value constant_input(std::string_view text) {
  if (!text.empty() && text[0] == '\'') return Value::of_text(std::string(text.substr(1)));
  if (auto n = parse_plain_number(text)) return Value::of(*n);
  if (text.size() >= 2 && text.back() == '%') {
    if (auto n = parse_plain_number(text.substr(0, text.size() - 1))) return Value::of(*n / 100, Style::Percent);
  }
  std::string upper;
  if (text.size() == 4 || text.size() == 5) {
    for (char c : text) upper += base::ascii::upper(c);
    if (upper == "TRUE") return Value::of_bool(true);
    if (upper == "FALSE") return Value::of_bool(false);
  }
  // Only the unambiguous ISO form is a date on input.
  if (text.size() >= 10 && is_digit(text[0]) && text[4] == '-') {
    if (auto d = parse_date_time(text))
      return Value::of(*d, *d == std::floor(*d) && text.size() == 10 ? Style::Date : Style::DateTime);
  }
  return Value::of_text(std::string(text));
}

std::optional<double> text_to_number(std::string_view text) {
  std::string_view s = base::ascii::trim_blanks(text);
  if (s.empty()) return std::nullopt;
  if (auto n = parse_plain_number(s)) return n;
  if (auto d = parse_date_time(s)) return d;
  // Sign, currency, thousands separators and percent, in that order.
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!s.empty() && s[0] == '$') s.remove_prefix(1);
  double scale = 1;
  if (!s.empty() && s.back() == '%') {
    scale = 0.01;
    s.remove_suffix(1);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  // Thousands separators: a first group of one to three digits, then groups of exactly three.
  std::string plain;
  size_t end_int = s.find_first_of(".eE");
  if (end_int == std::string_view::npos) end_int = s.size();
  std::string_view int_part = s.substr(0, end_int);
  if (int_part.find(',') != std::string_view::npos) {
    size_t start = 0;
    for (bool first = true;; first = false) {
      size_t comma = int_part.find(',', start);
      std::string_view group = int_part.substr(start, comma == std::string_view::npos ? comma : comma - start);
      if (group.empty() || group.size() > 3 || (!first && group.size() != 3)) return std::nullopt;
      plain += group;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    plain += s.substr(end_int);
  } else {
    plain = std::string(s);
  }
  auto n = parse_plain_number(plain);
  if (!n) return std::nullopt;
  return (negative ? -*n : *n) * scale;
}

}  // namespace calc::detail
