// Note switching inside a window: the back/forward history of spots, jumps to a note or a spot, the
// new-note command, entering a note (its place, the lines changed while away, the recent lists) and the
// sidebar's folder with its changed-note marks.
#include <algorithm>
#include <utility>

#include "base/fs.h"
#include "base/log.h"
#include "base/utf8.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

uint64_t wall_ms(const base::Clock& clock) { return static_cast<uint64_t>(std::max<int64_t>(0, clock.wall_ms())); }

bool same_path(std::string_view a, std::string_view b) { return session::PathEq{}(a, b); }

// Opens the note in a window of its own, for an editor whose untitled writing must stay where it is.
void open_beside(std::string note, std::string text, ui::App& app) {
  ui::Window& window = ui::Window::open<Editor>(
      app, window_options(note), [&](ui::Window&, EditorContext& cx) { return Editor(std::move(text), note, cx); });
  auto editor = window.root<Editor>();
  if (!editor) {
    base::log::get("pennet_editor::view::files")->error("could not open a window: {}", "the window has no editor");
    return;
  }
  editor->update([&](Editor& e, EditorContext& cx) {
    e.enter_document(cx);
    e.focus.focus(window);
  });
  window.activate();
}

bool is_regular_file(const std::string& path) {
  const auto meta = base::fs::metadata(path);
  return meta && meta->type == base::fs::FileType::Regular;
}

// The row holding `offset` shown first, from its top: the view does not scroll on to the caret.
void show_row_at_top(Editor& e, Offset offset) { e.page.show_at_top(e.doc.row_of(offset)); }

// Caret at the offset: clamped, moved back to a character boundary, no selection, no composition.
void put_caret(Editor& e, Offset offset) {
  e.doc.place_caret(offset);
  e.doc.set_marked(std::nullopt);
}

// Moves the last spot of `from` to where the user goes, leaving `current` on `to`.
std::optional<Spot> step(std::vector<Spot>& from, std::vector<Spot>& to, std::optional<Spot> current) {
  if (from.empty()) return std::nullopt;
  Spot spot = std::move(from.back());
  from.pop_back();
  if (current) to.push_back(std::move(*current));
  return spot;
}

// Where the editor stands now; an untitled note leaves no spot.
std::optional<Spot> current_spot(const Editor& e) {
  if (!e.path) return std::nullopt;
  return Spot{*e.path, e.doc.head()};
}

}  // namespace

void History::push(Spot spot) {
  if (!back_.empty() && back_.back().offset == spot.offset && same_path(back_.back().path, spot.path)) return;
  back_.push_back(std::move(spot));
  forward_.clear();
}

std::optional<Spot> History::step_back(std::optional<Spot> current) {
  return step(back_, forward_, std::move(current));
}

std::optional<Spot> History::step_forward(std::optional<Spot> current) {
  return step(forward_, back_, std::move(current));
}

void History::clear() {
  back_.clear();
  forward_.clear();
}

void History::reroot(const std::string& old_path, const std::string& new_path) {
  for (auto* stack : {&back_, &forward_})
    for (Spot& spot : *stack) spot.path = session::reroot(spot.path, old_path, new_path);
}

void Editor::jump_to(Offset offset) {
  put_caret(*this, offset);
  show_row_at_top(*this, doc.head());
  page.set_goal_x(std::nullopt);
}

bool Editor::unsaved_untitled() const { return !path && !new_in && !nav::is_blank(doc.text()); }

void Editor::push_history() {
  if (auto spot = current_spot(*this)) history_.push(std::move(*spot));
}

void Editor::go_back(ui::Window& window, EditorContext& cx) {
  if (auto spot = history_.step_back(current_spot(*this))) go_to_spot(*spot, window, cx);
}

void Editor::go_forward(ui::Window& window, EditorContext& cx) {
  if (auto spot = history_.step_forward(current_spot(*this))) go_to_spot(*spot, window, cx);
}

void Editor::go_to_spot(const Spot& spot, ui::Window& window, EditorContext& cx) {
  if (path && same_path(spot.path, *path)) {
    jump_to(spot.offset);
    focus.focus(window);
    cx.notify();
    return;
  }
  // A spot whose note is gone was taken off its stack already: it is dropped.
  if (!is_regular_file(spot.path)) return;
  page.set_pending_jump(spot.offset);
  open_file(spot.path, window, cx);
}

void Editor::go_to_file(const std::string& note, std::optional<Offset> jump, ui::Window& window, EditorContext& cx) {
  if (path && same_path(note, *path)) {
    if (jump) {
      push_history();
      jump_to(*jump);
      cx.notify();
    }
    focus.focus(window);
    return;
  }
  push_history();
  page.set_pending_jump(jump);
  open_file(note, window, cx);
}

void Editor::open_file(const std::string& note, ui::Window& window, EditorContext& cx) {
  if (const auto sidebar_port = services(cx.app()).sidebar) sidebar_port->open_file(*this, note, window, cx);
}

void Editor::load_note(std::string note, std::string text, ui::Window& window, EditorContext& cx) {
  ui::App& app = cx.app();
  const base::Clock& clock = view::clock(app);
  // The note shown already, reached by another spelling of its path: only the jump is taken.
  if (shows_note(note)) {
    if (auto jump = page.take_pending_jump()) {
      jump_to(*jump);
      cx.notify();
    }
    if (!rename_field_.is_open()) focus.focus(window);
    return;
  }
  if (unsaved_untitled()) {
    open_beside(std::move(note), std::move(text), app);
    return;
  }

  auto jump = page.take_pending_jump();
  leave_document(app);
  reset_view(window);
  page.set_pending_jump(jump);

  Opened opened;
  if (const auto workspace = services(app).workspace) opened = workspace->open_note(note, std::move(text));
  else opened.text = std::move(text);
  doc = state::Document(std::move(opened.text), clock);
  sync = std::move(opened.sync);
  notice_strip.clear();
  if (opened.outcome) notice_strip.show(std::move(*opened.outcome), clock.now());
  seen_revision = 0;

  sidebar_.expand_to(note);
  path = std::move(note);
  // The matches were the old note's: they are found again in the new text.
  if (find_bar.is_open()) find_bar.forget_hits();
  enter_document(cx);
  // A rename field opened by the double click that started this load keeps the focus.
  if (!rename_field_.is_open()) focus.focus(window);
  cx.notify();
}

bool Editor::shows_note(const std::string& note) const { return path && same_path(*path, note); }

std::optional<std::string> Editor::note_folder() const { return path ? folder_of(*path) : std::nullopt; }

void Editor::let_go_of_file() {
  sync.reset();
  path.reset();
}

bool Editor::text_on_disk() const { return sync && sync->conflicts.empty() && doc.text_equals(sync->base); }

void Editor::renamed_by_user(const std::string& old_path, const std::string& new_path, EditorContext& cx) {
  if (shows_note(old_path)) auto_named = false;
  moved_to(old_path, new_path, cx);
}

void Editor::new_note(ui::Window& window, EditorContext& cx) {
  ui::App& app = cx.app();
  std::optional<std::string> in;
  if (path) in = base::fs::parent(*path);
  else if (new_in) in = new_in;
  else if (auto listed = sidebar_.folder_path()) in = listed;
  else if (const Session& s = store::session(app); s.notes) in = s.notes;
  else in = session::default_notes();

  // Already on a fresh note.
  if (!path && new_in && nav::is_blank(doc.text())) {
    focus.focus(window);
    return;
  }
  if (unsaved_untitled()) {
    nav::open_window(in, std::nullopt, std::nullopt, std::nullopt, app);
    return;
  }
  push_history();
  leave_document(app);
  // Its file could not be made (the reason is shown): the writing stays here and is named at a later tick.
  if (!path && !nav::is_blank(doc.text())) {
    nav::open_window(in, std::nullopt, std::nullopt, std::nullopt, app);
    return;
  }
  reset_view(window);
  start_note(std::move(in), app);
  remember_window(cx);
  focus.focus(window);
  mark_changed(cx);
  cx.notify();
}

void Editor::start_note(std::optional<std::string> folder_path, ui::App& app) {
  path.reset();
  sync.reset();
  new_in = std::move(folder_path);
  auto_named = true;
  doc = state::Document("# ", view::clock(app));
  put_caret(*this, 2);
  seen_revision = doc.revision();
  page.clear_changed();
}

void Editor::enter_document(EditorContext& cx) {
  ui::App& app = cx.app();
  const base::Clock& clock = view::clock(app);
  page.clear_changed();
  if (!path) {
    remember_window(cx);
    return;
  }
  const std::string note = *path;

  const Session& session = store::session(app);
  if (const auto jump = page.take_pending_jump()) {
    put_caret(*this, *jump);
    show_row_at_top(*this, doc.head());
  } else if (auto place = session.places.find(note); place != session.places.end()) {
    put_caret(*this, place->second.caret);
    const std::string& text = doc.text();
    const Offset top = base::utf8::floor_boundary(text, std::min<uint64_t>(place->second.top, text.size()));
    show_row_at_top(*this, top);
    page.set_top_dy(place->second.dy > 0 ? place->second.dy : 0);
  }
  page.set_scroll_delta(0);
  page.set_reveal(false);

  // What changed while the user was away, whoever changed it.
  if (auto seen = session::last_seen(note); seen && *seen != doc.text()) {
    for (const session::Range& r : session::changed_lines(*seen, doc.text(), clock))
      page.mark_changed(pennet_doc::Range{r.start, r.end});
  }
  session::keep_seen(note, doc.text());

  store::Store& store = store::ensure(app);
  session::remember_recent(store.session.recent_files, note, session::kRecentFiles);
  if (auto listed = sidebar_.folder_path())
    session::remember_recent(store.session.recent_folders, *listed, session::kRecentFolders);
  store.session.places[note].seen = wall_ms(clock);
  store::save_session(store);

  remember_window(cx);
  mark_changed(cx);
}

void Editor::mark_changed(EditorContext& cx) {
  const FolderView* listed = sidebar_.folder();
  if (!listed) return;
  std::unordered_set<std::string> changed_notes;
  if (!listed->tree) {
    sidebar_.set_changed(std::move(changed_notes));
    return;
  }
  ui::App& app = cx.app();
  // The notes open in live windows are being looked at: they are not marked.
  std::vector<std::string> open_files;
  if (const auto* store = app.try_global<store::Store>()) {
    for (const auto& [id, state] : store->live)
      if (state.file) open_files.push_back(*state.file);
  }
  std::optional<std::string_view> current;
  if (path) current = *path;
  changed_in_tree(listed->tree->nodes, current, store::session(app), open_files, changed_notes);
  sidebar_.set_changed(std::move(changed_notes));
}

void Editor::show_folder(const std::string& folder_path, ui::Window&, EditorContext& cx) {
  ui::App& app = cx.app();
  FolderView view;
  view.path = base::fs::canonical(folder_path).value_or(folder_path);
  if (const auto notes = store::notes_folder(app)) view.notes_folder = same_path(*notes, view.path);
  // The folders leading to the open note start expanded.
  if (path) {
    for (std::string& f : pennet_doc::tree::folders_to(view.path, *path)) view.expanded.insert(std::move(f));
  }
  const std::string shown = view.path;
  sidebar_.list(std::move(view));
  sidebar_.set_shown(true);
  sidebar_.set_outline_tab(false);

  store::Store& store = store::ensure(app);
  session::remember_recent(store.session.recent_folders, shown, session::kRecentFolders);
  store::save_session(store);
  remember_window(cx);
  cx.notify();
}

}  // namespace pennet_editor::view
