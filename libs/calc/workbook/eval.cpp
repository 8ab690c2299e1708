/*
 * Computes a parsed formula by walking its nodes. evaluate_node turns each node into an Operand: a
 * single value, an array, or a reference whose cells stay unread until something needs them.
 * Operators spread over arrays and multi-cell references through elementwise and binary_operand,
 * while functions receive their operands already evaluated. scalar and the helpers built on it
 * reduce an operand to one value, and result_value prepares what a cell can hold. Reading a cell
 * returns its stored value without computing it, so the cells a formula uses must be evaluated
 * before it.
 */
#include "calc/workbook/eval.h"

#include <cmath>

#include "base/ascii.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "calc/workbook/format.h"
#include "calc/workbook/functions.h"
#include "calc/workbook/input.h"

namespace calc::detail {

// A cell that is not stored reads as a shared empty value. Otherwise the reference points into the
// sheet's map, so it lasts only as long as that entry.
const Value& Context::cell(uint32_t sheet_index, uint32_t r, uint32_t c) const {
  static const Value kEmpty;
  const auto& cells = (*sheets)[sheet_index].cells;
  auto it = cells.find(cell_key(r, c));
  return it == cells.end() ? kEmpty : it->second.value;
}

bool too_long(const std::string& text) {
  // The limit is in characters, and a text never has more characters than bytes, so most texts
  // pass without a count. Past that, each byte that is not a continuation byte counts as one
  // character: C3 A9 counts once.
  if (text.size() <= kMaxTextChars) return false;
  size_t chars = 0;
  for (char ch : text) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return chars > kMaxTextChars;
}

namespace {

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Orders texts ignoring letter case and returns -1, 0 or 1. Pure ASCII is compared in place
// without building folded copies; when one text is a prefix of the other, the shorter comes first.
int compare_text(std::string_view a, std::string_view b) {
  if (is_ascii(a) && is_ascii(b)) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      char x = base::ascii::lower(a[i]), y = base::ascii::lower(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
  }
  int c = base::unicode::fold_case(a).compare(base::unicode::fold_case(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Numbers sort before texts and texts before booleans. compare_values replaces empty values before
// asking for a rank.
int rank(const Value& v) { return v.is_number() ? 0 : v.is_text() ? 1 : 2; }

// Gives an empty cell the neutral value of the other side's type, so it equals "", FALSE and 0
// alike.
Value stand_in_for_empty(const Value& other) {
  if (other.is_text()) return Value::of_text("");
  if (other.is_bool()) return Value::of_bool(false);
  return Value::of(0);
}

bool is_date(Style s) { return s == Style::Date || s == Style::DateTime; }

// The style a sum or difference shows in: that of its styled operand (a date plus days is a date), but
// the difference of two dates is a count of days.
Style additive_style(BinaryOp op, Style a, Style b) {
  if (op == BinaryOp::Sub && is_date(a) && is_date(b)) return Style::General;
  return a != Style::General ? a : b;
}

// Converts both sides to numbers, the left first, so its error is the one reported when both fail.
Value arithmetic(BinaryOp op, const Value& a, const Value& b) {
  auto x = to_number(a);
  if (!x) return Value::of_error(x.error());
  auto y = to_number(b);
  if (!y) return Value::of_error(y.error());
  double r = 0;
  Style style = Style::General;
  switch (op) {
    case BinaryOp::Add:
      r = *x + *y;
      style = additive_style(op, a.style, b.style);
      break;
    case BinaryOp::Sub:
      r = *x - *y;
      style = additive_style(op, a.style, b.style);
      break;
    case BinaryOp::Mul:
      r = *x * *y;
      // A percentage times a plain number or another percentage stays a percentage; a date on
      // either side drops the style.
      if (!is_date(a.style) && !is_date(b.style) && (a.style == Style::Percent || b.style == Style::Percent))
        style = Style::Percent;
      break;
    case BinaryOp::Div:
      if (*y == 0) return Value::of_error(ErrorCode::Div0);
      r = *x / *y;
      // 50% / 2 stays a percentage, but 50% / 25% is a ratio and shows as the plain number 2.
      if (a.style == Style::Percent && b.style == Style::General) style = Style::Percent;
      break;
    case BinaryOp::Pow:
      // Zero bases are settled before std::pow, which would return 1 for 0^0 and infinity for
      // 0^-1. Here they give #NUM! and #DIV/0!.
      if (*x == 0 && *y == 0) return Value::of_error(ErrorCode::Num);
      if (*x == 0 && *y < 0) return Value::of_error(ErrorCode::Div0);
      r = std::pow(*x, *y);
      break;
    default: break;
  }
  // Catches overflow and results that are not real numbers, such as (-8)^0.5, so no infinity or
  // NaN reaches a cell.
  if (!std::isfinite(r)) return Value::of_error(ErrorCode::Num);
  return Value::of(r, style);
}

}  // namespace

Value binary_values(BinaryOp op, const Value& a, const Value& b) {
  // Errors pass through ahead of every operator, comparisons and concatenation included; with two
  // errors the left one wins.
  if (a.is_error()) return Value::of_error(a.error);
  if (b.is_error()) return Value::of_error(b.error);
  switch (op) {
    case BinaryOp::Concat: {
      std::string t = value_text(a) + value_text(b);
      if (too_long(t)) return Value::of_error(ErrorCode::Value);
      return Value::of_text(std::move(t));
    }
    case BinaryOp::Eq: return Value::of_bool(compare_values(a, b) == 0);
    case BinaryOp::Ne: return Value::of_bool(compare_values(a, b) != 0);
    case BinaryOp::Lt: return Value::of_bool(compare_values(a, b) < 0);
    case BinaryOp::Le: return Value::of_bool(compare_values(a, b) <= 0);
    case BinaryOp::Gt: return Value::of_bool(compare_values(a, b) > 0);
    case BinaryOp::Ge: return Value::of_bool(compare_values(a, b) >= 0);
    default: return arithmetic(op, a, b);
  }
}

namespace {

// A reference to one cell counts as a single value, but an array of one element does not, so
// operations on it still yield an array.
bool is_many(const Operand& op) { return op.is_array() || (op.is_ref() && (op.area.rows() > 1 || op.area.cols() > 1)); }

// An array of the operand's shape, position by position f of its element: f runs over the stored part and
// once for the rest.
template <class F>
Operand elementwise(const Context& ctx, const Operand& a, F&& f) {
  if (!is_many(a)) return f(scalar(ctx, a));
  // Refuses oversized operands before any storage is reserved or cells are read.
  if (too_many_cells(a)) return Value::of_error(ErrorCode::Value);
  const Stored part = stored_part(ctx, a);
  Array out;
  out.rows = op_rows(a), out.cols = op_cols(a);
  out.stored_rows = part.rows, out.stored_cols = part.cols;
  out.values.reserve(size_t(part.rows) * part.cols);
  for (uint32_t r = 0; r < part.rows; ++r)
    for (uint32_t c = 0; c < part.cols; ++c) out.values.push_back(f(element(ctx, a, r, c)));
  // Positions outside the stored part share one value, so `f` runs once for them. Negating A:A
  // with 10 used rows stores 10 results and one for the remaining rows.
  if (out.rest_count() > 0) out.rest = f(rest_value(a));
  return Operand::of_array(std::move(out));
}

// The element of one side of an array operation: a single row or column stretches across the other
// side's size; positions beyond a side are #N/A.
Value stretched(const Context& ctx, const Operand& op, uint32_t r, uint32_t c) {
  uint32_t rows = op_rows(op), cols = op_cols(op);
  // A 1 by 3 row combined with a 2 by 2 block gives 2 by 3: the row repeats downward, while the
  // block has no third column and yields #N/A there.
  if (rows == 1) r = 0;
  if (cols == 1) c = 0;
  if (r >= rows || c >= cols) return Value::of_error(ErrorCode::NA);
  return element(ctx, op, r, c);
}

Operand binary_operand(const Context& ctx, BinaryOp op, const Operand& a, const Operand& b) {
  if (!is_many(a) && !is_many(b)) return binary_values(op, scalar(ctx, a), scalar(ctx, b));
  if (too_many_cells(a) || too_many_cells(b)) return Value::of_error(ErrorCode::Value);
  // Two sides of one shape (or one side and a single value) vary only inside their stored parts; any other
  // pair stretches one side over the other and is computed position by position.
  const bool single_a = !is_many(a), single_b = !is_many(b);
  const bool same_shape = op_rows(a) == op_rows(b) && op_cols(a) == op_cols(b);
  Array out;
  out.rows = std::max(op_rows(a), op_rows(b));
  out.cols = std::max(op_cols(a), op_cols(b));
  Stored part{out.rows, out.cols};
  if (single_a || single_b || same_shape) {
    const Stored pa = single_a ? Stored{} : stored_part(ctx, a);
    const Stored pb = single_b ? Stored{} : stored_part(ctx, b);
    // The larger stored part of the two is kept, since a position matters if either side has
    // content there. Columns with 10 and 4 used rows store 10 results.
    part = {std::max(pa.rows, pb.rows), std::max(pa.cols, pb.cols)};
  }
  // A column stretched across a row makes an array of both sizes multiplied, too large to hold.
  if (uint64_t(part.rows) * part.cols > kMaxCellWalk) return Value::of_error(ErrorCode::Value);
  out.stored_rows = part.rows, out.stored_cols = part.cols;
  out.values.reserve(size_t(part.rows) * part.cols);
  for (uint32_t r = 0; r < part.rows; ++r)
    for (uint32_t c = 0; c < part.cols; ++c)
      out.values.push_back(binary_values(op, stretched(ctx, a, r, c), stretched(ctx, b, r, c)));
  // Only pairs that passed the shape test above can have a rest; a stretched pair stores its full
  // size.
  if (out.rest_count() > 0) {
    out.rest = binary_values(op, single_a ? scalar(ctx, a) : rest_value(a), single_b ? scalar(ctx, b) : rest_value(b));
  }
  return Operand::of_array(std::move(out));
}

Operand ref_operand(const Node& n, const Context& ctx) {
  // A sheet name that resolved to nothing gives #REF!. This check must come before the conversion
  // to unsigned, which would turn -1 into a huge index.
  if (n.has_sheet && n.sheet_index < 0) return Value::of_error(ErrorCode::Ref);
  uint32_t sheet = n.has_sheet ? uint32_t(n.sheet_index) : ctx.sheet;
  Area a{sheet, n.row1, n.col1, n.row2, n.col2};
  // Whole columns and rows reach the sheet's edge; walks over them stop at its used area (stored_part).
  if (n.shape == RefShape::Columns) a.row1 = 1, a.row2 = kMaxRows;
  if (n.shape == RefShape::Rows) a.col1 = 1, a.col2 = kMaxCols;
  return Operand::ref(a);
}

}  // namespace

// Returns -1, 0 or 1 for the order of two values. Types are compared before contents, so any text
// is greater than any number: "1" > 5 is TRUE.
int compare_values(const Value& a, const Value& b) {
  if (a.is_empty() && b.is_empty()) return 0;
  // The substitute is never empty, so this calls itself at most once.
  if (a.is_empty()) return compare_values(stand_in_for_empty(b), b);
  if (b.is_empty()) return compare_values(a, stand_in_for_empty(a));
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (a.is_number()) {
    double x = a.number, y = b.number;
    // Equal to 15 significant digits counts as equal, so 0.1+0.2 equals 0.3.
    if (x == y || std::fabs(x - y) <= std::max(std::fabs(x), std::fabs(y)) * 1e-15) return 0;
    return x < y ? -1 : 1;
  }
  if (a.is_text()) return compare_text(a.text, b.text);
  return a.boolean == b.boolean ? 0 : a.boolean ? 1 : -1;
}

// Folds a text to code points for matching without regard to case. `starts`, if given, gains the
// index in the result where each source character begins, then the result's length: three
// characters add four entries. Existing entries are kept, so callers pass an empty vector to index
// it by character.
std::u32string folded_chars(std::string_view s, std::vector<size_t>* starts) {
  std::u32string out;
  bool ascii = is_ascii(s);
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::decode(s, i);
    if (starts) starts->push_back(out.size());
    if (d.cp < 0x80 || ascii) {
      out += char32_t(base::ascii::lower(char(d.cp)));
    } else {
      // Each character folds on its own, so that positions map back to the text's characters.
      std::string f = base::unicode::fold_case(s.substr(i, d.length));
      for (size_t k = 0; k < f.size();) {
        auto fd = base::utf8::decode(f, k);
        out += fd.cp;
        k += fd.length;
      }
    }
    i += d.length;
  }
  if (starts) starts->push_back(out.size());
  return out;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  return wildcard_match_folded(folded_chars(pattern), folded_chars(text));
}

// Matches the whole text, not a part of it: "?" takes one character, "*" any run, and "~" makes
// the next pattern character literal. Both arguments must already be folded, because characters
// are compared exactly.
bool wildcard_match_folded(std::u32string_view p, std::u32string_view t) {
  // Iterative matching with backtracking to the last "*".
  size_t pi = 0, ti = 0, star = std::u32string_view::npos, mark = 0;
  while (ti < t.size()) {
    // The escape is tried first, so "~*" matches a literal star. If the escaped character differs
    // from the text, control falls through to the backtracking branch.
    if (pi < p.size() && p[pi] == U'~' && pi + 1 < p.size() && p[pi + 1] == t[ti]) {
      pi += 2, ++ti;
    } else if (pi < p.size() && p[pi] != U'*' && p[pi] != U'~' && (p[pi] == U'?' || p[pi] == t[ti])) {
      ++pi, ++ti;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      mark = ti;
      if (pi == p.size()) return true;  // a final "*" takes the rest
    } else if (star != std::u32string_view::npos) {
      // Lets the last star take one more character and retries the pattern after it. For "a*c" on
      // "abcc" the star takes "b", then "bc", before the end of the text is reached.
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Stars left at the end match nothing and were skipped; any other leftover means the text was
  // too short.
  return pi == p.size();
}

// Reduces an operand to one value: an array gives its top-left element, and a one-column or
// one-row reference gives the cell in line with the formula.
Value scalar(const Context& ctx, const Operand& op) {
  if (op.is_value()) return op.value;
  if (op.is_array())
    return op.array->rows == 0 || op.array->cols == 0 ? Value::of_error(ErrorCode::Value) : op.array->at(0, 0);
  const Area& a = op.area;
  if (a.rows() == 1 && a.cols() == 1) return ctx.cell(a.sheet, a.row1, a.col1);
  // A formula in row 5 that uses A1:A10 as a single value reads A5. In row 12 no cell lines up,
  // and the result is #VALUE!.
  if (a.cols() == 1 && ctx.row >= a.row1 && ctx.row <= a.row2) return ctx.cell(a.sheet, ctx.row, a.col1);
  if (a.rows() == 1 && ctx.col >= a.col1 && ctx.col <= a.col2) return ctx.cell(a.sheet, a.row1, ctx.col);
  return Value::of_error(ErrorCode::Value);
}

Value result_value(const Context& ctx, const Operand& op) {
  Value v = scalar(ctx, op);
  // A formula never yields an empty value: =A1 with A1 empty shows 0.
  if (v.is_empty()) return Value::of(0);
  if (v.is_text() && too_long(v.text)) return Value::of_error(ErrorCode::Value);
  return v;
}

// Booleans count as 1 and 0 and empty as 0. Text converts only if text_to_number accepts it and is
// #VALUE! otherwise, while an error keeps its own code.
Expect<double> to_number(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Number: return v.number;
    case Value::Kind::Boolean: return v.boolean ? 1.0 : 0.0;
    case Value::Kind::Empty: return 0.0;
    case Value::Kind::Error: return fail_with(v.error);
    case Value::Kind::Text:
      if (auto n = text_to_number(v.text)) return *n;
      return fail_with(ErrorCode::Value);
  }
  return fail_with(ErrorCode::Value);
}

Expect<double> number_arg(const Context& ctx, const Operand& op) { return to_number(scalar(ctx, op)); }

Expect<std::string> text_arg(const Context& ctx, const Operand& op) {
  Value v = scalar(ctx, op);
  // Passes the error on, so that its name is not taken for ordinary text.
  if (v.is_error()) return fail_with(v.error);
  return value_text(v);
}

Expect<bool> bool_arg(const Context& ctx, const Operand& op) {
  Value v = scalar(ctx, op);
  switch (v.kind) {
    case Value::Kind::Boolean: return v.boolean;
    case Value::Kind::Number: return v.number != 0;
    case Value::Kind::Empty: return false;
    case Value::Kind::Error: return fail_with(v.error);
    case Value::Kind::Text:
      // Only these two words are accepted, in any letter case; the text "1" is #VALUE! although
      // the number 1 is true.
      if (compare_text(v.text, "TRUE") == 0) return true;
      if (compare_text(v.text, "FALSE") == 0) return false;
      return fail_with(ErrorCode::Value);
  }
  return fail_with(ErrorCode::Value);
}

uint32_t op_rows(const Operand& op) { return op.is_ref() ? op.area.rows() : op.is_array() ? op.array->rows : 1; }
uint32_t op_cols(const Operand& op) { return op.is_ref() ? op.area.cols() : op.is_array() ? op.array->cols : 1; }

// Tells how much of an operand must be visited. For a reference that is its overlap with the
// sheet's used area, which keeps A:A from walking every row.
Stored stored_part(const Context& ctx, const Operand& op) {
  if (op.is_array()) return {op.array->stored_rows, op.array->stored_cols};
  if (!op.is_ref()) return {1, 1};
  const Area& a = op.area;
  const Sheet& sheet = (*ctx.sheets)[a.sheet];
  auto reach = [](uint32_t first, uint32_t last, uint32_t used) {
    // With 20 used rows, B5:B100 reaches min(100, 20) - 5 + 1 = 16 rows. The first test also keeps
    // the unsigned subtraction from wrapping when the range starts past the used area.
    return used < first ? 0 : std::min(last, used) - first + 1;
  };
  return {reach(a.row1, a.row2, sheet.max_row), reach(a.col1, a.col2, sheet.max_col)};
}

Value rest_value(const Operand& op) { return op.is_array() ? op.array->rest : Value::empty(); }

// `r` and `c` count from 0 within the operand. They are not checked against a reference's size, so
// callers keep them in range, and a single value ignores them.
Value element(const Context& ctx, const Operand& op, uint32_t r, uint32_t c) {
  ctx.count();
  if (op.is_ref()) return ctx.cell(op.area.sheet, op.area.row1 + r, op.area.col1 + c);
  if (op.is_array()) return op.array->at(r, c);
  return op.value;
}

Operand evaluate_node(const Node& n, Context& ctx) {
  switch (n.kind) {
    case Node::Kind::Constant: return n.constant;
    case Node::Kind::Missing: return Value::empty();
    // No cell is read here, so a function can use the reference's position or walk just its stored
    // part.
    case Node::Kind::Ref: return ref_operand(n, ctx);
    case Node::Kind::Name: return Value::of_error(ErrorCode::Name);
    case Node::Kind::Negate:
      return elementwise(ctx, evaluate_node(*n.children[0], ctx), [](const Value& v) {
        auto x = to_number(v);
        if (!x) return Value::of_error(x.error());
        // A negated percentage or date keeps its style; text and booleans that were converted
        // become plain numbers.
        return Value::of(-*x, v.is_number() ? v.style : Style::General);
      });
    case Node::Kind::Percent:
      return elementwise(ctx, evaluate_node(*n.children[0], ctx), [](const Value& v) {
        auto x = to_number(v);
        if (!x) return Value::of_error(x.error());
        return Value::of(*x / 100, Style::Percent);
      });
    case Node::Kind::Binary: {
      Operand a = evaluate_node(*n.children[0], ctx);
      Operand b = evaluate_node(*n.children[1], ctx);
      return binary_operand(ctx, n.op, a, b);
    }
    case Node::Kind::Call: {
      // An unknown function gives #NAME? without evaluating its arguments.
      if (!n.function) return Value::of_error(ErrorCode::Name);
      std::vector<Operand> args;
      args.reserve(n.children.size());
      // Every argument is evaluated before the call, and an error among them is passed along as an
      // ordinary operand for the function to handle.
      for (const auto& child : n.children) args.push_back(evaluate_node(*child, ctx));
      return n.function->fn(ctx, args);
    }
    case Node::Kind::Array: {
      Array arr;
      // An array written in a formula is stored in full, so it has no rest value. Each element is
      // reduced to a single value.
      arr.rows = arr.stored_rows = n.rows, arr.cols = arr.stored_cols = n.cols;
      for (const auto& child : n.children) arr.values.push_back(scalar(ctx, evaluate_node(*child, ctx)));
      return Operand::of_array(std::move(arr));
    }
  }
  return Value::of_error(ErrorCode::Value);
}

}  // namespace calc::detail
