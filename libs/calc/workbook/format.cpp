/*
 * Turns cell values into text and rounds doubles as decimal numbers. Text is made in two ways:
 * display_value follows the value's style, while format_with_code follows a number format code. A
 * code is split at its semicolons, one section is picked by the value's type and sign, and that
 * section is cut into tokens. Tokens with a date part or AM/PM go to format_date, all others to
 * format_number. No state is kept between calls, and an empty optional travels up to the caller
 * when a section is malformed or the number cannot be shown.
 */
#include "calc/workbook/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/ascii.h"
#include "base/gcc_warnings.h"
#include "calc/workbook/dates.h"

namespace calc::detail {

// Rounds to 15 significant digits by printing and reading back, which removes the noise of binary
// arithmetic: 100.49999999999999 becomes 100.5. Zero, infinities and NaN pass through unchanged.
double snap15(double x) {
  if (x == 0 || !std::isfinite(x)) return x;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", x);
  return std::strtod(buf, nullptr);
}

// Shifts the wanted digit to the units place, rounds there and shifts back. Negative digits round
// left of the point: 1250 with -2 becomes 12.5, then 13 under HalfAwayFromZero, then 1300.
double round_decimal(double x, int digits, Rounding mode) {
  if (!std::isfinite(x) || digits > 300 || digits < -300) return x;
  // The power is always taken as positive and then multiplied or divided, because 10^-2 has no
  // exact double while 10^2 has.
  double p = std::pow(10.0, std::abs(digits));
  double y = digits >= 0 ? x * p : x / p;
  // A shift that overflows means x is too large to have digits at that place, so x is already its
  // own result.
  if (!std::isfinite(y)) return x;
  // Without the snap, 1.005 to two digits would shift to 100.49999999999999 and round down to 1;
  // snapped to 100.5 it gives 1.01 under HalfAwayFromZero.
  y = snap15(y);
  // Up moves away from zero on both sides, so -1.1 becomes -2; the remaining mode cuts towards
  // zero.
  double r = mode == Rounding::HalfAwayFromZero ? std::round(y)
             : mode == Rounding::Up             ? (y >= 0 ? std::ceil(y) : std::floor(y))
                                                : std::trunc(y);
  return digits >= 0 ? r / p : r * p;
}

// Writes up to 15 significant digits without trailing zeros, plain for exponents from -9 to 14 and
// in E notation outside that. The digits and exponent are taken from one "%.14e" print, so a
// rounding carry is already in the exponent.
std::string general_number(double x) {
  // Catches negative zero too, which would otherwise print with a minus.
  if (x == 0) return "0";
  if (!std::isfinite(x)) return "#NUM!";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", x);
  std::string_view s(buf);
  std::string out;
  if (s[0] == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  size_t epos = s.find('e');
  std::string digs;
  for (char c : s.substr(0, epos))
    if (c != '.') digs += c;
  int e = std::atoi(std::string(s.substr(epos + 1)).c_str());
  while (digs.size() > 1 && digs.back() == '0') digs.pop_back();
  // 1e15 gives "1E+15" and 1e-10 gives "1E-10", while 1e-9 is still written out as 0.000000001.
  if (e >= 15 || e < -9) {
    out += digs[0];
    if (digs.size() > 1) {
      out += '.';
      out.append(digs, 1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    return out + exp;
  }
  if (e >= 0) {
    // The integer part has e + 1 digits: 1234.5 has digits 12345 and e = 3, so the point goes
    // after four of them. 1200 has only the digits 12 and gets two zeros appended.
    size_t int_len = size_t(e) + 1;
    if (digs.size() <= int_len) return out + digs + std::string(int_len - digs.size(), '0');
    return out + digs.substr(0, int_len) + "." + digs.substr(int_len);
  }
  // 0.00012 has e = -4 and digits 12, so three zeros stand between the point and the digits.
  return out + "0." + std::string(size_t(-e - 1), '0') + digs;
}

std::string value_text(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Empty: return "";
    case Value::Kind::Number: return general_number(v.number);
    case Value::Kind::Text: return v.text;
    case Value::Kind::Boolean: return v.boolean ? "TRUE" : "FALSE";
    case Value::Kind::Error: return std::string(error_name(v.error));
  }
  return "";
}

namespace {

std::string two(int64_t n) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(n));
  return buf;
}

// Splits a serial into its day and the seconds of that day, rounding to the nearest second, or to
// `digits` (up to 3) decimals of a second, which `fraction` then receives.
void split_serial(double x, int64_t& day, int64_t& seconds, int digits = 0, int64_t* fraction = nullptr) {
  // Units per second, so that the day is rounded once, in the smallest unit that will be shown.
  const int64_t scale = digits <= 0 ? 1 : digits == 1 ? 10 : digits == 2 ? 100 : 1000;
  day = int64_t(std::floor(x));
  int64_t units = std::llround((x - double(day)) * 86400.0 * double(scale));
  // Rounding can fill the whole day: 1.999999 is 86399.9 seconds into day 1, which rounds to 86400
  // and so becomes midnight of day 2. Without the carry it would show as hour 24.
  if (units >= 86400 * scale) {
    ++day;
    units -= 86400 * scale;
  }
  seconds = units / scale;
  if (fraction) *fraction = units % scale;
}

std::string iso_date(int64_t day) {
  CivilDate d = date_of(day);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(d.year), d.month, d.day);
  return buf;
}

// The upper bound is exclusive and one past the last serial, so every time of day on the last date
// is still accepted.
bool in_date_range(double x) { return x >= 0 && x < kMaxDateSerial + 1; }

}  // namespace

// The text of a value by its style alone, with no format code. Dates outside the valid range leave
// the switch and show as plain numbers.
std::string display_value(const Value& v) {
  if (!v.is_number()) return value_text(v);
  switch (v.style) {
    case Style::General: break;
    // 0.07 * 100 is 7.000000000000001 as a double and shows as 7%.
    case Style::Percent: return general_number(snap15(v.number * 100)) + "%";
    case Style::Date:
    case Style::DateTime: {
      if (!in_date_range(v.number)) break;
      int64_t day = 0, secs = 0;
      split_serial(v.number, day, secs);
      // A date without a time takes the floor and not the rounded day: 1.999999 stays on day 1
      // here, while with the time shown it reads as midnight of day 2.
      if (v.style == Style::Date) return iso_date(int64_t(std::floor(v.number)));
      return iso_date(day) + " " + two(secs / 3600) + ":" + two(secs / 60 % 60) + ":" + two(secs % 60);
    }
  }
  return general_number(v.number);
}

// ---- Number format codes ----

namespace {

// One piece of a format section. A Digit stands for a single placeholder, so "000" gives three
// tokens, while a DatePart holds a whole run of one letter whose length picks the form.
struct Token {
  enum Kind { Literal, Digit, Point, Comma, Percent, Exp, DatePart, AmPm, At, General } kind;
  std::string text;  // literal text, the date letters, the AM/PM pattern, or the exponent sign
  // '0', '#' or '?' for a Digit, and 0 for the other kinds.
  char placeholder = 0;
  bool elapsed = false;  // "[h]", "[mm]", "[ss]": a duration counted past days, hours or minutes
};

// Cuts a code at the semicolons that are neither quoted nor escaped. Quotes and backslashes stay
// in the pieces, since tokenize needs them. The result has at least one section, so callers may
// read the first without a check; "0;;" gives three, the last two empty.
std::vector<std::string> split_sections(std::string_view code) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') quoted = !quoted;
    // The escaped character is copied along with its backslash, so that an escaped quote does not
    // open a quotation and an escaped semicolon does not end the section.
    if (!quoted && c == '\\' && i + 1 < code.size()) {
      out.back() += c;
      out.back() += code[++i];
      continue;
    }
    if (!quoted && c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Needs i <= s.size(), as the unsigned subtraction would wrap otherwise.
bool starts_with_ci(std::string_view s, size_t i, std::string_view word) {
  return s.size() - i >= word.size() && base::ascii::iequals(s.substr(i, word.size()), word);
}

// Cuts one section into tokens, or gives none when a quote or bracket is left open. The order of
// the branches matters: whole words such as AM/PM are tried before single letters, or their M
// would be read as a month.
std::optional<std::vector<Token>> tokenize(std::string_view s) {
  std::vector<Token> out;
  // Neighbouring literals merge into one token, so text written as several escapes or characters
  // counts as one piece.
  auto literal = [&](std::string t) {
    if (!out.empty() && out.back().kind == Token::Literal) out.back().text += t;
    else out.push_back({Token::Literal, std::move(t)});
  };
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    char lc = base::ascii::lower(c);
    if (c == '"') {
      size_t end = s.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      literal(std::string(s.substr(i + 1, end - i - 1)));
      i = end;
    } else if (c == '\\') {
      if (i + 1 < s.size()) literal(std::string(1, s[++i]));
    } else if (c == '_') {
      // "_)" asks for a gap as wide as the character after it; one space stands in for it, and the
      // character itself is skipped.
      ++i;
      literal(" ");
    } else if (c == '*') {
      // "*" fills the cell with the character after it, which has no meaning in plain text, so
      // both are dropped.
      ++i;
    } else if (c == '[') {
      size_t end = s.find(']', i);
      if (end == std::string_view::npos) return std::nullopt;
      std::string unit = base::ascii::lower(s.substr(i + 1, end - i - 1));
      // Accepts only a run of one repeated letter, such as "hh". Other bracketed parts, such as
      // "[Red]", add nothing to the output.
      if (!unit.empty() && unit.find_first_not_of(unit[0]) == std::string::npos &&
          (unit[0] == 'h' || unit[0] == 'm' || unit[0] == 's')) {
        if (unit[0] == 'm') unit.assign(unit.size(), 'M');  // always minutes, never the month
        Token t{Token::DatePart, std::move(unit)};
        t.elapsed = true;
        out.push_back(std::move(t));
      } else if (s[i + 1] == '$') {
        // "[$€-407]": a currency symbol, then the locale it belongs to, which shows nothing.
        std::string_view symbol = s.substr(i + 2, end - i - 2);
        symbol = symbol.substr(0, symbol.find('-'));
        if (!symbol.empty()) literal(std::string(symbol));
      }
      i = end;
    } else if (c == '0' || c == '#' || c == '?') {
      out.push_back({Token::Digit, "", c});
    } else if (c == '.') {
      out.push_back({Token::Point, ""});
    } else if (c == ',') {
      out.push_back({Token::Comma, ""});
    } else if (c == '%') {
      out.push_back({Token::Percent, ""});
    } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      // An E counts as an exponent only with a sign after it; a lone E falls through to the
      // literals.
      out.push_back({Token::Exp, std::string(1, s[i + 1])});
      ++i;
    } else if (starts_with_ci(s, i, "General")) {
      out.push_back({Token::General, ""});
      i += 6;
    } else if (starts_with_ci(s, i, "AM/PM")) {
      out.push_back({Token::AmPm, std::string(s.substr(i, 5))});
      i += 4;
    } else if (starts_with_ci(s, i, "A/P")) {
      out.push_back({Token::AmPm, std::string(s.substr(i, 3))});
      i += 2;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      size_t j = i;
      while (j < s.size() && base::ascii::lower(s[j]) == lc) ++j;
      // Stored in lower case, which leaves the capital M free to mark minutes.
      out.push_back({Token::DatePart, std::string(j - i, lc)});
      i = j - 1;
    } else if (c == '@') {
      out.push_back({Token::At, ""});
    } else {
      literal(std::string(1, c));
    }
  }
  return out;
}

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};
const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Writes a serial by date and time tokens, or gives none outside the date range. It changes toks,
// turning the "m" tokens that mean minutes into "M".
std::optional<std::string> format_date(double x, std::vector<Token>& toks) {
  if (!in_date_range(x)) return std::nullopt;
  // Zeros right after a decimal point ("ss.00") show fractions of a second, up to thousandths.
  size_t sub_point = toks.size();
  int sub_digits = 0;
  for (size_t i = 0; i + 1 < toks.size() && sub_point == toks.size(); ++i) {
    if (toks[i].kind != Token::Point || toks[i + 1].kind != Token::Digit) continue;
    sub_point = i;
    for (size_t j = i + 1; j < toks.size() && toks[j].kind == Token::Digit; ++j) ++sub_digits;
  }
  sub_digits = std::min(sub_digits, 3);
  int64_t day = 0, secs = 0, sub = 0;
  split_serial(x, day, secs, sub_digits, &sub);
  std::string sub_text = std::to_string(sub);
  // Pads on the left to the number of places: 50 thousandths under "ss.000" must read 050.
  sub_text.insert(0, size_t(sub_digits) - std::min(sub_text.size(), size_t(sub_digits)), '0');
  CivilDate d = date_of(day);
  bool twelve = false;
  for (auto& t : toks) twelve = twelve || t.kind == Token::AmPm;
  // An "m" right after hours or right before seconds means minutes.
  for (size_t i = 0; i < toks.size(); ++i) {
    // Only "m" and "mm" can mean minutes; longer runs are month names.
    if (toks[i].kind != Token::DatePart || toks[i].text[0] != 'm' || toks[i].text.size() > 2) continue;
    auto near = [&](int step, char want) {
      // Looks past literals such as ":" to the nearest date part. Going left from token 0 wraps j
      // to a huge value, which ends the loop.
      for (size_t j = i + step; j < toks.size(); j += step) {
        if (toks[j].kind == Token::DatePart) return toks[j].text[0] == want;
        if (toks[j].kind != Token::Literal) return false;
      }
      return false;
    };
    if (near(-1, 'h') || near(1, 's')) toks[i].text[0] = 'M';  // minutes
  }
  int64_t hour = secs / 3600;
  // Elapsed units count from serial 0, so 1.5 under "[h]:mm" gives 36:00.
  int64_t total_secs = day * 86400 + secs;
  auto counted = [](int64_t v, size_t width) {
    std::string t = std::to_string(v);
    return t.size() < width ? std::string(width - t.size(), '0') + t : t;
  };
  std::string out;
  size_t sub_index = 0;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    size_t n = t.text.size();
    switch (t.kind) {
      case Token::DatePart:
        switch (t.text[0]) {
          case 'y': {
            char buf[16];
            if (n <= 2) std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(d.year % 100));
            else std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(d.year));
            out += buf;
            break;
          }
          case 'm':
            out += n == 1   ? std::to_string(d.month)
                   : n == 2 ? two(d.month)
                   : n == 3 ? std::string(kMonths[d.month - 1]).substr(0, 3)
                   : n == 5 ? std::string(kMonths[d.month - 1]).substr(0, 1)
                            : std::string(kMonths[d.month - 1]);
            break;
          case 'M':
            if (t.elapsed) out += counted(total_secs / 60, n);
            else out += n == 1 ? std::to_string(secs / 60 % 60) : two(secs / 60 % 60);
            break;
          case 'd': {
            // Serial 1 gives (1 + 7 + 6) % 7 = 0, a Sunday.
            int64_t dow = ((day % 7) + 7 + 6) % 7;  // serial 0 was a Saturday
            out += n == 1   ? std::to_string(d.day)
                   : n == 2 ? two(d.day)
                   : n == 3 ? std::string(kWeekdays[dow]).substr(0, 3)
                            : std::string(kWeekdays[dow]);
            break;
          }
          case 'h': {
            if (t.elapsed) {
              out += counted(total_secs / 3600, n);
              break;
            }
            // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
            int64_t h = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
            out += n == 1 ? std::to_string(h) : two(h);
            break;
          }
          case 's':
            if (t.elapsed) out += counted(total_secs, n);
            else out += n == 1 ? std::to_string(secs % 60) : two(secs % 60);
            break;
        }
        break;
      case Token::AmPm: {
        bool pm = hour >= 12;
        if (t.text.size() == 5) {
          bool lower = base::ascii::is_lower(t.text[0]);
          out += lower ? (pm ? "pm" : "am") : (pm ? "PM" : "AM");
        } else {
          // "A/P" gives a single letter, in the case the code wrote it.
          out += pm ? t.text[2] : t.text[0];
        }
        break;
      }
      case Token::Literal: out += t.text; break;
      case Token::Digit:
        // Placeholders after the point use up the fraction digits from the left; those beyond the
        // third place show zeros or, for "?", spaces.
        if (i > sub_point && sub_index < sub_text.size()) out += sub_text[sub_index++];
        else out += t.placeholder == '?' ? ' ' : '0';
        break;
      case Token::Point: out += '.'; break;
      case Token::Comma: out += ','; break;
      case Token::Percent: out += '%'; break;
      case Token::General: out += general_number(x); break;
      case Token::Exp:
      case Token::At: break;
    }
  }
  return out;
}

// Expects digits alone, with no sign or point. A comma goes wherever a multiple of three digits
// remains: 1234567 becomes 1,234,567.
std::string group_thousands(const std::string& digits) {
  std::string out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// None when the scaled number is too large to write out (a percent code past the largest double).
std::optional<std::string> format_number(double x, const std::vector<Token>& toks) {
  // Where the placeholders stand: integer part, fraction part, exponent part.
  size_t point = toks.size(), exp = toks.size();
  // x must not be negative here: the caller has taken the sign off, and both the logarithm and the
  // digit handling below depend on it. A point counts only if it is the first and comes before the
  // exponent.
  for (size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].kind == Token::Point && point == toks.size() && exp == toks.size()) point = i;
    if (toks[i].kind == Token::Exp && exp == toks.size()) exp = i;
  }
  size_t int_end = std::min(point, exp);
  int min_int = 0, frac_digits = 0, exp_digits = 0;
  bool grouping = false, any_int = false;
  int scale_down = 0;
  std::string frac_placeholders;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    // Each percent sign multiplies by 100, wherever it stands in the section.
    if (t.kind == Token::Percent) x *= 100;
    if (t.kind == Token::Digit) {
      if (i < int_end) {
        any_int = true;
        if (t.placeholder != '#') ++min_int;
      } else if (i < exp) {
        ++frac_digits;
        frac_placeholders += t.placeholder;
      } else {
        ++exp_digits;
      }
    }
    if (t.kind == Token::Comma && i < int_end) {
      bool digit_after = false;
      for (size_t j = i + 1; j < int_end; ++j) digit_after = digit_after || toks[j].kind == Token::Digit;
      // A comma between integer digits ("#,##0") turns on grouping, while each comma after the
      // last one ("0,,") divides by 1000, so 12000000 shows as 12.
      if (digit_after && any_int) grouping = true;
      else if (!digit_after) ++scale_down;
    } else if (t.kind == Token::Comma && i < exp) {
      // After the decimals ("0.0,,") a comma scales as it does at the end of the integer part.
      bool digit_after = false;
      for (size_t j = i + 1; j < exp; ++j) digit_after = digit_after || toks[j].kind == Token::Digit;
      if (!digit_after) ++scale_down;
    }
  }
  for (int k = 0; k < scale_down; ++k) x /= 1000;

  int exponent = 0;
  // Zero has no logarithm and keeps exponent 0.
  if (exp < toks.size() && x != 0) {
    int int_places = std::max(1, min_int);
    // Leaves as many integer digits as the code demands: 12000 has logarithm 4.08, so "0.0E+0"
    // takes exponent 4 and 1.2, and "00.0E+0" takes exponent 3 and 12.0.
    exponent = int(std::floor(std::log10(x))) - (int_places - 1);
    double m = round_decimal(x / std::pow(10.0, exponent), frac_digits);
    // If rounding lifts 9.99 to 10.0, the mantissa has a digit too many; raising the exponent
    // shows 1.0E+1 instead of 10.0E+0. This also mends a logarithm that came out just below a
    // whole number.
    if (m >= std::pow(10.0, int_places)) {
      ++exponent;
      m = round_decimal(x / std::pow(10.0, exponent), frac_digits);
    }
    x = m;
  }
  double r = round_decimal(x, frac_digits);
  if (!std::isfinite(r)) return std::nullopt;
  // The largest double has 309 integer digits, so 330 leaves room for them, the point and the
  // terminator.
  std::vector<char> buf(size_t(frac_digits) + 330);
  std::snprintf(buf.data(), buf.size(), "%.*f", frac_digits, r);
  std::string fixed(buf.data());
  size_t dot = fixed.find('.');
  std::string int_digits = fixed.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : fixed.substr(dot + 1);
  // With no required integer digit, 0.5 under "#.0" shows as .5.
  if (int_digits == "0" && min_int == 0) int_digits.clear();
  // Integer placeholders split by literal text ("000-00-0000") take the digits from the right, one each;
  // the leftmost takes any digits left over.
  std::string int_placeholders;
  for (size_t i = 0; i < int_end; ++i)
    if (toks[i].kind == Token::Digit) int_placeholders += toks[i].placeholder;
  bool split_int = false;
  for (size_t i = 0, seen = 0; i < int_end; ++i) {
    if (toks[i].kind == Token::Digit) ++seen;
    else if (toks[i].kind == Token::Literal && seen > 0 && seen < int_placeholders.size()) split_int = true;
  }
  std::vector<std::string> int_pieces;
  if (split_int) {
    // 123456789 under "000-00-0000" fills nine pieces from the right and reads 123-45-6789. With
    // 12345 under "0-00" the surplus 12 joins the first piece, giving 123-45.
    size_t n = int_placeholders.size(), len = int_digits.size();
    int_pieces.resize(n);
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    for (size_t j = 0; j < n; ++j) {
      size_t from_right = n - 1 - j;
      if (from_right < len) int_pieces[j] = int_digits[len - 1 - from_right];
      else if (int_placeholders[j] == '0') int_pieces[j] = "0";
      else if (int_placeholders[j] == '?') int_pieces[j] = " ";
    }
    PENNET_GCC12_FALSE_RESTRICT_END
    if (len > n) int_pieces[0].insert(0, int_digits, 0, len - n);
  }
  // Padding comes before grouping so that the added zeros are grouped too: 12 under "0,000" gives
  // 0,012.
  if (int(int_digits.size()) < min_int) int_digits.insert(0, size_t(min_int) - int_digits.size(), '0');
  if (grouping) int_digits = group_thousands(int_digits);
  // Trailing zeros of the fraction drop for "#" and turn into spaces for "?".
  for (int i = frac_digits - 1; i >= 0 && frac[size_t(i)] == '0'; --i) {
    // The NUL marks a digit to leave out. Erasing it would shift frac against its placeholders,
    // which are matched by index. 1.5 under "0.0##" has the fraction 500 and shows as 1.5.
    if (frac_placeholders[size_t(i)] == '#') frac[size_t(i)] = '\0';
    else if (frac_placeholders[size_t(i)] == '?') frac[size_t(i)] = ' ';
    else break;
  }

  std::string out;
  bool int_written = false;
  size_t int_index = 0;
  int frac_index = 0, exp_index = 0;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    switch (t.kind) {
      case Token::Literal: out += t.text; break;
      case Token::Digit:
        if (i < int_end && split_int) {
          out += int_pieces[int_index++];
          int_written = true;
        } else if (i < int_end) {
          // The first integer placeholder writes the whole integer part and the later ones write
          // nothing, unless literals split it.
          if (!int_written) out += int_digits;
          int_written = true;
        } else if (i < exp) {
          char ch = frac[size_t(frac_index++)];
          if (ch) out += ch;
        } else if (exp_index++ == 0) {
          std::string e = std::to_string(std::abs(exponent));
          if (int(e.size()) < exp_digits) e.insert(0, size_t(exp_digits) - e.size(), '0');
          out += e;
        }
        break;
      case Token::Point:
        // A code such as ".00" has no integer placeholder, so the integer part is written here:
        // 12.5 gives 12.50.
        if (!int_written) out += int_digits;
        int_written = true;
        if (i == point) out += '.';
        break;
      case Token::Percent: out += '%'; break;
      // A negative exponent always shows its minus, but a plus appears only if the code says "E+".
      case Token::Exp: out += exponent < 0 ? "E-" : (t.text == "+" ? "E+" : "E"); break;
      case Token::General:
      case Token::At: out += general_number(x); break;  // a number where text goes shows as General
      case Token::Comma:
      case Token::DatePart:
      case Token::AmPm: break;
    }
  }
  return out;
}

}  // namespace

// Formats a value by a whole code. Booleans ignore the code, text uses the fourth section or else
// the first, and numbers choose by sign. sec is a view into sections, so that vector must outlive
// it.
std::optional<std::string> format_with_code(const Value& v, std::string_view code) {
  std::vector<std::string> sections = split_sections(code);
  if (v.is_bool()) return std::string(v.boolean ? "TRUE" : "FALSE");
  if (v.is_text()) {
    std::string_view sec = sections.size() >= 4 ? sections[3] : sections[0];
    // A section without "@" has no place for text, so the text is shown as it is.
    if (sec.find('@') == std::string_view::npos) return v.text;
    auto toks = tokenize(sec);
    if (!toks) return std::nullopt;
    std::string out;
    for (auto& t : *toks) out += t.kind == Token::At ? v.text : t.kind == Token::Literal ? t.text : "";
    return out;
  }
  // An empty cell is formatted as 0.
  double x = v.is_number() ? v.number : 0;
  size_t n = sections.size();
  std::string_view sec = sections[0];
  bool sign = false;
  // A negative section brings its own sign, so it gets the absolute value: -5 under "0;(0)" shows
  // as (5). With a single section the minus is remembered and added at the end.
  if (x < 0 && n >= 2) {
    sec = sections[1];
    x = -x;
  } else if (x == 0 && n >= 3) {
    sec = sections[2];
  } else if (x < 0) {
    sign = true;
    x = -x;
  }
  auto toks = tokenize(sec);
  if (!toks) return std::nullopt;
  bool is_date = false;
  for (auto& t : *toks) is_date = is_date || t.kind == Token::DatePart || t.kind == Token::AmPm;
  // Gives the minus back, so a negative number under a lone date section is out of range and
  // yields none.
  if (is_date) return format_date(sign ? -x : x, *toks);
  std::optional<std::string> out = format_number(x, *toks);
  if (!out) return std::nullopt;
  bool nonzero = false;
  // Keeps a minus off a number whose digits all came out as zero, so that no "-0.00" appears.
  for (char c : *out) nonzero = nonzero || (c >= '1' && c <= '9');
  return sign && nonzero ? "-" + *out : *out;
}

}  // namespace calc::detail
