// The function library: each function takes its evaluated arguments and gives an operand.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "calc/workbook/eval.h"

namespace calc::detail {

// A function of the library: evaluated arguments in, its result out.
using FunctionImpl = Operand (*)(Context& ctx, std::vector<Operand>& args);

// A function's entry in the registry: its name, how many arguments it takes and its implementation.
struct FunctionSpec {
  std::string_view name;
  uint8_t min_args = 0;
  uint8_t max_args = 0;  // kAnyCount for no limit
  FunctionImpl fn = nullptr;
  // Reads only where its reference arguments are, not their values (ROW, COLUMNS...): such arguments
  // are no dependency, so =ROWS(A:A) inside column A is no cycle.
  bool position_only = false;
};
inline constexpr uint8_t kAnyCount = 255;

// The function of that name, ignoring case (and a leading "_xlfn."); null when there is none.
const FunctionSpec* find_function(std::string_view name);

// The functions of each area, for the registry.
std::span<const FunctionSpec> math_functions();
std::span<const FunctionSpec> stat_functions();
std::span<const FunctionSpec> logic_functions();
std::span<const FunctionSpec> text_functions();
std::span<const FunctionSpec> lookup_functions();
std::span<const FunctionSpec> date_functions();

// Argument helpers shared by the areas.
inline Operand error_operand(ErrorCode e) { return Value::of_error(e); }

// Reads an argument into `var` (an Expect) and, when the read gave an error, returns that error as the
// function's result: the check every function makes of each argument it reads.
#define CALC_READ(var, read) \
  auto var = (read);         \
  if (!var) return error_operand(var.error())

// A computed number, or #NUM! when it overflowed or is not a number.
inline Value checked(double r) { return std::isfinite(r) ? Value::of(r) : Value::of_error(ErrorCode::Num); }

// The numbers of aggregate arguments as SUM reads them: numbers anywhere; booleans and text that reads
// as a number when given directly; text, booleans and empty cells inside references and arrays skipped.
// The first error met is the result.
Expect<std::vector<double>> collect_numbers(const Context& ctx, std::span<const Operand> args);

// An argument that may be omitted: `fallback` when it is missing or absent.
Expect<double> optional_number(const Context& ctx, std::span<const Operand> args, size_t i, double fallback);

}  // namespace calc::detail
