#include "pennet_editor/view/time.h"

#include <clocale>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/scoped_env.h"

namespace pennet_editor::view {
namespace {

// Seconds since the epoch of a UTC date and time.
int64_t utc(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return static_cast<int64_t>(::timegm(&tm));
}

std::string label_at(int64_t modified, int64_t now) {
  base::FakeClock clock;
  clock.set_wall_ms(now * 1000 + 999);
  return relative_time(pennet_doc::FileTime{modified, 5}, clock);
}

// Labels count calendar days of the local zone. Zones are POSIX rule strings, so no zone database is
// needed: "XST-10" is ten hours east of UTC all year.
TEST(RelativeTime, CalendarDaysOfTheLocalZone) {
  struct Case {
    const char* zone;
    int64_t modified;  // both as UTC instants
    int64_t now;
    std::string want;
  };
  const int64_t noon = utc(2024, 3, 14, 12, 0);  // Thursday 14 March 2024, UTC
  const std::vector<Case> cases{
      // One minute before and one after local midnight (UTC+10: 13:59 and 14:01 UTC).
      {"XST-10", utc(2024, 3, 14, 13, 59), utc(2024, 3, 14, 14, 1), "Yesterday"},
      {"UTC0", utc(2024, 3, 14, 0, 5), noon, "12:05 AM"},
      {"UTC0", utc(2024, 3, 14, 13, 0), noon, "1:00 PM"},
      {"UTC0", utc(2024, 3, 14, 12, 30), noon, "12:30 PM"},
      {"UTC0", utc(2024, 3, 14, 9, 5), noon, "9:05 AM"},
      // Ahead of now, even by days: its time of day.
      {"UTC0", utc(2024, 3, 17, 23, 45), noon, "11:45 PM"},
      {"UTC0", utc(2024, 3, 13, 23, 59), noon, "Yesterday"},
      {"UTC0", utc(2024, 3, 12, 0, 0), noon, "Tuesday"},
      {"UTC0", utc(2024, 3, 8, 23, 59), noon, "Friday"},  // six days back
      {"UTC0", utc(2024, 3, 7, 10, 0), noon, "Mar 7"},    // seven
      {"UTC0", utc(2023, 12, 25, 8, 0), noon, "Dec 25"},  // another year: no year shown
      // The same instant is another day in a zone west of UTC.
      {"PST8", utc(2024, 3, 14, 7, 0), noon, "Yesterday"},
  };
  for (const Case& c : cases) {
    base::ScopedEnv env{{"TZ", c.zone}};
    EXPECT_EQ(label_at(c.modified, c.now), c.want) << c.zone << " " << c.modified;
  }
}

// Across a change of daylight-saving time each instant is taken with the offset in force at it.
TEST(RelativeTime, AcrossADaylightSavingChange) {
  // Central European rules: UTC+1, UTC+2 from the last Sunday of March (31 March 2024, 01:00 UTC).
  base::ScopedEnv env{{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"}};
  // 22:30 UTC on 30 March is 23:30 on the 30th (winter time); 22:30 UTC on 31 March is 00:30 on 1 April
  // (summer time): two calendar days apart though 24 hours.
  EXPECT_EQ(label_at(utc(2024, 3, 30, 22, 30), utc(2024, 3, 31, 22, 30)), "Saturday");
  EXPECT_EQ(label_at(utc(2024, 3, 30, 22, 30), utc(2024, 3, 31, 21, 30)), "Yesterday");
  // Its time of day is shown with its own offset: 11:30 PM winter time, seen in summer time.
  EXPECT_EQ(label_at(utc(2024, 3, 31, 21, 30), utc(2024, 3, 31, 21, 45)), "11:30 PM");
  EXPECT_EQ(label_at(utc(2024, 3, 30, 22, 30), utc(2024, 3, 30, 22, 45)), "11:30 PM");
}

// Names stay English whatever the locale asks for.
TEST(RelativeTime, EnglishNamesUnderAnotherLocale) {
  base::ScopedEnv env{{"TZ", "UTC0"}, {"LC_ALL", "de_DE.UTF-8"}, {"LC_TIME", "de_DE.UTF-8"}};
  std::setlocale(LC_ALL, "");
  EXPECT_EQ(label_at(utc(2024, 3, 12, 0, 0), utc(2024, 3, 14, 12, 0)), "Tuesday");
  EXPECT_EQ(label_at(utc(2024, 1, 2, 0, 0), utc(2024, 3, 14, 12, 0)), "Jan 2");
  std::setlocale(LC_ALL, "C");
}

// A time beyond what the calendar can convert gives an empty label.
TEST(RelativeTime, UnconvertibleTimeIsEmpty) {
  base::ScopedEnv env{{"TZ", "UTC0"}};
  EXPECT_EQ(label_at(std::numeric_limits<int64_t>::max(), utc(2024, 3, 14, 12, 0)), "");
}

}  // namespace
}  // namespace pennet_editor::view
