// The Editor entity: construction, the reset between notes, release, and the window's title and labels.
#include <filesystem>
#include <span>
#include <utility>

#include "base/env.h"
#include "base/fs.h"
#include "pennet_editor/view.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

constexpr double kTickMs = 250;

Opened open_note(std::string text, const std::optional<std::string>& path, ui::App& app) {
  const auto& workspace = services(app).workspace;
  if (!path || !workspace) return {std::nullopt, std::move(text), std::nullopt};
  return workspace->open_note(*path, std::move(text));
}

}  // namespace

Services& services(ui::App& app) { return app.default_global<Services>(); }

const base::Clock& clock(ui::App& app) {
  const base::Clock* c = services(app).clock;
  return c ? *c : base::system_clock();
}

Editor::Editor(std::string text, std::optional<std::string> note_path, ui::Context<Editor>& cx)
    // The path is copied, not moved: the order in which the two arguments are made is unspecified.
    : Editor(open_note(std::move(text), note_path, cx.app()), note_path, cx) {}

Editor::Editor(Opened opened, std::optional<std::string> note_path, ui::Context<Editor>& cx)
    : doc(std::move(opened.text), view::clock(cx.app())), path(std::move(note_path)), sync(std::move(opened.sync)) {
  entity_id = cx.entity_id();
  tick = cx.every(kTickMs, [](Editor& editor, ui::Context<Editor>& cx) {
    if (const auto workspace = services(cx.app()).workspace) workspace->tick(editor, cx);
  });
  on_quit = cx.on_app_quit([](Editor& editor, ui::Context<Editor>& cx) {
    if (const auto workspace = services(cx.app()).workspace) workspace->leave_document(editor, cx.app());
  });
  on_release = cx.on_release([](Editor& editor, ui::App& app) {
    if (const auto workspace = services(app).workspace) {
      workspace->leave_document(editor, app);
      workspace->release(editor, app);
    }
  });
  if (opened.outcome) notice_strip.show(std::move(*opened.outcome), view::clock(cx.app()).now());
  focus = cx.app().focus_handle();
  views = Viewports(surfaces_allowed(base::env("PENNET_3D")));
}

// Members go in reverse order of declaration; what others can observe is released in the order of the
// record instead: the tick and the quit hook first, then the 3D views, the flip timer, the release hook.
Editor::~Editor() {
  tick.cancel();
  on_quit.reset();
  views.clear();
  page.cancel_flip();
  on_release.reset();
}

void Editor::reset_view(ui::Window& window) {
  views.release(window);
  page_header.reset();
  slash_menu.reset();
  // The find bar stays open; a new note's revisions count from 0 again, so its hits are marked as found in
  // no revision, and the next frame searches the new note.
  if (find_bar.is_open()) find_bar.mark_stale();
  page.reset();
  auto_named = false;
  new_in.reset();
  title_revision.reset();
  titled_path.reset();
}

std::string Editor::note_title() const {
  // Only the first level-1 heading counts, even when it is empty. The title is asked every frame: the
  // document knows which block that is, and only that block is outlined.
  if (const auto k = doc.title_block()) {
    const pennet_doc::Block& block = doc.blocks()[*k];
    const auto items =
        pennet_doc::outline::outline(doc.text_through_line(block.end), std::span<const pennet_doc::Block>(&block, 1));
    if (!items.empty() && !items.front().text.empty()) return items.front().text;
  }
  if (path) {
    if (auto stem = name_stem(*path)) return *stem;
  }
  return "New note";
}

ui::WindowOptions window_options(const std::optional<std::string>& path) {
  ui::WindowOptions options;
  options.size = {1280, 840};
  options.position.reset();  // centred on the main display
  options.keep_on_screen = true;
  options.title = window_title(path);
  return options;
}

ui::WindowOptions fixed_window_options(const std::optional<std::string>& path) {
  ui::WindowOptions options = window_options(path);
  options.keep_on_screen = false;
  return options;
}

bool surfaces_allowed(const std::optional<std::string>& pennet_3d) { return pennet_3d != "readback"; }

}  // namespace pennet_editor::view
