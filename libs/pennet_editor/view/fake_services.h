// Recording stand-ins for the editor view's ports, for tests: each call is appended to a shared log as
// "port.call" (with its argument where one tells something), and answers come from plain fields.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/input.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/services.h"
#include "ui/app.h"
#include "ui/div.h"

namespace pennet_editor::view::fake {

using Log = std::shared_ptr<std::vector<std::string>>;

// Stands in for the file side of the editor: it touches no disk and leaves the editor alone, so a
// test sees only which calls arrived and in what order. The Editor's constructor already calls
// open_note when there is a path, so the answers must be set before the editor is made.
class Workspace final : public view::Workspace {
 public:
  explicit Workspace(Log log) : log_(std::move(log)) {}
  // What open_note answers: a FileSync for the path, the text unchanged unless `opened_text` is set.
  std::optional<std::string> opened_text;
  // Handed out by each open_note and not used up, so it also goes to the next note opened unless
  // the test resets it.
  std::optional<sync::Outcome> outcome;
  // The test sets this itself: toggle_format and pin_format are only logged and do not change it.
  bool pinned = false;
  // What autosave reports.
  std::optional<sync::Outcome> saved;

  Opened open_note(const std::string& path, std::string text) override {
    log("workspace.open_note " + path);
    sync::FileSync s;
    s.path = path;
    // The base keeps the text that was passed in, even when opened_text replaces what the editor
    // gets. With "Text\n" passed and opened_text "Text\nand the draft\n", the base is "Text\n" and
    // the document holds the draft. It is copied here because the return below may move the text
    // away.
    s.base = text;
    return {std::move(s), opened_text ? *opened_text : std::move(text), outcome};
  }
  // Comes from the editor's repeating 250 ms timer, so entries turn up whenever a test lets the
  // app run; compare filtered calls rather than the whole log there.
  void tick(Editor&, EditorContext&) override { log("workspace.tick"); }
  // Reached from both the quit hook and the release hook of the Editor; on release it is logged
  // just before workspace.release.
  void leave_document(Editor&, ui::App&) override { log("workspace.leave_document"); }
  void release(Editor&, ui::App&) override { log("workspace.release"); }
  bool format_pinned(ui::App&) const override { return pinned; }
  // The answer is the same whether forced or not. Since calls() matches by prefix,
  // "workspace.autosave" also finds the forced entries.
  std::optional<sync::Outcome> autosave(Editor&, bool forced) override {
    log(forced ? "workspace.autosave forced" : "workspace.autosave");
    return saved;
  }
  void use_theirs(Editor&, EditorContext&) override { log("workspace.use_theirs"); }
  void keep_mine(Editor&, EditorContext&) override { log("workspace.keep_mine"); }
  void remember_window(Editor&, EditorContext&) override { log("workspace.remember_window"); }
  void new_note(Editor&, ui::Window&, EditorContext&) override { log("workspace.new_note"); }
  void go_back(Editor&, ui::Window&, EditorContext&) override { log("workspace.go_back"); }
  void go_forward(Editor&, ui::Window&, EditorContext&) override { log("workspace.go_forward"); }
  void toggle_format(Editor&, EditorContext&) override { log("workspace.toggle_format"); }
  void pin_format(Editor&, EditorContext&) override { log("workspace.pin_format"); }

 private:
  void log(std::string entry) { log_->push_back(std::move(entry)); }
  Log log_;
};

class Sidebar final : public view::Sidebar {
 public:
  explicit Sidebar(Log log) : log_(std::move(log)) {}
  bool rename_pending = false;
  // A text field the sidebar shows (a rename field, say); nothing is drawn without one.
  std::optional<ui::Entity<kit::TextInput>> field;

  ui::AnyElement render(Editor&, ui::Window&, EditorContext&, const Tokens&) override {
    // Logged before the field is looked at, so a render that draws nothing still counts.
    log_->push_back("sidebar.render");
    if (!field) return nullptr;
    return ui::into_element(ui::div().w(200).h(24).child(kit::text_input(*field)));
  }
  void rescan(Editor&, EditorContext&) override { log_->push_back("sidebar.rescan"); }
  // Logged with the editor's pending jump: "sidebar.open_file /n/a.md jump 7" (or "jump none").
  void open_file(Editor& editor, const std::string& path, ui::Window&, EditorContext&) override {
    // The jump is read but left pending, so it is still there for the test to check after the
    // call.
    log_->push_back("sidebar.open_file " + path + " jump " +
                    (editor.page.pending_jump() ? std::to_string(*editor.page.pending_jump()) : std::string("none")));
  }
  void prompt_open(Editor&, bool folders, ui::Window&, EditorContext&) override {
    log_->push_back(folders ? "sidebar.prompt_open folders" : "sidebar.prompt_open files");
  }
  void open_chosen(Editor&, const std::string& path, ui::Window&, EditorContext&) override {
    log_->push_back("sidebar.open_chosen " + path);
  }
  bool commit_rename(Editor&, bool commit, ui::Window&, EditorContext&) override {
    log_->push_back(commit ? "sidebar.commit_rename commit" : "sidebar.commit_rename cancel");
    // Answers true once per pending rename, for a commit and a cancel alike, and clears the flag:
    // with rename_pending set, the first call returns true and the second false.
    return std::exchange(rename_pending, false);
  }
  void open_headings_menu(Editor&, ui::Window&, EditorContext&) override {
    log_->push_back("sidebar.open_headings_menu");
  }

 private:
  Log log_;
};

// Keeps one open flag and ignores which editor asks, so two editors in a test share the same
// state.
class QuickOpen final : public view::QuickOpen {
 public:
  explicit QuickOpen(Log log) : log_(std::move(log)) {}
  bool opened = false;

  ui::AnyElement render(Editor&, ui::Window&, EditorContext&, const Tokens&, float) override {
    log_->push_back("quick.render");
    return nullptr;
  }
  void open(Editor&, ui::Window&, EditorContext&) override {
    log_->push_back("quick.open");
    opened = true;
  }
  bool is_open(const Editor&) const override { return opened; }
  void close(Editor&, EditorContext&) override {
    log_->push_back("quick.close");
    opened = false;
  }
  void folder_scanned(Editor&, EditorContext&) override { log_->push_back("quick.folder_scanned"); }

 private:
  Log log_;
};

// Logs its own end as well as its calls, which lets a test check that views are released from the
// window before they are destroyed: three views reset together give three model.release entries,
// then three model.drop entries.
class ModelView final : public view::ModelView {
 public:
  ModelView(Log log, std::string path) : log_(std::move(log)), path_(std::move(path)) {}
  ~ModelView() override { log_->push_back("model.drop " + path_); }
  std::optional<std::string> failure;
  Orbit camera;
  ModelStats stats;  // handed over by take_stats

  std::optional<std::string> error() const override { return failure; }
  Orbit orbit() const override { return camera; }
  // Not logged; a test reads the result from camera.
  void set_orbit(Orbit o) override { camera = o; }
  void set_dirty() override { log_->push_back("model.dirty " + path_); }
  void paint(ui::Bounds, ui::Window&, float) override { log_->push_back("model.paint " + path_); }
  void release(ui::Window&) override { log_->push_back("model.release " + path_); }
  // Returns a copy and leaves the field as it is, so a second call reports the same stats again.
  ModelStats take_stats() override { return stats; }

 private:
  Log log_;
  std::string path_;
};

class ModelViews final : public view::ModelViews {
 public:
  explicit ModelViews(Log log) : log_(std::move(log)) {}
  // Always succeeds; a test that wants a failed model sets failure on the returned view. The
  // suffix appears only without surfaces, as in "models.load m.glb readback".
  std::unique_ptr<view::ModelView> load(const std::string& path, bool surfaces) override {
    log_->push_back("models.load " + path + (surfaces ? "" : " readback"));
    return std::make_unique<ModelView>(log_, path);
  }
  uint64_t gpu = 0;
  uint64_t gpu_allocated() const override { return gpu; }

 private:
  Log log_;
};

// Every port faked over one log, installed as the App's services with the given clock.
struct Installed {
  // Must stay the first member: members are initialised in order of declaration, and each fake
  // below copies this pointer. Tests clear the vector rather than replace the pointer, or the
  // fakes would go on writing to the old one.
  Log log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<Workspace> workspace = std::make_shared<Workspace>(log);
  std::shared_ptr<Sidebar> sidebar = std::make_shared<Sidebar>(log);
  std::shared_ptr<QuickOpen> quick = std::make_shared<QuickOpen>(log);
  std::shared_ptr<ModelViews> models = std::make_shared<ModelViews>(log);

  // Call it before an editor is made, since the constructor already asks for the services. The App
  // shares the fakes with this record, so fields changed later still take effect. The clock is
  // kept by address and must outlive its use by the App.
  void install(ui::App& app, const base::Clock& clock) const {
    Services s;
    s.clock = &clock;
    s.workspace = workspace;
    s.sidebar = sidebar;
    s.quick = quick;
    s.models = models;
    app.set_global(std::move(s));
  }
  // The log entries that begin with a prefix, in order.
  std::vector<std::string> calls(std::string_view prefix) const {
    // Holds copies, so the result stays valid after the log is cleared. A short prefix can catch
    // several calls: "sidebar.open" matches open_file, open_chosen and open_headings_menu.
    std::vector<std::string> out;
    for (const auto& e : *log)
      if (e.starts_with(prefix)) out.push_back(e);
    return out;
  }
};

}  // namespace pennet_editor::view::fake
