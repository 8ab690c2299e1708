// Date functions. Serials count days from 1899-12-30; the valid range is 0 to 9999-12-31.
#include <cmath>

#include "calc/workbook/dates.h"
#include "calc/workbook/functions.h"

namespace calc::detail {
namespace {

// The whole day of a serial: 45000.75 gives 45000. The upper bound excludes only kMaxDateSerial +
// 1, so that any time on the last day still passes.
Expect<int64_t> date_arg(const Context& ctx, const Operand& op) {
  auto x = number_arg(ctx, op);
  if (!x) return fail_with(x.error());
  if (*x < 0 || *x >= kMaxDateSerial + 1) return fail_with(ErrorCode::Num);
  return int64_t(std::floor(*x));
}

// Computed serials come through here, so that a result outside the valid range turns into #NUM!.
Value date_value(int64_t serial) {
  if (serial < 0 || double(serial) > kMaxDateSerial) return Value::of_error(ErrorCode::Num);
  return Value::of(double(serial), Style::Date);
}

template <class F>
Operand with_date(Context& ctx, const Operand& op, F f) {
  CALC_READ(d, date_arg(ctx, op));
  return f(*d);
}

Operand fn_date(Context& ctx, std::vector<Operand>& args) {
  double parts[3];
  for (size_t i = 0; i < 3; ++i) {
    CALC_READ(v, number_arg(ctx, args[i]));
    // Fractions are dropped toward zero before the range checks.
    parts[i] = std::trunc(*v);
  }
  double y = parts[0];
  // The limits also keep the conversions to int64_t below within range.
  if (y < 0 || y >= 10000 || std::fabs(parts[1]) > 1e6 || std::fabs(parts[2]) > 1e8)
    return error_operand(ErrorCode::Num);
  // Years below 1900 count from 1900, as in common spreadsheets.
  if (y < 1900) y += 1900;
  return date_value(serial_of(int64_t(y), int64_t(parts[1]), int64_t(parts[2])));
}

Operand fn_year(Context& c, std::vector<Operand>& a) {
  return with_date(c, a[0], [](int64_t d) { return Value::of(double(date_of(d).year)); });
}
Operand fn_month(Context& c, std::vector<Operand>& a) {
  return with_date(c, a[0], [](int64_t d) { return Value::of(date_of(d).month); });
}
Operand fn_day(Context& c, std::vector<Operand>& a) {
  return with_date(c, a[0], [](int64_t d) { return Value::of(date_of(d).day); });
}

Operand fn_today(Context& ctx, std::vector<Operand>&) { return Value::of(std::floor(ctx.now), Style::Date); }
Operand fn_now(Context& ctx, std::vector<Operand>&) { return Value::of(ctx.now, Style::DateTime); }

// The end comes first, and the result is negative when it precedes the start. Times of day do not
// count, as date_arg has dropped them.
Operand fn_days(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(end, date_arg(ctx, args[0]));
  CALC_READ(start, date_arg(ctx, args[1]));
  return Value::of(double(*end - *start));
}

// WEEKDAY's numbering schemes: the weekday (0 = Sunday) that counts as `first`, and the number it gets.
Operand fn_weekday(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(d, date_arg(ctx, args[0]));
  CALC_READ(type, optional_number(ctx, args, 1, 1));
  int t = int(std::trunc(*type));
  int first = 0, base = 1;
  // Types 11 to 17 start the week on Monday through Sunday: 11 gives first = 1, and 17 gives 7 % 7
  // = 0.
  if (t == 1) first = 0;
  else if (t == 2) first = 1;
  else if (t == 3) first = 1, base = 0;
  else if (t >= 11 && t <= 17) first = (t - 10) % 7;
  else return error_operand(ErrorCode::Num);
  int dow = int(((*d % 7) + 6) % 7);  // serial 0 was a Saturday
  // Adding 7 keeps the remainder from going negative. For a Sunday (dow 0), type 2 gives (0 - 1 +
  // 7) % 7 + 1 = 7 and type 3 gives 6.
  return Value::of(double((dow - first + 7) % 7 + base));
}

// A count of months, negative for earlier dates. The limit of 10000 years exceeds any shift that
// could stay within the valid range.
Expect<int64_t> months_arg(const Context& ctx, const Operand& op) {
  auto m = number_arg(ctx, op);
  if (!m) return fail_with(m.error());
  if (std::fabs(*m) > 120000) return fail_with(ErrorCode::Num);
  return int64_t(std::trunc(*m));
}

Operand shift_months(Context& ctx, std::vector<Operand>& args, bool end_of_month) {
  CALC_READ(d, date_arg(ctx, args[0]));
  CALC_READ(months, months_arg(ctx, args[1]));
  CivilDate start = date_of(*d);
  // Months are counted from year 0, so a shift carries into the year by itself: January 2024 plus
  // 1 is 24288 + 0 + 1 = 24289, which is year 2024, remainder 1, so February.
  int64_t total = start.year * 12 + (start.month - 1) + *months;
  int64_t year = total / 12;
  int month = int(total % 12) + 1;
  // A negative total gives a year of 0 or less and a meaningless month, so this check must come
  // before days_in_month.
  if (year < 1 || year > 9999) return error_operand(ErrorCode::Num);
  int last = days_in_month(year, month);
  // The day is cut to the length of the target month: January 31 plus one month gives February 29
  // in 2024.
  return date_value(serial_of(year, month, end_of_month ? last : std::min(start.day, last)));
}

Operand fn_edate(Context& ctx, std::vector<Operand>& args) { return shift_months(ctx, args, false); }
Operand fn_eomonth(Context& ctx, std::vector<Operand>& args) { return shift_months(ctx, args, true); }

// The implementations index their required arguments without looking at the size, so the minimum
// counts here must cover what they read.
const FunctionSpec kFunctions[] = {
    {"DATE", 3, 3, fn_date},   {"YEAR", 1, 1, fn_year},       {"MONTH", 1, 1, fn_month}, {"DAY", 1, 1, fn_day},
    {"TODAY", 0, 0, fn_today}, {"NOW", 0, 0, fn_now},         {"DAYS", 2, 2, fn_days},   {"WEEKDAY", 1, 2, fn_weekday},
    {"EDATE", 2, 2, fn_edate}, {"EOMONTH", 2, 2, fn_eomonth},
};

}  // namespace

std::span<const FunctionSpec> date_functions() { return kFunctions; }

}  // namespace calc::detail
