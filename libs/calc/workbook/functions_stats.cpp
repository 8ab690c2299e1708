// Counting, averages and the conditional aggregates (SUMIF, COUNTIFS...).
#include <algorithm>
#include <cmath>

#include "base/ascii.h"
#include "calc/workbook/format.h"
#include "calc/workbook/functions.h"
#include "calc/workbook/input.h"

namespace calc::detail {
namespace {

// Computes counts, averages, spread and criteria-based totals over worksheet values. The plain
// aggregates collect their numbers through one helper, which hands a mutable vector to a lambda,
// while the counting functions walk the operands themselves because they also weigh text, booleans
// and blanks. The conditional functions share one path: criteria are parsed once into an operator
// and an operand, for_each_match finds the matching positions as offsets from the ranges' top-left
// corners, and conditional adds up the target's cells at those offsets. The table at the end ties
// the spreadsheet names to the functions and their argument limits.
template <class F>
Operand over_numbers(Context& ctx, std::vector<Operand>& args, F f) {
  CALC_READ(nums, collect_numbers(ctx, args));
  return f(*nums);
}

Operand fn_average(Context& ctx, std::vector<Operand>& args) {
  return over_numbers(ctx, args, [](std::vector<double>& n) {
    // No numbers means no divisor, so a range of text gives a division error here, while MIN and
    // MAX give 0.
    if (n.empty()) return Value::of_error(ErrorCode::Div0);
    double s = 0;
    for (double x : n) s += x;
    return checked(s / double(n.size()));
  });
}

Operand fn_min(Context& ctx, std::vector<Operand>& args) {
  return over_numbers(ctx, args, [](std::vector<double>& n) {
    // On an empty vector min_element returns end(), which must not be dereferenced, hence the test
    // first.
    return Value::of(n.empty() ? 0 : *std::min_element(n.begin(), n.end()));
  });
}

Operand fn_max(Context& ctx, std::vector<Operand>& args) {
  return over_numbers(ctx, args, [](std::vector<double>& n) {
    return Value::of(n.empty() ? 0 : *std::max_element(n.begin(), n.end()));
  });
}

Operand fn_median(Context& ctx, std::vector<Operand>& args) {
  return over_numbers(ctx, args, [](std::vector<double>& n) {
    if (n.empty()) return Value::of_error(ErrorCode::Num);
    std::sort(n.begin(), n.end());
    // For -5, 10, 20, 30 h is 2 and the result is (10 + 20) / 2 = 15; for three numbers h is 1,
    // the middle one. The empty check above keeps h - 1 from wrapping below zero.
    size_t h = n.size() / 2;
    return Value::of(n.size() % 2 ? n[h] : (n[h - 1] + n[h]) / 2);
  });
}

// Sample variance, by the two-pass formula for accuracy.
Value sample_variance(const std::vector<double>& n) {
  // The divisor is size - 1, which would be 0 for one number and would wrap around for none.
  if (n.size() < 2) return Value::of_error(ErrorCode::Div0);
  double mean = 0;
  for (double x : n) mean += x;
  mean /= double(n.size());
  double ss = 0;
  // For 1 to 7 the mean is 4 and the squares add up to 9+4+1+0+1+4+9 = 28, so the variance is 28 /
  // 6 = 4.667.
  for (double x : n) ss += (x - mean) * (x - mean);
  return checked(ss / double(n.size() - 1));
}

Operand fn_var(Context& ctx, std::vector<Operand>& args) {
  return over_numbers(ctx, args, [](std::vector<double>& n) { return sample_variance(n); });
}

Operand fn_stdev(Context& ctx, std::vector<Operand>& args) {
  return over_numbers(ctx, args, [](std::vector<double>& n) {
    Value v = sample_variance(n);
    // The variance may be an error value, which passes through unchanged instead of having its
    // number field read.
    return v.is_number() ? Value::of(std::sqrt(v.number)) : v;
  });
}

Operand fn_count(Context& ctx, std::vector<Operand>& args) {
  double count = 0;
  for (const Operand& op : args) {
    if (op.is_value()) {
      const Value& v = op.value;
      // Given directly, numbers, booleans and text that reads as a number count.
      if (v.is_number() || v.is_bool() || (v.is_text() && text_to_number(v.text))) ++count;
      continue;
    }
    // Inside a reference or array nothing is converted, so the cells 10, 20, 30, x, TRUE, empty,
    // -5 count as 4. Errors add nothing and do not become the result.
    for_each_value(ctx, op, [&](const Value& v) { count += v.is_number(); });
  }
  return Value::of(count);
}

Operand fn_counta(Context& ctx, std::vector<Operand>& args) {
  double count = 0;
  // Anything but an empty value counts, so errors and empty text do too.
  for (const Operand& op : args) for_each_value(ctx, op, [&](const Value& v) { count += !v.is_empty(); });
  return Value::of(count);
}

// Counts the filled cells and subtracts them from the area's size, so a whole column does not have
// to be visited row by row. A direct value or an array has no area and is refused.
Operand fn_countblank(Context& ctx, std::vector<Operand>& args) {
  const Operand& op = args[0];
  if (!op.is_ref()) return error_operand(ErrorCode::Value);
  double filled = 0;
  // Empty text is stored in a cell but counts as blank, so it is left out of the filled ones.
  ctx.for_each_cell(op.area, [&](uint32_t, uint32_t, const Value& v) { filled += !(v.is_text() && v.text.empty()); });
  // The product is taken in double because a full sheet has 1048576 * 16384 = 2^34 cells, more
  // than 32 bits hold.
  return Value::of(double(op.area.rows()) * op.area.cols() - filled);
}

// ---- Criteria ----

struct Criterion {
  // Equality is what a criterion without an operator in front means.
  BinaryOp op = BinaryOp::Eq;
  // What cells are compared with. Empty text here stands for blank, which matches() treats apart
  // from other text.
  Value operand;
};

std::optional<bool> parse_criterion_bool(std::string_view s) {
  const std::string up = base::ascii::upper(s);
  if (up == "TRUE") return true;
  if (up == "FALSE") return false;
  return std::nullopt;
}

// Splits a text criterion into operator and operand: ">=10" becomes Ge with the number 10,
// "apple*" becomes Eq with a text pattern. Other kinds of value are compared for equality as they
// are.
Criterion parse_criterion(const Value& c) {
  Criterion k;
  if (!c.is_text()) {
    // An empty criterion becomes empty text, so it asks for blank cells and not for zeros.
    k.operand = c.is_empty() ? Value::of_text("") : c;
    return k;
  }
  std::string_view s = c.text;
  // The two-character operators must come first: with "<" ahead of "<=", the criterion "<=5" would
  // be read as Lt with "=5" left over.
  static const std::pair<std::string_view, BinaryOp> kOps[] = {{"<=", BinaryOp::Le}, {">=", BinaryOp::Ge},
                                                               {"<>", BinaryOp::Ne}, {"<", BinaryOp::Lt},
                                                               {">", BinaryOp::Gt},  {"=", BinaryOp::Eq}};
  for (auto& [prefix, op] : kOps) {
    if (s.starts_with(prefix)) {
      k.op = op;
      s.remove_prefix(prefix.size());
      break;
    }
  }
  // Number is tried before boolean and text, so "=20" compares with the number 20. A bare "<>"
  // leaves empty text and so asks for cells that are not blank.
  if (auto n = text_to_number(s)) k.operand = Value::of(*n);
  else if (auto b = parse_criterion_bool(s)) k.operand = Value::of_bool(*b);
  else k.operand = Value::of_text(std::string(s));
  return k;
}

// The branches either settle an ordering comparison and return, or set eq, which the last line
// turns round for "<>".
bool matches(const Criterion& k, const Value& v) {
  const Value& want = k.operand;
  // An error meets no criterion, "<>" included; the check must come before the final negation.
  if (v.is_error()) return false;
  bool equal_op = k.op == BinaryOp::Eq || k.op == BinaryOp::Ne;
  bool eq = false;
  if (want.is_text() && want.text.empty()) {
    eq = v.is_empty() || (v.is_text() && v.text.empty());
  } else if (v.is_empty()) {
    // An empty cell is not taken as 0: it fails "=0" and "<5" but meets "<>3".
    eq = false;
    if (!equal_op) return false;
  } else if (want.is_text()) {
    if (!v.is_text()) {
      eq = false;
      if (!equal_op) return false;
    } else if (equal_op) {
      // Wildcards apply to equality and inequality; the ordering operators compare the text
      // through binary_values.
      eq = wildcard_match(want.text, v.text);
    } else {
      return binary_values(k.op, v, want).boolean;
    }
  } else {
    // Numbers match numbers, booleans booleans.
    if (v.kind != want.kind) {
      eq = false;
      if (!equal_op) return false;
    } else if (!equal_op) {
      return binary_values(k.op, v, want).boolean;
    } else {
      eq = compare_values(v, want) == 0;
    }
  }
  // A difference in kind left eq false, so it counts as a match here for Ne: "<>x" accepts 10 and
  // TRUE.
  return k.op == BinaryOp::Ne ? !eq : eq;
}

// Calls f(r, c) for each 0-based position at which every (range, criterion) pair matches. Positions past
// the stored parts of the ranges and of `also` (a range read at the same positions) hold every range's rest
// value: f_rest(count) is called once for them when those match.
template <class F, class G>
std::optional<ErrorCode> for_each_match(const Context& ctx, std::span<const Operand> pairs, F f, G f_rest,
                                        Stored also = {}) {
  // The span alternates range and criterion, and needs at least one pair. An odd last operand
  // would be dropped silently, so callers check the count first.
  size_t n = pairs.size() / 2;
  std::vector<Criterion> crits;
  uint32_t rows = op_rows(pairs[0]), cols = op_cols(pairs[0]);
  for (size_t i = 0; i < n; ++i) {
    // One (r, c) offset is applied to all the ranges, so they must have the same shape.
    if (op_rows(pairs[2 * i]) != rows || op_cols(pairs[2 * i]) != cols) return ErrorCode::Value;
    Value c = scalar(ctx, pairs[2 * i + 1]);
    if (c.is_error()) return c.error;
    crits.push_back(parse_criterion(c));
  }
  auto all_match = [&](uint32_t r, uint32_t c) {
    for (size_t i = 0; i < n; ++i)
      if (!matches(crits[i], element(ctx, pairs[2 * i], r, c))) return false;
    return true;
  };
  // A criterion that no empty cell meets lets the walk visit the filled cells of its range only.
  if (pairs[0].is_ref() && !matches(crits[0], Value::empty())) {
    const Area& a = pairs[0].area;
    ctx.for_each_cell(a, [&](uint32_t r, uint32_t c, const Value&) {
      // for_each_cell reports sheet coordinates, while f and all_match take offsets: row 5 in a
      // range starting at row 3 is offset 2.
      if (all_match(r - a.row1, c - a.col1)) f(r - a.row1, c - a.col1);
    });
    // f_rest is not called on this path, since the first criterion already rules out empty
    // positions.
    return std::nullopt;
  }
  if (too_many_cells(pairs[0])) return ErrorCode::Value;
  // The block to walk starts as the caller's reach, cut to the range size, and grows to cover the
  // stored part of every range. Positions outside it can then be judged by rest values alone.
  Stored part{std::min(also.rows, rows), std::min(also.cols, cols)};
  for (size_t i = 0; i < n; ++i) {
    const Stored p = stored_part(ctx, pairs[2 * i]);
    part = {std::max(part.rows, p.rows), std::max(part.cols, p.cols)};
  }
  // The order matters to conditional, which reports the first error it is handed.
  for (uint32_t c = 0; c < part.cols; ++c)
    for (uint32_t r = 0; r < part.rows; ++r)
      if (all_match(r, c)) f(r, c);
  // With C filled to row 7 and D to row 3, COUNTIFS(C:C,"",D:D,"") walks 7 rows and leaves 1048576
  // - 7 = 1048569 for f_rest.
  const uint64_t rest = uint64_t(rows) * cols - uint64_t(part.rows) * part.cols;
  bool rest_matches = rest > 0;
  for (size_t i = 0; i < n && rest_matches; ++i) rest_matches = matches(crits[i], rest_value(pairs[2 * i]));
  if (rest_matches) f_rest(rest);
  return std::nullopt;
}

// The cell of `target` at a position of the criteria range: a reference keeps its top-left corner and
// takes the criteria range's size.
Value target_at(const Context& ctx, const Operand& target, uint32_t r, uint32_t c) {
  if (target.is_ref()) {
    // The sum is taken in 64 bits so that it cannot wrap before the comparison with the sheet's
    // limits. Positions past the edge read as empty.
    uint64_t row = uint64_t(target.area.row1) + r, col = uint64_t(target.area.col1) + c;
    if (row > kMaxRows || col > kMaxCols) return Value::empty();
    return ctx.cell(target.area.sheet, uint32_t(row), uint32_t(col));
  }
  // An array has no cells beyond its own size, so it is not extended as a reference is.
  if (r < op_rows(target) && c < op_cols(target)) return element(ctx, target, r, c);
  return Value::empty();
}

// Sum and count of the numbers of `target` where the criteria match.
Expect<std::pair<double, double>> conditional(const Context& ctx, const Operand& target,
                                              std::span<const Operand> pairs) {
  double sum = 0, count = 0;
  std::optional<ErrorCode> error;
  auto take = [&](const Value& v) {
    // The walk cannot be stopped from here, so the first error is kept and returned afterwards.
    if (v.is_error() && !error) error = v.error;
    if (v.is_number()) sum += v.number, ++count;
  };
  // The target is read at the criteria's positions from its own corner, so the walk covers its filled
  // cells there too; past them it is empty and adds nothing. An array target is walked whole.
  Stored reach{op_rows(pairs[0]), op_cols(pairs[0])};
  if (target.is_ref()) {
    Area a = target.area;
    // The end row is inclusive, hence the - 1. SUMIF(B1:B4,"apple*",C1) widens C1 to C1:C4, and
    // the matches in rows 1 and 4 add 1 + 4 = 5.
    a.row2 = uint32_t(std::min<uint64_t>(uint64_t(a.row1) + reach.rows - 1, kMaxRows));
    a.col2 = uint32_t(std::min<uint64_t>(uint64_t(a.col1) + reach.cols - 1, kMaxCols));
    reach = stored_part(ctx, Operand::ref(a));
  }
  auto e = for_each_match(
      ctx, pairs, [&](uint32_t r, uint32_t c) { take(target_at(ctx, target, r, c)); }, [](uint64_t) {}, reach);
  // A bad shape or criterion takes precedence over an error found in the target.
  if (e) return fail_with(*e);
  if (error) return fail_with(*error);
  return std::pair{sum, count};
}

Operand fn_sumif(Context& ctx, std::vector<Operand>& args) {
  // Without a third argument, or with one left empty, the criteria range itself is summed. A
  // reference to an empty cell is not a direct value and remains the target.
  const Operand& target = args.size() > 2 && !(args[2].is_value() && args[2].value.is_empty()) ? args[2] : args[0];
  CALC_READ(r, conditional(ctx, target, std::span(args).subspan(0, 2)));
  return checked(r->first);
}

Operand fn_averageif(Context& ctx, std::vector<Operand>& args) {
  const Operand& target = args.size() > 2 && !(args[2].is_value() && args[2].value.is_empty()) ? args[2] : args[0];
  CALC_READ(r, conditional(ctx, target, std::span(args).subspan(0, 2)));
  // The count covers numbers and not matches, so matching cells that hold just text end here too.
  if (r->second == 0) return error_operand(ErrorCode::Div0);
  return checked(r->first / r->second);
}

// The range summed or averaged by the *IFS functions has the size of the criteria ranges.
bool ifs_shape_ok(const std::vector<Operand>& args) {
  // The target plus whole pairs makes an odd count. Comparing with the first criteria range is
  // enough, as for_each_match holds the others to that one.
  return args.size() % 2 == 1 && op_rows(args[0]) == op_rows(args[1]) && op_cols(args[0]) == op_cols(args[1]);
}

Operand fn_sumifs(Context& ctx, std::vector<Operand>& args) {
  if (!ifs_shape_ok(args)) return error_operand(ErrorCode::Value);
  CALC_READ(r, conditional(ctx, args[0], std::span(args).subspan(1)));
  return checked(r->first);
}

Operand fn_averageifs(Context& ctx, std::vector<Operand>& args) {
  if (!ifs_shape_ok(args)) return error_operand(ErrorCode::Value);
  CALC_READ(r, conditional(ctx, args[0], std::span(args).subspan(1)));
  if (r->second == 0) return error_operand(ErrorCode::Div0);
  return checked(r->first / r->second);
}

Operand fn_countifs(Context& ctx, std::vector<Operand>& args) {
  if (args.size() % 2 != 0) return error_operand(ErrorCode::Value);
  double count = 0;
  // Matches past the stored cells arrive as one number. For COUNTIF(A:A,"") with data to row 7 and
  // A6 empty, the walk gives 1 and the rest adds 1048569.
  if (auto e = for_each_match(
          ctx, args, [&](uint32_t, uint32_t) { ++count; }, [&](uint64_t times) { count += double(times); })) {
    return error_operand(*e);
  }
  return Value::of(count);
}

// The two numbers are the fewest and the most arguments. The bodies index args on the strength of
// them, so lowering a minimum means adding checks there. COUNTIF is COUNTIFS held to one pair.
const FunctionSpec kFunctions[] = {
    {"AVERAGE", 1, kAnyCount, fn_average},
    {"MIN", 1, kAnyCount, fn_min},
    {"MAX", 1, kAnyCount, fn_max},
    {"MEDIAN", 1, kAnyCount, fn_median},
    {"STDEV", 1, kAnyCount, fn_stdev},
    {"VAR", 1, kAnyCount, fn_var},
    {"COUNT", 1, kAnyCount, fn_count},
    {"COUNTA", 1, kAnyCount, fn_counta},
    {"COUNTBLANK", 1, 1, fn_countblank},
    {"SUMIF", 2, 3, fn_sumif},
    {"SUMIFS", 3, kAnyCount, fn_sumifs},
    {"AVERAGEIF", 2, 3, fn_averageif},
    {"AVERAGEIFS", 3, kAnyCount, fn_averageifs},
    {"COUNTIF", 2, 2, fn_countifs},
    {"COUNTIFS", 2, kAnyCount, fn_countifs},
};

}  // namespace

std::span<const FunctionSpec> stat_functions() { return kFunctions; }

}  // namespace calc::detail
