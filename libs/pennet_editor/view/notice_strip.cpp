// The notice strip: how long each kind of notice shows, the timer for the frame in which it leaves, and the
// strip at the top of the page with the conflict banner or the notice.
#include "pennet_editor/view/notice_strip.h"

#include <string>
#include <utility>

#include "kit/button.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/chrome.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// How long a notice of this kind shows; none: until it is replaced.
std::optional<base::Nanos> notice_life(sync::Outcome::Kind kind) {
  switch (kind) {
    case sync::Outcome::Kind::Recovered: return 6 * base::kSecond;
    case sync::Outcome::Kind::Merged: return 3 * base::kSecond;
    case sync::Outcome::Kind::Problem: return std::nullopt;
  }
  return std::nullopt;
}

std::string notice_text(const sync::Outcome& outcome) {
  switch (outcome.kind) {
    case sync::Outcome::Kind::Recovered: return "Recovered unsaved writing and merged it with the file.";
    case sync::Outcome::Kind::Merged: return "Updated with changes from disk.";
    case sync::Outcome::Kind::Problem: return outcome.message;
  }
  return {};
}

kit::Button banner_button(const Tokens& t, std::string id, std::string label) {
  kit::Button button = chrome_button(std::move(id), t, t.color.muted);
  button.box()
      .h(t.banner.chip_height)
      .px(t.banner.chip_pad)
      .rounded(t.banner.chip_radius)
      .text_size(t.banner.chip_text);
  button.label(std::move(label));
  return button;
}

}  // namespace

void NoticeStrip::show(sync::Outcome outcome, base::Instant at) { shown_.emplace(std::move(outcome), at); }

void NoticeStrip::show_outcome(std::optional<sync::Outcome> outcome, bool saved_since, base::Instant now) {
  if (saved_since && shown_ && sync::about_saving(shown_->first)) shown_.reset();
  if (outcome) show(std::move(*outcome), now);
}

std::optional<std::string> NoticeStrip::text(base::Instant now) const {
  if (!shown_) return std::nullopt;
  const auto& [outcome, at] = *shown_;
  // A time set later than now counts as age 0.
  if (const auto life = notice_life(outcome.kind); life && now.saturating_since(at) >= *life) return std::nullopt;
  return notice_text(outcome);
}

void NoticeStrip::keep_timer(base::Instant now, bool banner, EditorContext& cx) {
  std::optional<base::Instant> due;
  if (shown_ && !banner) {
    if (const auto life = notice_life(shown_->first.kind)) {
      const base::Instant end = shown_->second.saturating_add(*life);
      if (end > now) due = end;
    }
  }
  if (due == due_ && !timer_.finished()) return;
  due_ = due;
  timer_ = {};
  if (!due) return;
  // A notice leaves at the first frame after its time ran out; an idle window would have none for
  // minutes, so one frame is asked for at the moment it expires.
  const double ms = static_cast<double>(due->saturating_since(now)) / base::kMillisecond;
  timer_ = cx.after(ms, [](Editor&, EditorContext& cx) { cx.notify(); });
}

ui::AnyElement Editor::render_strip(const Tokens& t, base::Instant now, EditorContext& cx) {
  const bool conflicts = sync && !sync->conflicts.empty();
  std::optional<std::string> text;
  if (conflicts) text = conflict_banner_text(sync->conflicts.size());
  else text = notice_strip.text(now);
  if (!text) return nullptr;

  ui::Div strip = ui::div();
  strip.id("strip")
      .absolute()
      .left(0)
      .top(0)
      .right(0)
      .flex_row()
      .items_center()
      .gap(t.banner.gap)
      .px(t.banner.pad_x)
      .py(t.banner.pad_y)
      .bg(t.color.panel)
      .border_b(1)
      .border_color(t.color.line)
      .cursor_default();
  stop_left_press(strip);
  strip.child(ui::div().flex_1().text_size(t.banner.text).text_color(t.color.text).child(std::move(*text)));
  if (conflicts) {
    const auto weak = cx.weak_entity();
    // The banner's buttons settle the conflicts through the workspace, then the page has the keyboard again.
    auto settle = [weak](bool theirs) {
      return [weak, theirs](const ui::ClickEvent&, ui::Window& window) {
        weak.update([&](Editor& e, EditorContext& cx) {
          if (const auto workspace = services(cx.app()).workspace) {
            if (theirs) workspace->use_theirs(e, cx);
            else workspace->keep_mine(e, cx);
          }
          e.focus.focus(window);
          cx.notify();
        });
      };
    };
    strip.child(banner_button(t, "use-theirs", "Use theirs").on_click(settle(true)));
    strip.child(banner_button(t, "keep-mine", "Keep mine").on_click(settle(false)));
  }
  return ui::into_element(std::move(strip));
}

}  // namespace pennet_editor::view
