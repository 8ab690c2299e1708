// The editor view: the `Editor` entity of a window, which owns the note being edited and everything the
// view keeps between frames, and the `EditorElement`, which lays the note out row by row.
//
// Frame flow: Editor::render builds the window's tree around an EditorElement; the element's prepaint runs
// Editor::prepaint_blocks inside an update of the Editor (scroll anchor, caret reveal, the rows in view as
// `PlacedRow`), and its paint hands the list to the Editor, where hit tests and caret motion read it until
// the next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "kit/input.h"
#include "pennet_doc/block.h"
#include "pennet_doc/display.h"
#include "pennet_doc/outline.h"
#include "pennet_doc/tree.h"
#include "pennet_doc/utf16.h"
#include "pennet_editor/state.h"
#include "pennet_editor/state/caret_moves.h"
#include "pennet_editor/sync.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view/agents.h"
#include "pennet_editor/view/bench.h"
#include "pennet_editor/view/bench_run.h"
#include "pennet_editor/view/history.h"
#include "pennet_editor/view/notice_strip.h"
#include "pennet_editor/view/overlays/find.h"
#include "pennet_editor/view/overlays/format_bar.h"
#include "pennet_editor/view/overlays/menu.h"
#include "pennet_editor/view/overlays/slash_menu.h"
#include "pennet_editor/view/page.h"
#include "pennet_editor/view/page_header.h"
#include "pennet_editor/view/paths.h"
#include "pennet_editor/view/quick_slot.h"
#include "pennet_editor/view/rename_field.h"
#include "pennet_editor/view/rows.h"
#include "pennet_editor/view/runs.h"
#include "pennet_editor/view/services.h"
#include "pennet_editor/view/sidebar_pane.h"
#include "pennet_editor/view/viewports.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/ime.h"
#include "ui/input.h"
#include "ui/list.h"
#include "ui/task.h"
#include "ui/text.h"

namespace ui {
class Div;
class Window;
struct WindowOptions;
struct MouseDownEvent;
struct MouseMoveEvent;
struct ScrollWheelEvent;
}  // namespace ui

namespace kit {
class Button;
class TextInput;
}  // namespace kit

namespace pennet_doc {
struct Command;
}

namespace pennet_editor::view {

// ---- Records the Editor holds

// Where chrome drawn over the page goes, from the top-left of the text element; written after each paint.
struct Overlays {
  std::vector<std::pair<uint64_t, float>> placements;        // margin note index, card top
  std::optional<ui::Point> slash_at;                         // the slash menu
  std::optional<ui::Point> toolbar_at;                       // the wrap bar over a selection
  std::optional<std::pair<ui::Point, ui::Point>> table_box;  // "+ Row", then "+ Column"
  float notes_x = 0;                                         // left edge of the margin-note cards
};

// ---- The Editor

// The per-window editor entity. Tasks and observers hold its weak handle: the value moves into the entity.
class Editor {
 public:
  // Builds the editor of a new window for the note's text as read and its file (none: untitled). It
  // focuses nothing and asks for no frame.
  Editor(std::string text, std::optional<std::string> path, ui::Context<Editor>& cx);
  Editor(Editor&&) = default;
  Editor& operator=(Editor&&) = delete;
  ~Editor();

  // ---- The window's tree (view/render.cpp)
  // The frame's upkeep (window title, first folder scan, the notice's expiry frame), then the root with
  // the window's actions, the sidebar, the page column and the quick-open panel.
  ui::AnyElement render(ui::Window& window, ui::Context<Editor>& cx);
  // The strip at the top of the page (view/notice_strip.cpp): the conflict banner, else the last outcome's
  // notice while it shows.
  ui::AnyElement render_strip(const Tokens& tokens, base::Instant now, EditorContext& cx);
  // Escape in one of the window's single-line inputs: cancels a rename, else closes quick open, else the
  // find bar; when something closed, the page takes the focus back.
  void input_escape(ui::Window& window, EditorContext& cx);
  // Prepares the editor for another note in the same window: drops the 3D views (released from the window
  // first), and resets the page (the layout of the last frame, the scroll position).
  void reset_view(ui::Window& window);
  // The note's display title: its first level-1 heading, else its file stem, else "New note".
  std::string note_title() const;

  // ---- Edit steps (view/edit.cpp)
  // Ends every edit and caret command: when the revision moved, stamps it (seen revision, edit time, the
  // file sync's unsaved-edit time; the changed-line marks go), then reveals the caret, drops the goal x,
  // refreshes the slash menu and asks for a frame.
  void after_edit(EditorContext& cx);
  // The tick's form, after a merged outside change moved the revision: records it without stamping an
  // edit (the marks stay), then reveals, drops the goal x, refreshes the slash menu and asks for a frame.
  // Nothing when the revision did not move.
  void after_outside_change(EditorContext& cx);
  // The arrow keys: one step of the caret (state::step_caret), then after_edit.
  void step_caret(state::Direction direction, state::Unit unit, state::Motion motion, EditorContext& cx);
  // Opens, updates or closes the slash menu for the caret; no frame asked.
  void refresh_slash();
  // Applies the slash command in `row` (else the highlighted one) over the typed "/query"; false, changing
  // nothing, when the menu is closed or the row is not among the commands matching the query.
  bool apply_slash(std::optional<uint64_t> row, EditorContext& cx);
  // Restyles the selected blocks (the same style again turns them back into text), then after_edit; the
  // page takes the keyboard focus back, from a toolbar control say.
  void set_block_style(state::format::BlockStyle style, uint8_t level, ui::Window& window, EditorContext& cx);

  // ---- Caret motion and hit tests over the last frame's rows (view/caret.cpp)
  // The note offset under a window point, not yet moved to a character boundary: in the first row whose
  // bottom lies below the point, else the last row. None before the first frame or without rows.
  std::optional<Offset> offset_at(ui::Point point) const;
  // The path of the 3D model embed whose box holds the point (right and bottom edges excluded).
  std::optional<std::string> link_at(ui::Point point) const;
  // Up and Down (Backward, Forward): with the slash menu open and not extending, its highlight steps and
  // wraps. Else the caret goes one visual line up or down at the goal x, through the rows laid out in the
  // last frame, keeping the goal x; off those rows it follows the document's rows, and the after-edit
  // step drops the goal x.
  void move_vertically(state::Direction direction, state::Motion motion, EditorContext& cx);
  // Home and End: the caret to the start or end of its visual line; then the after-edit step.
  void caret_to_line_edge(state::Direction edge, state::Motion motion, EditorContext& cx);
  // Cmd-Backspace and Cmd-Delete: without a selection, selects to the edge of the visual line first; then
  // deletes the selection (or one character when the caret stood at the edge already).
  void delete_to_line_edge(state::Direction direction, EditorContext& cx);

  // ---- The page's mouse (view/mouse.cpp); none of them stops the event
  // Left press: over a 3D model it starts orbiting it (a double click resets its camera); over text it
  // places the caret (Shift extends), selects a word (two clicks) or a block (three or more), holds the
  // selection that decides the reveal, and starts a selection drag.
  void mouse_down(const ui::MouseDownEvent& event, ui::Window& window, EditorContext& cx);
  // With the left button down: turns the orbited model, or drags the selection's head (revealing it).
  void mouse_move(const ui::MouseMoveEvent& event, EditorContext& cx);
  // A left release over the page or anywhere else: ends the drag and lets go of the held selection.
  void mouse_up(EditorContext& cx);
  // Scrolls the page; with Command or Control over a 3D model, zooms the model instead.
  void scroll_wheel(const ui::ScrollWheelEvent& event, EditorContext& cx);

  // ---- Find in the note and the slash menu (view/overlays/find.cpp, view/overlays/slash_menu.cpp)
  // Opens the find bar, or keeps the open one; its field takes the selection as its text when that is a
  // seed (not empty, one line, under 200 bytes), takes the focus with its text selected, and a typing
  // refind follows.
  void open_find(ui::Window& window, EditorContext& cx);
  // Recomputes the hits of the field's query; typing: the first hit at or after the selection's start
  // (else hit 0) becomes current and is selected; else the current index stays, clamped. Asks a frame.
  void refind(bool typing, EditorContext& cx);
  // The next (previous) hit, wrapping; the first step without a current hit goes to hit 0 either way.
  void find_step(bool forward, EditorContext& cx);
  // Closes the find bar; the page takes the focus back and a frame is asked for. False when it was closed.
  bool close_find(ui::Window& window, EditorContext& cx);
  // Escape on an open slash menu: closes it and keeps its "/" from reopening it. False when it was closed.
  bool dismiss_slash(EditorContext& cx);

  // ---- Workspace: tick, naming, file sync, leaving and moving notes, window bookkeeping
  //      (view/tick.cpp, view/workspace.cpp)

  // One tick of the 250 ms timer: rescans, naming from the title, autosave, outside changes once a second.
  void tick_once(ui::Context<Editor>& cx);
  // Shows what a save or a check reported; a save that succeeded since `saves` (the file sync's count then)
  // ends a problem with saving that is still shown.
  void show_outcome(std::optional<sync::Outcome> outcome, uint64_t saves, base::Instant now);
  // Gives an untitled, non-blank note its file in `new_in`, named from its title; true when it did.
  bool make_note_file(ui::App& app, const sync::BeforeRename& before_rename = {});
  // Renames the note after its title while everything is saved; a failed rename stops the renaming.
  void rename_after_title(ui::Context<Editor>& cx, const sync::BeforeRename& before_rename = {});
  // Forced save; an outcome is only logged.
  void save_on_quit(ui::App& app);
  // Before the editor shows another note, and on quit and release: naming, a forced save, then the seen
  // copy and the note's place, or the file of an auto-named note emptied to blank goes.
  void leave_document(ui::App& app);
  // After a note or folder moved from `old_path` to `new_path`: the session, this editor and every other
  // live editor with a note under it follow.
  void moved_to(const std::string& old_path, const std::string& new_path, ui::Context<Editor>& cx);
  void use_theirs(ui::Context<Editor>& cx);
  void keep_mine(ui::Context<Editor>& cx);
  // Records this window (sidebar folder, note, sidebar shown) in the Store; saves only on a change.
  void remember_window(ui::Context<Editor>& cx);
  void toggle_format(ui::Context<Editor>& cx);
  void pin_format(ui::Context<Editor>& cx);
  // Asks the sidebar to re-read its folder.
  void rescan(ui::Context<Editor>& cx);

  // ---- Note switching and back/forward history (view/history.cpp)

  // Records the current spot (a note with a path only) before a jump; the same spot twice is kept once.
  void push_history();
  void go_back(ui::Window& window, EditorContext& cx);
  void go_forward(ui::Window& window, EditorContext& cx);
  // The spot's note and caret: a jump in this note, a load of another that still exists, else nothing.
  void go_to_spot(const Spot& spot, ui::Window& window, EditorContext& cx);
  // Shows a note in this window: a jump when it is this note, else a load with the jump pending.
  void go_to_file(const std::string& note, std::optional<Offset> jump, ui::Window& window, EditorContext& cx);
  // Loads another note into this window (the sidebar's loader).
  void open_file(const std::string& note, ui::Window& window, EditorContext& cx);
  // The loader's last step, with the note's text as read: the note shown already (by any spelling of its
  // path) only takes the pending jump; an untitled note with writing that has nowhere to go keeps its
  // window and the note opens in a new one; otherwise the window leaves its note for this one, its
  // folders expanded and its row shown in the Files tab.
  void load_note(std::string note, std::string text, ui::Window& window, EditorContext& cx);
  // Whether this window's note is the one at `note`, by any spelling of the path.
  bool shows_note(const std::string& note) const;
  // The folder holding the note; none for an untitled note or a path without a folder.
  std::optional<std::string> note_folder() const;
  // The note's file went away (to the Trash): the text stays, no longer linked to a file.
  void let_go_of_file();
  // Whether the file holds the whole text as it stands: saved, and no conflict open.
  bool text_on_disk() const;
  // The user renamed a file: a note the user named is no longer named after its title; then moved_to.
  void renamed_by_user(const std::string& old_path, const std::string& new_path, EditorContext& cx);
  // The new-note command: leaves the note and starts "# " in its folder.
  void new_note(ui::Window& window, EditorContext& cx);
  // Makes the editor show a new untitled note "# " to be named into `folder`.
  void start_note(std::optional<std::string> folder, ui::App& app);
  // After a note was loaded: its place or the pending jump, the lines changed while away, the recent
  // lists and the window's record.
  void enter_document(EditorContext& cx);
  // Recomputes the sidebar's changed notes.
  void mark_changed(EditorContext& cx);
  // Shows a folder in the sidebar's Files tab.
  void show_folder(const std::string& folder_path, ui::Window& window, EditorContext& cx);
  // Caret at the offset (clamped, on a character boundary, no selection, no composition), its row shown
  // first, the remembered column dropped.
  void jump_to(Offset offset);
  // An untitled note with text and no folder to be named into: its writing exists nowhere else, so it
  // keeps its window and another note opens in a new one.
  bool unsaved_untitled() const;

  // ---- Text input (view/input.cpp)
  // Where the input method's candidate window goes for a UTF-16 position: at the caret's place in the
  // last frame's first row holding it, 2 px wide and one line high; none before the first frame.
  std::optional<ui::Bounds> caret_bounds(uint64_t position);

  // ---- Page header, format bar and popup menu (view/header.cpp, view/overlays/format_bar.cpp,
  //      view/overlays/menu.cpp)
  // The strip above the page: history arrows, where the note lives, its section and save state, the
  // "open-parent" button, the format bar and its "Aa" toggle, the agents present.
  ui::AnyElement render_page(const Tokens& tokens, ui::Window& window, EditorContext& cx);
  // "Named from its title as you type", "Not saved", "Saved · named from its title", "Saved" or "Editing".
  std::string save_state();
  // note_title, worked out again only when the text or the path changed.
  const std::string& header_title();
  // Wraps the selection in an inline marker from the bar ("**", "*", "~~", "`"), or links it (empty
  // marker); then after_edit and the page takes the focus.
  void wrap_from_bar(std::string_view marker, ui::Window& window, EditorContext& cx);
  // Inserts the slash command with this title at the caret as a block; false when no command has it.
  bool insert_command(std::string_view title, ui::Window& window, EditorContext& cx);
  // Replaces any open menu by these entries at a window point and width, and asks for a frame.
  void open_menu(std::vector<menu::Entry> entries, ui::Point origin, float width, EditorContext& cx);
  // Closes the open menu and asks for a frame; false, asking nothing, when none was open.
  bool close_menu(EditorContext& cx);
  // The block styles, under the pointer below the header; the current one selected.
  void open_style_menu(ui::Window& window, EditorContext& cx);
  // The slash commands, under the pointer below the header.
  void open_insert_menu(ui::Window& window, EditorContext& cx);
  // Chooses the item at `index`: the menu closes first (an action may open another), then its alternate
  // action when it has one and the click was a mouse click released with Alt (`released_with` holds the
  // modifiers of a mouse click's release; none for any other click), else its action; a frame is asked.
  void choose_menu_item(uint64_t index, std::optional<ui::Modifiers> released_with, ui::Window& window,
                        EditorContext& cx);

  // ---- Headings (view/headings.cpp)
  // The note's outline: its headings in order, with their text, offset and level.
  std::vector<pennet_doc::OutlineItem> headings() const;
  // Goes to the heading at `offset` (clamped to the text, on a character boundary): the spot before goes
  // on the back history, the caret stands there with nothing selected and no composition, the heading's
  // row is shown at the top, and the page takes the focus.
  void jump_to_heading(Offset offset, ui::Window& window, EditorContext& cx);
  // The note's headings as a popup menu at the pointer, below the header, each indented by its level and
  // the current section's selected; a note without headings opens nothing.
  void open_headings_menu(ui::Window& window, EditorContext& cx);

  // ---- The sidebar's file operations, prompts and folder menu (view/files: ops.cpp, moves.cpp,
  //      prompts.cpp, folder_menu.cpp; built with the sidebar, reached from the view through its port)
  // Reports a problem: the last outcome becomes a Problem with the message, and a frame is asked.
  void flash(std::string message, EditorContext& cx);
  // Shows the rename field of the note with its stem selected; a rename pending already is dropped.
  void start_rename(const std::string& note, ui::Window& window, EditorContext& cx);
  // Ends a pending rename, renaming the file when `apply` is set; false when none was pending.
  bool commit_rename(bool apply, ui::Window& window, EditorContext& cx);
  // Moves a note into a folder (never over a file there), the session and open windows following.
  void move_into(const std::string& item, const std::string& folder_path, EditorContext& cx);
  // Asks for a file (or a folder) to open, and opens the answer by the open rule.
  void prompt_open(bool folders, ui::Window& window, EditorContext& cx);
  // Asks for a folder that becomes the notes folder, then shows it.
  void prompt_notes_folder(ui::Window& window, EditorContext& cx);
  // Shows the folder in this window, or brings forward the window that shows it.
  void open_chosen(const std::string& folder_path, ui::Window& window, EditorContext& cx);
  // The folder switch's menu: the notes folder, recent folders and the folder prompts.
  void open_folder_menu(ui::Window& window, EditorContext& cx);

  // ---- Layout (view/layout.cpp)
  Prepainted prepaint_blocks(ui::Bounds bounds, ui::App& app);
  Shaped layout_block(uint64_t row, float column_width, ui::App& app) const;
  // What the rows' layouts depend on this frame besides their own text (view/layout.cpp).
  LayoutKey layout_key(float column, std::shared_ptr<const Tokens> tokens, base::Instant now) const;
  // The selection that decides which marks show: the held one during a press, else the live one.
  state::Selection reveal_selection() const;

  // ---- Painting and overlays (view/paint.cpp, view/overlays.cpp)
  // Whether the page text holds the window's focus.
  bool focused(const ui::Window& window) const;
  // The 3D embeds of the frame's rows, clipped to the element, over every row.
  void paint_viewports(ui::Window& window, ui::Bounds bounds, const std::vector<PlacedRow>& rows, const Tokens& tokens);
  // The end of every frame: keeps its rows for hit tests, places the overlays, the section heading and the
  // changed-line timing, and arranges the next frame (animation frames, the caret's next flip).
  void place_overlays(std::vector<PlacedRow> rows, ui::Bounds bounds, ui::Bounds column, bool focused,
                      const Tokens& tokens, ui::Window& window, ui::Context<Editor>& cx);
  // After the overlays: the caret's flip timer (while it blinks: focused and in view), fade and bench
  // frames, and the end of a bench run.
  void arrange_next_frame(bool blinks, base::Instant now, const Tokens& tokens, ui::Window& window,
                          ui::Context<Editor>& cx);
  // One margin-note card at its placement, and one entry of a card.
  ui::AnyElement render_note_card(uint64_t note, float top, const Tokens& tokens) const;
  ui::AnyElement render_note_entry(const NoteEntry& entry, uint64_t index, const Tokens& tokens) const;

  // ---- Bench runs (view/bench.cpp)
  // The start of a frame's prepaint: notes the time, then a running scenario takes one step.
  void bench_step(ui::App& app);
  // The end of every painted frame: while a scenario is set, the frame's processor time, the time from
  // the document's last change and, scrolling or orbiting, the time since the last frame.
  void record_frame(base::Instant now);
  // Asks for the next frame while the scenario has frames left; whether it did.
  bool bench_next_frame(ui::Window& window);
  // After the frame whose step was the last: the scenario ends and the report gets the stats.
  void end_bench(ui::Context<Editor>& cx);

  // ---- Owned resources, released in this order
  state::Document doc;
  std::optional<std::string> path;
  std::optional<sync::FileSync> sync;
  NoticeStrip notice_strip;
  ui::Task tick;
  ui::Subscription on_quit;
  // The sidebar: its tabs and the folder it lists (view/sidebar_pane.h).
  SidebarPane& sidebar() { return sidebar_; }
  const SidebarPane& sidebar() const { return sidebar_; }
  FindBar find_bar;
  // The open quick-open panel (view/quick_slot.h, view/quick); none while quick open is closed.
  QuickSlot& quick() { return quick_; }
  const QuickSlot& quick() const { return quick_; }
  // The page text's keyboard focus: the page's key context holds while it is focused.
  ui::FocusHandle focus;
  // Layout, scroll and caret state between frames (view/page.h).
  PageView page;
  Viewports views;
  Agents agents;
  SlashMenu slash_menu;
  Overlays overlays;
  std::optional<std::string> new_in;
  // The back/forward history (view/history.h).
  History& history() { return history_; }
  const History& history() const { return history_; }
  PopupMenu popup_menu;
  // The sidebar's rename field (view/rename_field.h).
  RenameField& rename_field() { return rename_field_; }
  const RenameField& rename_field() const { return rename_field_; }
  PageHeader page_header;
  BenchRun bench_run;
  ui::Subscription on_release;

  // ---- Plain values
  std::optional<base::Instant> edited_at;
  uint64_t seen_revision = 0;
  uint64_t ticks = 0;
  uint64_t entity_id = 0;  // this editor's entity, the key of its window in the Store
  bool auto_named = false;
  FormatBar format_bar;
  // The revision the untitled note's title was last looked up in, and the path a note's title was last
  // worked out from.
  std::optional<uint64_t> title_revision;
  std::optional<std::string> titled_path;

 private:
  History history_;
  RenameField rename_field_;
  SidebarPane sidebar_;
  QuickSlot quick_;

  Editor(Opened opened, std::optional<std::string> path, ui::Context<Editor>& cx);
  // The block of the row before `index` (> 0), when that row is a block.
  const pennet_doc::Block* previous_block(uint64_t index) const;
  // The part of moved_to that each editor does for itself: its note and history spots are re-rooted; true
  // when the note itself moved.
  bool follow_move(const std::string& old_path, const std::string& new_path);
};

// The element that lays out (and, later, paints) an Editor's note; it fills the space it is given.
class EditorElement final : public ui::Element {
 public:
  explicit EditorElement(ui::Entity<Editor> editor) : editor_(std::move(editor)) {}
  ui::LayoutId request_layout(ui::Window& window) override;
  void prepaint(ui::Bounds bounds, ui::Window& window) override;
  void paint(ui::Bounds bounds, ui::Window& window) override;

 private:
  ui::Entity<Editor> editor_;
  Prepainted state_;
};

// ---- Text input and the kit's inputs (view/input.cpp)

// The Editor as the window's text-input handler, registered by its element's paint while the page has
// the focus.
std::shared_ptr<ui::InputHandler> input_handler(const ui::Entity<Editor>& editor);
// Primes an input as a panel opens: with a text, that text replaces the input's; then the input takes
// the focus, its caret blink restarts and its whole text is selected.
void fill_input(const ui::Entity<kit::TextInput>& input, std::optional<std::string_view> text, ui::Window& window);
// Only the focus and the blink: the input keeps its text and selection.
void focus_input(const ui::Entity<kit::TextInput>& input, ui::Window& window);

// "The file changed on disk in a place / {} places you were also editing. …"
std::string conflict_banner_text(uint64_t conflicts);

// ---- Window and labels

// The workspace port as the application installs it: file sync, the Store and naming, on `clock`.
std::shared_ptr<Workspace> make_workspace(const base::Clock& clock);

// An editor window: 1280 × 840 centred, or cascaded from the last window, and kept inside the screen's
// available area; titled by window_title, normal decorations.
ui::WindowOptions window_options(const std::optional<std::string>& path);
// The same at exactly 1280 × 840 wherever the screen is smaller: for the bench and the tools that measure
// the editor at a known size on a virtual display.
ui::WindowOptions fixed_window_options(const std::optional<std::string>& path);
// Indent steps of an outline heading below the outline's base level (its smallest), at most 4; a level
// above the base counts as none.
size_t indent_steps(uint8_t level, uint8_t base_level);
// The value of PENNET_3D that forces CPU readback of 3D frames, compared exactly.
bool surfaces_allowed(const std::optional<std::string>& pennet_3d);

// ---- Header pieces (view/header.cpp, view/icon.cpp)

// A 26 px square history arrow with the kit icon at `icon_path`; without `enabled`, no hover and no pointer,
// the icon in color.line. A left press on it goes no further.
kit::Button nav_button(ui::Hsla hover, const Tokens& tokens, std::string id, std::string icon_path, bool enabled);
// The icon of a short name: nine names drawn here, any other the kit's asset "icons/{name}.svg".
ui::AnyElement icon(std::string_view name, float size, ui::Hsla colour);
// The SVG text of a built-in icon; none for a name drawn by the kit's assets.
std::optional<std::string_view> builtin_icon(std::string_view name);

}  // namespace pennet_editor::view
