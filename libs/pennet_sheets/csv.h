// A small CSV reader for the files sheet formulas reference: comma-separated records, double-quote quoting
// (a doubled quote inside stands for one), no header row, records of any length, fields trimmed of white
// space. Blank lines hold no record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace pennet_sheets {

class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The next record's fields, none after the last record, or an error (an unclosed quote) that ends the
  // reading.
  base::Result<std::optional<std::vector<std::string>>> read_csv_record();

 private:
  std::string_view text_;
  size_t at_ = 0;
  bool failed_ = false;
};

// Every record of a text, or the reader's first error.
base::Result<std::vector<std::vector<std::string>>> read_csv(std::string_view text);

}  // namespace pennet_sheets
