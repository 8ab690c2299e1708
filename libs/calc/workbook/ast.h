// Parsed formulas.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "calc/workbook/value.h"

namespace calc::detail {

struct FunctionSpec;

// The binary operators of formulas, comparisons included.
enum class BinaryOp : uint8_t { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Le, Gt, Ge };

// What a reference covers: one cell, a rectangle, whole columns (A:C) or whole rows (2:5).
enum class RefShape : uint8_t { Cell, Area, Columns, Rows };

// One node of a parsed formula; the fields a kind uses are named beside them.
struct Node {
  enum class Kind : uint8_t { Constant, Missing, Ref, Name, Negate, Percent, Binary, Call, Array };

  Kind kind = Kind::Constant;
  Value constant;  // Constant
  BinaryOp op = BinaryOp::Add;

  // Ref: the sheet as written (empty for the formula's own sheet) and the covered rows and columns
  // (unused sides of whole columns or rows are 0).
  std::string sheet;
  bool has_sheet = false;
  RefShape shape = RefShape::Cell;
  uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
  // The sheet index the reference resolves to, set before each evaluation; -1 for an unknown sheet.
  int32_t sheet_index = -1;
  bool position_only = false;  // an argument of ROW, COLUMNS...: no dependency on the cells' values

  std::string name;                        // Name, Call: as written
  const FunctionSpec* function = nullptr;  // Call: null for an unknown function
  uint32_t rows = 0, cols = 0;             // Array
  std::vector<std::unique_ptr<Node>> children;
  uint32_t height = 0;  // operations on the longest path down from here, this one included (0 for a leaf)
};

// Parses the text after the "=" of a formula. The error is a one-line message.
base::Result<std::unique_ptr<Node>> parse_formula(std::string_view text);

// Every reference node of a formula, in source order.
void collect_refs(Node& node, std::vector<Node*>& out);

}  // namespace calc::detail
