// Conditions, logical operators and the IS functions.
#include "calc/workbook/functions.h"

namespace calc::detail {
namespace {

// Only an empty value given directly counts; a reference to an empty cell is not a value operand.
bool missing(const Operand& op) { return op.is_value() && op.value.is_empty(); }

// The chosen operand is returned as it is, so a reference stays a reference. Without a third
// argument a false condition gives FALSE.
Operand fn_if(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(cond, bool_arg(ctx, args[0]));
  if (*cond) return args.size() > 1 ? args[1] : Operand(Value::of_bool(true));
  return args.size() > 2 ? args[2] : Operand(Value::of_bool(false));
}

Operand fn_ifs(Context& ctx, std::vector<Operand>& args) {
  // Conditions and results come in pairs; an odd count is refused before any condition is read.
  if (args.size() % 2 != 0) return error_operand(ErrorCode::NA);
  for (size_t i = 0; i < args.size(); i += 2) {
    // An error in a condition ends the search, but one that stands after the first true condition
    // is not looked at.
    CALC_READ(cond, bool_arg(ctx, args[i]));
    if (*cond) return args[i + 1];
  }
  return error_operand(ErrorCode::NA);
}

Operand fn_iferror(Context& ctx, std::vector<Operand>& args) {
  // The scalar serves only for the test; the operand itself is returned, not its reduced value.
  return scalar(ctx, args[0]).is_error() ? args[1] : args[0];
}

// Like IFERROR, but errors other than #N/A pass through as the result.
Operand fn_ifna(Context& ctx, std::vector<Operand>& args) {
  Value v = scalar(ctx, args[0]);
  return v.is_error() && v.error == ErrorCode::NA ? args[1] : args[0];
}

// The truth values of AND, OR and XOR: booleans and numbers, directly or in ranges (where text and
// empty cells are skipped); text given directly is an error, and so is having no value at all.
Expect<std::vector<bool>> truth_values(const Context& ctx, const std::vector<Operand>& args) {
  std::vector<bool> out;
  for (const Operand& op : args) {
    if (op.is_value()) {
      if (missing(op)) continue;
      auto b = bool_arg(ctx, op);
      if (!b) return fail_with(b.error());
      out.push_back(*b);
      continue;
    }
    std::optional<ErrorCode> error;
    for_each_value(ctx, op, [&](const Value& v) {
      // The first error is kept. Values may still be added after it, but the list is then dropped.
      if (v.is_error() && !error) error = v.error;
      if (v.is_bool()) out.push_back(v.boolean);
      if (v.is_number()) out.push_back(v.number != 0);
    });
    if (error) return fail_with(*error);
  }
  // This makes AND over nothing but empty cells #VALUE! rather than TRUE.
  if (out.empty()) return fail_with(ErrorCode::Value);
  return out;
}

// Every argument is read before `f` runs, so an error anywhere wins: OR(TRUE, NA()) is #N/A. `f`
// can count on at least one value.
template <class F>
Operand logical(Context& ctx, std::vector<Operand>& args, F f) {
  CALC_READ(values, truth_values(ctx, args));
  return Value::of_bool(f(*values));
}

Operand fn_and(Context& ctx, std::vector<Operand>& args) {
  return logical(ctx, args, [](const std::vector<bool>& v) {
    for (bool b : v)
      if (!b) return false;
    return true;
  });
}

Operand fn_or(Context& ctx, std::vector<Operand>& args) {
  return logical(ctx, args, [](const std::vector<bool>& v) {
    for (bool b : v)
      if (b) return true;
    return false;
  });
}

// True when the number of true values is odd: three TRUE give TRUE, two give FALSE.
Operand fn_xor(Context& ctx, std::vector<Operand>& args) {
  return logical(ctx, args, [](const std::vector<bool>& v) {
    bool odd = false;
    for (bool b : v) odd ^= b;
    return odd;
  });
}

Operand fn_not(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(b, bool_arg(ctx, args[0]));
  return Value::of_bool(!*b);
}

// Compares the subject with each candidate in turn and returns the result next to the first equal
// one. Errors in the subject or in a candidate reached by the search become the result.
Operand fn_switch(Context& ctx, std::vector<Operand>& args) {
  Value subject = scalar(ctx, args[0]);
  if (subject.is_error()) return subject;
  size_t i = 1;
  // The loop needs both a candidate and its result, so a last argument without a partner is left
  // over as the default.
  for (; i + 1 < args.size(); i += 2) {
    Value candidate = scalar(ctx, args[i]);
    if (candidate.is_error()) return candidate;
    if (compare_values(subject, candidate) == 0) return args[i + 1];
  }
  // With 4 arguments the loop ends at i = 3, and args[3] is the default; with 3 it also ends at 3,
  // which is past the end, so #N/A.
  return i < args.size() ? args[i] : error_operand(ErrorCode::NA);
}

Operand fn_true(Context&, std::vector<Operand>&) { return Value::of_bool(true); }
Operand fn_false(Context&, std::vector<Operand>&) { return Value::of_bool(false); }
Operand fn_na(Context&, std::vector<Operand>&) { return error_operand(ErrorCode::NA); }

// The predicate receives error values too instead of having them returned early; ISERROR and ISNA
// depend on this, and the others answer FALSE for an error.
template <class P>
Operand is(Context& ctx, std::vector<Operand>& args, P p) {
  return Value::of_bool(p(scalar(ctx, args[0])));
}

Operand fn_isblank(Context& c, std::vector<Operand>& a) {
  return is(c, a, [](const Value& v) { return v.is_empty(); });
}
// Tests the kind of the value without converting it, so text that reads as a number gives FALSE.
Operand fn_isnumber(Context& c, std::vector<Operand>& a) {
  return is(c, a, [](const Value& v) { return v.is_number(); });
}
Operand fn_istext(Context& c, std::vector<Operand>& a) {
  return is(c, a, [](const Value& v) { return v.is_text(); });
}
Operand fn_islogical(Context& c, std::vector<Operand>& a) {
  return is(c, a, [](const Value& v) { return v.is_bool(); });
}
Operand fn_iserror(Context& c, std::vector<Operand>& a) {
  return is(c, a, [](const Value& v) { return v.is_error(); });
}
Operand fn_isna(Context& c, std::vector<Operand>& a) {
  return is(c, a, [](const Value& v) { return v.is_error() && v.error == ErrorCode::NA; });
}

// IFS and SWITCH check how their arguments pair up themselves, as a minimum and a maximum cannot
// express it.
const FunctionSpec kFunctions[] = {
    {"IF", 2, 3, fn_if},
    {"IFS", 2, kAnyCount, fn_ifs},
    {"IFERROR", 2, 2, fn_iferror},
    {"IFNA", 2, 2, fn_ifna},
    {"AND", 1, kAnyCount, fn_and},
    {"OR", 1, kAnyCount, fn_or},
    {"XOR", 1, kAnyCount, fn_xor},
    {"NOT", 1, 1, fn_not},
    {"SWITCH", 3, kAnyCount, fn_switch},
    {"TRUE", 0, 0, fn_true},
    {"FALSE", 0, 0, fn_false},
    {"NA", 0, 0, fn_na},
    {"ISBLANK", 1, 1, fn_isblank},
    {"ISNUMBER", 1, 1, fn_isnumber},
    {"ISTEXT", 1, 1, fn_istext},
    {"ISLOGICAL", 1, 1, fn_islogical},
    {"ISERROR", 1, 1, fn_iserror},
    {"ISNA", 1, 1, fn_isna},
};

}  // namespace

std::span<const FunctionSpec> logic_functions() { return kFunctions; }

}  // namespace calc::detail
