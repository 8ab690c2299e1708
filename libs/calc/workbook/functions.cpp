/*
 * Finds a library function by name and reads the arguments that several areas share. The registry
 * is filled from the area tables on the first lookup and only read afterwards; it keeps pointers
 * into those tables, so they must live as long as the program. The argument helpers hand the first
 * error back for the caller to return as its result.
 */
#include "calc/workbook/functions.h"

#include "base/ascii.h"

#include <string>
#include <unordered_map>

namespace calc::detail {

const FunctionSpec* find_function(std::string_view name) {
  static const auto registry = [] {
    std::unordered_map<std::string, const FunctionSpec*> map;
    for (auto area : {math_functions(), stat_functions(), logic_functions(), text_functions(), lookup_functions(),
                      date_functions()})
      for (const FunctionSpec& f : area) map.emplace(std::string(f.name), &f);
    return map;
  }();
  // Table names must be in upper case, since only the key is converted here.
  std::string key = base::ascii::upper(name);
  // Files written by newer spreadsheets prefix newer functions.
  if (key.starts_with("_XLFN.")) key.erase(0, 6);
  auto it = registry.find(key);
  return it == registry.end() ? nullptr : it->second;
}

Expect<std::vector<double>> collect_numbers(const Context& ctx, std::span<const Operand> args) {
  std::vector<double> out;
  for (const Operand& op : args) {
    if (op.is_value()) {
      const Value& v = op.value;
      if (v.is_empty()) continue;
      auto n = to_number(v);
      if (!n) return fail_with(n.error());
      out.push_back(*n);
      continue;
    }
    // The callback cannot stop the walk, so it ignores what follows the first error.
    std::optional<ErrorCode> error;
    for_each_value(ctx, op, [&](const Value& v) {
      if (error) return;
      if (v.is_error()) error = v.error;
      else if (v.is_number()) out.push_back(v.number);
    });
    if (error) return fail_with(*error);
  }
  return out;
}

Expect<double> optional_number(const Context& ctx, std::span<const Operand> args, size_t i, double fallback) {
  if (i >= args.size() || (args[i].is_value() && args[i].value.is_empty())) return fallback;
  return number_arg(ctx, args[i]);
}

}  // namespace calc::detail
