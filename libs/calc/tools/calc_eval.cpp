// calc-eval: each line of standard input is the input of the next cell of column A (row 1, 2, ...).
// After the last line the workbook is evaluated and each cell's formatted value is printed on its own
// line: an empty line for an empty cell, "refused: {message}" for input the workbook refused.
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "calc/workbook.h"

int main() {
  calc::Workbook book("pennet", "en", "UTC", "en");
  std::vector<std::optional<std::string>> refusals;
  std::string line;
  uint64_t row = 0;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++row;
    auto ok = book.set_input(0, row, 1, line);
    refusals.push_back(ok ? std::nullopt : std::optional(ok.error().to_string()));
  }
  book.evaluate();
  for (uint64_t r = 1; r <= row; ++r) {
    if (const auto& refused = refusals[r - 1]) {
      std::cout << "refused: " << *refused << '\n';
      continue;
    }
    std::cout << book.formatted_value(0, r, 1).value_or("") << '\n';
  }
  return 0;
}
