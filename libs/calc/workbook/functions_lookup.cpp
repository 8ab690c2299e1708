// Lookups and references: VLOOKUP, HLOOKUP, XLOOKUP, MATCH, INDEX, CHOOSE, ROW, COLUMN, ROWS, COLUMNS.
#include <cmath>

#include "calc/workbook/functions.h"

namespace calc::detail {
namespace {

// One row or column of an operand, seen as a list.
struct Line {
  // Neither pointer is owned: the context and the operand must outlive the line.
  const Context* ctx;
  const Operand* op;
  // True when the line runs down a column, and `fixed` is then the column; otherwise it runs along
  // a row.
  bool vertical;
  uint32_t fixed;  // the other coordinate
  uint32_t size() const { return vertical ? op_rows(*op) : op_cols(*op); }
  Value at(uint32_t i) const { return vertical ? element(*ctx, *op, i, fixed) : element(*ctx, *op, fixed, i); }
  // Positions from here on all hold rest(): a whole column is searched through its used area only.
  uint32_t stored() const {
    const Stored part = stored_part(*ctx, *op);
    // A line lying beside the stored part holds nothing but rest values, so its stored length is
    // 0.
    const bool crosses = fixed < (vertical ? part.cols : part.rows);
    return crosses ? std::min(size(), vertical ? part.rows : part.cols) : 0;
  }
  Value rest() const { return rest_value(*op); }
};

// Lookups do not convert: the number 1 and the text "1" are different keys.
bool same_kind(const Value& a, const Value& b) { return a.kind == b.kind; }

bool equal_for_lookup(const Value& want, const Value& v, bool wildcards) {
  if (!same_kind(want, v)) return false;
  if (want.is_text() && wildcards) return wildcard_match(want.text, v.text);
  return compare_values(want, v) == 0;
}

// The first position equal to `want`, or the last one with `reverse`. Positions from `m` on share
// one value, so a single comparison covers them: with n = 100 and m = 10, a match there is
// position 10 going forward and 99 in reverse.
std::optional<uint32_t> find_exact(const Line& line, const Value& want, bool wildcards, bool reverse = false) {
  const uint32_t n = line.size(), m = line.stored();
  const bool rest_hits = m < n && equal_for_lookup(want, line.rest(), wildcards);
  // The rest lies at the end, so in reverse it comes before every stored position.
  if (reverse && rest_hits) return n - 1;
  for (uint32_t k = 0; k < m; ++k) {
    uint32_t i = reverse ? m - 1 - k : k;
    if (equal_for_lookup(want, line.at(i), wildcards)) return i;
  }
  // Going forward, the rest counts only after all stored positions have failed.
  if (rest_hits) return m;
  return std::nullopt;
}

// The last position whose value is at most `want`, by binary search over ascending data.
std::optional<uint32_t> find_sorted(const Line& line, const Value& want) {
  // Positions before `lo` are known to be at most `want`, those from `hi` on count as greater. For
  // 10, 20, 30 and 25: mid 1 moves lo to 2, mid 2 moves hi to 2, and the result is position 1.
  uint32_t lo = 0, hi = line.size();  // first position greater than want
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    Value v = line.at(mid);
    // Empty cells and errors count as greater, which sends the search back from the empty end of a
    // whole column to its data.
    if (!v.is_error() && !v.is_empty() && compare_values(v, want) <= 0) lo = mid + 1;
    else hi = mid;
  }
  // Even the first value is greater than `want`.
  if (lo == 0) return std::nullopt;
  // The neighbour found may be of another kind, such as a number when text is wanted; that is no
  // match.
  if (!same_kind(line.at(lo - 1), want)) return std::nullopt;
  return lo - 1;
}

// The position of the smallest value at least `want` over descending data (MATCH with -1).
std::optional<uint32_t> find_descending(const Line& line, const Value& want) {
  std::optional<uint32_t> found;
  const uint32_t n = line.size(), m = line.stored();
  for (uint32_t i = 0; i < m; ++i) {
    Value v = line.at(i);
    if (!same_kind(v, want)) continue;
    // The data descends, so nothing after the first smaller value can qualify. For 30, 20, 10 and
    // 15 the scan stops at 10 and returns the position of 20.
    if (compare_values(v, want) < 0) return found;
    // Overwriting means that the last of several equal values wins.
    found = i;
  }
  // Reached only when no stored value was smaller; the last position stands for the rest, in line
  // with the last of equals winning.
  if (m < n && same_kind(line.rest(), want) && compare_values(line.rest(), want) >= 0) found = n - 1;
  return found;
}

// The sub-reference or element of a table at a 0-based position.
Operand cell_of(const Context& ctx, const Operand& table, uint32_t r, uint32_t c) {
  // A table given by reference yields a reference, so the result can still be used where a
  // position is needed.
  if (table.is_ref()) {
    Area a = table.area;
    a.row1 = a.row2 = a.row1 + r;
    a.col1 = a.col2 = a.col1 + c;
    return Operand::ref(a);
  }
  return element(ctx, table, r, c);
}

// VLOOKUP and HLOOKUP in one: with `vertical` the keys are the first column and the index picks a
// column, otherwise the keys are the first row and the index picks a row.
Operand vh_lookup(Context& ctx, std::vector<Operand>& args, bool vertical) {
  Value want = scalar(ctx, args[0]);
  if (want.is_error()) return want;
  const Operand& table = args[1];
  CALC_READ(index, number_arg(ctx, args[2]));
  // Without a fourth argument the keys are taken to be in ascending order.
  bool approximate = true;
  if (args.size() > 3) {
    CALC_READ(b, bool_arg(ctx, args[3]));
    approximate = *b;
  }
  double k = std::trunc(*index);
  // An index below 1 is #VALUE!, one beyond the table is #REF!. Checking both here keeps the
  // conversion to uint32_t below within range.
  if (k < 1) return error_operand(ErrorCode::Value);
  if (k > (vertical ? op_cols(table) : op_rows(table))) return error_operand(ErrorCode::Ref);
  Line keys{&ctx, &table, vertical, 0};
  // Wildcards work only in the exact search; the binary search takes the text as it is.
  auto pos = approximate ? find_sorted(keys, want) : find_exact(keys, want, true);
  if (!pos) return error_operand(ErrorCode::NA);
  uint32_t other = uint32_t(k) - 1;
  return vertical ? cell_of(ctx, table, *pos, other) : cell_of(ctx, table, other, *pos);
}

Operand fn_vlookup(Context& ctx, std::vector<Operand>& args) { return vh_lookup(ctx, args, true); }
Operand fn_hlookup(Context& ctx, std::vector<Operand>& args) { return vh_lookup(ctx, args, false); }

// The operand as a list, or none when it has several rows and several columns. A single cell
// counts as vertical, because the column test comes first. The line points to `op`, which must
// outlive it.
std::optional<Line> line_of(const Context& ctx, const Operand& op) {
  if (op_cols(op) == 1) return Line{&ctx, &op, true, 0};
  if (op_rows(op) == 1) return Line{&ctx, &op, false, 0};
  return std::nullopt;
}

Operand fn_match(Context& ctx, std::vector<Operand>& args) {
  Value want = scalar(ctx, args[0]);
  if (want.is_error()) return want;
  CALC_READ(type, optional_number(ctx, args, 2, 1));
  auto line = line_of(ctx, args[1]);
  if (!line) return error_operand(ErrorCode::NA);
  // Only the sign of the type matters, and it is not truncated: 0.5 counts as positive.
  auto pos = *type > 0   ? find_sorted(*line, want)
             : *type < 0 ? find_descending(*line, want)
                         : find_exact(*line, want, true);
  if (!pos) return error_operand(ErrorCode::NA);
  // Positions are 0-based inside and 1-based in the result.
  return Value::of(double(*pos + 1));
}

// XLOOKUP's match modes: 0 exact, -1 exact or next smaller, 1 exact or next larger, 2 wildcards; search
// modes 1 first to last, -1 last to first (2 and -2, binary searches, give the same answers on sorted data).
Operand fn_xlookup(Context& ctx, std::vector<Operand>& args) {
  Value want = scalar(ctx, args[0]);
  if (want.is_error()) return want;
  auto line = line_of(ctx, args[1]);
  if (!line) return error_operand(ErrorCode::Value);
  const Operand& results = args[2];
  // The results must be as long as the searched line in the same direction; their other dimension
  // is free.
  if ((line->vertical ? op_rows(results) : op_cols(results)) != line->size()) return error_operand(ErrorCode::Value);
  CALC_READ(mode, optional_number(ctx, args, 4, 0));
  CALC_READ(search, optional_number(ctx, args, 5, 1));
  bool reverse = *search < 0;
  // An equal value wins in all modes, so the nearest one is sought only after this fails.
  std::optional<uint32_t> pos = find_exact(*line, want, *mode == 2, reverse);
  if (!pos && (*mode == -1 || *mode == 1)) {
    std::optional<Value> best;
    // Keeps the value nearest to `want` on the allowed side. For 10, 20, 30 and 25, mode -1 ends
    // with 20 and mode 1 with 30.
    auto consider = [&](uint32_t i, const Value& v) {
      if (!same_kind(v, want)) return;
      int c = compare_values(v, want);
      if ((*mode == -1 && c > 0) || (*mode == 1 && c < 0)) return;
      // The comparison is strict, so among equal values the first in search order stays.
      if (!best || (*mode == -1 ? compare_values(v, *best) > 0 : compare_values(v, *best) < 0)) {
        best = v;
        pos = i;
      }
    };
    // Past the stored part every position holds the same value: its first one in search order stands for all.
    const uint32_t n = line->size(), m = line->stored();
    // The rest is offered first in reverse and last going forward, to keep the search order for
    // ties.
    if (reverse && m < n) consider(n - 1, line->rest());
    for (uint32_t k = 0; k < m; ++k) {
      uint32_t i = reverse ? m - 1 - k : k;
      consider(i, line->at(i));
    }
    if (!reverse && m < n) consider(m, line->rest());
  }
  if (!pos) {
    // A fallback that was left empty counts as not given.
    if (args.size() > 3 && !(args[3].is_value() && args[3].value.is_empty())) return args[3];
    return error_operand(ErrorCode::NA);
  }
  // Only the searched direction is narrowed, so results several columns wide give the whole
  // matching row.
  if (results.is_ref()) {
    Area a = results.area;
    if (line->vertical) a.row1 = a.row2 = a.row1 + *pos;
    else a.col1 = a.col2 = a.col1 + *pos;
    return Operand::ref(a);
  }
  return line->vertical ? element(ctx, results, *pos, 0) : element(ctx, results, 0, *pos);
}

// Picks by 1-based row and column. In a reference, an index of 0 keeps the full extent of that
// direction: INDEX(B2:D5, 2, 0) is B3:D3.
Operand fn_index(Context& ctx, std::vector<Operand>& args) {
  const Operand& table = args[0];
  CALC_READ(row, optional_number(ctx, args, 1, 0));
  // An empty third argument counts as absent, while an explicit 0 counts as given and prevents the
  // swap below.
  bool has_col = args.size() > 2 && !(args[2].is_value() && args[2].value.is_empty());
  CALC_READ(col, optional_number(ctx, args, 2, 0));
  double r = std::trunc(*row), c = std::trunc(*col);
  // A single row indexed by one number is indexed along its columns.
  if (!has_col && op_rows(table) == 1 && op_cols(table) > 1) std::swap(r, c);
  // Along a single row or column the other index may be left at 0.
  if (!table.is_ref()) {
    if (r == 0 && op_rows(table) == 1) r = 1;
    if (c == 0 && op_cols(table) == 1) c = 1;
  }
  if (r < 0 || c < 0 || r > op_rows(table) || c > op_cols(table)) return error_operand(ErrorCode::Ref);
  // Both indexes at 0 ask for the whole array.
  if (r == 0 && c == 0 && (op_rows(table) > 1 || op_cols(table) > 1) && !table.is_ref()) return table;
  if (table.is_ref()) {
    Area a = table.area;
    // `row1` is read before it is assigned, so both ends land on the same row.
    if (r > 0) a.row1 = a.row2 = a.row1 + uint32_t(r) - 1;
    if (c > 0) a.col1 = a.col2 = a.col1 + uint32_t(c) - 1;
    return Operand::ref(a);
  }
  if (r == 0 || c == 0) {
    if (op_rows(table) == 1 && op_cols(table) == 1) return element(ctx, table, 0, 0);
    return error_operand(ErrorCode::Value);
  }
  return element(ctx, table, uint32_t(r) - 1, uint32_t(c) - 1);
}

Operand fn_choose(Context& ctx, std::vector<Operand>& args) {
  CALC_READ(i, number_arg(ctx, args[0]));
  double k = std::trunc(*i);
  // args[0] is the index itself, so choice k is args[k], and the size is the first invalid k: with
  // two choices the size is 3 and k may be 1 or 2.
  if (k < 1 || k >= double(args.size())) return error_operand(ErrorCode::Value);
  return args[size_t(k)];
}

// Without an argument the row comes from the context; for a reference it is the first row of its
// area.
Operand fn_row(Context& ctx, std::vector<Operand>& args) {
  if (args.empty()) return Value::of(ctx.row);
  if (!args[0].is_ref()) return error_operand(ErrorCode::Value);
  return Value::of(args[0].area.row1);
}

Operand fn_column(Context& ctx, std::vector<Operand>& args) {
  if (args.empty()) return Value::of(ctx.col);
  if (!args[0].is_ref()) return error_operand(ErrorCode::Value);
  return Value::of(args[0].area.col1);
}

// Only an error given directly is passed on. Errors inside a reference go unnoticed, as its cells
// are not read.
Operand fn_rows(Context&, std::vector<Operand>& args) {
  if (args[0].is_value() && args[0].value.is_error()) return args[0];
  return Value::of(op_rows(args[0]));
}

Operand fn_columns(Context&, std::vector<Operand>& args) {
  if (args[0].is_value() && args[0].value.is_error()) return args[0];
  return Value::of(op_cols(args[0]));
}

// The last flag is position_only; an entry may set it only if its function never reads the cells
// of its references.
const FunctionSpec kFunctions[] = {
    {"VLOOKUP", 3, 4, fn_vlookup},       {"HLOOKUP", 3, 4, fn_hlookup},     {"XLOOKUP", 3, 6, fn_xlookup},
    {"MATCH", 2, 3, fn_match},           {"INDEX", 2, 3, fn_index},         {"CHOOSE", 2, kAnyCount, fn_choose},
    {"ROW", 0, 1, fn_row, true},         {"COLUMN", 0, 1, fn_column, true}, {"ROWS", 1, 1, fn_rows, true},
    {"COLUMNS", 1, 1, fn_columns, true},
};

}  // namespace

std::span<const FunctionSpec> lookup_functions() { return kFunctions; }

}  // namespace calc::detail
