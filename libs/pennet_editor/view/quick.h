// Quick open: a panel over the page that finds a note of the window's folder or a recently opened note by
// fuzzy matching, or after a leading "#" a heading in any of them.
//
// The pieces, lowest first: `score` matches one query against one text; `Lowered` keeps a text's lowered
// form so that a keystroke scores thousands of candidates without lowering them again; `rank` turns the
// candidates and headings into the panel's title and rows; `walk`, `gather` and `headings` collect the
// candidates and headings when the panel opens, the heading read on the background executor; the panel
// itself is drawn and driven behind the editor's `QuickOpen` port (`make_port`).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pennet_doc/tree.h"
#include "pennet_editor/view/services.h"
#include "ui/callbacks.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/task.h"

namespace kit {
class TextInput;
}

namespace pennet_editor::view::quick {

// ---- Scoring (view/quick/score.cpp)

// A byte range of a scored text.
struct Range {
  uint64_t start = 0;
  uint64_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// A match: its score and the matched characters as ascending byte ranges of the text.
struct Match {
  int32_t score = 0;
  std::vector<Range> ranges;
  friend bool operator==(const Match&, const Match&) = default;
};

// One character lowered on its own: the first character of its full lowercase mapping.
char32_t lower_char(char32_t cp);

// A text's lowered form, one lowered character per character of the text.
struct Lowered {
  std::vector<char32_t> chars;    // lowered characters
  std::vector<uint64_t> at;       // byte offset of each character in the text, then the text's size
  std::vector<uint32_t> utf8_at;  // byte offset of each character in `utf8`
  std::vector<bool> alnum;        // whether each lowered character is alphanumeric
  std::string utf8;               // the lowered characters as UTF-8, for the substring search
};
Lowered lower(std::string_view text);

// A lowered query: its characters and their UTF-8.
struct Query {
  std::vector<char32_t> chars;
  std::string utf8;
};
Query lower_query(std::string_view query);

// Matches a query against a text: an empty query matches everything with 0; the leftmost substring of
// the lowered text scores 170 at the start, 140 after a non-alphanumeric character and 100 inside a word,
// less a eighth of the text's length; otherwise a greedy subsequence scores 9 per character matched after
// a non-alphanumeric one (or at the start), 1 after an alphanumeric one and 5 more when it continues a
// run, less a tenth of the length. None when the query's characters do not all occur in order.
std::optional<Match> score(std::string_view text, std::string_view query);
// The same on kept forms: equal to score() on the texts they came from.
std::optional<Match> score(const Lowered& text, const Query& query);

// ---- Candidates and headings (view/quick/candidates.cpp)

// A candidate note.
struct Doc {
  std::optional<uint64_t> recent;  // position in the session's recent notes (0 is the newest)
  std::string path;
  std::string name;    // the title shown for it
  std::string folder;  // label of its folder
  std::optional<pennet_doc::FileTime> modified;
  friend bool operator==(const Doc&, const Doc&) = default;
};

// A heading of a candidate note, for "#" search.
struct Head {
  std::string path;
  std::string text;     // as the outline gives it
  std::string note;     // label of the note
  std::string snippet;  // the start of the paragraph right after it; empty when none
  uint64_t offset = 0;
  friend bool operator==(const Head&, const Head&) = default;
};

// Notes read for headings per opening, and the largest note read.
inline constexpr uint64_t kMaxRead = 2000;
inline constexpr uint64_t kMaxReadBytes = 2'097'152;

// A file name's stem: the part before its last ".", a name whose only dot leads it and ".." being their
// own stem; the whole name when that leaves nothing.
std::string stem(std::string_view name);
// The last component of a path as UTF-8 (invalid bytes replaced); empty when it has none.
std::string last_component(std::string_view path);
// Whether two paths name the same file, compared component by component.
bool same_path(std::string_view a, std::string_view b);

// Appends one candidate per note of the tree, depth first: named by its title, else its stem; labelled by
// its folder below the root, or the root's label when it lies in the root.
void walk(const std::vector<pennet_doc::Node>& nodes, std::string_view root, std::string_view label,
          std::vector<Doc>& out);

// The folder a window lists, with its scanned tree and label.
struct Listed {
  std::string root;
  const pennet_doc::Tree* tree = nullptr;  // none until scanned
  std::string label;
};

// The candidates of an opening: the listed folder's notes in tree order, then the recent notes that are
// regular files outside the tree, newest first. `tilde` writes a folder for display.
std::vector<Doc> gather(const std::optional<Listed>& listed, const std::vector<std::string>& recent_files,
                        const std::function<std::string(std::string_view)>& tilde);

// The headings of one note's text, each with the paragraph after it as its snippet.
std::vector<Head> headings(std::string_view path, std::string_view text, std::string_view note);

// What the heading read works on: copies of the notes to read (path, name) and the open note's headings.
struct ReadList {
  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<Head> open_heads;
};
// The notes of `docs` to read for headings: those inside the listed folder (all of them without one), not
// the open note, at most kMaxRead.
ReadList read_list(const std::vector<Doc>& docs, const std::optional<std::string>& folder_root,
                   const std::optional<std::string>& open_note);
// Reads the headings: the open note's, then each listed note's that is a regular file of at most
// kMaxReadBytes and valid UTF-8. Stops early, with what it has, once `stop` is set.
std::vector<Head> read_headings(const ReadList& list, const std::atomic<bool>& stop);

// ---- Ranking (view/quick/rank.cpp)

// One row of the panel.
struct Hit {
  std::optional<uint64_t> offset;  // a heading's place in its note; none for a note row
  std::string text;
  std::vector<Range> ranges;  // drawn bold
  std::string detail;
  std::string path;
  std::optional<std::string> snippet;
  friend bool operator==(const Hit&, const Hit&) = default;
};

// Rows the panel holds at most.
inline constexpr uint64_t kMaxHits = 50;

// The label of a modification time beside a note's folder.
using TimeLabel = std::function<std::string(pennet_doc::FileTime)>;

// The row of a candidate note: its name with the ranges; its folder and, when known, " · " and the label of
// its modification time.
Hit doc_hit(const Doc& doc, std::vector<Range> ranges, const TimeLabel& time_label);

// The lowered forms of the candidates' names, file names and path keys, and of the headings' texts, kept
// for the panel's life.
struct Kept {
  std::vector<Lowered> names;
  std::vector<Lowered> files;
  std::vector<std::string> doc_keys;  // paths in a form equal exactly when the paths are component-wise
  std::vector<Lowered> heads;
  std::vector<std::string> head_keys;
  void keep_docs(const std::vector<Doc>& docs);
  void keep_heads(const std::vector<Head>& heads);
};
// A path's comparison key: its components joined by NUL bytes.
std::string path_key(std::string_view path);

// The panel's title and rows for a query.
struct Ranked {
  std::string title;
  std::vector<Hit> hits;
};
// Ranks the candidates (or after "#" the headings, none while `heads` is absent) against the trimmed query:
// a blank query lists the recent notes without the open note; "#…" the headings, the open note's 5 higher,
// titled "Headings in {heading_label}"; anything else the notes by name, else by file name 10 lower, the
// 20 newest recent ones 20 down to 1 higher. Equal scores keep candidate order; at most kMaxHits rows.
Ranked rank(const std::vector<Doc>& docs, const std::optional<std::vector<Head>>& heads, const Kept& kept,
            std::string_view query, const std::optional<std::string>& open_note, std::string_view heading_label,
            const TimeLabel& time_label);

// ---- The panel (view/quick/panel.cpp)

// What the panel asks of the editor's other parts when a row is chosen, and the label of a note's
// modification time. The application's port fills them; an absent one does nothing.
struct Hooks {
  TimeLabel time_label;
  // Moves the caret to a heading of the open note and shows its row at the top.
  std::function<void(Editor&, uint64_t offset, ui::Window&, EditorContext&)> jump_to_heading;
  // Opens a note of the window's folder in this window, at an offset.
  std::function<void(Editor&, const std::string& path, std::optional<uint64_t> offset, ui::Window&, EditorContext&)>
      go_to_file;
  // Window navigation: the window that shows the note or lists its folder, else a new one.
  std::function<void(const std::string& path, std::optional<uint64_t> offset, ui::App&)> open_file;
};

// An open quick-open panel. The Editor holds at most one; closing drops it with its input, subscription
// and heading read.
struct Panel {
  std::vector<Hit> hits;
  std::string title;
  std::vector<Doc> docs;
  std::optional<std::vector<Head>> heads;  // none until the heading read delivers
  ui::Entity<kit::TextInput> input;
  uint64_t selected = 0;
  ui::Subscription subscription;
  Kept kept;
  // The heading read: its delivery (dropped with the panel) and the flag that stops it.
  ui::Task read;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<const Hooks> hooks;
  uint64_t window = 0;  // the id of the window it was opened in

  Panel() = default;
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;
  ~Panel() { stop->store(true); }
};

// The input's placeholder.
inline constexpr std::string_view kPlaceholder = "Open a file, or # for a heading";

// Opens the panel, or focuses its input when it is open.
void open(Editor& editor, ui::Window& window, EditorContext& cx, std::shared_ptr<const Hooks> hooks);
// Lists the window's folder anew in an open panel, after a scan: its notes and their headings are read
// again. Nothing when no panel is open.
void folder_scanned(Editor& editor, EditorContext& cx);
// Recomputes the rows from the input's text; nothing when no panel is open.
void refilter(Editor& editor, EditorContext& cx);
// Acts on row `row`, or the selected one: a heading of the open note is jumped to, a note inside the
// window's folder opened in this window, anything else through window navigation after this update.
void choose(Editor& editor, std::optional<uint64_t> row, ui::Window& window, EditorContext& cx);
// Removes the panel; when one was open the page takes the focus and repaints.
void close(Editor& editor, EditorContext& cx);
// Moves the selection one row up or down, wrapping around.
void step(Editor& editor, bool down, EditorContext& cx);
// The panel's element for a window `width` wide; nothing when no panel is open.
ui::AnyElement render(Editor& editor, ui::Window& window, EditorContext& cx, const Tokens& tokens, float width);
// The first row drawn when n rows show at once.
uint64_t first_shown(uint64_t selected, uint64_t visible);

// The editor's own operations: Editor::jump_to_heading, notes opened with Editor::go_to_file and
// nav::open_file, and view::relative_time on the system clock for the time labels.
Hooks editor_hooks();

// The quick-open port the application installs.
std::shared_ptr<view::QuickOpen> make_port(Hooks hooks = editor_hooks());

}  // namespace pennet_editor::view::quick
