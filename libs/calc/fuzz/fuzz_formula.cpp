// Feeds arbitrary cell input to a small workbook: each line is the input of the next cell of column A
// of the first sheet, which other sheets and columns can reference; then evaluates and reads every cell.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/clock.h"
#include "calc/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const base::FakeClock clock;
  calc::Workbook book("pennet", "en", "UTC", "en", clock);
  (void)book.insert_sheet(1, "Other");
  (void)book.set_input(1, 1, 1, "=Sheet1!A1");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  uint64_t row = 0;
  while (!text.empty() && row < 64) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    (void)book.set_input(0, ++row, 1, line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  book.evaluate();
  for (uint64_t r = 1; r <= row; ++r) (void)book.formatted_value(0, r, 1);
  return 0;
}
