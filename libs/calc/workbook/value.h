// Cell values and the operands formulas compute with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calc::detail {

// The spreadsheet errors a value can be.
enum class ErrorCode : uint8_t { Div0, Value, Ref, Name, NA, Num, Circ };

// The name a spreadsheet shows for an error ("#DIV/0!").
std::string_view error_name(ErrorCode e);

// How a number is shown; carried along with the value so that a reference to a date shows a date.
enum class Style : uint8_t { General, Percent, Date, DateTime };

// A single value: empty, number, text, boolean or error.
struct Value {
  enum class Kind : uint8_t { Empty, Number, Text, Boolean, Error };

  Kind kind = Kind::Empty;
  Style style = Style::General;
  ErrorCode error = ErrorCode::Value;
  bool boolean = false;
  double number = 0;
  std::string text;

  static Value empty() { return {}; }
  static Value of(double n, Style s = Style::General) {
    Value v;
    v.kind = Kind::Number;
    v.number = n;
    v.style = s;
    return v;
  }
  static Value of_text(std::string t) {
    Value v;
    v.kind = Kind::Text;
    v.text = std::move(t);
    return v;
  }
  static Value of_bool(bool b) {
    Value v;
    v.kind = Kind::Boolean;
    v.boolean = b;
    return v;
  }
  static Value of_error(ErrorCode e) {
    Value v;
    v.kind = Kind::Error;
    v.error = e;
    return v;
  }

  bool is_empty() const { return kind == Kind::Empty; }
  bool is_number() const { return kind == Kind::Number; }
  bool is_text() const { return kind == Kind::Text; }
  bool is_bool() const { return kind == Kind::Boolean; }
  bool is_error() const { return kind == Kind::Error; }
};

// A rectangle of cells on one sheet, 1-based and inclusive.
struct Area {
  uint32_t sheet = 0;
  uint32_t row1 = 1, col1 = 1, row2 = 1, col2 = 1;
  uint32_t rows() const { return row2 - row1 + 1; }
  uint32_t cols() const { return col2 - col1 + 1; }
};

// A rectangle of values computed by a formula (an array constant, or operators over ranges). Only the
// top-left stored_rows x stored_cols positions are kept, row by row; every other position holds `rest`.
// An operation over a whole column computes the part in the sheet's used area and, once, the value of the
// empty cells below it.
struct Array {
  uint32_t rows = 0, cols = 0;
  uint32_t stored_rows = 0, stored_cols = 0;
  std::vector<Value> values;
  Value rest;
  const Value& at(uint32_t r, uint32_t c) const {
    return r < stored_rows && c < stored_cols ? values[size_t(r) * stored_cols + c] : rest;
  }
  // How many positions hold `rest`.
  uint64_t rest_count() const { return uint64_t(rows) * cols - uint64_t(stored_rows) * stored_cols; }
};

// What an expression evaluates to: a value, a reference to cells, or an array.
struct Operand {
  enum class Kind : uint8_t { Value, Ref, Array };
  Kind kind = Kind::Value;
  Value value;
  Area area;
  std::shared_ptr<const Array> array;

  Operand() = default;
  Operand(Value v) : value(std::move(v)) {}  // NOLINT: a value is the common case
  static Operand ref(Area a) {
    Operand o;
    o.kind = Kind::Ref;
    o.area = a;
    return o;
  }
  static Operand of_array(Array a) {
    Operand o;
    o.kind = Kind::Array;
    o.array = std::make_shared<const Array>(std::move(a));
    return o;
  }
  bool is_value() const { return kind == Kind::Value; }
  bool is_ref() const { return kind == Kind::Ref; }
  bool is_array() const { return kind == Kind::Array; }
};

inline constexpr uint32_t kMaxRows = 1'048'576;
inline constexpr uint32_t kMaxCols = 16'384;
// Longest text a cell may hold, in characters, as in common spreadsheets.
inline constexpr size_t kMaxTextChars = 32'767;

}  // namespace calc::detail
