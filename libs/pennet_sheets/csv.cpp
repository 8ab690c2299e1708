/*
 * Splits CSV text into records of trimmed fields. The reader keeps a position in a text it does
 * not own, so that text must outlive it; each call moves the position past one record, and
 * read_csv repeats this until nothing is left or an error comes.
 */
#include "pennet_sheets/csv.h"

#include "base/ascii.h"

namespace pennet_sheets {
namespace {

// White space within a line: line feeds and carriage returns end it.
bool is_space(char c) { return base::ascii::is_space(c) && c != '\n' && c != '\r'; }

std::string trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

}  // namespace

base::Result<std::optional<std::vector<std::string>>> CsvReader::read_csv_record() {
  // The error is given once; later calls report the end instead.
  if (failed_) return std::nullopt;
  // Blank lines are skipped.
  while (at_ < text_.size() && is_line_end(text_[at_])) ++at_;
  if (at_ >= text_.size()) return std::nullopt;

  // A line holding only spaces is not blank in this sense: it gives a record with one empty field.
  const size_t record_start = at_;
  std::vector<std::string> fields;
  for (;;) {
    std::string value;
    size_t p = at_;
    while (p < text_.size() && is_space(text_[p])) ++p;
    if (p < text_.size() && text_[p] == '"') {
      ++p;
      bool closed = false;
      while (p < text_.size()) {
        if (text_[p] == '"') {
          if (p + 1 < text_.size() && text_[p + 1] == '"') {
            value += '"';
            p += 2;
            continue;
          }
          closed = true;
          ++p;
          break;
        }
        value += text_[p++];
      }
      if (!closed) {
        failed_ = true;
        size_t line = 1;
        // Line feeds inside earlier quoted fields count too, so the number fits the text as an
        // editor shows it.
        for (size_t i = 0; i < record_start; ++i) line += text_[i] == '\n';
        return base::fail("a quoted field that starts on line " + std::to_string(line) + " is never closed",
                          base::ErrorKind::InvalidInput);
      }
      // Anything between the closing quote and the separator belongs to the field.
      const size_t from = p;
      while (p < text_.size() && text_[p] != ',' && !is_line_end(text_[p])) ++p;
      value += text_.substr(from, p - from);
    } else {
      const size_t from = p;
      while (p < text_.size() && text_[p] != ',' && !is_line_end(text_[p])) ++p;
      value = text_.substr(from, p - from);
    }
    // Quoted fields are trimmed as well: `" q "` becomes "q".
    fields.push_back(trim(value));
    if (p < text_.size() && text_[p] == ',') {
      at_ = p + 1;
      // A comma promises another field, even at the end of the text, so "a,," has three.
      continue;
    }
    // Takes "\r\n" as one line end, and either character alone as well.
    if (p < text_.size() && text_[p] == '\r') ++p;
    if (p < text_.size() && text_[p] == '\n') ++p;
    at_ = p;
    return fields;
  }
}

base::Result<std::vector<std::vector<std::string>>> read_csv(std::string_view text) {
  CsvReader reader(text);
  std::vector<std::vector<std::string>> records;
  for (;;) {
    auto record = reader.read_csv_record();
    if (!record) return base::fail(record.error());
    if (!*record) return records;
    records.push_back(std::move(**record));
  }
}

}  // namespace pennet_sheets
