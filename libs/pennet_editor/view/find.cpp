// Find in the note: the find bar's state and field, recomputing the hits, stepping through them, the bar
// itself; and the handlers of Find, FindNext and FindPrevious.
#include "pennet_editor/view/find.h"

#include <algorithm>
#include <string>
#include <utility>

#include "kit/input.h"
#include "pennet_doc/outline.h"
#include "pennet_editor/state/caret_moves.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/chrome.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

// The checks run from least to most to show, and each returns early: nothing typed, no hits, too
// many to count, hits without a current one, then the position. The index counts from 0 and the
// text from 1, so current 2 among 7 hits reads "3 of 7".
FindStatus find_status(std::string_view query, const FindBar& find) {
  if (query.empty()) return {};
  const uint64_t n = find.hits().size();
  if (n == 0) return {"No matches", true};
  // The search stops at the limit, so reaching it means the true total is unknown; the position is
  // then left out even when a hit is current.
  if (n >= kFindLimit) return {std::to_string(kFindLimit) + "+", false};
  if (!find.current()) return {std::to_string(n), false};
  return {std::to_string(*find.current() + 1) + " of " + std::to_string(n), false};
}

// The limit is exclusive and counts bytes, not characters: 199 bytes seed the field, 200 do not. A
// selection across lines never does.
std::optional<std::string_view> find_seed(const state::Document& doc) {
  const std::string_view text = state::selected_text(doc);
  if (text.empty() || text.size() >= kSeedLimit || text.find('\n') != std::string_view::npos) return std::nullopt;
  return text;
}

// ---- The bar's state

void FindBar::open(ui::Entity<kit::TextInput> input, ui::Subscription subscription, uint64_t revision) {
  // Closing first clears whatever an earlier opening left. It has to come before the assignments,
  // since it resets the same fields.
  close();
  open_ = true;
  input_ = std::move(input);
  subscription_ = std::move(subscription);
  hits_revision_ = revision;
}

void FindBar::close() {
  open_ = false;
  current_.reset();
  hits_.clear();
  subscription_ = {};
  input_ = {};
  hits_revision_ = 0;
}

std::string_view FindBar::query() const { return input_ ? std::string_view(input_.read().text()) : ""; }

// current_ is not touched, so until the caller settles it, it may point past the end of a shorter
// list.
void FindBar::search(std::string_view text, uint64_t revision) {
  hits_ = pennet_doc::outline::find_all(text, query(), kFindLimit);
  hits_revision_ = revision;
}

void FindBar::set_hits(std::vector<pennet_doc::Range> hits, uint64_t revision) {
  hits_ = std::move(hits);
  hits_revision_ = revision;
}

void FindBar::clamp_current() {
  // The empty check also keeps size() - 1 from wrapping round to a huge index. Current 5 with 3
  // hits left becomes 2.
  if (current_ && !hits_.empty()) current_ = std::min<uint64_t>(*current_, hits_.size() - 1);
  else current_.reset();
}

void FindBar::forget_hits() {
  current_.reset();
  hits_.clear();
  mark_stale();
}

std::optional<uint64_t> FindBar::first_from(state::Offset from) const {
  if (hits_.empty()) return std::nullopt;
  // A binary search, which relies on the hits being in ascending order. With starts 4, 10 and 25,
  // from = 11 gives index 2, and from = 26 runs off the end and wraps to 0.
  const auto at =
      std::partition_point(hits_.begin(), hits_.end(), [&](const pennet_doc::Range& h) { return h.start < from; });
  return at == hits_.end() ? 0 : uint64_t(at - hits_.begin());
}

std::optional<uint64_t> FindBar::step(bool forward) const {
  if (hits_.empty()) return std::nullopt;
  const uint64_t n = hits_.size();
  if (!current_) return 0;
  // The min covers a current index left past the end when the hits were replaced without
  // clamp_current. With 3 hits, a step forward from 2 goes to 0 and a step back from 0 goes to 2.
  return state::wrap_row(std::min(*current_, n - 1), n,
                         forward ? state::Direction::Forward : state::Direction::Backward);
}

namespace {

// Makes hit i current and selects it. The hits may be older than the text (an edit before the next
// frame): the selection is clamped to the text and floored to character boundaries. Neither the
// after-edit step nor the slash menu's refresh runs.
void select_hit(Editor& e, uint64_t i, EditorContext& cx) {
  // i must be a valid index, as nothing here checks it; both callers take it from first_from or
  // step on the same hits.
  e.find_bar.set_current(i);
  const pennet_doc::Range hit = e.find_bar.hits()[i];
  e.doc.select({hit.start, hit.end});
  e.doc.set_marked(std::nullopt);
  e.page.set_reveal(true);
  e.page.set_goal_x(std::nullopt);
  cx.notify();
}

}  // namespace

void Editor::open_find(ui::Window& window, EditorContext& cx) {
  // The seed is copied before the field changes anything.
  std::optional<std::string> seed;
  if (const auto s = find_seed(doc)) seed.emplace(*s);
  // With the bar already open, its field and subscription are kept, and Find only refills the
  // field and searches again.
  if (!find_bar.is_open()) {
    ui::Entity<kit::TextInput> input = kit::new_input(cx.app(), "Find in document");
    // The framework holds the editor weakly here, so the field's listener never keeps it alive.
    ui::Subscription subscription =
        cx.subscribe<kit::InputEvent>(input, [](Editor& e, EditorContext& c, const kit::InputEvent& event) {
          switch (event.kind) {
            case kit::InputEvent::Kind::Change: e.refind(true, c); break;
            case kit::InputEvent::Kind::Enter: e.find_step(!event.shift, c); break;
            case kit::InputEvent::Kind::Focus:
            case kit::InputEvent::Kind::Blur: break;
          }
        });
    find_bar.open(std::move(input), std::move(subscription), doc.revision());
  }
  fill_input(find_bar.input(), seed, window);
  // Called outright, so the hits are up to date whether or not filling the field reported a
  // change.
  refind(true, cx);
}

// With typing set, the selection moves to a hit; without it, only the hits and the current index
// are brought up to date and the user's selection stays put.
void Editor::refind(bool typing, EditorContext& cx) {
  if (!find_bar.is_open()) return;
  find_bar.search(doc.text(), doc.revision());
  if (!typing) {
    find_bar.clamp_current();
  } else if (const auto first = find_bar.first_from(std::min(doc.selection().anchor, doc.selection().head))) {
    select_hit(*this, *first, cx);
  } else {
    find_bar.set_current(std::nullopt);
  }
  cx.notify();
}

// Steps through the hits as last found, without searching again. No open check is needed, because
// close() empties the hits and step then returns none.
void Editor::find_step(bool forward, EditorContext& cx) {
  if (const auto next = find_bar.step(forward)) select_hit(*this, *next, cx);
}

// Returns whether there was a bar to close, so a caller can tell when the request did nothing.
bool Editor::close_find(ui::Window& window, EditorContext& cx) {
  if (!find_bar.is_open()) return false;
  find_bar.close();
  // The field that may have held the focus is gone with the bar, so the editor takes it back.
  focus.focus(window);
  cx.notify();
  return true;
}

ui::AnyElement FindBar::render(const Tokens& t, const ui::WeakEntity<Editor>& weak) const {
  if (!open_) return nullptr;
  const FindStatus status = find_status(query(), *this);

  ui::Div bar = ui::div();
  bar.id("find-bar")
      .absolute()
      .top(t.find.top)
      .right(t.find.right)
      .flex_row()
      .items_center()
      .gap(t.find.gap)
      .pl(t.find.pad_left)
      .pr(t.find.pad_right)
      .py(t.find.pad_y)
      .rounded(t.find.radius)
      .bg(t.color.background)
      .border(1)
      .border_color(t.color.line)
      .shadow_md()
      .cursor_default();
  stop_left_press(bar);  // the page behind keeps its caret
  if (input_) bar.child(ui::div().w(t.find.input).child(kit::text_input(input_)));
  // The minimum width keeps the bar from resizing as short texts such as "1 of 9" and "2 of 9" or
  // an empty status replace one another.
  bar.child(ui::div()
                .id("find-status")
                .min_w(t.find.status)
                .text_size(t.find.status_text)
                .text_color(status.accent ? t.color.accent : t.color.muted)
                .child(status.text));
  // Builds one button. The arrows go through the same handlers as the FindPrevious and FindNext
  // actions, so both routes behave alike.
  const auto chip = [&](std::string id, std::string glyph, auto click) {
    ui::Div c = ui::div();
    c.id(std::move(id))
        .w(t.find.chip)
        .h(t.find.chip)
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(t.find.chip_radius)
        .cursor_pointer()
        .text_size(t.find.chip_text)
        .text_color(t.color.muted)
        .hover_bg(t.color.hover)
        .child(std::move(glyph))
        .on_click(on_editor(weak, click));
    return c;
  };
  bar.child(
      chip("find-prev", "↑", [](Editor& e, ui::Window& w, EditorContext& c) { handle(e, FindPrevious{}, w, c); }));
  bar.child(chip("find-next", "↓", [](Editor& e, ui::Window& w, EditorContext& c) { handle(e, FindNext{}, w, c); }));
  bar.child(chip("find-close", "✕", [](Editor& e, ui::Window& w, EditorContext& c) { e.close_find(w, c); }));
  return ui::into_element(std::move(bar));
}

// ---- Handlers

void handle(Editor& e, const Find&, ui::Window& w, EditorContext& cx) { e.open_find(w, cx); }
// Neither this nor FindPrevious opens the bar: while it is closed there are no hits to step to,
// and nothing happens.
void handle(Editor& e, const FindNext&, ui::Window&, EditorContext& cx) { e.find_step(true, cx); }
void handle(Editor& e, const FindPrevious&, ui::Window&, EditorContext& cx) { e.find_step(false, cx); }

}  // namespace pennet_editor::view
