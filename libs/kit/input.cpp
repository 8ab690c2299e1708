/*
 * Keeps the state of a single-line text input and connects it to keys, mouse, clipboard, input
 * method and painting. Edits from keys, paste and the input method go through replace(), which
 * records the undo step and reports the change; caret moves end in moved(). render() copies the
 * state into a Look for a Field, whose paint() writes the shaped line, box and scroll into the
 * shared Painted record. Pointer positions and the input method's geometry questions are answered
 * from that record, so they refer to the last painted frame. Offsets are UTF-8 bytes inside;
 * InputAdapter converts from and to UTF-16.
 */
#include "kit/input.h"

#include <cassert>
#include <cmath>
#include <variant>

#include "base/unicode.h"
#include "base/utf16.h"
#include "base/utf8.h"
#include "kit/editing.h"
#include "kit/theme.h"
#include "ui/clipboard.h"
#include "ui/div.h"
#include "ui/ime.h"
#include "ui/text.h"
#include "ui/view.h"
#include "ui/window.h"

namespace kit {

namespace {

constexpr float kCaretWidth = 2;
constexpr float kSelectionAlpha = 0.25f;
// Undo steps kept; the oldest go first.
constexpr size_t kMaxSteps = 500;

bool starts_with_white_space(std::string_view text) {
  return !text.empty() && base::unicode::is_white_space(base::utf8::decode(text, 0).cp);
}

// A placeholder of the App that says the input's keys are bound.
struct InputKeysBound {};

}  // namespace

void bind_input_keys(ui::App& app) {
  // The marker is stored in the App, so repeated calls bind the keys once per App.
  if (app.has_global<InputKeysBound>()) return;
  app.set_global(InputKeysBound{});
  // Registration is idempotent; a second App in the process finds the names there already.
  (void)ui::register_action<Move>("kit::Move");
  (void)ui::register_action<Delete>("kit::Delete");
  (void)ui::register_action<SelectAll>("kit::SelectAll");
  (void)ui::register_action<Copy>("kit::Copy");
  (void)ui::register_action<Cut>("kit::Cut");
  (void)ui::register_action<Paste>("kit::Paste");
  (void)ui::register_action<Undo>("kit::Undo");
  (void)ui::register_action<Redo>("kit::Redo");
  (void)ui::register_action<Enter>("kit::Enter");
  (void)ui::register_action<Escape>("kit::Escape");

  std::vector<ui::KeyBinding> bindings;
  auto bind = [&](const char* keys, ui::Action action) {
    // The bindings carry the context "Input", which render() sets on the input's box; the two
    // names must stay the same or the keys stop matching.
    auto b = ui::KeyBinding::make(keys, std::move(action), "Input");
    assert(b && "a kit key binding does not parse");
    // Where asserts are compiled out, a binding that does not parse is left out and the others are
    // still bound.
    if (b) bindings.push_back(std::move(*b));
  };
  // Each pass binds one direction: with forward false, "alt-shift-" and "left" make
  // "alt-shift-left", a word step backward that extends the selection.
  for (bool forward : {false, true}) {
    const std::string side = forward ? "right" : "left";
    bind(side.c_str(), ui::Action::of(Move{Unit::Char, forward, false}));
    bind(("shift-" + side).c_str(), ui::Action::of(Move{Unit::Char, forward, true}));
    bind(("alt-" + side).c_str(), ui::Action::of(Move{Unit::Word, forward, false}));
    bind(("alt-shift-" + side).c_str(), ui::Action::of(Move{Unit::Word, forward, true}));
    bind(("cmd-" + side).c_str(), ui::Action::of(Move{Unit::Line, forward, false}));
    bind(("cmd-shift-" + side).c_str(), ui::Action::of(Move{Unit::Line, forward, true}));
    const std::string edge = forward ? "end" : "home";
    bind(edge.c_str(), ui::Action::of(Move{Unit::Line, forward, false}));
    bind(("shift-" + edge).c_str(), ui::Action::of(Move{Unit::Line, forward, true}));
  }
  bind("backspace", ui::Action::of(Delete{Unit::Char, false}));
  bind("shift-backspace", ui::Action::of(Delete{Unit::Char, false}));
  bind("alt-backspace", ui::Action::of(Delete{Unit::Word, false}));
  bind("cmd-backspace", ui::Action::of(Delete{Unit::Line, false}));
  bind("delete", ui::Action::of(Delete{Unit::Char, true}));
  bind("alt-delete", ui::Action::of(Delete{Unit::Word, true}));
  bind("cmd-a", ui::Action::of(SelectAll{}));
  bind("cmd-c", ui::Action::of(Copy{}));
  bind("cmd-x", ui::Action::of(Cut{}));
  bind("cmd-v", ui::Action::of(Paste{}));
  bind("cmd-z", ui::Action::of(Undo{}));
  bind("cmd-shift-z", ui::Action::of(Redo{}));
  // The two flags are shift and the secondary key; render() passes them on in the Enter event.
  bind("enter", ui::Action::of(Enter{false, false}));
  bind("shift-enter", ui::Action::of(Enter{true, false}));
  bind("cmd-enter", ui::Action::of(Enter{false, true}));
  bind("cmd-shift-enter", ui::Action::of(Enter{true, true}));
  bind("escape", ui::Action::of(Escape{}));
  app.bind_keys(std::move(bindings));
}

// ---- What the last frame painted

struct TextInput::Painted {
  // Null until the first paint, which is why readers test it before use.
  ui::ShapedLinePtr line;  // the text, or the placeholder
  ui::Bounds bounds;
  float line_height = 0;
  float scroll = 0;  // how far the text is shifted left to keep the caret in view
  bool placeholder = false;
};

// ---- The text-input interface over an input, each operation inside an update of its entity

class InputAdapter final : public ui::InputHandler {
 public:
  // The handle is weak because the input owns its adapter: a strong one would make a cycle and
  // keep both alive.
  explicit InputAdapter(ui::WeakEntity<TextInput> input) : input_(std::move(input)) {}

  ui::Utf16Selection selected_text_range(bool) override {
    auto e = input_.upgrade();
    if (!e) return {};
    const TextInput& t = e->read();
    const TextRange s = t.selection();
    // The range itself is ordered; the flag tells that the head is its left end, as after
    // shift-left.
    return {{utf16(t, s.start), utf16(t, s.end)}, t.head_ < t.anchor_};
  }

  std::optional<ui::Utf16Range> marked_text_range() override {
    auto e = input_.upgrade();
    if (!e || !e->read().marked_) return std::nullopt;
    const TextInput& t = e->read();
    return ui::Utf16Range{utf16(t, t.marked_->start), utf16(t, t.marked_->end)};
  }

  std::string text_for_range(ui::Utf16Range range, ui::Utf16Range& adjusted) override {
    auto e = input_.upgrade();
    if (!e) return {};
    const TextInput& t = e->read();
    const TextRange r = bytes(t, range);
    // Converted back from the bytes really used, so the caller learns which range the returned
    // text covers.
    adjusted = {utf16(t, r.start), utf16(t, r.end)};
    return t.text_.substr(r.start, r.end - r.start);
  }

  void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text) override {
    input_.update([&](TextInput& t, ui::Context<TextInput>& cx) {
      // Has to be read before replace(), which clears marked_; the same goes for the flag below.
      const TextRange at = target(t, range);
      // A commit of the input method closes its composition's undo step; plain typing may join the last.
      const bool committing = t.marked_.has_value();
      t.replace(at.start, at.end, text, committing ? TextInput::StepKind::Compose : TextInput::StepKind::Typing, cx);
      // replace() leaves the step open after a Compose edit, so it is closed after the call, not
      // before.
      if (committing) t.merge_open_ = false;
    });
  }

  void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                      std::optional<ui::Utf16Range> selected) override {
    input_.update([&](TextInput& t, ui::Context<TextInput>& cx) {
      const TextRange at = target(t, range);
      t.replace(at.start, at.end, text, TextInput::StepKind::Compose, cx);
      // Taken from the head, since replace() may have folded "\r\n" into one space and made the
      // text shorter than what was passed in.
      const uint64_t end = t.head_;
      // replace() has already cleared the mark, so an empty text simply ends the composition.
      if (end > at.start) t.marked_ = TextRange{at.start, end};
      if (selected) {
        const std::string_view inserted = std::string_view(t.text_).substr(at.start, end - at.start);
        // The selection counts UTF-16 units from the start of the inserted text. With "日本"
        // inserted at byte 4 and a selection of 1 to 2, the units map to bytes 3 and 6, giving
        // anchor 7 and head 10.
        t.set_caret(at.start + base::utf16::to_utf8(inserted, selected->start),
                    at.start + base::utf16::to_utf8(inserted, selected->end));
      }
    });
  }

  void unmark_text() override {
    input_.update([](TextInput& t, ui::Context<TextInput>& cx) {
      t.marked_.reset();
      cx.notify();
    });
  }

  std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range) override {
    auto e = input_.upgrade();
    if (!e) return std::nullopt;
    const TextInput& t = e->read();
    const TextInput::Painted& p = *t.painted_;
    if (!p.line) return std::nullopt;
    const uint64_t at = base::utf16::to_utf8(t.text_, range.start);
    // While the placeholder shows, the painted line is not the text's, so its positions do not
    // apply and the caret stands at 0.
    const float x = p.placeholder ? 0 : p.line->x_for_index(at);
    return ui::Bounds{{p.bounds.left() - p.scroll + x, p.bounds.top()}, {kCaretWidth, p.line_height}};
  }

  std::optional<uint64_t> character_index_for_point(ui::Point point) override {
    auto e = input_.upgrade();
    if (!e || !e->read().painted_->line) return std::nullopt;
    const TextInput& t = e->read();
    return utf16(t, t.index_at(point.x));
  }

 private:
  static uint64_t utf16(const TextInput& t, uint64_t offset) { return base::utf16::from_utf8(t.text_, offset); }
  // A UTF-16 range as bytes: the end is never before the start.
  static TextRange bytes(const TextInput& t, ui::Utf16Range range) {
    const uint64_t start = base::utf16::to_utf8(t.text_, range.start);
    // In plain ASCII, a reversed range such as 5 to 3 becomes an empty one at 5, so the length
    // taken from it cannot wrap below zero.
    return {start, std::max(start, base::utf16::to_utf8(t.text_, range.end))};
  }
  // What an edit replaces: the given range, else the composition, else the selection.
  static TextRange target(const TextInput& t, std::optional<ui::Utf16Range> range) {
    if (range) return bytes(t, *range);
    if (t.marked_) return *t.marked_;
    return t.selection();
  }

  ui::WeakEntity<TextInput> input_;
};

// ---- The element that draws the text

namespace {

// How one frame shows an input.
struct Look {
  std::string shown;  // the text, or the placeholder while it is empty
  bool placeholder = false;
  TextRange selection;
  uint64_t head = 0;
  std::optional<TextRange> marked;
  bool focused = false;
  bool caret = false;
  Theme theme;
};

// One line of text in the inherited text style, scrolled sideways to keep the caret in view.
class Field final : public ui::Element {
 public:
  Field(Look look, std::shared_ptr<TextInput::Painted> painted, ui::FocusHandle focus,
        std::shared_ptr<ui::InputHandler> adapter)
      : look_(std::move(look)), painted_(std::move(painted)), focus_(focus), adapter_(std::move(adapter)) {}

  ui::LayoutId request_layout(ui::Window& window) override {
    // The inherited style is taken during layout and kept, so paint() shapes the text in the style
    // the height was computed from.
    style_ = window.text_style();
    ui::Style s;
    s.width = ui::Length::full();
    s.min_width = ui::px(0);
    s.height = ui::px(style_.line_height_px());
    return window.request_layout(s, {});
  }

  void prepaint(ui::Bounds, ui::Window&) override {}

  void paint(ui::Bounds bounds, ui::Window& window) override {
    // One handler per window and frame: only the focused input registers.
    if (look_.focused) window.handle_input(focus_, adapter_, bounds);
    const float lh = style_.line_height_px();
    // The whole text is shaped, not just the visible part, since caret and pointer positions are
    // looked up in this line.
    const ui::ShapedLinePtr line = ui::TextSystem::get().shape_line(look_.shown, style_.size, runs());
    const float caret_x = look_.placeholder ? 0 : line->x_for_index(look_.head);
    // Starting from the last frame's scroll keeps the text still while the caret moves within
    // view.
    float scroll = look_.placeholder ? 0 : painted_->scroll;
    const float width = bounds.size.width;
    if (caret_x < scroll) scroll = caret_x;
    // In a box 100 wide with scroll 0, a caret at 150 needs room up to 152 and gives a scroll of
    // 52.
    if (caret_x + kCaretWidth > scroll + width) scroll = caret_x + kCaretWidth - width;
    // After a deletion the line may be too short for the old scroll; the upper limit pulls it back
    // so that no gap opens at the right. A line that fits, caret included, gives 0.
    scroll = std::clamp(scroll, 0.f, std::max(0.f, line->width() + kCaretWidth - width));
    *painted_ = TextInput::Painted{line, bounds, lh, scroll, look_.placeholder};

    const float left = bounds.left() - scroll, top = bounds.top();
    window.with_content_mask(bounds, [&] {
      const TextRange sel = look_.selection;
      // The selection goes under the text, so it is painted first, and it is not shown while the
      // input lacks focus.
      if (look_.focused && !look_.placeholder && sel.end > sel.start) {
        const float x0 = line->x_for_index(sel.start), x1 = line->x_for_index(sel.end);
        window.paint_quad(
            ui::fill(ui::bounds(left + x0, top, x1 - x0, lh), look_.theme.accent.with_alpha(kSelectionAlpha)));
      }
      ui::paint_line(window, line, {left, top}, lh);
      if (look_.caret) {
        const float h = std::min(lh, std::ceil(style_.size * 1.25f));
        window.paint_quad(ui::fill(ui::bounds(left + caret_x, top + (lh - h) / 2, kCaretWidth, h), look_.theme.text));
      }
    });
  }

  void collect_text(std::string& out) const override {
    if (!look_.placeholder) out += look_.shown;
  }

 private:
  // The text in the theme's text colour with the composition underlined; the placeholder in muted.
  std::vector<ui::TextRun> runs() const {
    ui::TextRun run;
    run.font = ui::Font{style_.family, style_.weight, style_.italic};
    run.color = look_.placeholder ? look_.theme.muted : look_.theme.text;
    if (!look_.marked || look_.placeholder) {
      run.len = look_.shown.size();
      return {run};
    }
    std::vector<ui::TextRun> runs;
    auto add = [&](uint64_t len, bool underlined) {
      if (len == 0) return;
      ui::TextRun r = run;
      r.len = len;
      if (underlined) r.underline = ui::UnderlineStyle{look_.theme.text, 1, false};
      runs.push_back(r);
    };
    // The lengths are bytes and have to add up to the shown text: for 8 bytes with 3 to 6 marked,
    // the runs are 3, 3 and 2.
    add(look_.marked->start, false);
    add(look_.marked->end - look_.marked->start, true);
    add(look_.shown.size() - look_.marked->end, false);
    return runs;
  }

  Look look_;
  std::shared_ptr<TextInput::Painted> painted_;
  ui::FocusHandle focus_;
  std::shared_ptr<ui::InputHandler> adapter_;
  ui::Window::TextStyle style_;
};

// An action listener that runs fn on the input inside an update of it.
template <class A, class F>
void listen(ui::Div& d, const ui::WeakEntity<TextInput>& self, F fn) {
  d.on_action<A>([self, fn](const A& a, ui::Window&) {
    self.update([&](TextInput& t, ui::Context<TextInput>& cx) { fn(t, a, cx); });
  });
}

}  // namespace

// ---- The input

TextInput::TextInput(ui::Context<TextInput>& cx, std::string placeholder)
    : placeholder_(std::move(placeholder)),
      focus_(cx.app().focus_handle()),
      blink_start_(cx.app().clock().now()),
      painted_(std::make_shared<Painted>()),
      adapter_(std::make_shared<InputAdapter>(cx.weak_entity())) {
  // The colours are read from the kit's theme at each frame; a change of the theme asks for one.
  auto self = cx.weak_entity();
  theme_sub_ = cx.app().observe_global<Theme>(
      [self](ui::App&) { self.update([](TextInput&, ui::Context<TextInput>& c) { c.notify(); }); });
}

ui::Entity<TextInput> new_input(ui::App& app, std::string placeholder) {
  return app.make<TextInput>([&](ui::Context<TextInput>& cx) { return TextInput(cx, std::move(placeholder)); });
}

ui::AnyElement text_input(const ui::Entity<TextInput>& input) { return ui::view(input); }

ui::AnyElement TextInput::render(ui::Window& window, ui::Context<TextInput>& cx) {
  listen_for_focus(window, cx);
  const bool focused = focus_.is_focused(window);
  schedule_blink(focused, cx);

  Look look;
  look.placeholder = text_.empty();
  look.shown = look.placeholder ? placeholder_ : text_;
  look.selection = selection();
  look.head = head_;
  look.marked = marked_;
  look.focused = focused;
  look.caret = focused && caret_visible(cx.app().clock().now());
  look.theme = theme(cx.app());

  auto self = cx.weak_entity();
  ui::Div d = ui::div();
  d.key_context("Input").track_focus(focus_).cursor_text().w_full().min_w(0);
  d.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& e, ui::Window& w) {
    self.update([&](TextInput& t, ui::Context<TextInput>& c) { t.press(e, w, c); });
  });
  // A drag goes on outside the input, until the button comes up anywhere.
  d.on_any_mouse_event([self](const ui::MouseEvent& event, ui::DispatchPhase phase, ui::Window&) {
    if (phase != ui::DispatchPhase::Bubble) return;
    auto e = self.upgrade();
    // This listener also hears events outside the input, so it does nothing unless a press here
    // began a drag.
    if (!e || !e->read().dragging_) return;
    if (const auto* move = std::get_if<ui::MouseMoveEvent>(&event)) {
      const ui::Point at = move->position;
      if (move->dragging()) e->update([&](TextInput& t, ui::Context<TextInput>& c) { t.drag(at, c); });
    } else if (const auto* up = std::get_if<ui::MouseUpEvent>(&event); up && up->button == ui::MouseButton::Left) {
      e->update([](TextInput& t, ui::Context<TextInput>&) { t.dragging_ = false; });
    }
  });
  listen<Move>(d, self, [](TextInput& t, const Move& m, ui::Context<TextInput>& c) { t.move(m, c); });
  listen<Delete>(d, self, [](TextInput& t, const Delete& del, ui::Context<TextInput>& c) { t.erase(del, c); });
  listen<SelectAll>(d, self, [](TextInput& t, const SelectAll&, ui::Context<TextInput>& c) { t.select_all(c); });
  listen<Copy>(d, self, [](TextInput& t, const Copy&, ui::Context<TextInput>& c) { t.copy(c.app()); });
  listen<Cut>(d, self, [](TextInput& t, const Cut&, ui::Context<TextInput>& c) { t.cut(c); });
  listen<Paste>(d, self, [](TextInput& t, const Paste&, ui::Context<TextInput>& c) { t.paste(c); });
  listen<Undo>(d, self, [](TextInput& t, const Undo&, ui::Context<TextInput>& c) { t.undo(c); });
  listen<Redo>(d, self, [](TextInput& t, const Redo&, ui::Context<TextInput>& c) { t.redo(c); });
  // Enter leaves the text alone and is only reported; what it means is for the event's listener to
  // decide.
  listen<Enter>(d, self, [](TextInput&, const Enter& e, ui::Context<TextInput>& c) {
    c.emit(InputEvent{InputEvent::Kind::Enter, e.shift, e.secondary});
  });
  d.child(ui::AnyElement(std::make_unique<Field>(std::move(look), painted_, focus_, adapter_)));
  return ui::into_element(std::move(d));
}

// ---- Priming

void TextInput::set_text(std::string_view text, ui::Context<TextInput>& cx) {
  // Unlike an edit, this emits no Change event, so a Change listener can call it without setting
  // itself off again.
  text_ = editing::single_line(text);
  anchor_ = head_ = text_.size();
  marked_.reset();
  // Undo steps hold whole snapshots of the former text; with them dropped, undo cannot lead back
  // past this call.
  undo_.clear();
  redo_.clear();
  merge_open_ = false;
  blink_start_ = cx.app().clock().now();
  cx.notify();
}

void TextInput::focus(ui::Window& window, ui::Context<TextInput>& cx) {
  // Subscribed before the focus moves, so that this very change can be reported as a Focus event.
  listen_for_focus(window, cx);
  window.focus(focus_);
  restart_blink(cx);
}

void TextInput::restart_blink(ui::Context<TextInput>& cx) {
  blink_start_ = cx.app().clock().now();
  cx.notify();
}

void TextInput::select_all(ui::Context<TextInput>& cx) {
  marked_.reset();
  set_caret(0, text_.size());
  moved(cx);
}

bool TextInput::caret_visible(base::Instant now) const {
  const base::Nanos elapsed = now.saturating_since(blink_start_);
  if (elapsed < kBlinkHold) return true;
  // Counts whole phases since the hold: in the first (0) the caret is hidden, in the second (1) it
  // shows, and so on in turn.
  return (elapsed - kBlinkHold) / kBlinkPhase % 2 == 1;
}

// ---- Editing

void TextInput::move(const Move& m, ui::Context<TextInput>& cx) {
  // Without shift a selection collapses to the side of the arrow.
  const bool collapse = m.by == Unit::Char && !m.extend && anchor_ != head_;
  // With 2 to 5 selected, left gives 2 and right gives 5, whichever end is the head; word and line
  // moves start from the head instead.
  const uint64_t to = collapse ? (m.forward ? selection().end : selection().start) : reach(m.by, m.forward);
  marked_.reset();
  set_caret(m.extend ? anchor_ : to, to);
  moved(cx);
}

void TextInput::erase(const Delete& d, ui::Context<TextInput>& cx) {
  if (anchor_ != head_) {
    replace(selection().start, selection().end, "", StepKind::Other, cx);
    return;
  }
  const uint64_t to = reach(d.by, d.forward);
  // At the edge of the text nothing is removed, so no undo step and no Change event arise.
  if (to == head_) return;
  replace(std::min(to, head_), std::max(to, head_), "", StepKind::Other, cx);
}

uint64_t TextInput::reach(Unit by, bool forward) const {
  switch (by) {
    case Unit::Char: return forward ? editing::next_char(text_, head_) : editing::prev_char(text_, head_);
    case Unit::Word: return forward ? editing::next_word(text_, head_) : editing::prev_word(text_, head_);
    case Unit::Line: break;
  }
  return forward ? text_.size() : 0;
}

void TextInput::copy(ui::App& app) const {
  const TextRange s = selection();
  if (s.end > s.start) ui::Clipboard::get(app).write_text(text_.substr(s.start, s.end - s.start));
}

void TextInput::cut(ui::Context<TextInput>& cx) {
  if (anchor_ == head_) return;
  // Copied first, since replace() removes the text and collapses the selection.
  copy(cx.app());
  replace(selection().start, selection().end, "", StepKind::Other, cx);
}

void TextInput::paste(ui::Context<TextInput>& cx) {
  const ui::ClipboardItem item = ui::Clipboard::get(cx.app()).read();
  if (!item.text || item.text->empty()) return;
  const TextRange at = marked_ ? *marked_ : selection();
  replace(at.start, at.end, *item.text, StepKind::Other, cx);
}

void TextInput::undo(ui::Context<TextInput>& cx) { travel(undo_, redo_, true, cx); }
void TextInput::redo(ui::Context<TextInput>& cx) { travel(redo_, undo_, false, cx); }

void TextInput::travel(std::vector<Step>& from, std::vector<Step>& to, bool back, ui::Context<TextInput>& cx) {
  if (from.empty()) return;
  Step step = std::move(from.back());
  from.pop_back();
  // One step serves both ways: undo puts back its before, redo its after, and the step then moves
  // to the other stack.
  restore(back ? step.before : step.after);
  to.push_back(std::move(step));
  changed(cx);
}

void TextInput::restore(const Snapshot& s) {
  // The text comes first, because set_caret() limits both ends to its length.
  text_ = s.text;
  set_caret(s.anchor, s.head);
  marked_.reset();
  // Closing the step keeps the next typed letter from joining one made before the undo.
  merge_open_ = false;
}

void TextInput::replace(uint64_t start, uint64_t end, std::string_view text, StepKind kind,
                        ui::Context<TextInput>& cx) {
  const std::string line = editing::single_line(text);
  const bool at_caret = start == end && anchor_ == head_ && start == head_;
  Snapshot before = snapshot();
  text_.replace(start, end - start, line);
  anchor_ = head_ = start + line.size();
  marked_.reset();
  // A blank starts a new step and the letters after it join that step: "foo bar" typed quickly,
  // letter by letter, becomes "foo" and " bar", so one undo leaves "foo".
  const bool merges =
      kind == StepKind::Compose || (kind == StepKind::Typing && at_caret && !starts_with_white_space(line));
  // Must follow the change of text and caret, because record() takes the after snapshot from the
  // current state.
  record(std::move(before), kind, merges, cx);
  changed(cx);
}

void TextInput::record(Snapshot before, StepKind kind, bool merges, ui::Context<TextInput>& cx) {
  const base::Instant now = cx.app().clock().now();
  Step* top = undo_.empty() ? nullptr : &undo_.back();
  // Composition edits join without a time limit, while typing joins only within kUndoPause of the
  // step's last edit. An edit of another kind starts its own step.
  const bool join = merges && merge_open_ && top && top->kind == kind &&
                    (kind != StepKind::Typing || now.saturating_since(top->at) < kUndoPause);
  if (join) {
    // The step keeps its first before, so one undo goes back past the whole run.
    top->after = snapshot();
    // Renewed at each joined edit: the pause is measured from the last one, not from the start of
    // the run.
    top->at = now;
  } else {
    undo_.push_back(Step{std::move(before), snapshot(), now, kind});
    if (undo_.size() > kMaxSteps) undo_.erase(undo_.begin());
  }
  // Undone steps lead on from a text that this edit has replaced, so they cannot be redone any
  // more.
  redo_.clear();
  // After a deletion, cut or paste the step is closed, and what follows does not join it.
  merge_open_ = kind != StepKind::Other;
}

void TextInput::changed(ui::Context<TextInput>& cx) {
  blink_start_ = cx.app().clock().now();
  cx.emit(InputEvent{InputEvent::Kind::Change});
  cx.notify();
}

void TextInput::moved(ui::Context<TextInput>& cx) {
  // Moving the caret ends the typing run: letters typed after it form a new step.
  merge_open_ = false;
  blink_start_ = cx.app().clock().now();
  cx.notify();
}

void TextInput::set_caret(uint64_t anchor, uint64_t head) {
  anchor_ = std::min<uint64_t>(anchor, text_.size());
  head_ = std::min<uint64_t>(head, text_.size());
}

// ---- Focus, blink and mouse

void TextInput::listen_for_focus(ui::Window& window, ui::Context<TextInput>& cx) {
  if (focus_subs_.count(window.id())) return;
  auto self = cx.weak_entity();
  ui::Subscription in = window.on_focus_in(focus_, [self](ui::Window&) {
    self.update([](TextInput& t, ui::Context<TextInput>& c) {
      t.blink_start_ = c.app().clock().now();
      c.emit(InputEvent{InputEvent::Kind::Focus});
      c.notify();
    });
  });
  ui::Subscription out = window.on_focus_out(focus_, [self](ui::Window&) {
    self.update([](TextInput& t, ui::Context<TextInput>& c) {
      t.dragging_ = false;
      // Typing after the focus returns starts a new undo step, even within the pause.
      t.merge_open_ = false;
      c.emit(InputEvent{InputEvent::Kind::Blur});
      c.notify();
    });
  });
  focus_subs_.emplace(window.id(), std::make_pair(std::move(in), std::move(out)));
}

void TextInput::schedule_blink(bool focused, ui::Context<TextInput>& cx) {
  if (!focused) {
    blink_ = ui::Task();
    return;
  }
  // One timer, due at the next flip of the caret; it asks for the frame that draws the flip.
  const base::Instant now = cx.app().clock().now();
  const base::Nanos elapsed = now.saturating_since(blink_start_);
  // Time from the blink's start to the next flip. At 2.5 phases past the hold the division gives
  // 2, so the flip is due at the hold plus 3 phases.
  const base::Nanos next =
      elapsed < kBlinkHold ? kBlinkHold : kBlinkHold + kBlinkPhase * ((elapsed - kBlinkHold) / kBlinkPhase + 1);
  const base::Instant due = blink_start_.saturating_add(next);
  // Frames drawn for other reasons within the same phase keep the running timer.
  if (!blink_.finished() && due == blink_due_) return;
  blink_due_ = due;
  // Rounded up, because a timer firing before the flip would ask for a frame that shows no change.
  const double ms = std::ceil(double(due.saturating_since(now)) / double(base::kMillisecond));
  blink_ = cx.after(ms, [](TextInput&, ui::Context<TextInput>& c) { c.notify(); });
}

uint64_t TextInput::index_at(float x) const {
  const Painted& p = *painted_;
  if (!p.line || p.placeholder) return 0;
  // With the box at 20 and the text scrolled by 30, a pointer at 50 is 60 into the line.
  return p.line->closest_index_for_x(x - p.bounds.left() + p.scroll);
}

void TextInput::press(const ui::MouseDownEvent& e, ui::Window& window, ui::Context<TextInput>& cx) {
  listen_for_focus(window, cx);
  window.focus(focus_);
  marked_.reset();
  const uint64_t at = index_at(e.position.x);
  if (e.click_count >= 3) {
    set_caret(0, text_.size());
  } else if (e.click_count == 2) {
    const auto [start, end] = editing::word_at(text_, at);
    set_caret(start, end);
  } else {
    set_caret(e.modifiers.shift ? anchor_ : at, at);
  }
  // A drag follows a single press only, so moving the pointer after a double or triple click keeps
  // the word or the whole text selected.
  dragging_ = e.click_count == 1;
  moved(cx);
}

void TextInput::drag(ui::Point p, ui::Context<TextInput>& cx) {
  const uint64_t at = index_at(p.x);
  // Pointer moves that yield the same offset leave the caret's blink alone and ask for no frame.
  if (at == head_) return;
  set_caret(anchor_, at);
  moved(cx);
}

}  // namespace kit
