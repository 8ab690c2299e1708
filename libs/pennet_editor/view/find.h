// Find in the note and the slash menu: the pure rules behind the find bar's status and the menu's
// visible rows, shared by the editor and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pennet_editor/state.h"
#include "ui/element.h"

namespace pennet_doc {
struct Command;
}

namespace pennet_editor {
struct Tokens;
}

namespace pennet_editor::view {

struct FindState;

// At most this many hits are found; the status then reads "10000+".
inline constexpr std::size_t kFindLimit = 10000;
// A selection this long or longer does not seed the find field.
inline constexpr std::size_t kSeedLimit = 200;

// The find bar's status: its text (empty for an empty query) and whether it is drawn in the accent colour
// (a query that matches nothing).
struct FindStatus {
  std::string text;
  bool accent = false;
  friend bool operator==(const FindStatus&, const FindStatus&) = default;
};
FindStatus find_status(std::string_view query, const FindState& find);

// The selected text, when it is not empty, holds no line feed and is under kSeedLimit bytes.
std::optional<std::string_view> find_seed(const state::Document& doc);

// The slash menu's rows on show: the first row's index among the matches and how many follow it. With
// `visible` rows (0 counts as 1), the highlighted row is always among them, the last one once it is past
// the first `visible`.
struct RowWindow {
  uint64_t first = 0;
  uint64_t count = 0;
  friend bool operator==(const RowWindow&, const RowWindow&) = default;
};
RowWindow slash_window(uint64_t visible, uint64_t matches, uint64_t row);

// The slash menu's preview of a command: for "Table" a miniature of the table as the page shows it, then
// `text` (what the command writes, line breaks kept) in the monospace family `mono`.
ui::AnyElement render_slash_preview(const pennet_doc::Command& command, std::string_view text, const Tokens& tokens,
                                    std::string mono);

}  // namespace pennet_editor::view
