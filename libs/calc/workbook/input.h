// Reading what the user typed into a cell, and text that formulas use as a number.
#pragma once

#include <optional>
#include <string_view>

#include "calc/workbook/value.h"

namespace calc::detail {

// A number written plainly: optional sign, digits with an optional point, optional exponent. No blanks,
// no words such as inf or nan.
std::optional<double> parse_plain_number(std::string_view text);

// The value of cell input that is not a formula: a number, a percentage ("12%"), TRUE/FALSE in any case,
// an ISO date ("2024-01-31", optionally with a time), text after a leading apostrophe, else the text.
Value constant_input(std::string_view text);

// Text read as a number the way arithmetic and VALUE read it: surrounding blanks ignored, plain numbers,
// thousands separators ("1,210,000"), a leading "$", a trailing "%", dates and times.
std::optional<double> text_to_number(std::string_view text);

}  // namespace calc::detail
