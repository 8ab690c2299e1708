// Numbers and values as text: the general style cells show, and the format codes of TEXT.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calc/workbook/value.h"

namespace calc::detail {

// Which way the rounding functions round.
enum class Rounding { HalfAwayFromZero, Up, Down };

// `x` rounded to `digits` decimals (negative: to tens, hundreds...), on its 15-significant-digit decimal
// form, so that 2.675 rounds to 2.68 as it is written rather than as it is stored.
double round_decimal(double x, int digits, Rounding mode = Rounding::HalfAwayFromZero);

// `x` snapped to 15 significant digits; quotients such as 0.3/0.1 come out whole.
double snap15(double x);

// A number in the general style: integers below 1e15 without a point, otherwise at most 15 significant
// digits, trailing zeros trimmed, exponent form ("1.5E+20") for very large or small magnitudes.
std::string general_number(double x);

// A value as formulas see it as text: general numbers (whatever the style), TRUE/FALSE, "" for empty.
std::string value_text(const Value& v);

// A value as a cell shows it.
std::string display_value(const Value& v);

// `v` formatted with a number format code ("#,##0.00", "0%", "yyyy-mm-dd", "$#,##0;($#,##0)"); none
// for a code that cannot be read or a number too large to write out with it.
std::optional<std::string> format_with_code(const Value& v, std::string_view code);

}  // namespace calc::detail
