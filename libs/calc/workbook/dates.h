// Date serials: days counted from 1899-12-30, the fraction being the time of day.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace calc::detail {

// A day of the proleptic Gregorian calendar.
struct CivilDate {
  int64_t year = 0;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// The largest serial a date function accepts (9999-12-31).
inline constexpr double kMaxDateSerial = 2'958'465;

int64_t serial_of(int64_t year, int64_t month, int64_t day);  // month and day may overflow or be < 1
CivilDate date_of(int64_t serial);
bool is_leap_year(int64_t year);
int days_in_month(int64_t year, int month);

// A date and/or time written as text: "2024-01-31", "1/31/2024", "1/31/2024 13:05", "13:05:10",
// "1:05 PM". None when the text is not one of these.
std::optional<double> parse_date_time(std::string_view text);

}  // namespace calc::detail
