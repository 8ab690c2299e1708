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

FindStatus find_status(std::string_view query, const FindState& find) {
  if (query.empty()) return {};
  const uint64_t n = find.hits.size();
  if (n == 0) return {"No matches", true};
  if (n >= kFindLimit) return {std::to_string(kFindLimit) + "+", false};
  if (!find.current) return {std::to_string(n), false};
  return {std::to_string(*find.current + 1) + " of " + std::to_string(n), false};
}

std::optional<std::string_view> find_seed(const state::Document& doc) {
  const std::string_view text = state::selected_text(doc);
  if (text.empty() || text.size() >= kSeedLimit || text.find('\n') != std::string_view::npos) return std::nullopt;
  return text;
}

RowWindow slash_window(uint64_t visible, uint64_t matches, uint64_t row) {
  const uint64_t v = std::max<uint64_t>(visible, 1);
  const uint64_t first = std::min(row >= v - 1 ? row - (v - 1) : 0, matches);
  return {first, std::min(v, matches - first)};
}

namespace {

// The field's text; a find state made without a field searches for nothing.
std::string_view query_of(const FindState& f) { return f.input ? std::string_view(f.input.read().text()) : ""; }

// Makes hit i current and selects it. The hits may be older than the text (an edit before the next
// frame): the selection is clamped to the text and floored to character boundaries. Neither the
// after-edit step nor the slash menu's refresh runs.
void select_hit(Editor& e, uint64_t i, EditorContext& cx) {
  FindState& f = *e.find;
  f.current = i;
  const pennet_doc::Range hit = f.hits[i];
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
  if (!find) {
    FindState f;
    f.input = kit::new_input(cx.app(), "Find in document");
    f.hits_revision = doc.revision();
    // The framework holds the editor weakly here, so the field's listener never keeps it alive.
    f.subscription =
        cx.subscribe<kit::InputEvent>(f.input, [](Editor& e, EditorContext& c, const kit::InputEvent& event) {
          switch (event.kind) {
            case kit::InputEvent::Kind::Change: e.refind(true, c); break;
            case kit::InputEvent::Kind::Enter: e.find_step(!event.shift, c); break;
            case kit::InputEvent::Kind::Focus:
            case kit::InputEvent::Kind::Blur: break;
          }
        });
    find = std::move(f);
  }
  fill_input(find->input, seed, window);
  refind(true, cx);
}

void Editor::refind(bool typing, EditorContext& cx) {
  if (!find) return;
  FindState& f = *find;
  f.hits = pennet_doc::outline::find_all(doc.text(), query_of(f), kFindLimit);
  f.hits_revision = doc.revision();
  if (!typing) {
    if (f.current && !f.hits.empty()) f.current = std::min<uint64_t>(*f.current, f.hits.size() - 1);
    else f.current.reset();
  } else if (!f.hits.empty()) {
    const state::Selection s = doc.selection();
    const Offset from = std::min(s.anchor, s.head);
    const auto at =
        std::partition_point(f.hits.begin(), f.hits.end(), [&](const pennet_doc::Range& h) { return h.start < from; });
    select_hit(*this, at == f.hits.end() ? 0 : uint64_t(at - f.hits.begin()), cx);
  } else {
    f.current.reset();
  }
  cx.notify();
}

void Editor::find_step(bool forward, EditorContext& cx) {
  if (!find || find->hits.empty()) return;
  const uint64_t n = find->hits.size();
  uint64_t next = 0;
  if (const auto c = find->current)
    next = *state::wrap_row(std::min(*c, n - 1), n, forward ? state::Direction::Forward : state::Direction::Backward);
  select_hit(*this, next, cx);
}

bool Editor::close_find(ui::Window& window, EditorContext& cx) {
  if (!find) return false;
  find.reset();
  focus.focus(window);
  cx.notify();
  return true;
}

bool Editor::dismiss_slash(EditorContext& cx) {
  if (!slash) return false;
  slash.reset();
  slash_dismissed = slash_start;
  cx.notify();
  return true;
}

ui::AnyElement Editor::render_find_bar(const Tokens& t, EditorContext& cx) {
  if (!find) return nullptr;
  const auto weak = cx.weak_entity();
  const FindStatus status = find_status(query_of(*find), *find);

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
  if (find->input) bar.child(ui::div().w(t.find.input).child(kit::text_input(find->input)));
  bar.child(ui::div()
                .id("find-status")
                .min_w(t.find.status)
                .text_size(t.find.status_text)
                .text_color(status.accent ? t.color.accent : t.color.muted)
                .child(status.text));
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
void handle(Editor& e, const FindNext&, ui::Window&, EditorContext& cx) { e.find_step(true, cx); }
void handle(Editor& e, const FindPrevious&, ui::Window&, EditorContext& cx) { e.find_step(false, cx); }

}  // namespace pennet_editor::view
