// The slash menu: the "/query" typed at a bare caret, the "/" it starts at, the highlighted row among the
// matching commands, the "/" that Escape closed it for, and the cached preview of what the highlighted
// command writes. The Editor feeds it the caret's query after every edit and applies the chosen command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pennet_editor/state.h"
#include "pennet_editor/view/services.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/geometry.h"

namespace pennet_doc {
struct Command;
}

namespace pennet_editor {
struct Tokens;
}

namespace pennet_editor::view {

class SlashMenu {
 public:
  // The text typed after the "/" while the menu is open; none while it is closed.
  const std::optional<std::string>& query() const { return query_; }
  bool is_open() const { return query_.has_value(); }
  // The offset of the menu's "/".
  state::Offset start() const { return start_; }
  // The highlighted row among the matching commands.
  uint64_t row() const { return row_; }
  // The "/" whose menu Escape closed; it stays closed while the caret is in that query.
  std::optional<state::Offset> dismissed() const { return dismissed_; }

  // Follows the query ending at the caret (its "/" offset and text; none without one): opens the menu,
  // updates its query (the highlight goes back to the first row) or closes it.
  void follow(std::optional<std::pair<uint64_t, std::string>> query);
  // Escape: closes the menu and keeps its "/" from reopening it. False when it was closed.
  bool dismiss();
  // Highlights the row at this index among the matches.
  void highlight(uint64_t row) { row_ = row; }
  // Closes the menu (its command was applied).
  void close() { query_.reset(); }
  // Another note: the menu and its preview go.
  void reset();
  // Up or Down: the highlight steps and wraps; false, changing nothing, while no command matches.
  bool step(state::Direction direction);
  // The command in `row` (else the highlighted one) among those matching the query; none when the menu is
  // closed or the row is past the matches.
  const pennet_doc::Command* command(std::optional<uint64_t> row) const;

  // The menu at `at` (from the text element's top-left): the rows around the highlight and the highlighted
  // command's preview, made once per revision and command. Nothing unless a highlighted match exists.
  ui::AnyElement render(ui::Point at, const state::Document& doc, const Tokens& tokens,
                        const ui::WeakEntity<Editor>& editor, ui::App& app);
  // The text of the preview made last; none before the first.
  const std::string* preview_text() const { return preview_ ? &preview_->text : nullptr; }

 private:
  // The highlighted command's text as it would be written, kept while the note and the command stay.
  struct Preview {
    uint64_t revision = 0;
    const pennet_doc::Command* command = nullptr;
    std::string text;
  };
  std::optional<std::string> query_;
  std::optional<Preview> preview_;
  state::Offset start_ = 0;
  uint64_t row_ = 0;
  std::optional<state::Offset> dismissed_;
};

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
