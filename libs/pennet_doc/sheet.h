// Sheet blocks: fenced code blocks whose info string starts with the word "sheet" and whose body is
// comma-separated rows, a field starting with "=" being a formula. This module finds them in a parsed
// note, reads a body into rows and fields, and turns "put this value in that cell" into one edit of the
// note text. It computes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "pennet_doc/block.h"

namespace pennet_doc {

// One field of a body record. Offsets are body offsets.
struct Field {
  std::string text;    // quotes removed, doubled quotes made single, trailing blanks dropped
  uint64_t start = 0;  // first character after leading spaces and tabs (the opening quote when quoted)
  uint64_t end = 0;    // just past the last character that is not a space, tab or CR; never below start

  friend bool operator==(const Field&, const Field&) = default;
};

// One record of a body: its fields (none for a blank line) and the body offset where it ends (before the
// line break, and before a CR that precedes the line feed).
struct Row {
  std::vector<Field> fields;
  uint64_t end = 0;

  friend bool operator==(const Row&, const Row&) = default;
};

// One edit of the note text: replace [start, end) by `text`.
struct CellEdit {
  uint64_t start = 0;
  uint64_t end = 0;
  std::string text;

  friend bool operator==(const CellEdit&, const CellEdit&) = default;
};

// A sheet block of one note text, made by sheet::sheet_block. Its note offsets hold for that text only.
struct SheetBlock {
  std::vector<std::pair<std::string, std::string>> attrs;
  // The content without container prefixes; its line breaks are bare line feeds.
  std::string body;
  // (body offset, note offset) where each text piece of the content starts; body offsets never decrease.
  std::vector<std::pair<uint64_t, uint64_t>> line_map;
  // The container prefix of the content lines ("> " in a quote, the indentation in a list item).
  std::string prefix;
  std::optional<std::string> id;
  // Note offset where the body ends; new rows are appended here.
  uint64_t end = 0;
  // The body is empty and the note character before `end` is not a line feed.
  bool needs_newline = false;
  // Note offsets of the content's line feeds that follow a carriage return, ascending: a line ends
  // before its whole line break, and the body no longer shows the carriage return.
  std::vector<uint64_t> crlf_breaks;

  // The note offset a body offset was taken from (`end` when the body has no pieces).
  uint64_t note_offset(uint64_t body_offset) const;

  // The edit that puts `value` into the 0-based row and column, or none when the cell already holds it.
  // A value holding a line break is refused: the rest of the line would leave the block's container and
  // a line such as a fence would close the block early. So is a value that is not UTF-8 text, which
  // would leave a note that can no longer be read. A cell that a field left open before it (a quote or a
  // bracket without its end) would take in is refused too.
  base::Result<std::optional<CellEdit>> set_cell(uint64_t row, uint64_t column, std::string_view value) const;
};

namespace sheet {

// The sheet block that `block` (from a parse of `note`) is, or none: a fenced code block whose info
// string's first word is exactly "sheet".
std::optional<SheetBlock> sheet_block(std::string_view note, const Block& block);

// The records of a body, in order; an empty body has none.
std::vector<Row> rows(std::string_view body);

// The text that stands for `value` as one field of a body (quoted when it would not read back).
std::string encode(std::string_view value);

}  // namespace sheet
}  // namespace pennet_doc
