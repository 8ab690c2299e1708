// One spreadsheet workbook from the sheet blocks of a note: a sheet per block (named by its id, so that
// formulas reach other blocks as `id!A1`), and a read-only sheet per CSV file of the note's folder that a
// formula names as `[file.csv]!A1`. Building never fails; whatever cannot be used becomes a warning.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/workbook.h"

namespace pennet_sheets {

// Where a sheet's cells come from: a sheet block (its index among the blocks given) or a CSV file (its
// name exactly as written between the brackets).
struct SheetSource {
  enum class Kind { Block, File };
  Kind kind = Kind::Block;
  size_t block = 0;
  std::string file;

  static SheetSource from_block(size_t index) { return {Kind::Block, index, {}}; }
  static SheetSource from_file(std::string name) { return {Kind::File, 0, std::move(name)}; }
  friend bool operator==(const SheetSource&, const SheetSource&) = default;
};

struct Sheet {
  std::string id;  // the block's id as written, or "_sheetN" / "_fileN"
  SheetSource source;
  uint64_t rows = 0;
  uint64_t width = 0;  // the most fields in any row
  friend bool operator==(const Sheet&, const Sheet&) = default;
};

// A sheet block as the workbook sees it: its body and its "id=" attribute.
struct BlockInput {
  std::string body;
  std::optional<std::string> id;
};

// CSV files larger than this are not read.
inline constexpr uint64_t kCsvLimit = 8 * 1024 * 1024;

class Book {
 public:
  // Builds and evaluates the workbook. `folder` is the folder of the note, where CSV files are looked up.
  static Book build(std::span<const BlockInput> blocks, const std::optional<std::string>& folder);

  // The first sheet whose id equals `id` ignoring ASCII letter case (generated names included).
  std::optional<size_t> sheet(std::string_view id) const;

  calc::Workbook workbook;
  std::vector<Sheet> sheets;  // in engine order: blocks first, then CSV files in load order
  std::vector<std::string> warnings;
};

// Whether a block id can name a sheet: a letter, then letters, digits or "_", at most 31, not a boolean
// and not something a formula would read as a cell (A1 or R1C1 style).
bool valid_id(std::string_view id);

// The names of the CSV files a formula refers to as "[name]!", in order (a bracket inside a string
// literal is no reference).
std::vector<std::string> csv_references(std::string_view formula);

// The formula with each "[name]" before "!" replaced by the name's sheet in `files`, or "_missing".
std::string rewrite_formula(std::string_view formula, const std::vector<std::pair<std::string, std::string>>& files);

// The input handed to the engine for a field's text, from a block sheet or a CSV sheet.
std::string engine_input(std::string_view text, bool from_block,
                         const std::vector<std::pair<std::string, std::string>>& files);

// "A1"-style address → 0-based (row, column); "$" signs are ignored.
std::optional<std::pair<uint64_t, uint64_t>> parse_address(std::string_view text);
// 0-based (row, column) → "A1"-style address.
std::string address(uint64_t row, uint64_t column);

}  // namespace pennet_sheets
