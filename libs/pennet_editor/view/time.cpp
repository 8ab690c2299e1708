/*
 * Turns the file's time and the clock's time into local calendar dates, numbers both dates as
 * days, and lets the difference pick the label. The zone is loaded before either conversion, so
 * both follow the same rules. If a conversion fails, the label is empty and no date arithmetic
 * runs.
 */
#include "pennet_editor/view/time.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

namespace pennet_editor::view {

namespace {

// strftime's names follow LC_TIME, and its %-I is a glibc extension: the labels are written from tables.
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::optional<std::tm> local(int64_t seconds) {
  if (seconds < std::numeric_limits<std::time_t>::min() || seconds > std::numeric_limits<std::time_t>::max())
    return std::nullopt;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm out{};
  if (!::localtime_r(&t, &out)) return std::nullopt;
  return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // Years run from March, so a leap day comes last and shifts no later month; January and February
  // belong to the year before. 2024-03-14 gives era 5, yoe 24, doy 13, doe 8779 and day 19796.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t day_number(const std::tm& tm) {
  return days_from_civil(int64_t{tm.tm_year} + 1900, int64_t{tm.tm_mon} + 1, tm.tm_mday);
}

// Rounds down where plain division rounds toward zero: -1 ms becomes second -1, not 0.
int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

std::string relative_time(pennet_doc::FileTime modified, const base::Clock& clock) {
  // localtime_r need not look at TZ again by itself.
  ::tzset();
  const auto then = local(modified.sec);
  const auto now = local(floor_div(clock.wall_ms(), 1000));
  if (!then || !now) return "";
  const int64_t days = day_number(*now) - day_number(*then);
  if (days <= 0) {
    const int hour = then->tm_hour % 12 == 0 ? 12 : then->tm_hour % 12;
    char label[16];
    std::snprintf(label, sizeof label, "%d:%02d %s", hour, then->tm_min, then->tm_hour < 12 ? "AM" : "PM");
    return label;
  }
  if (days == 1) return "Yesterday";
  // Stops at six because seven days back would repeat today's weekday name.
  if (days <= 6) return kWeekdays[static_cast<size_t>(then->tm_wday) % 7];
  return std::string(kMonths[static_cast<size_t>(then->tm_mon) % 12]) + " " + std::to_string(then->tm_mday);
}

}  // namespace pennet_editor::view
