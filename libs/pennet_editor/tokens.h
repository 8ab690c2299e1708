// The theme: the `Tokens` record every view draws with, the reader of theme texts, the built-in theme and
// the live reload of an outside theme file.
//
// In this header, top to bottom:
//   tokens::Place, tokens::ReadError, tokens::Read    where a theme text is faulty, and the reader's result
//   Colors ... Motion                                 the sections, one record per table of the theme text
//   Tokens                                            the whole theme, read by Tokens::parse
//   Loaded, tokens::FileTime                          the current theme and the watch of PENNET_THEME's file
//   tokens::init, watch, reload, check, current       start-up, live reload and access from drawing code
//   tokens::kBuiltin, read_theme, describe            the built-in text, reading a text, showing a fault
//   tokens::parse_hex, read_number ... narrow         readers of single values
// The sources: tokens/builtin.cpp (the built-in text), tokens/read.cpp (the reader), tokens/load.cpp (the
// file, its watch and the App global).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "base/error.h"
#include "ui/geometry.h"
#include "ui/task.h"

namespace ui {
class App;
}

// The readers take nodes of the TOML library; only the theme's own sources include it.
namespace toml {
inline namespace v3 {
class node;
class table;
}  // namespace v3
}  // namespace toml

namespace pennet_editor {

using ui::Hsla;

namespace tokens {

// A stretch of the theme text: 1-based line and column (in characters) of its first character and of the
// character after it.
struct Place {
  uint32_t line = 1;
  uint32_t column = 1;
  uint32_t end_line = 1;
  uint32_t end_column = 1;
  friend bool operator==(const Place&, const Place&) = default;
};

// A fault found while reading a theme: the message, the part of the text it concerns (none when no
// value is to blame, as for a missing table) and the keys from the root to the failing value.
struct ReadError {
  std::string message;
  std::optional<Place> place;
  std::vector<std::string> path;
};

template <class T>
using Read = tl::expected<T, ReadError>;

}  // namespace tokens

// Colours of surfaces, text and marks, and the two opacities applied to them.
struct Colors {
  Hsla background;
  Hsla sidebar;
  Hsla panel;
  Hsla text;
  Hsla muted;
  Hsla line;
  Hsla hover;
  Hsla accent;
  Hsla on_accent;
  Hsla selection;
  Hsla focus;
  Hsla found;
  Hsla found_current;
  Hsla changed;
  float marker_opacity = 0;
  float link_underline_opacity = 0;
  friend bool operator==(const Colors&, const Colors&) = default;
};

// Font families; an empty one stands for a default.
struct Fonts {
  std::string body;
  std::string mono;
  std::string ui;
  friend bool operator==(const Fonts&, const Fonts&) = default;
};

// The page column and the room around it.
struct Page {
  float column = 0;
  float side = 0;
  float top = 0;
  float margin = 0;
  friend bool operator==(const Page&, const Page&) = default;
};

// The header bar above the page.
struct Header {
  float height = 0;
  float text = 0;
  float pad = 0;
  float inset_closed = 0;
  friend bool operator==(const Header&, const Header&) = default;
};

// Text sizes, line-height factors (the `_line` keys) and weights.
struct Text {
  float body = 0;
  float body_line = 0;
  float h1 = 0;
  float h2 = 0;
  float h3 = 0;
  float h4 = 0;
  float h5 = 0;
  float h6 = 0;
  float heading_line = 0;
  float heading_weight = 0;
  float bold_weight = 0;
  float code = 0;
  float code_line = 0;
  float table = 0;
  float table_line = 0;
  float underline = 0;
  friend bool operator==(const Text&, const Text&) = default;
};

// Space above each kind of block, and the indents.
struct Space {
  float h1_above = 0;
  float h2_above = 0;
  float heading_above = 0;
  float block_above = 0;
  float list_above = 0;
  float box_pad = 0;
  float list_indent = 0;
  float quote_indent = 0;
  friend bool operator==(const Space&, const Space&) = default;
};

// Fenced code boxes.
struct Code {
  float inset = 0;
  float radius = 0;
  friend bool operator==(const Code&, const Code&) = default;
};

// Quote bars.
struct Quote {
  float bar = 0;
  float bar_offset = 0;
  friend bool operator==(const Quote&, const Quote&) = default;
};

// Pipe tables: padding, rules and the ring around the cell being edited.
struct Table {
  float cell_x = 0;
  float cell_y = 0;
  float cell_min = 0;
  float radius = 0;
  float rule = 0;
  bool fill = false;
  bool row_rules = false;
  bool column_rules = false;
  bool full_width = false;
  float header_size = 0;
  float header_weight = 0;
  bool header_muted = false;
  float focus = 0;
  float focus_radius = 0;
  friend bool operator==(const Table&, const Table&) = default;
};

// Dividers.
struct Rule {
  float thickness = 0;
  friend bool operator==(const Rule&, const Rule&) = default;
};

// Task boxes.
struct Task {
  float size = 0;
  float offset = 0;
  float radius = 0;
  float tick = 0;
  bool done_muted = false;
  friend bool operator==(const Task&, const Task&) = default;
};

// The marker gutter left of list items.
struct Gutter {
  float gap = 0;
  float mono = 0;
  friend bool operator==(const Gutter&, const Gutter&) = default;
};

// The caret.
struct Caret {
  float width = 0;
  float height = 0;
  float nudge = 0;
  friend bool operator==(const Caret&, const Caret&) = default;
};

// 3D model viewports in the page.
struct Embed {
  float aspect = 0;
  float caption_gap = 0;
  float radius = 0;
  float message = 0;
  float message_line = 0;
  friend bool operator==(const Embed&, const Embed&) = default;
};

// The sidebar: folder tree, note rows and outline.
struct Sidebar {
  float width = 0;
  float top = 0;
  float pad_x = 0;
  float pad_bottom = 0;
  float gap = 0;
  float radius = 0;
  float header_text = 0;
  float switch_text = 0;
  float row_height = 0;
  float row_text = 0;
  float row_left = 0;
  float indent = 0;
  float chevron = 0;
  float chevron_gap = 0;
  float doc_height = 0;
  float doc_pad = 0;
  float doc_title = 0;
  float doc_meta = 0;
  float outline_row = 0;
  float outline_left = 0;
  float outline_gap = 0;
  float note_text = 0;
  float action_height = 0;
  friend bool operator==(const Sidebar&, const Sidebar&) = default;
};

// The find bar.
struct FindBar {
  float top = 0;
  float right = 0;
  float radius = 0;
  float pad_left = 0;
  float pad_right = 0;
  float pad_y = 0;
  float gap = 0;
  float input = 0;
  float status = 0;
  float status_text = 0;
  float chip = 0;
  float chip_text = 0;
  float chip_radius = 0;
  friend bool operator==(const FindBar&, const FindBar&) = default;
};

// Banners above the page.
struct Banner {
  float pad_x = 0;
  float pad_y = 0;
  float gap = 0;
  float text = 0;
  float chip_height = 0;
  float chip_pad = 0;
  float chip_text = 0;
  float chip_radius = 0;
  friend bool operator==(const Banner&, const Banner&) = default;
};

// The slash-command menu.
struct Slash {
  float width = 0;
  float list = 0;
  float row = 0;
  float radius = 0;
  float icon = 0;
  float icon_radius = 0;
  float title = 0;
  float note = 0;
  float preview = 0;
  float preview_line = 0;
  uint64_t visible = 0;
  friend bool operator==(const Slash&, const Slash&) = default;
};

// The floating bar of wrap buttons.
struct Toolbar {
  float button = 0;
  float height = 0;
  float radius = 0;
  float text = 0;
  float gap_above = 0;
  friend bool operator==(const Toolbar&, const Toolbar&) = default;
};

// Popup menus.
struct Menu {
  float radius = 0;
  float pad = 0;
  float row = 0;
  float text = 0;
  float hint = 0;
  friend bool operator==(const Menu&, const Menu&) = default;
};

// The quick-open panel.
struct Quick {
  float width = 0;
  float top = 0;
  float radius = 0;
  float input = 0;
  float input_text = 0;
  float row = 0;
  float text = 0;
  float detail = 0;
  uint64_t visible = 0;
  friend bool operator==(const Quick&, const Quick&) = default;
};

// The format bar's buttons.
struct Format {
  float button = 0;
  float gap = 0;
  float text = 0;
  float icon = 0;
  friend bool operator==(const Format&, const Format&) = default;
};

// Marks of agents at work in the note and their margin notes.
struct Agents {
  std::vector<Hsla> colors;
  float rail = 0;
  float rail_offset = 0;
  float waiting_offset = 0;
  float note_width = 0;
  float note_gap = 0;
  float note_text = 0;
  float note_line = 0;
  float chip_text = 0;
  friend bool operator==(const Agents&, const Agents&) = default;
};

// Timings in milliseconds.
struct Motion {
  float caret_blink_ms = 0;
  float caret_hold_ms = 0;
  float reveal_fade_ms = 0;
  friend bool operator==(const Motion&, const Motion&) = default;
};

// The whole theme: one section per table of the theme text, in the order of the built-in text. Built whole
// by `parse` and never changed afterwards; a new theme is a new record.
struct Tokens {
  Colors color;
  Fonts font;
  Page page;
  Header header;
  Text text;
  Space space;
  Code code;
  Quote quote;
  Table table;
  Rule rule;
  Task task;
  Gutter gutter;
  Caret caret;
  Embed embed;
  Sidebar sidebar;
  FindBar find;
  Banner banner;
  Slash slash;
  Toolbar toolbar;
  Menu menu;
  Quick quick;
  Format format;
  Agents agents;
  Motion motion;

  // Reads a theme text. The error's message is the whole display of the fault: its position in the text,
  // the source line with carets under the faulty part, and the message (see tokens::describe).
  static base::Result<Tokens> parse(std::string_view text);
  // Reads the root table of a parsed theme document: every table and key required, nothing else allowed.
  static tokens::Read<Tokens> deserialize(const toml::table& root);

  // The monospace family to draw with: `font.mono`, or the kit theme's family when that is empty.
  std::string mono(ui::App& app) const;

  friend bool operator==(const Tokens&, const Tokens&) = default;
};

namespace tokens {
// Modification time of a file, as the file system reports it.
struct FileTime {
  int64_t seconds = 0;
  uint32_t nanos = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};
}  // namespace tokens

// The application's current theme and the watch of an outside theme file; an App global made by
// tokens::init. Drawing code takes its own reference to `tokens` and never keeps `Loaded` itself.
struct Loaded {
  // The watched theme file; none while PENNET_THEME is unset.
  std::optional<std::string> path;
  // The last failed read with its causes; cleared by a successful one.
  std::optional<std::string> error;
  // The file's modification time at the last read attempt; none makes the next check read it.
  std::optional<tokens::FileTime> modified;
  std::shared_ptr<const Tokens> tokens;
  // Set once the polling task runs, so that it is started at most once.
  bool watching = false;
};

namespace tokens {

// Interval of the polling of a watched theme file.
inline constexpr double kPollMs = 150;
// Theme files are small; a larger file is refused rather than read on the UI thread.
inline constexpr uint64_t kMaxFileBytes = 1 << 20;

// Reads a theme file as text: only a regular file of at most kMaxFileBytes holding UTF-8, so that a FIFO
// or device cannot block the UI thread. Fails with "Cannot read this theme" and the reason.
base::Result<std::string> read_theme_file(std::string_view path);

// What one check of the watched file did.
enum class Check { Unchanged, Loaded, Failed };

// One check of the watched file, without the UI: when its modification time differs from the one last
// seen, reads it again and replaces the tokens, or stores (and logs) the error keeping the tokens.
Check check(Loaded& loaded);

// Start-up: reads the built-in theme, installs `Loaded`, hands its colours to the kit's theme and, when
// PENNET_THEME is set (even to nothing), watches the file it names.
void init(ui::App& app);
// Makes `path` the watched theme file, checks it at once and starts the polling task once.
void watch(std::string path, ui::App& app);
// One check of the watched file; windows are redrawn after a read, good or bad.
void reload(ui::App& app);
// The polling task: a reload every kPollMs for as long as the task lives.
ui::Task watch_loop(ui::App& app);
// Copies `color.text`, `color.muted` and `color.accent` of the current tokens into the kit's theme.
void sync_kit_theme(ui::App& app);
// The current tokens, for one piece of drawing.
std::shared_ptr<const Tokens> current(ui::App& app);

// The built-in theme text: every key with its value and the comments that explain the look.
extern const std::string_view kBuiltin;

// Parses a theme text and reads it into `Tokens`, keeping the fault's place for the display.
Read<Tokens> read_theme(std::string_view text);

// The display of a fault in `text`: "TOML parse error at line L, column C", the source line after its
// number, carets under the faulty part, then the message. A fault without a place points at the start.
std::string describe(std::string_view text, const ReadError& error);

// "#rrggbb" (alpha 1) or "#rrggbbaa", digits in either case, to hue, saturation, lightness and alpha.
// Anything else gives "`TEXT` is not a colour: use #rrggbb or #rrggbbaa".
tl::expected<Hsla, std::string> parse_hex(std::string_view text);

// Readers of one TOML value, one per kind of key. Their errors carry no place or path: the table and
// array access of the record reader adds them on the way out.
Read<float> read_number(const toml::node& value);
Read<uint64_t> read_count(const toml::node& value);
Read<bool> read_switch(const toml::node& value);
Read<std::string> read_text(const toml::node& value);
Read<Hsla> read_colour(const toml::node& value);
Read<std::vector<Hsla>> read_colours(const toml::node& value);

// A double narrowed to the nearest float under IEEE rounding: magnitudes beyond the float range become
// infinite, NaN stays NaN, the sign is kept.
float narrow(double value);

}  // namespace tokens
}  // namespace pennet_editor
