// The editor view's ports to its neighbours: the workspace (file sync, store and window navigation), the
// sidebar, quick open and the 3D model views. They are App globals, installed by the application at start
// and by tests as recording fakes (view/fake_services.h); each port is absent until installed, and the
// editor then does without it. The clock here is the one the editor's Document and timings read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "pennet_editor/sync.h"
#include "ui/element.h"
#include "ui/geometry.h"

namespace ui {
class App;
class Window;
template <class T>
class Context;
}  // namespace ui

namespace pennet_editor {
struct Tokens;
}

namespace pennet_editor::view {

class Editor;
using EditorContext = ui::Context<Editor>;

// What opening a note gives the editor: its file sync (none without one), the text to edit (the text as
// read, or a recovery draft merged into it) and what to tell the user about it.
struct Opened {
  std::optional<sync::FileSync> sync;
  std::string text;
  std::optional<sync::Outcome> outcome;
};

// File sync, the store and window navigation.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // Links a note to its file: FileSync::open with the drafts folder of draft::default_dir().
  virtual Opened open_note(const std::string& path, std::string text) = 0;
  // The editor's 250 ms tick: outside changes, autosave, naming from the title, rescans.
  virtual void tick(Editor& editor, EditorContext& cx) = 0;
  // Before the editor leaves its note: naming, a forced save, the seen copy, the note's place.
  virtual void leave_document(Editor& editor, ui::App& app) = 0;
  // The rest of the release observer, after leave_document: the window's entry leaves the session unless
  // the application is quitting.
  virtual void release(Editor& editor, ui::App& app) = 0;
  // The session's pinned format bar.
  virtual bool format_pinned(ui::App& app) const = 0;
  virtual std::optional<sync::Outcome> autosave(Editor& editor, bool forced) = 0;
  virtual void use_theirs(Editor& editor, EditorContext& cx) = 0;
  virtual void keep_mine(Editor& editor, EditorContext& cx) = 0;
  virtual void remember_window(Editor& editor, EditorContext& cx) = 0;
  virtual void new_note(Editor& editor, ui::Window& window, EditorContext& cx) = 0;
  virtual void go_back(Editor& editor, ui::Window& window, EditorContext& cx) = 0;
  virtual void go_forward(Editor& editor, ui::Window& window, EditorContext& cx) = 0;
  virtual void toggle_format(Editor& editor, EditorContext& cx) = 0;
  virtual void pin_format(Editor& editor, EditorContext& cx) = 0;
};

// The sidebar with its file tree and outline, and the prompts and menus that open notes and folders.
class Sidebar {
 public:
  virtual ~Sidebar() = default;
  virtual ui::AnyElement render(Editor& editor, ui::Window& window, EditorContext& cx, const Tokens& tokens) = 0;
  // Starts a background scan of the window's folder; returns at once while one runs.
  virtual void rescan(Editor& editor, EditorContext& cx) = 0;
  // Loads a note into the editor's window on the background executor; the editor's pending jump, if any,
  // places the caret once it is entered.
  virtual void open_file(Editor& editor, const std::string& path, ui::Window& window, EditorContext& cx) = 0;
  virtual void prompt_open(Editor& editor, bool folders, ui::Window& window, EditorContext& cx) = 0;
  virtual void open_chosen(Editor& editor, const std::string& path, ui::Window& window, EditorContext& cx) = 0;
  // Ends a pending rename (renaming the file when commit is set); false when none was pending.
  virtual bool commit_rename(Editor& editor, bool commit, ui::Window& window, EditorContext& cx) = 0;
  virtual void open_headings_menu(Editor& editor, ui::Window& window, EditorContext& cx) = 0;
};

// The quick-open panel.
class QuickOpen {
 public:
  virtual ~QuickOpen() = default;
  // The panel while it is open; nothing while it is closed.
  virtual ui::AnyElement render(Editor& editor, ui::Window& window, EditorContext& cx, const Tokens& tokens,
                                float content_width) = 0;
  virtual void open(Editor& editor, ui::Window& window, EditorContext& cx) = 0;
  virtual bool is_open(const Editor& editor) const = 0;
  virtual void close(Editor& editor, EditorContext& cx) = 0;
  // The window's folder has a new scan (or lost its tree): an open panel lists the folder's notes anew.
  virtual void folder_scanned(Editor& editor, EditorContext& cx) = 0;
};

// The orbit camera of a model view.
struct Orbit {
  float yaw = 0.6f;     // radians
  float pitch = 0.45f;  // radians
  float zoom = 0.8f;
  friend bool operator==(const Orbit&, const Orbit&) = default;
};

// What a model view measured during a bench run.
struct ModelStats {
  std::vector<float> paint_cpu;        // milliseconds
  std::vector<float> submit_to_ready;  // milliseconds
  uint64_t fresh = 0;
  uint64_t stalled = 0;
};

// The live 3D view of one model embed.
class ModelView {
 public:
  virtual ~ModelView() = default;
  // Why the model could not be shown; such a view is not painted, the editor draws the message instead.
  virtual std::optional<std::string> error() const = 0;
  virtual Orbit orbit() const = 0;
  virtual void set_orbit(Orbit orbit) = 0;
  // Asks for a new frame at the next paint.
  virtual void set_dirty() = 0;
  virtual void paint(ui::Bounds box, ui::Window& window, float radius) = 0;
  // Frees the render target and drops its images from the window.
  virtual void release(ui::Window& window) = 0;
  // The statistics so far; reading them leaves them in place, so a report taken late still has every paint.
  virtual ModelStats take_stats() = 0;
};

// Makes model views.
class ModelViews {
 public:
  virtual ~ModelViews() = default;
  // Never fails: a model that cannot be loaded gives a view holding its error. With surfaces false the
  // frames come back through the CPU.
  virtual std::unique_ptr<ModelView> load(const std::string& path, bool surfaces) = 0;
  // Bytes the GPU device holds now; 0 without one.
  virtual uint64_t gpu_allocated() const = 0;
};

// The App global of the editor view's neighbours.
struct Services {
  const base::Clock* clock = &base::system_clock();
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<Sidebar> sidebar;
  std::shared_ptr<QuickOpen> quick;
  std::shared_ptr<ModelViews> models;
};

// The App's services, made empty (the system clock, no ports) when none were installed.
Services& services(ui::App& app);
const base::Clock& clock(ui::App& app);

}  // namespace pennet_editor::view
