// The page: what the editor view keeps between frames about where the note stands on screen. The layout
// cache of the frame being built, the rows of the last frame (read by hit tests and caret motion until the
// next one), the scroll anchor, the caret's goal x and blink mark, the reveal fades, the UTF-16 counts the
// input method asks for, a jump waiting for its note to load, and the changed-line marks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "pennet_doc/utf16.h"
#include "pennet_editor/state.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view/rows.h"
#include "ui/ime.h"
#include "ui/task.h"

namespace pennet_editor::view {

// The selection and revision the last layout saw, and when they last changed (the caret blink holds).
struct CaretMark {
  Offset anchor = 0;
  Offset head = 0;
  uint64_t revision = 0;
  base::Instant at;
};

// A line that differs from the note's seen copy, highlighted until the first edit.
struct ChangedLine {
  pennet_doc::Range range;
  std::optional<base::Instant> start;
};

// A reveal-fade key: a mark's source offset, or a block's line start for its marker label.
using FadeKey = std::pair<Offset, bool>;

// What every row's layout depends on besides its own text: rows laid out under another key are laid out
// again.
struct LayoutKey {
  uint64_t serial = 0;  // the document's
  uint64_t revision = 0;
  float column = 0;
  Offset anchor = 0;  // the selection that decides the reveal
  Offset head = 0;
  std::optional<std::pair<Offset, Offset>> marked;
  // Held, not only compared: a theme loaded later can never take a freed one's address and pass for it.
  std::shared_ptr<const Tokens> tokens;
  std::optional<std::string> path;
  std::vector<std::tuple<uint64_t, Offset, Offset, int>> marks;  // agent marks
  std::optional<base::Instant> fading;                           // while marks fade in, every frame lays out again
  friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};

class PageView {
 public:
  // Lays out one row of the note (the Editor's layout_block at the frame's column width).
  using Layout = std::function<Shaped(uint64_t row)>;

  // ---- Scroll anchor: the row at the top of the view, how far it is scrolled past, and scrolling asked for
  //      but not applied yet
  uint64_t top_row() const { return top_row_; }
  float top_dy() const { return top_dy_; }
  float scroll_delta() const { return scroll_delta_; }
  void set_top_row(uint64_t row) {
    top_row_ = row;
    top_placed_ = true;
  }
  void set_top_dy(float dy) { top_dy_ = dy; }
  // The row at the top from its top, with no scrolling pending and no reveal asked: the view does not
  // scroll on to the caret.
  void show_at_top(uint64_t row);
  void scroll_by(float delta) { scroll_delta_ += delta; }
  void set_scroll_delta(float delta) { scroll_delta_ = delta; }
  // Keeps the top row among `count` rows.
  void clamp_top(uint64_t count);
  // Applies the pending scroll one row at a time.
  void scroll(uint64_t count, const Layout& layout);
  // Scrolls so that the caret's row (`target`), or for a row taller than the view the caret's visual line,
  // stays inside the view's margins.
  void reveal_caret(uint64_t target, Offset caret, float visible, const Layout& layout);

  // ---- Whether the next frame scrolls the caret into view
  bool reveal_asked() const { return reveal_; }
  void set_reveal(bool reveal) { reveal_ = reveal; }
  bool take_reveal() { return std::exchange(reveal_, false); }

  // ---- The x that Up and Down keep, and whether a mouse drag is selecting
  std::optional<float> goal_x() const { return goal_x_; }
  void set_goal_x(std::optional<float> x) { goal_x_ = x; }
  bool selecting() const { return selecting_; }
  void set_selecting(bool selecting) { selecting_ = selecting; }

  // ---- The layout cache, kept across frames while the layout key holds
  // Keeps the rows laid out under `key`, and those that `key` cannot lay out differently. The text at the
  // view's top stays there: the top row follows rows added or removed above it, and the line at the top of
  // the view (`pad` below the page's top edge) in an indexed top row stays there when its row is laid out
  // again (estimated heights above it may change, lines may be added or removed around it).
  void keep_layouts(LayoutKey key, float pad, const state::Document& doc, const Layout& layout);
  // The row's layout, laid out on first use.
  Shaped& shaped(uint64_t row, const Layout& layout);
  void clear_shaped() { shaped_.clear(); }
  bool nothing_shaped() const { return shaped_.empty(); }
  // Rows laid out since the page was made: a frame with no change adds none.
  uint64_t layouts_made() const { return layouts_made_; }

  // ---- The rows of the last frame; none before the first frame
  const std::optional<std::vector<PlacedRow>>& rows() const { return rows_; }
  void keep_rows(std::vector<PlacedRow> rows) { rows_ = std::move(rows); }

  // ---- Caret blink
  const std::optional<CaretMark>& caret_mark() const { return caret_mark_; }
  // Restarts the blink at `now` when the selection or revision differ from the mark.
  void mark_caret(Offset anchor, Offset head, uint64_t revision, base::Instant now);
  std::optional<base::Instant> next_flip() const { return next_flip_; }
  bool flip_pending() const { return !flip_task_.finished(); }
  ui::Task take_flip_task() { return std::move(flip_task_); }
  void cancel_flip() { flip_task_.cancel(); }
  // One timer at the next flip: none wanted forgets the flip and stops its timer; an unchanged flip keeps
  // the pending timer, another one starts a timer through `start`.
  void keep_flip(std::optional<base::Instant> next, base::Instant now,
                 const std::function<ui::Task(base::Nanos delay)>& start);

  // ---- Reveal fades
  const std::map<FadeKey, base::Instant>& fades() const { return fades_; }
  // The marks of the revealed block fade in from when they first showed: at full strength while the user
  // types, fading in when only the caret moved; marks that went are forgotten.
  void start_fades(const state::Document& doc, state::Selection reveal, const Tokens& tokens, base::Instant now);

  // ---- UTF-16 positions of the note, for the input method
  uint64_t to_utf16(const state::Document& doc, Offset offset);
  Offset to_utf8(const state::Document& doc, uint64_t units);
  // The byte range of a UTF-16 range; an end before its start gives the empty range at the start.
  pennet_doc::Range from_utf16(const state::Document& doc, ui::Utf16Range range);

  // ---- A jump into a note that is still loading
  std::optional<Offset> pending_jump() const { return pending_jump_; }
  void set_pending_jump(std::optional<Offset> jump) { pending_jump_ = jump; }
  std::optional<Offset> take_pending_jump() { return std::exchange(pending_jump_, std::nullopt); }

  // ---- Changed-line marks (ascending)
  const std::vector<ChangedLine>& changed_lines() const { return changed_; }
  void mark_changed(pennet_doc::Range range) { changed_.push_back({range, std::nullopt}); }
  void clear_changed();
  // Bars start their time once their row is wholly inside top..bottom, and go when their life ends.
  // Answers when the bars next look different: `now` while one fades (animation frames are needed), the
  // first fade's start while every started bar still holds, none when no started bar remains.
  std::optional<base::Instant> time_changed(const std::vector<PlacedRow>& rows, float top, float bottom,
                                            base::Instant now);
  // One timer at the first fade's start while the bars hold: none wanted, or one due now, cancels it; an
  // unchanged instant keeps the pending timer, another one starts a timer through `start`.
  void keep_fade_wake(std::optional<base::Instant> at, base::Instant now,
                      const std::function<ui::Task(base::Nanos delay)>& start);
  bool fade_wake_pending() const { return !fade_task_.finished(); }

  // For another note in the same window: no layout, scroll, reveal, drag, goal x or changed lines.
  void reset();

 private:
  void catch_up_utf16(const state::Document& doc);
  // Drops the rows laid out under the last key that `key` may lay out differently: every row when more
  // than the text (changed from `changed` on) and the selection changed.
  void keep_unchanged_rows(const LayoutKey& key, Offset changed, const state::Document& doc);

  std::optional<std::vector<PlacedRow>> rows_;
  std::unordered_map<uint64_t, Shaped> shaped_;
  std::optional<LayoutKey> key_;
  uint64_t layouts_made_ = 0;
  std::map<FadeKey, base::Instant> fades_;
  std::optional<std::tuple<uint64_t, uint64_t, Offset, Offset>> fades_from_;  // serial, revision, selection
  ui::Task flip_task_;
  std::vector<ChangedLine> changed_;
  std::optional<base::Instant> fade_wake_;
  ui::Task fade_task_;
  pennet_doc::utf16::Index utf16_;
  uint64_t utf16_of_ = 0;  // the serial of the document the counts are for
  std::optional<Offset> pending_jump_;
  std::optional<float> goal_x_;
  std::optional<base::Instant> next_flip_;
  std::optional<CaretMark> caret_mark_;
  uint64_t layout_revision_ = 0;
  uint64_t top_row_ = 0;
  bool top_placed_ = false;  // set_top_row since the last frame
  float top_dy_ = 0;
  float scroll_delta_ = 0;
  bool reveal_ = false;
  bool selecting_ = false;
};

}  // namespace pennet_editor::view
