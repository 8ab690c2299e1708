/*
 * Turns an error code into its spreadsheet text; the views point at literals, and a value outside
 * the enum falls back to `#VALUE!`.
 */
#include "calc/workbook/value.h"

namespace calc::detail {

std::string_view error_name(ErrorCode e) {
  switch (e) {
    case ErrorCode::Div0: return "#DIV/0!";
    case ErrorCode::Value: return "#VALUE!";
    case ErrorCode::Ref: return "#REF!";
    case ErrorCode::Name: return "#NAME?";
    case ErrorCode::NA: return "#N/A";
    case ErrorCode::Num: return "#NUM!";
    case ErrorCode::Circ: return "#CIRC!";
  }
  return "#VALUE!";
}

}  // namespace calc::detail
