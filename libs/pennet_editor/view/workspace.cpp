// The editor's side of the workspace: leaving a note, following a move, the conflict banner's buttons, the
// window's record in the Store and the format bar's pin; and the workspace port the application installs.
#include <cmath>
#include <utility>

#include "base/fs.h"
#include "pennet_doc/draft.h"
#include "pennet_doc/file.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

uint64_t wall_ms(const base::Clock& clock) { return static_cast<uint64_t>(std::max<int64_t>(0, clock.wall_ms())); }

// The start offset of the row shown first, clamped to the last row.
Offset top_offset(const state::Document& doc, uint64_t top_row) {
  const uint64_t rows = doc.row_count();
  if (rows == 0) return 0;
  const state::DocRow row = doc.row(std::min(top_row, rows - 1));
  switch (row.tag) {
    case state::DocRow::Tag::Block: return doc.blocks()[row.block].line_start;
    case state::DocRow::Tag::Blank: return row.start;
    case state::DocRow::Tag::Caret: break;
  }
  return row.caret;
}

// An auto-named note emptied to blank goes with the switch, but only while nothing else could be lost: no
// conflicts pending, the file last seen holding exactly the blank text, and the disk still holding it. A
// note another program wrote to meanwhile is kept like any other.
bool may_delete_blank(const std::optional<sync::FileSync>& s, const std::string& text) {
  if (!s || !s->conflicts.empty() || s->base != text) return false;
  auto disk = pennet_doc::file::read(s->path);
  return disk && disk->text == s->base;
}

}  // namespace

void Editor::leave_document(ui::App& app) {
  const base::Clock& clock = view::clock(app);
  make_note_file(app);
  save_on_quit(app);
  if (!path) return;
  if (auto_named && nav::is_blank(doc.text()) && may_delete_blank(sync, doc.text())) {
    (void)base::fs::remove_file(*path);
    store::Store& store = store::ensure(app);
    store.session.removed(*path);
    store::save_session(store);
    // The note is gone: a second leave (quit, then the window's release) must not record it again.
    path.reset();
    sync.reset();
    return;
  }
  session::keep_seen(*path, doc.text());
  Place place;
  place.caret = doc.head();
  place.top = top_offset(doc, page.top_row());
  // A scroll offset that is not a number would poison the session file; it counts as none.
  place.dy = std::isfinite(page.top_dy()) ? page.top_dy() : 0.0f;
  place.seen = wall_ms(clock);
  store::Store& store = store::ensure(app);
  store.session.places[*path] = place;
  store::save_session(store);
}

void Editor::moved_to(const std::string& old_path, const std::string& new_path, ui::Context<Editor>& cx) {
  store::Store& store = store::ensure(cx.app());
  store.session.moved(old_path, new_path);
  store::save_session(store);
  follow_move(old_path, new_path);
  // Every other window on a note under the old path follows too, so that none of them keeps saving to a
  // path that no longer exists.
  for (const auto& [window, other] : nav::editor_windows(cx.app())) {
    if (other.id() == cx.entity_id()) continue;
    other.update([&](Editor& e, ui::Context<Editor>& ocx) {
      if (!e.follow_move(old_path, new_path)) return;
      e.remember_window(ocx);
      e.rescan(ocx);
      ocx.notify();
    });
  }
  remember_window(cx);
  rescan(cx);
  cx.notify();
}

bool Editor::follow_move(const std::string& old_path, const std::string& new_path) {
  history_.reroot(old_path, new_path);
  if (!path || !base::fs::starts_with(*path, old_path)) return false;
  std::string moved = session::reroot(*path, old_path, new_path);
  if (moved == *path) return false;
  path = moved;
  if (sync) sync->moved(std::move(moved));
  return true;
}

void Editor::use_theirs(ui::Context<Editor>& cx) {
  if (sync) {
    sync->use_theirs(doc);
    notice_strip.clear();
  }
  // The settled text counts as the user's edit: it is saved at the next tick.
  after_edit(cx);
}

void Editor::keep_mine(ui::Context<Editor>& cx) {
  if (sync) {
    sync->keep_mine();
    notice_strip.clear();
  }
  cx.notify();
}

void Editor::remember_window(ui::Context<Editor>& cx) {
  WindowState state;
  state.folder = sidebar_.folder_path();
  state.file = path;
  state.sidebar = sidebar_.shown();
  store::remember(cx.app(), cx.entity_id(), std::move(state));
}

void Editor::toggle_format(ui::Context<Editor>& cx) {
  if (store::session(cx.app()).format_pinned) {
    store::Store& store = store::ensure(cx.app());
    store.session.format_pinned = false;
    store::save_session(store);
    format_bar.set_shown(false);
  } else {
    format_bar.set_shown(!format_bar.shown());
  }
  cx.notify();
}

void Editor::pin_format(ui::Context<Editor>& cx) {
  const bool pinned = !store::session(cx.app()).format_pinned;
  store::Store& store = store::ensure(cx.app());
  store.session.format_pinned = pinned;
  store::save_session(store);
  format_bar.set_shown(pinned);
  cx.notify();
}

void Editor::rescan(ui::Context<Editor>& cx) {
  if (const auto sidebar_port = services(cx.app()).sidebar) sidebar_port->rescan(*this, cx);
}

namespace {

// The port over the Editor's own operations, the Store and FileSync.
class FileWorkspace final : public Workspace {
 public:
  explicit FileWorkspace(const base::Clock& clock) : clock_(clock) {}

  Opened open_note(const std::string& path, std::string text) override {
    sync::Opening o = sync::FileSync::open(path, std::move(text), pennet_doc::draft::default_dir(), clock_);
    return {std::move(o.sync), std::move(o.text), std::move(o.outcome)};
  }
  void tick(Editor& editor, EditorContext& cx) override { editor.tick_once(cx); }
  void leave_document(Editor& editor, ui::App& app) override { editor.leave_document(app); }
  void release(Editor& editor, ui::App& app) override { store::forget(app, editor.entity_id); }
  bool format_pinned(ui::App& app) const override { return store::session(app).format_pinned; }
  std::optional<sync::Outcome> autosave(Editor& editor, bool forced) override {
    if (!editor.sync) return std::nullopt;
    return editor.sync->autosave(editor.doc, forced);
  }
  void use_theirs(Editor& editor, EditorContext& cx) override { editor.use_theirs(cx); }
  void keep_mine(Editor& editor, EditorContext& cx) override { editor.keep_mine(cx); }
  void remember_window(Editor& editor, EditorContext& cx) override { editor.remember_window(cx); }
  void new_note(Editor& editor, ui::Window& window, EditorContext& cx) override { editor.new_note(window, cx); }
  void go_back(Editor& editor, ui::Window& window, EditorContext& cx) override { editor.go_back(window, cx); }
  void go_forward(Editor& editor, ui::Window& window, EditorContext& cx) override { editor.go_forward(window, cx); }
  void toggle_format(Editor& editor, EditorContext& cx) override { editor.toggle_format(cx); }
  void pin_format(Editor& editor, EditorContext& cx) override { editor.pin_format(cx); }

 private:
  const base::Clock& clock_;
};

}  // namespace

std::shared_ptr<Workspace> make_workspace(const base::Clock& clock) { return std::make_shared<FileWorkspace>(clock); }

}  // namespace pennet_editor::view
