// Arithmetic functions.
#include <cmath>
#include <numbers>

#include "calc/workbook/format.h"
#include "calc/workbook/functions.h"

namespace calc::detail {
namespace {

// Reads one number and passes it to `f`; an argument error becomes the result without calling `f`.
template <class F>
Operand with_number(const Context& ctx, const Operand& a, F f) {
  CALC_READ(x, number_arg(ctx, a));
  return f(*x);
}

// The arguments are read in order, so when both hold errors the first one is returned.
template <class F>
Operand with_numbers(const Context& ctx, const Operand& a, const Operand& b, F f) {
  CALC_READ(x, number_arg(ctx, a));
  CALC_READ(y, number_arg(ctx, b));
  return f(*x, *y);
}

Operand fn_sum(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(nums, collect_numbers(ctx, args));
  double s = 0;
  for (double x : *nums) s += x;
  return checked(s);
}

Operand fn_product(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(nums, collect_numbers(ctx, args));
  // Without any numbers the product is 0, not the 1 that the loop starts from.
  if (nums->empty()) return Value::of(0);
  double p = 1;
  for (double x : *nums) p *= x;
  return checked(p);
}

Operand fn_sumproduct(Context& ctx, std::vector<Operand>& args) {
  // The first argument sets the shape that all others must have.
  uint32_t rows = op_rows(args[0]), cols = op_cols(args[0]);
  for (const Operand& a : args)
    if (op_rows(a) != rows || op_cols(a) != cols || too_many_cells(a)) return error_operand(ErrorCode::Value);
  // Past every argument's stored part each holds its rest value: those products are taken once.
  Stored part;
  // The largest stored extent in each direction is taken, so that outside this rectangle no
  // argument has stored cells.
  for (const Operand& a : args) {
    const Stored p = stored_part(ctx, a);
    part = {std::max(part.rows, p.rows), std::max(part.cols, p.cols)};
  }
  // One product across all arguments at one place; `value_of` decides whether that is a stored
  // position or the rest.
  auto product = [&](auto&& value_of) -> Expect<double> {
    double p = 1;
    for (const Operand& a : args) {
      Value v = value_of(a);
      if (v.is_error()) return fail_with(v.error);
      // Text, booleans and empty cells count as 0, which makes the whole product 0.
      p *= v.is_number() ? v.number : 0;
    }
    return p;
  };
  double total = 0;
  for (uint32_t r = 0; r < part.rows; ++r) {
    for (uint32_t c = 0; c < part.cols; ++c) {
      auto p = product([&](const Operand& a) { return element(ctx, a, r, c); });
      if (!p) return error_operand(p.error());
      total += *p;
    }
  }
  // Counted in 64 bits, as rows times columns can exceed 32. For 1000 x 2 cells with 10 x 2
  // stored, the rest is 2000 - 20 = 1980.
  const uint64_t rest = uint64_t(rows) * cols - uint64_t(part.rows) * part.cols;
  if (rest > 0) {
    auto p = product([&](const Operand& a) { return rest_value(a); });
    if (!p) return error_operand(p.error());
    // All the remaining places have the same product, so it is multiplied by their count.
    total += *p * double(rest);
  }
  return checked(total);
}

Operand rounding(Context& ctx, std::vector<Operand>& args, Rounding mode, bool digits_optional) {
  CALC_READ(x, number_arg(ctx, args[0]));
  CALC_READ(d, digits_optional ? optional_number(ctx, args, 1, 0) : number_arg(ctx, args[1]));
  // The digits are clamped before the conversion to int, which would be undefined for huge values.
  // A double spans fewer than 400 decimal places either way.
  return checked(round_decimal(*x, int(std::clamp(std::trunc(*d), -400.0, 400.0)), mode));
}

Operand fn_round(Context& ctx, std::vector<Operand>& a) { return rounding(ctx, a, Rounding::HalfAwayFromZero, false); }
Operand fn_roundup(Context& ctx, std::vector<Operand>& a) { return rounding(ctx, a, Rounding::Up, false); }
Operand fn_rounddown(Context& ctx, std::vector<Operand>& a) { return rounding(ctx, a, Rounding::Down, false); }
Operand fn_trunc(Context& ctx, std::vector<Operand>& a) { return rounding(ctx, a, Rounding::Down, true); }

// Rounds down, not toward zero: -2.5 gives -3, where TRUNC gives -2.
Operand fn_int(Context& ctx, std::vector<Operand>& a) {
  return with_number(ctx, a[0], [](double x) { return Value::of(std::floor(x)); });
}

Operand fn_mod(Context& ctx, std::vector<Operand>& a) {
  return with_numbers(ctx, a[0], a[1], [](double x, double y) {
    if (y == 0) return Value::of_error(ErrorCode::Div0);
    // The result takes the sign of the divisor, unlike fmod: MOD(-3, 2) is -3 - 2 * floor(-1.5) =
    // 1, and MOD(3, -2) is -1.
    return checked(x - y * std::floor(x / y));
  });
}

Operand fn_abs(Context& ctx, std::vector<Operand>& a) {
  return with_number(ctx, a[0], [](double x) { return Value::of(std::fabs(x)); });
}

Operand fn_sign(Context& ctx, std::vector<Operand>& a) {
  return with_number(ctx, a[0], [](double x) { return Value::of(x > 0 ? 1 : x < 0 ? -1 : 0); });
}

// Goes through the power operator's own code, so the function and the operator agree on results
// and errors.
Operand fn_power(Context& ctx, std::vector<Operand>& a) {
  return with_numbers(ctx, a[0], a[1],
                      [](double x, double y) { return binary_values(BinaryOp::Pow, Value::of(x), Value::of(y)); });
}

Operand fn_sqrt(Context& ctx, std::vector<Operand>& a) {
  return with_number(ctx, a[0],
                     [](double x) { return x < 0 ? Value::of_error(ErrorCode::Num) : Value::of(std::sqrt(x)); });
}

// Large arguments overflow to infinity, which `checked` turns into #NUM!.
Operand fn_exp(Context& ctx, std::vector<Operand>& a) {
  return with_number(ctx, a[0], [](double x) { return checked(std::exp(x)); });
}

// Zero is refused as well, since its logarithm is minus infinity.
Operand fn_ln(Context& ctx, std::vector<Operand>& a) {
  return with_number(ctx, a[0],
                     [](double x) { return x <= 0 ? Value::of_error(ErrorCode::Num) : Value::of(std::log(x)); });
}

Operand fn_log10(Context& ctx, std::vector<Operand>& a) {
  return with_number(ctx, a[0],
                     [](double x) { return x <= 0 ? Value::of_error(ErrorCode::Num) : Value::of(std::log10(x)); });
}

Operand fn_log(Context& ctx, std::vector<Operand>& a) {
  CALC_READ(x, number_arg(ctx, a[0]));
  CALC_READ(base, optional_number(ctx, a, 1, 10));
  if (*x <= 0 || *base <= 0) return error_operand(ErrorCode::Num);
  // The logarithm of 1 is 0, so the quotient below would divide by zero.
  if (*base == 1) return error_operand(ErrorCode::Div0);
  // A quotient of natural logarithms can miss whole results: for 1000 it gives slightly less than
  // 3.
  if (*base == 10) return Value::of(std::log10(*x));
  return checked(std::log(*x) / std::log(*base));
}

Operand fn_pi(Context&, std::vector<Operand>&) { return Value::of(std::numbers::pi); }

// CEILING and FLOOR round to a multiple of the significance: away from zero for CEILING of negative
// numbers only when the significance is negative too; a positive number with a negative significance
// is an error.
Operand fn_ceiling(Context& ctx, std::vector<Operand>& a) {
  return with_numbers(ctx, a[0], a[1], [](double x, double sig) {
    if (sig == 0 || x == 0) return Value::of(0);
    if (x > 0 && sig < 0) return Value::of_error(ErrorCode::Num);
    // Rounding the quotient up gives the behaviour for negative numbers: -2.5 with 2 is
    // ceil(-1.25) * 2 = -2, and with -2 it is ceil(1.25) * -2 = -4.
    return checked(std::ceil(snap15(x / sig)) * sig);
  });
}

Operand fn_floor(Context& ctx, std::vector<Operand>& a) {
  return with_numbers(ctx, a[0], a[1], [](double x, double sig) {
    // Unlike CEILING, a significance of 0 is an error here unless the number is 0 too.
    if (sig == 0) return x == 0 ? Value::of(0) : Value::of_error(ErrorCode::Div0);
    if (x == 0) return Value::of(0);
    if (x > 0 && sig < 0) return Value::of_error(ErrorCode::Num);
    // Without the snap, 0.3 / 0.1 would be just below 3 and floor to 2.
    return checked(std::floor(snap15(x / sig)) * sig);
  });
}

// The time-value-of-money functions share one equation:
//   pv * (1 + r)^n + pmt * (1 + r * type) * ((1 + r)^n - 1) / r + fv = 0   (pv + pmt * n + fv = 0 for r = 0)
struct Money {
  // `a` and `b` are the third and fourth arguments, whose meaning depends on the function: pv and
  // fv for PMT, pmt and pv for FV, pmt and fv for PV.
  double rate = 0, nper = 0, a = 0, b = 0, type = 0;
};

Expect<Money> money_args(const Context& ctx, std::vector<Operand>& args) {
  Money m;
  // The order is that of the arguments; each value is stored through its pointer.
  double* fields[] = {&m.rate, &m.nper, &m.a, &m.b, &m.type};
  for (size_t i = 0; i < 5; ++i) {
    // Omitted arguments are 0, so the fourth amount and the type may be left out.
    auto v = optional_number(ctx, args, i, 0);
    if (!v) return fail_with(v.error());
    *fields[i] = *v;
  }
  // Any nonzero type counts as 1, as the equation uses it as a factor.
  m.type = m.type != 0 ? 1 : 0;
  return m;
}

Operand fn_pmt(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(m, money_args(ctx, args));  // rate, nper, pv, fv, type
  if (m->nper == 0) return error_operand(ErrorCode::Num);
  // At rate 0, g would be 1 and the general formula would divide by zero. PMT(0, 10, 1000) is
  // -100.
  if (m->rate == 0) return checked(-(m->a + m->b) / m->nper);
  double g = std::pow(1 + m->rate, m->nper);
  // The equation solved for pmt. PMT(0.1, 2, 210) has g = 1.21 and gives -0.1 * 254.1 / 0.21 =
  // -121.
  return checked(-m->rate * (m->a * g + m->b) / ((1 + m->rate * m->type) * (g - 1)));
}

Operand fn_fv(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(m, money_args(ctx, args));  // rate, nper, pmt, pv, type
  if (m->rate == 0) return checked(-(m->b + m->a * m->nper));
  double g = std::pow(1 + m->rate, m->nper);
  // The equation solved for fv. FV(0.1, 2, -100) is 100 * 0.21 / 0.1 = 210.
  return checked(-(m->b * g + m->a * (1 + m->rate * m->type) * (g - 1) / m->rate));
}

Operand fn_pv(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(m, money_args(ctx, args));  // rate, nper, pmt, fv, type
  if (m->rate == 0) return checked(-(m->b + m->a * m->nper));
  double g = std::pow(1 + m->rate, m->nper);
  // As in FV, but the sum is divided by g, the factor of pv. PV(0.1, 2, -121) is 254.1 / 1.21 =
  // 210, the reverse of the PMT example.
  return checked(-(m->b + m->a * (1 + m->rate * m->type) * (g - 1) / m->rate) / g);
}

const FunctionSpec kFunctions[] = {
    {"PMT", 3, 5, fn_pmt},
    {"FV", 3, 5, fn_fv},
    {"PV", 3, 5, fn_pv},
    {"SUM", 1, kAnyCount, fn_sum},
    {"PRODUCT", 1, kAnyCount, fn_product},
    {"SUMPRODUCT", 1, kAnyCount, fn_sumproduct},
    {"ROUND", 2, 2, fn_round},
    {"ROUNDUP", 2, 2, fn_roundup},
    {"ROUNDDOWN", 2, 2, fn_rounddown},
    {"TRUNC", 1, 2, fn_trunc},
    {"INT", 1, 1, fn_int},
    {"MOD", 2, 2, fn_mod},
    {"ABS", 1, 1, fn_abs},
    {"SIGN", 1, 1, fn_sign},
    {"POWER", 2, 2, fn_power},
    {"SQRT", 1, 1, fn_sqrt},
    {"EXP", 1, 1, fn_exp},
    {"LN", 1, 1, fn_ln},
    {"LOG", 1, 2, fn_log},
    {"LOG10", 1, 1, fn_log10},
    {"PI", 0, 0, fn_pi},
    {"CEILING", 2, 2, fn_ceiling},
    {"FLOOR", 2, 2, fn_floor},
};

}  // namespace

// The table has static storage, so the span and the registry's pointers into it stay valid.
std::span<const FunctionSpec> math_functions() { return kFunctions; }

}  // namespace calc::detail
