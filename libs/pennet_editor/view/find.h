// The find bar: the field holding the query, the hits of the query in the note (ascending, not
// overlapping) and the current one. The Editor opens and closes it, hands it the note's text to search and
// selects the hit it names; the bar itself touches no document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/input.h"
#include "pennet_doc/block.h"
#include "pennet_editor/state.h"
#include "pennet_editor/view/services.h"
#include "ui/element.h"
#include "ui/entity.h"

namespace pennet_editor {
struct Tokens;
}

namespace pennet_editor::view {

// At most this many hits are found; the status then reads "10000+".
inline constexpr std::size_t kFindLimit = 10000;
// A selection this long or longer does not seed the find field.
inline constexpr std::size_t kSeedLimit = 200;

class FindBar {
 public:
  bool is_open() const { return open_; }
  // Opens the bar around its field and the Editor's subscription to the field's events (either may be
  // empty: a bar without a field searches for nothing); the hits count as found in `revision`.
  void open(ui::Entity<kit::TextInput> input, ui::Subscription subscription, uint64_t revision);
  // Closes the bar, dropping its field, hits and subscription.
  void close();

  const ui::Entity<kit::TextInput>& input() const { return input_; }
  // The field's text; empty without a field.
  std::string_view query() const;
  const std::vector<pennet_doc::Range>& hits() const { return hits_; }
  std::optional<uint64_t> current() const { return current_; }
  // The revision the hits were found in.
  uint64_t hits_revision() const { return hits_revision_; }

  // Finds the query's hits (at most kFindLimit) in the note's text at `revision`; the current index is
  // left for the caller to settle.
  void search(std::string_view text, uint64_t revision);
  // Sets the hits as found at `revision` and the current one directly.
  void set_hits(std::vector<pennet_doc::Range> hits, uint64_t revision);
  void set_current(std::optional<uint64_t> current) { current_ = current; }
  // Keeps the current index on a hit: clamped to the last one, or none without hits.
  void clamp_current();
  // The hits belong to no revision any more, so the next frame searches again.
  void mark_stale() { hits_revision_ = ~uint64_t{0}; }
  // As mark_stale, and the old note's hits and current one go.
  void forget_hits();

  // The index of the first hit starting at or after `from`, else 0; none without hits.
  std::optional<uint64_t> first_from(state::Offset from) const;
  // The next (previous) hit, wrapping; the first step without a current hit goes to hit 0 either way.
  // None without hits.
  std::optional<uint64_t> step(bool forward) const;

  // The bar, drawn at the top right of the page while it is open; nothing while closed.
  ui::AnyElement render(const Tokens& tokens, const ui::WeakEntity<Editor>& editor) const;

 private:
  bool open_ = false;
  std::optional<uint64_t> current_;
  std::vector<pennet_doc::Range> hits_;
  ui::Entity<kit::TextInput> input_;
  uint64_t hits_revision_ = 0;
  ui::Subscription subscription_;
};

// The find bar's status: its text (empty for an empty query) and whether it is drawn in the accent colour
// (a query that matches nothing).
struct FindStatus {
  std::string text;
  bool accent = false;
  friend bool operator==(const FindStatus&, const FindStatus&) = default;
};
FindStatus find_status(std::string_view query, const FindBar& find);

// The selected text, when it is not empty, holds no line feed and is under kSeedLimit bytes.
std::optional<std::string_view> find_seed(const state::Document& doc);

}  // namespace pennet_editor::view
