// The row menu of a note and the operations behind it that stay in the note's folder: rename, duplicate,
// copy link, reveal, trash. Moves are in moves.cpp.
#include <utility>

#include "base/fs.h"
#include "base/gcc_warnings.h"
#include "base/log.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/session.h"
#include "pennet_editor/view/files/ops.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"
#include "ui/clipboard.h"
#include "ui/desktop.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// The text without leading and trailing white space (Unicode's White_Space).
std::string trimmed(std::string_view text) {
  uint64_t start = 0;
  while (start < text.size()) {
    const auto d = base::utf8::decode(text, start);
    if (!base::unicode::is_white_space(d.cp)) break;
    start += d.length;
  }
  uint64_t end = start;
  for (uint64_t i = start; i < text.size();) {
    const auto d = base::utf8::decode(text, i);
    i += d.length;
    if (!base::unicode::is_white_space(d.cp)) end = i;
  }
  return std::string(text.substr(start, end - start));
}

// The name the user typed for a note, or none when it renames nothing: empty, or a path ("/").
std::optional<std::string> typed_name(const std::string& text) {
  if (text.empty() || text.find('/') != std::string::npos) return std::nullopt;
  if (pennet_doc::tree::is_document(text)) return text;
  return text + ".md";
}

void rename_note(Editor& editor, const std::string& old_path, std::string_view input, EditorContext& cx) {
  const std::string text = trimmed(input);
  // A hidden file would vanish from every listing: refused, with the reason.
  if (text.starts_with('.')) {
    editor.flash("A name can't start with \".\": the note would be hidden.", cx);
    return;
  }
  const auto name = typed_name(text);
  const auto parent = folder_of(old_path);
  if (!name || !parent) return;
  const std::string target = base::fs::join(*parent, *name);
  if (target == old_path) return;
  const std::string taken = "There's already a file called " + *name + ".";
  // Also finds the file itself under a name that differs only in case, on a disk that ignores case.
  if (base::fs::metadata(target)) {
    editor.flash(taken, cx);
    return;
  }
  files::before_change(cx.app(), target);
  if (auto renamed = base::fs::rename_noreplace(old_path, target); !renamed) {
    if (renamed.error().kind() == base::ErrorKind::AlreadyExists) editor.flash(taken, cx);
    else editor.flash("Couldn't rename it: " + renamed.error().to_string(), cx);
    return;
  }
  editor.renamed_by_user(old_path, target, cx);
}

}  // namespace

void files::before_change(ui::App& app, const std::string& target) {
  if (auto* seams = app.try_global<Seams>(); seams && seams->before_change) seams->before_change(target);
}

void Editor::flash(std::string message, EditorContext& cx) {
  notice_strip.show(sync::Outcome::problem(std::move(message)), view::clock(cx.app()).now());
  cx.notify();
}

std::string_view files::reveal_label() {
#if defined(__APPLE__)
  return "Show in Finder";
#else
  return "Show in Folder";
#endif
}

void files::row_menu(const std::string& note, const std::string& title, Editor& editor, ui::Window& window,
                     EditorContext& cx) {
  auto with_hint = [](menu::Entry e, std::string hint) {
    e.hint = std::move(hint);
    return e;
  };
  std::vector<menu::Entry> entries;
  entries.push_back(with_hint(
      menu::Entry::item(
          "Rename", menu::action([note](Editor& e, ui::Window& w, EditorContext& c) { e.start_rename(note, w, c); })),
      "double-click"));
  entries.push_back(
      with_hint(menu::Entry::item("Move to folder…", menu::action([note](Editor& e, ui::Window& w, EditorContext& c) {
                                    files::move_to_folder(note, e, w, c);
                                  })),
                "or drag it"));
  entries.push_back(menu::Entry::item(
      "Duplicate", menu::action([note](Editor& e, ui::Window&, EditorContext& c) { files::duplicate(note, e, c); })));
  entries.push_back(menu::Entry::item(
      "Copy relative link",
      menu::action([note, title](Editor& e, ui::Window&, EditorContext& c) { files::copy_link(note, title, e, c); })));
  entries.push_back(
      menu::Entry::item(std::string(files::reveal_label()),
                        menu::action([note](Editor&, ui::Window&, EditorContext& c) { files::reveal(note, c); })));
  entries.push_back(menu::Entry::separator());
  entries.push_back(menu::Entry::item("Move to Trash", menu::action([note](Editor& e, ui::Window& w, EditorContext& c) {
                                        files::trash(note, e, w, c);
                                      })));
  editor.open_menu(std::move(entries), window.mouse_position().value_or(ui::Point{}), 220, cx);
}

void Editor::start_rename(const std::string& note, ui::Window& window, EditorContext& cx) {
  auto input = kit::new_input(cx.app(), "");
  fill_input(input, name_stem(note).value_or(""), window);
  auto subscription = cx.subscribe<kit::InputEvent>(
      input, [window_id = window.id()](Editor& e, EditorContext& ecx, const kit::InputEvent& event) {
        if (ui::Window* w = ecx.app().window(window_id)) files::rename_events(e, event, *w, ecx);
      });
  // A rename pending already goes without being applied.
  rename_field().open(PendingRename{note, std::move(input), std::move(subscription)});
  cx.notify();
}

void files::rename_events(Editor& editor, const kit::InputEvent& event, ui::Window& window, EditorContext& cx) {
  if (event.kind == kit::InputEvent::Kind::Enter || event.kind == kit::InputEvent::Kind::Blur)
    editor.commit_rename(true, window, cx);
}

bool Editor::commit_rename(bool apply, ui::Window& window, EditorContext& cx) {
  std::optional<PendingRename> pending = rename_field().take();
  if (!pending) return false;
  // The field's own focus loss arrives after this and finds nothing pending: one rename at most.
  focus.focus(window);
  cx.notify();
  if (apply) rename_note(*this, pending->path, pending->input.read().text(), cx);
  return true;
}

void files::duplicate(const std::string& note, Editor& editor, EditorContext& cx) {
  const auto parent = folder_of(note);
  const auto stem = name_stem(note);
  if (!parent || !stem) return;
  // A name taken between the look-up and the copy is passed over for the next free one.
  for (int attempt = 0;; ++attempt) {
    const std::string target = session::free_name(*parent, *stem + " copy");
    files::before_change(cx.app(), target);
    auto copied = base::fs::copy_exclusive(note, target);
    if (copied) break;
    if (copied.error().kind() != base::ErrorKind::AlreadyExists || attempt >= 100) {
      editor.flash("Couldn't duplicate it: " + copied.error().to_string(), cx);
      return;
    }
  }
  editor.rescan(cx);
}

std::string files::link_text(std::string_view title) {
  std::string out;
  for (char c : title) {
    if (c == '\\' || c == '[' || c == ']') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

void files::copy_link(const std::string& note, const std::string& title, Editor& editor, EditorContext& cx) {
  std::string base = "/";
  if (auto parent = editor.note_folder()) base = *parent;
  else if (auto listed = editor.sidebar().folder_path()) base = *listed;
  PENNET_GCC12_FALSE_RESTRICT_BEGIN
  ui::Clipboard::get(cx.app()).write_text("[" + files::link_text(title) + "](" + session::relative_link(base, note) +
                                          ")");
  PENNET_GCC12_FALSE_RESTRICT_END
}

void files::reveal(const std::string& note, EditorContext&) { ui::Desktop::get().reveal(note); }

void files::trash(const std::string& note, Editor& editor, ui::Window& window, EditorContext& cx) {
  ui::App& app = cx.app();
  const bool was_open = editor.shows_note(note);
  // Every window on the note forces its edits to disk first, so the Trash holds the latest text.
  if (was_open) editor.save_on_quit(app);
  const auto others = nav::editor_windows(app);
  for (const auto& [w, other] : others) {
    if (other.id() == cx.entity_id()) continue;
    other.update([&](Editor& e, EditorContext&) {
      if (e.shows_note(note)) e.save_on_quit(app);
    });
  }
  if (auto trashed = session::trash(note); !trashed) {
    editor.flash(trashed.error().to_string(), cx);
    return;
  }
  store::Store& store = store::ensure(app);
  store.session.removed(note);
  store::save_session(store);

  // The other windows keep their text but no longer save it to a file in the Trash.
  for (const auto& [w, other] : others) {
    if (other.id() == cx.entity_id()) continue;
    other.update([&](Editor& e, EditorContext& ocx) {
      if (!e.shows_note(note)) return;
      e.let_go_of_file();
      e.remember_window(ocx);
      ocx.notify();
    });
  }
  if (was_open) {
    // Whether the forced save left the whole text on disk: then nothing is lost by replacing it.
    const bool on_disk = editor.text_on_disk();
    editor.let_go_of_file();
    const std::optional<std::string> shown = editor.sidebar().folder_path();
    const auto next = shown ? nav::file_for_folder(*shown, app) : std::nullopt;
    if (next) {
      // A saved text gives way to a blank note first, so the next note loads here; unsaved text keeps
      // this window and the note opens in another.
      if (on_disk) editor.start_note(shown, app);
      editor.open_file(*next, window, cx);
    } else if (on_disk) {
      editor.reset_view(window);
      editor.start_note(shown, app);
      editor.remember_window(cx);
    } else {
      editor.remember_window(cx);
    }
  }
  editor.rescan(cx);
  cx.notify();
}

}  // namespace pennet_editor::view
