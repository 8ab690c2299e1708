// The quick-open panel: opening it with its candidates and heading read, its rows, the selection, choosing
// a row and closing; and the port the editor reaches it through.
#include <algorithm>

#include "base/fs.h"
#include "kit/icon.h"
#include "kit/input.h"
#include "pennet_editor/session.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/actions.h"
#include "pennet_editor/view/chrome.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/quick.h"
#include "pennet_editor/view/store.h"
#include "pennet_editor/view/time.h"
#include "ui/div.h"
#include "ui/window.h"

namespace pennet_editor::view::quick {

namespace {

// The root of the window's listed folder: its scanned root once there is one.
std::optional<std::string> folder_root(const Editor& e) {
  const FolderView* listed = e.sidebar().folder();
  if (!listed) return std::nullopt;
  return listed->tree ? listed->tree->root : listed->path;
}

// The panel's candidates: the folder's notes as last scanned and the recent notes, then their headings,
// read in the background. Called when the panel opens and again whenever the folder's scan changes, so a
// panel opened before the first scan finished still finds the folder's notes.
void list_notes(Editor& e, EditorContext& cx) {
  // A panel must be open here, since the pointer is used unchecked: open() installs the panel
  // before calling this, and folder_scanned() tests for one.
  Panel& p = *e.quick().panel();
  ui::App& app = cx.app();
  std::optional<Listed> listed;
  if (const FolderView* folder = e.sidebar().folder())
    listed = Listed{*folder_root(e), folder->tree ? &*folder->tree : nullptr, file_label(*folder)};
  p.docs = gather(listed, store::session(app).recent_files, [](std::string_view path) { return session::tilde(path); });
  // The kept forms are derived from `docs` and ranked together with them, so they have to be
  // rebuilt whenever `docs` is replaced.
  p.kept.keep_docs(p.docs);

  ReadList list = read_list(p.docs, folder_root(e), e.path);
  // The open note's headings come from the text in memory, so unsaved edits count.
  if (e.path) list.open_heads = headings(*e.path, e.doc.text(), e.note_title());
  // A read still running for the previous listing stops, and its headings land nowhere; the headings
  // already shown stay until the new read delivers.
  p.stop->store(true);
  // The old flag is not reset but replaced, because the previous read still holds it and must go
  // on seeing true.
  p.stop = std::make_shared<std::atomic<bool>>(false);
  // The lambdas share ownership of the flag, so the background read can still test it after the
  // panel is gone.
  auto stop = p.stop;
  // The background part owns its list and touches no editor state. The delivery gets the editor
  // anew and looks up the panel itself, as it may have been closed or listed again meanwhile.
  p.read = cx.background<std::vector<Head>>([list = std::move(list), stop] { return read_headings(list, *stop); },
                                            [stop](Editor& ed, EditorContext& ecx, std::vector<Head> heads) {
                                              // Only the panel that started the read takes its headings.
                                              Panel* open = ed.quick().panel();
                                              // The flag's address identifies the read: a new
                                              // listing gives the panel a new flag, and a newly
                                              // opened panel has its own.
                                              if (!open || open->stop != stop) return;
                                              // The lowered forms are made before the move on the
                                              // next line, which leaves `heads` without its
                                              // contents.
                                              open->kept.keep_heads(heads);
                                              open->heads = std::move(heads);
                                              refilter(ed, ecx);
                                            });
  // The note rows appear at once, without waiting for the headings; the delivery above filters
  // again when they arrive.
  refilter(e, cx);
}

}  // namespace

uint64_t first_shown(uint64_t selected, uint64_t visible) {
  // Zero visible rows count as one, which also keeps n - 1 from wrapping around.
  const uint64_t n = std::max<uint64_t>(visible, 1);
  // The window moves only as far as needed to keep the selection on its last row. With 8 rows
  // visible, selections 0 to 7 start at 0, 8 starts at 1 and 10 starts at 3.
  return selected >= n ? selected - (n - 1) : 0;
}

void open(Editor& e, ui::Window& window, EditorContext& cx, std::shared_ptr<const Hooks> hooks) {
  // Opening twice keeps the panel as it is, with its query, rows and first hooks; the hooks passed
  // this time are dropped.
  if (const Panel* shown = e.quick().panel()) {
    focus_input(shown->input, window);
    return;
  }
  e.close_menu(cx);
  ui::App& app = cx.app();
  auto panel = std::make_shared<Panel>();
  panel->hooks = std::move(hooks);
  // The id is stored rather than a pointer, so later uses look the window up and do nothing if it
  // is gone.
  panel->window = window.id();
  panel->input = kit::new_input(app, std::string(kPlaceholder));
  // The panel holds the subscription, so the input's events stop reaching the editor once the
  // panel is destroyed.
  panel->subscription =
      cx.subscribe<kit::InputEvent>(panel->input, [](Editor& ed, EditorContext& ecx, const kit::InputEvent& ev) {
        if (ev.kind == kit::InputEvent::Kind::Change) {
          refilter(ed, ecx);
        } else if (const Panel* open = ed.quick().panel(); ev.kind == kit::InputEvent::Kind::Enter && open) {
          // Enter chooses the selected row, whatever modifiers came with it.
          if (ui::Window* w = ecx.app().window(open->window)) choose(ed, std::nullopt, *w, ecx);
        }
      });
  focus_input(panel->input, window);

  // The panel has to be in place before list_notes(), which fetches it from the editor. `panel` is
  // moved from here and must not be used afterwards.
  e.quick().open(std::move(panel));
  list_notes(e, cx);
}

void folder_scanned(Editor& e, EditorContext& cx) {
  if (e.quick().is_open()) list_notes(e, cx);
}

void refilter(Editor& e, EditorContext& cx) {
  Panel* p = e.quick().panel();
  if (!p) return;
  const FolderView* folder = e.sidebar().folder();
  const std::string label = folder ? file_label(*folder) : "this document";
  // One arm is a temporary, so the conditional yields a copy, which the reference keeps alive to
  // the end of the function. Without hooks it is an empty function.
  const TimeLabel& time_label = p->hooks ? p->hooks->time_label : TimeLabel{};
  Ranked ranked = rank(p->docs, p->heads, p->kept, p->input.read().text(), e.path, label, time_label);
  p->title = std::move(ranked.title);
  p->hits = std::move(ranked.hits);
  // The new rows may be fewer or in another order, so the old index could lie past the end or on a
  // different note. The selection therefore returns to the top after each keystroke, folder scan
  // and heading delivery.
  p->selected = 0;
  cx.notify();
}

void close(Editor& e, EditorContext& cx) {
  const Panel* p = e.quick().panel();
  if (!p) return;
  // The id is copied out first, because closing drops the panel that `p` points to.
  const uint64_t window = p->window;
  e.quick().close();
  if (ui::Window* w = cx.app().window(window)) w->focus(e.focus);
  cx.notify();
}

void choose(Editor& e, std::optional<uint64_t> row, ui::Window& window, EditorContext& cx) {
  const Panel* p = e.quick().panel();
  if (!p) return;
  const uint64_t i = row.value_or(p->selected);
  // This also covers an empty list, where `selected` is 0: Enter then does nothing and the panel
  // stays open.
  if (i >= p->hits.size()) return;
  // The row is copied, not referenced, since close() below drops the panel along with its rows.
  const Hit hit = p->hits[i];
  // Holding the hooks here keeps them alive after the panel is gone, for the deferred call too.
  // Without any, an empty set stands in and the tests on its functions fail.
  const auto hooks = p->hooks ? p->hooks : std::make_shared<const Hooks>();
  // The panel closes before any hook runs, so the page has the focus back by the time a hook moves
  // the caret or opens a note.
  close(e, cx);
  // This test precedes the folder test because the open note may also lie in the folder, and would
  // then be opened again instead of scrolled. Choosing its note row, which has no offset, just
  // closes the panel.
  if (e.path && same_path(*e.path, hit.path)) {
    if (hit.offset && hooks->jump_to_heading) hooks->jump_to_heading(e, *hit.offset, window, cx);
    return;
  }
  // Without a listed folder there is no root, so every note but the open one goes through window
  // navigation.
  if (const auto root = folder_root(e); root && base::fs::starts_with(hit.path, *root)) {
    if (hooks->go_to_file) hooks->go_to_file(e, hit.path, hit.offset, window, cx);
    return;
  }
  // Another window may open or come forward: that waits until this update is over.
  cx.app().defer([hooks, path = hit.path, offset = hit.offset](ui::App& app) {
    // Path and offset were copied into the lambda, as `hit` no longer exists when it runs.
    if (hooks->open_file) hooks->open_file(path, offset, app);
  });
}

void step(Editor& e, bool down, EditorContext& cx) {
  Panel* p = e.quick().panel();
  // The empty list has to be turned away here, or the modulo below would divide by zero.
  if (!p || p->hits.empty()) return;
  const uint64_t n = std::min<uint64_t>(p->hits.size(), kMaxHits);
  // Moving up adds n - 1 instead of subtracting 1, which would wrap the unsigned index at 0. With
  // 5 rows, up from 0 gives (0 + 4) % 5 = 4, and down from 4 gives 0.
  p->selected = down ? (p->selected + 1) % n : (p->selected + n - 1) % n;
  cx.notify();
}

namespace {

// One footer hint: the key glyph, then what it does.
ui::AnyElement hint(const Tokens& t, std::string glyph, std::string label) {
  return ui::into_element(ui::div()
                              .flex_row()
                              .items_center()
                              .gap(4)
                              .child(ui::div().text_color(t.color.text).font_weight(500).child(std::move(glyph)))
                              .child(std::move(label)));
}

std::vector<ui::Emphasis> emphasis(const std::vector<Range>& ranges) {
  std::vector<ui::Emphasis> out;
  out.reserve(ranges.size());
  // The ranges are byte offsets into the row's text and pass through unchanged; weight 700 stands
  // out against the 500 that render() gives the rest of the name.
  for (const auto& r : ranges) out.push_back({r.start, r.end, 700});
  return out;
}

}  // namespace

ui::AnyElement render(Editor& e, ui::Window&, EditorContext& cx, const Tokens& t, float width) {
  Panel* p = e.quick().panel();
  if (!p) return nullptr;
  const auto self = cx.weak_entity();
  const uint64_t window_id = p->window;
  // Handlers run after this function has returned, so they capture the weak editor handle and the
  // window's id, never the references passed in. The inner lambda accepts and ignores whatever
  // arguments an event brings, so one wrapper serves clicks, actions and mouse presses.
  auto with_editor = [self, window_id](auto fn) {
    return [self, window_id, fn](auto&&...) {
      self.update([&](Editor& ed, EditorContext& ecx) {
        if (ui::Window* w = ecx.app().window(window_id)) fn(ed, *w, ecx);
      });
    };
  };

  const uint64_t n = std::max<uint64_t>(t.quick.visible, 1);
  const uint64_t count = p->hits.size();
  // Capping `first` at `count` keeps the subtraction on the next line from wrapping. With 10 hits,
  // 8 visible rows and row 9 selected, `first` is 2 and `shown` is 8.
  const uint64_t first = std::min(first_shown(p->selected, n), count);
  const uint64_t shown = std::min(n, count - first);

  ui::Div list;
  list.flex_col().p(8);
  // A title ending in "…" is shown even with no rows; with any other title an empty list reads
  // "Nothing matches". The test depends on the wording of the titles rank() returns.
  const bool titled = count > 0 || p->title.ends_with("…");
  list.child(ui::div()
                 .px(10)
                 .pb(6)
                 .text_size(t.quick.detail)
                 .text_color(t.color.muted)
                 .child(titled ? p->title : std::string("Nothing matches")));
  // `i` is the index in the full list, not the slot on screen, so it can be compared with
  // `selected` and handed to choose() as it is.
  for (uint64_t i = first; i < first + shown; ++i) {
    const Hit& h = p->hits[i];
    const bool on = i == p->selected;
    ui::Div row;
    row.id("quick-row", i)
        .min_h(t.quick.row)
        .py(4)
        .px(10)
        .rounded(7)
        .flex_col()
        .justify_center()
        .cursor_pointer()
        .on_click(with_editor([i](Editor& ed, ui::Window& w, EditorContext& ecx) { choose(ed, i, w, ecx); }));
    if (on) row.bg(t.color.hover);
    row.child(ui::div()
                  .flex_row()
                  .items_center()
                  .justify_between()
                  .gap(16)
                  .child(ui::div()
                             .flex_1()
                             .truncate()
                             .text_size(t.quick.text)
                             .font_weight(500)
                             .child(ui::emphasized_text(h.text, emphasis(h.ranges))))
                  .child(ui::div().flex_none().text_size(t.quick.detail).text_color(t.color.muted).child(h.detail)));
    // Only the selected row shows its snippet. That makes it taller than the others, which is why
    // rows have a minimum height and not a fixed one.
    if (on && h.snippet)
      row.child(ui::div().truncate().text_size(t.quick.detail + 1).text_color(t.color.muted).child(*h.snippet));
    list.child(std::move(row));
  }

  ui::Div footer;
  footer.flex_row()
      .items_center()
      .gap(18)
      .pt(10)
      .pb(10)
      .px(16)
      .border_t(1)
      .border_color(t.color.line)
      .text_size(t.quick.detail)
      .text_color(t.color.muted)
      .child(hint(t, "↩", "open"))
      .child(hint(t, "↑ ↓", "choose"))
      .child(hint(t, "#", "a heading"))
      .child("Recent includes other folders");

  // The panel is centred but stays at least 16 from the left edge: a window 1000 wide and a panel
  // 600 wide give 200, while a window narrower than the panel gives 16.
  return ui::into_element(
      kit::surface(ui::div(), popup_look(t, t.quick.radius, kit::Elevation::Floating))
          .id("quick-open")
          .key_context("QuickOpen")
          .absolute()
          .left(std::max((width - t.quick.width) * 0.5f, 16.0f))
          .top(t.quick.top)
          .w(t.quick.width)
          .flex_col()
          .overflow_hidden()
          .occlude()
          .on_action<QuickUp>(with_editor([](Editor& ed, ui::Window&, EditorContext& ecx) { step(ed, false, ecx); }))
          .on_action<QuickDown>(with_editor([](Editor& ed, ui::Window&, EditorContext& ecx) { step(ed, true, ecx); }))
          .on_mouse_down_out(with_editor([](Editor& ed, ui::Window&, EditorContext& ecx) { close(ed, ecx); }))
          .child(ui::div()
                     .h(t.quick.input)
                     .flex_row()
                     .items_center()
                     .gap(10)
                     .px(14)
                     .border_b(1)
                     .border_color(t.color.line)
                     .child(kit::icon("icons/search.svg", t.quick.input_text, t.color.muted))
                     .child(ui::div().flex_1().text_size(t.quick.input_text).child(kit::text_input(p->input))))
          .child(std::move(list))
          .child(std::move(footer)));
}

namespace {

// The editor's quick-open port over the functions above.
class Port final : public view::QuickOpen {
 public:
  // One constant set of hooks is shared by all panels opened through this port.
  explicit Port(Hooks hooks) : hooks_(std::make_shared<const Hooks>(std::move(hooks))) {}
  ui::AnyElement render(Editor& e, ui::Window& w, EditorContext& cx, const Tokens& t, float width) override {
    // The qualifier is needed: inside the class a plain `render` would find this member instead of
    // the free function. The same holds for the calls below.
    return quick::render(e, w, cx, t, width);
  }
  void open(Editor& e, ui::Window& w, EditorContext& cx) override { quick::open(e, w, cx, hooks_); }
  bool is_open(const Editor& e) const override { return e.quick().is_open(); }
  void close(Editor& e, EditorContext& cx) override { quick::close(e, cx); }
  void folder_scanned(Editor& e, EditorContext& cx) override { quick::folder_scanned(e, cx); }

 private:
  std::shared_ptr<const Hooks> hooks_;
};

}  // namespace

Hooks editor_hooks() {
  Hooks h;
  // The clock is read on each call, so a label tells the age at the time the rows were last
  // computed, not when the panel opened.
  h.time_label = [](pennet_doc::FileTime modified) { return relative_time(modified, base::system_clock()); };
  h.jump_to_heading = [](Editor& e, uint64_t offset, ui::Window& window, EditorContext& cx) {
    e.jump_to_heading(offset, window, cx);
  };
  h.go_to_file = [](Editor& e, const std::string& path, std::optional<uint64_t> offset, ui::Window& window,
                    EditorContext& cx) { e.go_to_file(path, offset, window, cx); };
  // This one takes the application and no editor, because choose() defers it until the editor's
  // update is over.
  h.open_file = [](const std::string& path, std::optional<uint64_t> offset, ui::App& app) {
    nav::open_file(path, offset, app);
  };
  return h;
}

std::shared_ptr<view::QuickOpen> make_port(Hooks hooks) { return std::make_shared<Port>(std::move(hooks)); }

}  // namespace pennet_editor::view::quick
