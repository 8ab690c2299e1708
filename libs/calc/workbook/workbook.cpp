/*
 * Stores typed input as parsed cells and computes the formulas in one pass on request. Setting a
 * cell parses it and records its references but computes no formula; evaluation then resolves
 * sheet names, walks the references depth first to find an order, marks cycles and computes the
 * remaining formulas in that order. Reading a cell only formats what is stored, so evaluation must
 * run between a change and the read that should show it. The sheet list and the map of folded
 * names must change together.
 */
#include "calc/workbook.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/unicode.h"
#include "calc/workbook/ast.h"
#include "calc/workbook/book.h"
#include "calc/workbook/eval.h"
#include "calc/workbook/format.h"
#include "calc/workbook/input.h"

namespace calc {

using namespace detail;

namespace {

// "UTC", "GMT", "Z", or an offset such as "+05:30", "-0800", "UTC+01:00"; anything else reads as UTC.
int32_t offset_minutes(std::string_view zone) {
  for (std::string_view prefix : {"UTC", "GMT"})
    if (zone.starts_with(prefix)) zone.remove_prefix(prefix.size());
  if (zone.empty() || (zone[0] != '+' && zone[0] != '-')) return 0;
  int sign = zone[0] == '-' ? -1 : 1;
  std::string digits;
  for (char c : zone.substr(1))
    if (c >= '0' && c <= '9') digits += c;
    else if (c != ':') return 0;
  // Up to two digits are hours; with more, the last two are minutes: "-0800" gives -(8 * 60) =
  // -480 and "+530" gives 330. The cap of four digits also keeps `stoi` in range.
  if (digits.empty() || digits.size() > 4) return 0;
  int hours = 0, minutes = 0;
  if (digits.size() <= 2) hours = std::stoi(digits);
  else hours = std::stoi(digits.substr(0, digits.size() - 2)), minutes = std::stoi(digits.substr(digits.size() - 2));
  if (hours > 14 || minutes > 59) return 0;
  return sign * (hours * 60 + minutes);
}

std::string folded(std::string_view name) { return base::unicode::fold_case(name); }

base::Result<void> check_sheet_name(Workbook::Impl& book, std::string_view name, std::optional<size_t> except) {
  size_t chars = 0;
  // Counts UTF-8 characters rather than bytes by skipping continuation bytes (10xxxxxx), so a
  // two-byte "é" counts once.
  for (char c : name) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (chars == 0 || chars > 31) return base::fail("a sheet name has 1 to 31 characters", base::ErrorKind::InvalidInput);
  if (name.find_first_of(":\\/?*[]'") != std::string_view::npos)
    return base::fail("a sheet name cannot contain any of : \\ / ? * [ ] '", base::ErrorKind::InvalidInput);
  ++book.work;
  auto it = book.names.find(folded(name));
  // A sheet being renamed may match its own entry, so "Sales" can become "SALES"; `except` must be
  // a valid index.
  if (it != book.names.end() && !(except && folded(book.sheets[*except].name) == it->first))
    return base::fail("there is already a sheet named `" + it->second + "`", base::ErrorKind::InvalidInput);
  return {};
}

// One formula cell in the dependency walk.
struct FormulaCell {
  uint32_t sheet;
  uint32_t row, col;
  // Points into the sheet's own cells, so the list is built afresh in each `evaluate` call and
  // dropped after it.
  Cell* cell;
};

}  // namespace

Workbook::Workbook(std::string_view name, std::string_view, std::string_view time_zone, std::string_view,
                   const base::Clock& clock)
    : impl_(std::make_unique<Impl>()) {
  impl_->name = std::string(name);
  impl_->utc_offset_minutes = offset_minutes(time_zone);
  // Only the address is kept and `evaluate` reads through it, so the clock must outlive the
  // workbook.
  impl_->clock = &clock;
  impl_->sheets.push_back(Sheet{"Sheet1", {}, {}, 0, 0});
  impl_->names.emplace(folded("Sheet1"), "Sheet1");
}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

const std::string& Workbook::name() const { return impl_->name; }
size_t Workbook::sheet_count() const { return impl_->sheets.size(); }
const std::string& Workbook::sheet_name(size_t index) const { return impl_->sheets.at(index).name; }
uint64_t Workbook::work() const { return impl_->work; }

base::Result<void> Workbook::rename_sheet(size_t index, std::string_view name) {
  if (index >= impl_->sheets.size())
    return base::fail("no sheet at index " + std::to_string(index), base::ErrorKind::InvalidInput);
  if (auto ok = check_sheet_name(*impl_, name, index); !ok) return ok;
  // The old key goes first: "Sales" and "SALES" fold to the same key, and `emplace` would
  // otherwise keep the old spelling.
  impl_->names.erase(folded(impl_->sheets[index].name));
  impl_->names.emplace(folded(name), std::string(name));
  impl_->sheets[index].name = std::string(name);
  return {};
}

base::Result<void> Workbook::insert_sheet(size_t index, std::string_view name) {
  if (index > impl_->sheets.size())
    return base::fail("no sheet position " + std::to_string(index), base::ErrorKind::InvalidInput);
  if (auto ok = check_sheet_name(*impl_, name, std::nullopt); !ok) return ok;
  impl_->names.emplace(folded(name), std::string(name));
  impl_->sheets.insert(impl_->sheets.begin() + std::ptrdiff_t(index), Sheet{std::string(name), {}, {}, 0, 0});
  return {};
}

base::Result<void> Workbook::set_input(size_t sheet_index, uint64_t row, uint64_t column, std::string_view input) {
  if (sheet_index >= impl_->sheets.size())
    return base::fail("no sheet at index " + std::to_string(sheet_index), base::ErrorKind::InvalidInput);
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxCols)
    return base::fail("row " + std::to_string(row) + ", column " + std::to_string(column) + " is outside the sheet",
                      base::ErrorKind::InvalidInput);
  Sheet& sheet = impl_->sheets[sheet_index];
  uint64_t key = cell_key(uint32_t(row), uint32_t(column));
  // Clearing a cell does not shrink `max_row` or `max_col`, so they are upper limits on the filled
  // cells, not exact edges.
  if (input.empty()) {
    sheet.cells.erase(key);
    sheet.formula_cells.erase(key);
    return {};
  }
  Cell cell;
  if (input[0] == '=') {
    // Parsing comes before any change to the sheet, so a refused formula leaves the old cell as it
    // was.
    auto formula = parse_formula(input.substr(1));
    if (!formula) return base::fail(formula.error());
    cell.formula = std::move(*formula);
    collect_refs(*cell.formula, cell.refs);
    sheet.formula_cells.insert(key);
  } else {
    cell.value = constant_input(input);
    sheet.formula_cells.erase(key);
  }
  sheet.cells[key] = std::move(cell);
  sheet.max_row = std::max(sheet.max_row, uint32_t(row));
  sheet.max_col = std::max(sheet.max_col, uint32_t(column));
  return {};
}

void Workbook::evaluate() {
  auto& sheets = impl_->sheets;
  // Sheet names are looked up ignoring case; a reference to a missing sheet stays unresolved (#REF!).
  std::map<std::string, int32_t> by_name;
  // Rebuilt on each evaluation because inserting a sheet shifts the indices and a rename changes
  // the names.
  for (size_t i = 0; i < sheets.size(); ++i) by_name.emplace(folded(sheets[i].name), int32_t(i));

  // Every formula cell, and per sheet the sorted keys of its formula cells for range queries.
  std::vector<FormulaCell> formulas;
  // Each entry pairs a cell key with its index in `formulas`. The binary search below needs the
  // keys ascending, which rests on the iteration order of `formula_cells`.
  std::vector<std::vector<std::pair<uint64_t, uint32_t>>> formula_keys(sheets.size());
  for (size_t s = 0; s < sheets.size(); ++s) {
    for (uint64_t key : sheets[s].formula_cells) {
      Cell& cell = sheets[s].cells.at(key);
      FormulaCell f{uint32_t(s), key_row(key), key_col(key), &cell};
      for (Node* ref : cell.refs) {
        if (!ref->has_sheet) continue;
        auto it = by_name.find(folded(ref->sheet));
        ref->sheet_index = it == by_name.end() ? -1 : it->second;
      }
      formula_keys[s].emplace_back(key, uint32_t(formulas.size()));
      cell.evaluated = false;
      formulas.push_back(std::move(f));
    }
  }

  // The formula cells a formula reads, found lazily during the walk.
  auto precedents = [&](const FormulaCell& f) {
    std::vector<uint32_t> out;
    for (Node* ref : f.cell->refs) {
      if (ref->position_only || (ref->has_sheet && ref->sheet_index < 0)) continue;
      uint32_t s = ref->has_sheet ? uint32_t(ref->sheet_index) : f.sheet;
      const Sheet& sh = sheets[s];
      uint32_t r1 = ref->row1, r2 = ref->row2, c1 = ref->col1, c2 = ref->col2;
      // A whole column stops at the last used row: with `max_row` 100, A:A becomes rows 1 to 100.
      // The minimum of 1 keeps the range valid on an empty sheet.
      if (ref->shape == RefShape::Columns) r1 = 1, r2 = std::max<uint32_t>(1, sh.max_row);
      if (ref->shape == RefShape::Rows) c1 = 1, c2 = std::max<uint32_t>(1, sh.max_col);
      const auto& keys = formula_keys[s];
      for (uint32_t c = c1; c <= std::min(c2, sh.max_col); ++c) {
        // The keys of one column's rows lie together, so each column takes one search and then a
        // scan of its formula cells only. Index 0 sorts first among pairs with the same key, so
        // the start row is not skipped.
        auto it = std::lower_bound(keys.begin(), keys.end(), std::pair{cell_key(r1, c), uint32_t(0)});
        for (; it != keys.end() && it->first <= cell_key(r2, c); ++it) out.push_back(it->second);
      }
    }
    return out;
  };

  // Depth-first walk without recursion: a cell is placed in the order once everything it reads is;
  // reaching a cell that is still on the walk's path closes a cycle, and every cell of it is marked.
  enum : uint8_t { kNew, kOnPath, kDone };
  std::vector<uint8_t> state(formulas.size(), kNew);
  std::vector<uint32_t> path_pos(formulas.size(), 0);
  std::vector<bool> cyclic(formulas.size(), false);
  std::vector<uint32_t> order;
  order.reserve(formulas.size());
  struct Frame {
    uint32_t node;
    std::vector<uint32_t> next;
    size_t i = 0;
  };
  std::vector<Frame> path;
  for (uint32_t root = 0; root < formulas.size(); ++root) {
    if (state[root] != kNew) continue;
    state[root] = kOnPath;
    path.push_back({root, precedents(formulas[root])});
    while (!path.empty()) {
      Frame& top = path.back();
      if (top.i < top.next.size()) {
        // The index moves on before the push below, which may reallocate `path` and leave `top`
        // dangling; `top` is fetched again on the next turn.
        uint32_t n = top.next[top.i++];
        if (state[n] == kNew) {
          state[n] = kOnPath;
          // The size before the push is the index the new frame will get.
          path_pos[n] = uint32_t(path.size());
          path.push_back({n, precedents(formulas[n])});
        } else if (state[n] == kOnPath) {
          for (size_t k = path_pos[n]; k < path.size(); ++k) cyclic[path[k].node] = true;
        }
        continue;
      }
      state[top.node] = kDone;
      // Placed only after its precedents are finished: for A1 `=A2*2`, A2 `=A3+1` and A3 `=5` the
      // order is A3, A2, A1.
      order.push_back(top.node);
      path.pop_back();
    }
  }

  // The clock is read once, so formulas in the same pass share one time. With offset 0, 43'200'000
  // ms is half a day and gives 25569.5.
  int64_t wall_ms = impl_->clock->wall_ms() + int64_t(impl_->utc_offset_minutes) * 60'000;
  double now = 25569.0 + double(wall_ms) / 86'400'000.0;  // 25569 is 1970-01-01
  // Cyclic cells get their error before any formula is computed, so a formula that reads one finds
  // it ready: `=IFERROR(A1,0)+1` over a cyclic A1 gives 1.
  for (uint32_t i = 0; i < formulas.size(); ++i) {
    if (!cyclic[i]) continue;
    formulas[i].cell->value = Value::of_error(ErrorCode::Circ);
    formulas[i].cell->evaluated = true;
  }
  Context ctx;
  ctx.sheets = &sheets;
  ctx.work = &impl_->work;
  ctx.now = now;
  impl_->work += formulas.size();
  for (uint32_t i : order) {
    if (cyclic[i]) continue;
    FormulaCell& f = formulas[i];
    // One context serves all formulas, so the position must be set before each one; a range used
    // as a single value picks the cell in the formula's own row.
    ctx.sheet = f.sheet, ctx.row = f.row, ctx.col = f.col;
    f.cell->value = result_value(ctx, evaluate_node(*f.cell->formula, ctx));
    f.cell->evaluated = true;
  }
}

std::optional<std::string> Workbook::formatted_value(size_t sheet, uint64_t row, uint64_t column) const {
  if (sheet >= impl_->sheets.size() || row < 1 || row > kMaxRows || column < 1 || column > kMaxCols)
    return std::nullopt;
  const auto& cells = impl_->sheets[sheet].cells;
  auto it = cells.find(cell_key(uint32_t(row), uint32_t(column)));
  if (it == cells.end()) return std::nullopt;
  const Cell& cell = it->second;
  // A constant shows at once, but a formula shows nothing until it has been evaluated. Formulas
  // that depend on a changed cell keep their previous result until the next `evaluate`.
  if (cell.formula && !cell.evaluated) return std::nullopt;
  return display_value(cell.value);
}

}  // namespace calc
