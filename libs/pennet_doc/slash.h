// The slash-command table: the 18 block kinds that "/" at the start of an empty paragraph offers, the
// query typed after the slash, and the text each command inserts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pennet_doc/block.h"

namespace pennet_doc {

// One constant row of the slash menu. `template_text` marks the caret's place with "‸" (U+2038) and a new
// sheet id with "{id}".
struct Command {
  std::string_view title;
  std::string_view description;
  std::string_view icon;
  std::span<const std::string_view> keywords;  // all lower case
  std::string_view template_text;

  // The text to insert into `note` and the caret's byte offset inside it.
  std::pair<std::string, uint64_t> expand(std::string_view note) const;
};

namespace slash {

inline constexpr std::string_view kCaretMark = "\u2038";

// The whole table, in menu order.
std::span<const Command> commands();

// The slash query at the caret: (offset of the slash, text after it up to the caret). There is one only when
// the caret ends a paragraph whose content starts with "/" and holds no white space after it.
std::optional<std::pair<uint64_t, std::string>> query_at(std::string_view text, std::span<const Block> blocks,
                                                         uint64_t caret);
std::optional<std::pair<uint64_t, std::string>> query_at(std::string_view text, const BlockList& blocks,
                                                         uint64_t caret);

// The commands whose title, description or a keyword holds the query (lower-cased), in table order.
std::vector<const Command*> matching(std::string_view query);

// The first id "sheetN" (N = 1, 2, ...) that no "id=" in the note already names.
std::string free_sheet_id(std::string_view note);

}  // namespace slash
}  // namespace pennet_doc
