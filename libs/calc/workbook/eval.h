// Evaluation of parsed formulas, and the helpers functions use to read their arguments.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "calc/workbook/ast.h"
#include "calc/workbook/book.h"
#include "calc/workbook/value.h"

namespace calc::detail {

// A value, or the spreadsheet error that takes its place.
template <class T>
using Expect = tl::expected<T, ErrorCode>;
inline tl::unexpected<ErrorCode> fail_with(ErrorCode e) { return tl::unexpected<ErrorCode>(e); }

// Where a formula is evaluated: the workbook's sheets, the formula's own cell and the time of evaluation.
struct Context {
  const std::vector<Sheet>* sheets = nullptr;
  uint32_t sheet = 0, row = 1, col = 1;
  double now = 0;            // date serial, in the workbook's time zone
  uint64_t* work = nullptr;  // counts cells and elements visited, see Workbook::work

  const Value& cell(uint32_t sheet, uint32_t row, uint32_t col) const;

  void count(uint64_t steps = 1) const {
    if (work) *work += steps;
  }

  // Calls f(row, col, value) for each non-empty cell of the area, column by column. Columns past the
  // sheet's used area hold no cells and are not looked at.
  template <class F>
  void for_each_cell(const Area& a, F&& f) const {
    const Sheet& sheet = (*sheets)[a.sheet];
    const auto& cells = sheet.cells;
    for (uint32_t c = a.col1; c <= std::min(a.col2, sheet.max_col); ++c) {
      count();
      for (auto it = cells.lower_bound(cell_key(a.row1, c)); it != cells.end() && it->first <= cell_key(a.row2, c);
           ++it) {
        count();
        if (!it->second.value.is_empty()) f(key_row(it->first), c, it->second.value);
      }
    }
  }
};

Operand evaluate_node(const Node& node, Context& ctx);

// The single value an operand stands for where one value is wanted: a one-cell reference gives that
// cell; a taller or wider reference gives the cell in the formula's own row or column (#VALUE! when
// there is none); an array gives its first element.
Value scalar(const Context& ctx, const Operand& op);

// The value a formula leaves in its cell.
Value result_value(const Context& ctx, const Operand& op);

// Arithmetic coercion: empty is 0, booleans 1 and 0, text that reads as a number (#VALUE! otherwise).
Expect<double> to_number(const Value& v);
Expect<double> number_arg(const Context& ctx, const Operand& op);
Expect<std::string> text_arg(const Context& ctx, const Operand& op);
Expect<bool> bool_arg(const Context& ctx, const Operand& op);

// Size of an operand (1 x 1 for a value) and its element at a 0-based position.
uint32_t op_rows(const Operand& op);
uint32_t op_cols(const Operand& op);

// Operations that visit every position of a range, empty ones included (array arithmetic, SUMPRODUCT,
// TEXTJOIN, criteria that match empty cells), refuse ranges larger than this with #VALUE!: a sheet's
// full area has over 17 billion cells, and walking it would hang the evaluation.
inline constexpr uint64_t kMaxCellWalk = 10'000'000;
inline bool too_many_cells(const Operand& op) { return uint64_t(op_rows(op)) * op_cols(op) > kMaxCellWalk; }
Value element(const Context& ctx, const Operand& op, uint32_t r, uint32_t c);

// The part of an operand whose positions may differ from one another, from its top-left corner: a
// reference up to its sheet's used area, an array its stored part, a value itself. Every position past it
// holds the operand's rest value (empty for a reference), so walks visit the part and take the rest at once.
struct Stored {
  uint32_t rows = 0, cols = 0;
};
Stored stored_part(const Context& ctx, const Operand& op);
Value rest_value(const Operand& op);
inline uint64_t rest_count(const Operand& op, Stored part) {
  return uint64_t(op_rows(op)) * op_cols(op) - uint64_t(part.rows) * part.cols;
}

// Calls f(value) for every non-empty value of a reference or array, or for the single value.
template <class F>
void for_each_value(const Context& ctx, const Operand& op, F&& f) {
  if (op.is_ref()) {
    ctx.for_each_cell(op.area, [&](uint32_t, uint32_t, const Value& v) { f(v); });
  } else if (op.is_array()) {
    ctx.count(op.array->values.size());
    for (const Value& v : op.array->values)
      if (!v.is_empty()) f(v);
    if (!op.array->rest.is_empty())
      for (uint64_t i = op.array->rest_count(); i > 0; --i) f(op.array->rest);
  } else {
    f(op.value);
  }
}

// A binary operator on two values (no arrays), with the operator's coercions and errors.
Value binary_values(BinaryOp op, const Value& a, const Value& b);

// Ordering as comparisons see it: numbers, then text (ignoring case), then booleans. Errors are the
// caller's to handle first.
int compare_values(const Value& a, const Value& b);

// Case-insensitive equality with the wildcards * and ? (~ escapes them).
bool wildcard_match(std::string_view pattern, std::string_view text);

// The same on texts already case-folded into characters.
bool wildcard_match_folded(std::u32string_view pattern, std::u32string_view text);

// A text case-folded, as characters; `starts`, when given, receives for each character of the text the
// position in the result where its folding begins (and the result's size at the end).
std::u32string folded_chars(std::string_view s, std::vector<size_t>* starts = nullptr);

// The text limit of cells, in characters.
bool too_long(const std::string& text);

}  // namespace calc::detail
