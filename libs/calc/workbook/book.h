// The workbook's storage: sheets of cells keyed column by column, so that a range within a column is
// one contiguous run of the map.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/clock.h"
#include "calc/workbook.h"
#include "calc/workbook/value.h"

namespace calc::detail {

struct Node;

// One cell of a sheet: its constant or formula and the formula's last result.
struct Cell {
  Value value;                    // the constant, or the formula's last result
  std::shared_ptr<Node> formula;  // null for a constant
  std::vector<Node*> refs;        // the formula's reference nodes
  bool evaluated = false;         // whether `value` holds a result of `formula`
};

inline uint64_t cell_key(uint32_t row, uint32_t col) { return (uint64_t(col) << 32) | row; }
inline uint32_t key_row(uint64_t key) { return uint32_t(key); }
inline uint32_t key_col(uint64_t key) { return uint32_t(key >> 32); }

// One named sheet: its cells by key (see cell_key) and its used area.
struct Sheet {
  std::string name;
  std::map<uint64_t, Cell> cells;
  std::set<uint64_t> formula_cells;  // keys of the cells that hold formulas
  uint32_t max_row = 0;              // the used area, for whole-column and whole-row references
  uint32_t max_col = 0;
};

}  // namespace calc::detail

namespace calc {

// The state behind calc::Workbook.
struct Workbook::Impl {
  std::string name;
  int32_t utc_offset_minutes = 0;
  const base::Clock* clock = nullptr;
  std::vector<detail::Sheet> sheets;
  // Each sheet's name case-folded, with the name as written: naming a sheet checks it once instead of
  // folding every other sheet's name again.
  std::unordered_map<std::string, std::string> names;
  uint64_t work = 0;  // see Workbook::work
};

}  // namespace calc
