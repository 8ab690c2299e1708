/*
 * Converts between calendar dates and day serials with integer arithmetic, and reads dates and
 * times written as text. serial_of counts days through days_from_civil and shifts them by kEpoch;
 * date_of runs the same arithmetic backwards. parse_date_time picks a form by the character after
 * the first number, checks the date before calling serial_of, and lets parse_time supply the
 * fraction of a day.
 */
#include "calc/workbook/dates.h"

#include "base/ascii.h"

#include <string>

namespace calc::detail {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (month in 1..12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // January and February count as the end of the previous year, which puts the leap day last,
  // where it shifts no other month.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of a year that starts on March 1: March 1 gives 0 and January 1 gives (153 * 10 + 2) / 5 =
  // 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

const int64_t kEpoch = days_from_civil(1899, 12, 30);

// Reads digits at `pos`; none when there are none or more than `max` of them.
std::optional<int64_t> digits(std::string_view s, size_t& pos, size_t max) {
  size_t start = pos;
  int64_t v = 0;
  while (pos < s.size() && base::ascii::is_digit(s[pos]) && pos - start < max) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
  }
  // A digit left over after `max` fails the read instead of splitting the number: "12345" with a
  // limit of 4 gives none.
  if (pos == start || (pos < s.size() && base::ascii::is_digit(s[pos]))) return std::nullopt;
  return v;
}

void skip_spaces(std::string_view s, size_t& pos) {
  while (pos < s.size() && s[pos] == ' ') ++pos;
}

// "hh:mm[:ss] [AM|PM]" at `pos`, to the end of the text; the fraction of a day.
std::optional<double> parse_time(std::string_view s, size_t pos) {
  auto h = digits(s, pos, 2);
  if (!h || pos >= s.size() || s[pos] != ':') return std::nullopt;
  ++pos;
  auto m = digits(s, pos, 2);
  if (!m || *m > 59) return std::nullopt;
  double sec = 0;
  if (pos < s.size() && s[pos] == ':') {
    ++pos;
    auto sc = digits(s, pos, 2);
    if (!sc || *sc > 59) return std::nullopt;
    sec = double(*sc);
  }
  skip_spaces(s, pos);
  int64_t hour = *h;
  if (pos < s.size()) {
    std::string rest;
    for (size_t i = pos; i < s.size(); ++i) rest += base::ascii::upper(s[i]);
    if (rest != "AM" && rest != "PM") return std::nullopt;
    if (hour < 1 || hour > 12) return std::nullopt;
    // 12 wraps to 0 before the PM half is added, so 12 AM is hour 0 and 12 PM is hour 12.
    hour = hour % 12 + (rest == "PM" ? 12 : 0);
  } else if (hour > 23) {
    return std::nullopt;
  }
  return (double(hour) * 3600 + double(*m) * 60 + sec) / 86400.0;
}

bool valid_date(int64_t y, int64_t m, int64_t d) {
  // The month is checked before days_in_month, which uses it as a table index.
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= days_in_month(y, int(m));
}

}  // namespace

bool is_leap_year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

int64_t serial_of(int64_t year, int64_t month, int64_t day) {
  // Months outside 1..12 roll into neighbouring years; days outside the month roll over by adding.
  int64_t total = year * 12 + (month - 1);
  // Rounds down for negative totals too. Month 14 of 2024 gives total 24301, so year 2025 and
  // month 2.
  int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
  int64_t m = total - y * 12 + 1;
  return days_from_civil(y, m, 1) + (day - 1) - kEpoch;
}

CivilDate date_of(int64_t serial) {
  int64_t z = serial + kEpoch + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return CivilDate{yoe + era * 400 + (m <= 2), int(m), int(d)};
}

std::optional<double> parse_date_time(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  size_t pos = 0;
  auto first = digits(s, pos, 4);
  if (!first) return std::nullopt;
  // A colon after the first number means a time alone, so parse_time reads the text again from its
  // start.
  if (pos < s.size() && s[pos] == ':') return parse_time(s, 0);
  int64_t y = 0, m = 0, d = 0;
  if (pos == 4 && pos < s.size() && s[pos] == '-') {  // yyyy-mm-dd
    ++pos;
    auto mm = digits(s, pos, 2);
    if (!mm || pos >= s.size() || s[pos] != '-') return std::nullopt;
    ++pos;
    auto dd = digits(s, pos, 2);
    if (!dd) return std::nullopt;
    y = *first, m = *mm, d = *dd;
  } else if (pos <= 2 && pos < s.size() && s[pos] == '/') {  // m/d/yyyy
    ++pos;
    auto dd = digits(s, pos, 2);
    if (!dd || pos >= s.size() || s[pos] != '/') return std::nullopt;
    ++pos;
    size_t ystart = pos;
    auto yy = digits(s, pos, 4);
    if (!yy) return std::nullopt;
    y = *yy;
    // Years of one or two digits fall in 1930 to 2029: 29 becomes 2029 and 30 becomes 1930. Three
    // digits are refused.
    if (pos - ystart <= 2) y += y < 30 ? 2000 : 1900;
    else if (pos - ystart != 4) return std::nullopt;
    m = *first, d = *dd;
  } else {
    return std::nullopt;
  }
  if (!valid_date(y, m, d)) return std::nullopt;
  double serial = double(serial_of(y, m, d));
  // Dates before 1899-12-30 have negative serials and are not accepted as text.
  if (serial < 0) return std::nullopt;
  if (pos == s.size()) return serial;
  if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
  ++pos;
  skip_spaces(s, pos);
  auto t = parse_time(s, pos);
  if (!t) return std::nullopt;
  return serial + *t;
}

}  // namespace calc::detail
