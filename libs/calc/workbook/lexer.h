// Splits a formula into tokens. References are recognised here, with their sheet prefix, because
// whether "A1", "A:A" or "1:3" is a reference depends only on the characters around it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "calc/workbook/ast.h"
#include "calc/workbook/value.h"

namespace calc::detail {

// One token of a formula.
struct Token {
  enum class Kind : uint8_t {
    Number,
    String,
    Error,
    Ident,
    Func,
    Ref,
    Op,
    LParen,
    RParen,
    Comma,
    Semicolon,
    LBrace,
    RBrace,
    End
  };
  Kind kind = Kind::End;
  size_t pos = 0;  // byte offset in the formula text (after the "=")
  double number = 0;
  std::string text;  // string contents, name, operator, or the sheet of a reference
  ErrorCode error = ErrorCode::Value;
  bool has_sheet = false;
  RefShape shape = RefShape::Cell;
  uint32_t row1 = 0, col1 = 0, row2 = 0, col2 = 0;
};

base::Result<std::vector<Token>> lex_formula(std::string_view text);

// "invalid formula: {what} at character {n}", counting characters of the whole input from its "=".
base::Error formula_error(std::string_view text, size_t pos, std::string_view what);

}  // namespace calc::detail
