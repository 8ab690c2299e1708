/*
 * Builds buttons and gives boxes their surface look. The Button setters store what they are given,
 * and into_element consumes it all to assemble a box wrapped in a ButtonElement. When there is a
 * tooltip, a Hover is shared between that wrapper and a TipSlot inside the box: the wrapper writes
 * it in prepaint before the box's children run, and the slot reads it to decide whether to draw
 * the tip. The surface functions describe a look as a value and apply it to a div, as the tooltip
 * does.
 */
#include "kit/button.h"

#include <memory>
#include <utility>
#include <vector>

#include "kit/icon.h"
#include "kit/theme.h"
#include "ui/window.h"

namespace kit {

namespace {

// Whether the pointer rests on the button, and its height, found in its prepaint for its tooltip.
struct Hover {
  bool on = false;
  float height = 0;
};

// The tooltip's place in the button's box: laid out there (out of the flow), drawn over everything under
// the button while the pointer rests on it.
class TipSlot final : public ui::Element {
 public:
  TipSlot(std::shared_ptr<const Hover> hover, ui::AnyElement tip) : hover_(std::move(hover)), tip_(std::move(tip)) {}
  // The tip is laid out whether or not it will show, and its layout id is kept for the deferred
  // draw.
  ui::LayoutId request_layout(ui::Window& window) override { return layout_ = tip_->request_layout(window); }
  void prepaint(ui::Bounds, ui::Window& window) override {
    // The tip is given away below, so it is tested as well as the hover state.
    if (!hover_->on || !tip_) return;
    // Shifts the tip down past the button and a small gap: for a button 24 high the offset is 24 +
    // 4 = 28.
    window.with_element_offset({0, hover_->height + kTipGap},
                               [&] { window.defer_draw(std::move(tip_), layout_, kTipPriority); });
  }
  // Nothing is painted in place; the deferred draw puts the tip on top.
  void paint(ui::Bounds, ui::Window&) override {}

 private:
  static constexpr float kTipGap = 4;
  static constexpr int kTipPriority = 3;  // over popup menus
  std::shared_ptr<const Hover> hover_;
  ui::AnyElement tip_;
  ui::LayoutId layout_ = 0;
};

// Wraps the finished box to add what is known only once there is a window: whether the pointer is
// over it and whether it is being pressed.
class ButtonElement final : public ui::Element {
 public:
  ButtonElement(ui::Div box, std::optional<ui::Hsla> pressed, std::shared_ptr<Hover> hover)
      : box_(std::move(box)), pressed_(pressed), hover_(std::move(hover)) {}

  ui::LayoutId request_layout(ui::Window& window) override { return box_.request_layout(window); }

  void prepaint(ui::Bounds bounds, ui::Window& window) override {
    // Without a tooltip there is no Hover, so no extra hitbox is registered here and paint tracks
    // none.
    if (hover_) {
      hitbox_ = window.insert_hitbox(bounds, false);
      hover_->on = window.is_hovered(*hitbox_);
      hover_->height = bounds.size.height;
    }
    // Has to follow the writes to hover_, because the TipSlot among the box's children reads them
    // during this call.
    box_.prepaint(bounds, window);
  }

  void paint(ui::Bounds bounds, ui::Window& window) override {
    if (hitbox_) window.track_hover(*hitbox_);  // the tooltip comes and goes with the pointer
    // The pressed state is looked up by element path, so a box without an id cannot show it.
    if (pressed_ && box_.element_id()) {
      std::string path;
      // Enters the box's id scope just to learn its full path, then leaves it before the box is
      // painted.
      window.with_element_id(*box_.element_id(), [&] { path = window.element_path(); });
      if (window.is_pressed(path)) {
        // The pointer is usually over a button being pressed, so the hover colour is replaced too;
        // otherwise it could hide the pressed one.
        box_.style().background = *pressed_;
        box_.style().hover_background = *pressed_;
      }
    }
    box_.paint(bounds, window);
  }

  void collect_text(std::string& out) const override { box_.collect_text(out); }

 private:
  ui::Div box_;
  std::optional<ui::Hsla> pressed_;  // none: a disabled button
  std::shared_ptr<Hover> hover_;     // none without a tooltip
  std::optional<ui::HitboxId> hitbox_;
};

}  // namespace

ButtonColors button_colors(const Theme& theme) {
  // The values are positional, so their order must match the fields of ButtonColors.
  return {theme.text, theme.hover, theme.pressed, theme.disabled, theme.background};
}

Button::Button(std::string id, const ButtonColors& colors) : colors_(colors) {
  box_.id(std::move(id)).flex_row().items_center().justify_center();
}

Button::Button(std::string id, uint64_t index, const ButtonColors& colors) : colors_(colors) {
  box_.id(std::move(id), index).flex_row().items_center().justify_center();
}

Button& Button::label(std::string text) {
  label_ = std::move(text);
  return *this;
}

Button& Button::icon(std::string source, float size) {
  icon_.emplace(std::move(source), size);
  return *this;
}

Button& Button::child(ui::AnyElement content) {
  // An empty element is dropped, so callers may pass optional content without testing it.
  if (content) extra_.push_back(std::move(content));
  return *this;
}

Button& Button::tooltip(std::string text) {
  tooltip_ = std::move(text);
  return *this;
}

Button& Button::disabled(bool on) {
  disabled_ = on;
  return *this;
}

Button& Button::selected(bool on) {
  selected_ = on;
  return *this;
}

Button& Button::on_click(std::function<void(const ui::ClickEvent&, ui::Window&)> fn) {
  click_ = std::move(fn);
  return *this;
}

// Moves the box, label, icon, children and handler out, so a button can be turned into an element
// once.
ui::AnyElement Button::into_element() && {
  const ui::Hsla ink = disabled_ ? colors_.disabled : colors_.text;
  box_.text_color(ink);
  // Selection reuses the pressed colour and applies to a disabled button as well.
  if (selected_) box_.bg(colors_.pressed);
  // A disabled button gets no pointer cursor, hover colour or click handler, even if on_click was
  // called.
  if (!disabled_) {
    box_.cursor_pointer().hover_bg(colors_.hover);
    if (click_) box_.on_click(std::move(click_));
  }
  // The order is fixed as icon, label, then extra children, whatever order the setters were called
  // in.
  if (icon_) box_.child(kit::icon(std::move(icon_->first), icon_->second, ink));
  if (label_) box_.child(std::move(*label_));
  for (auto& e : extra_) box_.child(std::move(e));
  std::shared_ptr<Hover> hover;
  // Does not depend on disabled_, so a disabled button still shows its tooltip.
  if (tooltip_) {
    hover = std::make_shared<Hover>();
    ui::Div tip = ui::div();
    tip.id("tooltip")
        .absolute()
        .left(0)
        .top(0)
        .px(6)
        .py(3)
        .text_size(12)
        .font_weight(400)
        .truncate()  // one line, as wide as its text
        .text_color(colors_.background)
        .child(std::move(*tooltip_));
    // The tooltip inverts the button's colours: the text colour fills the chip and the background
    // colour is its ink.
    surface(tip, chip_surface(colors_.text, 5));
    box_.child(ui::AnyElement(std::make_unique<TipSlot>(hover, ui::into_element(std::move(tip)))));
  }
  // Passing no pressed colour keeps a disabled button from changing while it is held.
  return std::make_unique<ButtonElement>(std::move(box_), disabled_ ? std::nullopt : std::optional(colors_.pressed),
                                         std::move(hover));
}

ui::AnyElement into_element(Button&& button) { return std::move(button).into_element(); }
// Lets a chain of setters, which yields an lvalue reference, be passed directly. It still empties
// the button it is given.
ui::AnyElement into_element(Button& button) { return std::move(button).into_element(); }

// ---- Surfaces

Surface popup_surface(ui::Hsla background, ui::Hsla border, float radius, Elevation elevation) {
  return {background, border, radius, elevation};
}

Surface chip_surface(ui::Hsla background, float radius) { return {background, std::nullopt, radius, Elevation::Flat}; }

ui::Div& surface(ui::Div& div, const Surface& look) {
  div.bg(look.background).rounded(look.radius);
  // With no border colour the width is left alone too, so the box gets no border from here.
  if (look.border) div.border(1).border_color(*look.border);
  switch (look.elevation) {
    case Elevation::Flat: break;
    case Elevation::Raised: div.shadow_md(); break;
    case Elevation::Floating: div.shadow_lg(); break;
  }
  return div;
}

}  // namespace kit
