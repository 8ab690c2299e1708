// A spreadsheet workbook: named sheets of cells that hold user input, evaluated with the semantics of
// common spreadsheets (A1 references, operators, about a hundred functions, error values).
//
// Cell input: "=..." is a formula; "'..." is text without the apostrophe; a number (optional sign, digits,
// point, exponent), "TRUE"/"FALSE" in any case, a number with a trailing "%" (a percentage) or an ISO date
// "yyyy-mm-dd" (optionally followed by " hh:mm" or " hh:mm:ss") is that value; everything else is text.
//
// Formatted values: numbers in a general style (at most 15 significant digits, exponent form for very
// large or small magnitudes), percentages typed as such as percentages, dates as yyyy-mm-dd (with
// " hh:mm:ss" for NOW and date-times typed as such), booleans as TRUE/FALSE, errors by name: #DIV/0!,
// #VALUE!, #REF!, #NAME?, #N/A, #NUM!, and #CIRC! for a cell whose formula depends on itself. Date serials
// count days from 1899-12-30.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/error.h"

namespace calc {

// The workbook: its sheets and cells, cell input in, evaluated and formatted values out.
class Workbook {
 public:
  // A new workbook with one sheet named "Sheet1". Only the "en" locale and language exist (decimal point,
  // comma between arguments, English function names); others read as "en". `time_zone` is "UTC" or a
  // fixed offset such as "+05:30"; it sets the day TODAY and NOW see on `clock`, which must outlive the
  // workbook.
  Workbook(std::string_view name, std::string_view locale, std::string_view time_zone, std::string_view language,
           const base::Clock& clock = base::system_clock());
  ~Workbook();
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(Workbook&&) noexcept;

  const std::string& name() const;
  size_t sheet_count() const;
  // The name of the sheet at `index` (< sheet_count()).
  const std::string& sheet_name(size_t index) const;

  // Sheet names are 1 to 31 characters without any of : \ / ? * [ ] ' and unique ignoring letter case;
  // references in formulas find sheets ignoring letter case too.
  base::Result<void> rename_sheet(size_t index, std::string_view name);
  // Inserts an empty sheet so that it has `index` (<= sheet_count()); later sheets move up by one.
  base::Result<void> insert_sheet(size_t index, std::string_view name);

  // Sets the user input of a cell (row and column from 1); empty input clears the cell. Refused, with a
  // one-line message, for a formula that does not parse or a cell outside the sheet (1,048,576 rows,
  // 16,384 columns); the cell is then left as it was.
  base::Result<void> set_input(size_t sheet, uint64_t row, uint64_t column, std::string_view input);

  // Computes every formula once, in dependency order.
  void evaluate();

  // The cell's value as shown; none for an empty cell. Formula cells show the result of the last
  // evaluate() (none before the first one after their input changed).
  std::optional<std::string> formatted_value(size_t sheet, uint64_t row, uint64_t column) const;

  // A count of the basic steps taken so far (sheet names checked, formulas evaluated, cells visited),
  // proportional to the work done; lets tests bound the cost of large workbooks without timing them.
  uint64_t work() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace calc
