/*
 * Checks the theme reader from its lowest steps (hex colours, double to float) up to whole texts.
 * Most cases start from kBuiltin, change a line or a table through the helpers at the top, and
 * feed the result to read_theme, which gives either Tokens or an error with a bare message, a path
 * and a place. Tokens::parse is used where the rendered display of an error matters, since its
 * error already includes the source line and carets. The helpers rely on the layout of kBuiltin: a
 * header alone on its line, keys written `key = value`, and a blank line after a table. A change
 * to that layout has to be matched here.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/gcc_warnings.h"
#include "pennet_editor/tokens.h"

namespace pennet_editor::tokens {
namespace {

// Splits at line feeds and drops them; blank lines are kept as empty strings, which other helpers
// use as the end of a table. The text must be empty or end with a line feed, because the loop
// moves on to the position after the feed it has found. Callers holding a text without one append
// it first.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t feed = text.find('\n', start);
    lines.emplace_back(text.substr(start, feed - start));
    start = feed + 1;
  }
  return lines;
}

// Puts a feed after each line, the last one too, so that it undoes lines_of: "a\n\nb\n" splits to
// "a", "", "b" and joins to the same bytes. Places computed from the split lines therefore also
// hold in the joined text.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Index of the line `[table]` in the built-in text.
size_t header_line(const std::vector<std::string>& lines, std::string_view table) {
  // The whole line has to equal the bracketed name, so an indented header or one followed by a
  // comment is not found. ADD_FAILURE marks the test as failed without stopping it, and the caller
  // goes on with index 0.
  for (size_t i = 0; i < lines.size(); ++i) {
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    if (lines[i] == "[" + std::string(table) + "]") return i;
    PENNET_GCC12_FALSE_RESTRICT_END
  }
  ADD_FAILURE() << "no table " << table;
  return 0;
}

// Index of the line of `key` inside `table`.
size_t key_line(const std::vector<std::string>& lines, std::string_view table, std::string_view key) {
  // The search ends at the first blank line, so a key shared by several tables, such as `radius`,
  // is looked up only in the one asked for.
  for (size_t i = header_line(lines, table) + 1; i < lines.size() && !lines[i].empty(); ++i) {
    // Calling rfind with position 0 tests for a prefix. The " = " belongs to that prefix: without
    // it `body` would also match the line of `body_line`.
    if (lines[i].rfind(std::string(key) + " = ", 0) == 0) return i;
  }
  ADD_FAILURE() << "no key " << table << "." << key;
  return 0;
}

// The built-in text with one key's value replaced, or its line removed when `value` is none.
std::string with_value(std::string_view table, std::string_view key, std::optional<std::string> value) {
  // The value goes in as raw TOML source, so a string must bring its own quotes: "\"620\"" makes a
  // string and "620" an integer. Replacing keeps the line numbers below it as long as the value
  // has no line feed; removing moves the later lines up by one.
  auto lines = lines_of(kBuiltin);
  size_t at = key_line(lines, table, key);
  if (value) lines[at] = std::string(key) + " = " + *value;
  else lines.erase(lines.begin() + static_cast<long>(at));
  return joined(lines);
}

// The built-in text with a line added right under `[table]`.
std::string with_line(std::string_view text, std::string_view table, std::string line) {
  auto lines = lines_of(text);
  // The new line goes ahead of the table's own keys, so it sits exactly one line below the header.
  // The placement test counts on this when it expects page_line + 1.
  lines.insert(lines.begin() + static_cast<long>(header_line(lines, table)) + 1, std::move(line));
  return joined(lines);
}

// The text without the table `name` (its header and key lines).
std::string without_table(std::string_view text, std::string_view name) {
  auto lines = lines_of(text);
  size_t at = header_line(lines, name);
  // The range runs from the header up to the blank line, which stays behind. For the last table
  // the range may end at the end of the text instead.
  size_t end = at;
  while (end < lines.size() && !lines[end].empty()) ++end;
  lines.erase(lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(end));
  return joined(lines);
}

// The text without the table `name`, which is written instead as a key of the root: `name = value`.
std::string as_root_key(std::string_view name, std::string value) {
  // The key has to be written at the very top: in TOML a key that follows a header belongs to that
  // header's table, and here it must belong to the root.
  return std::string(name) + " = " + value + "\n" + without_table(kBuiltin, name);
}

// Lets expected colours be written as hex text. A text that does not parse fails the test and
// yields a default colour, so value_or is needed to avoid reading an empty result.
Hsla hex(std::string_view text) {
  auto colour = parse_hex(text);
  EXPECT_TRUE(colour.has_value()) << text;
  return colour.value_or(Hsla{});
}

// The conditional asks for the error only when there is one. After a failure the caller gets
// default Tokens, so further mismatches may follow the first report.
Tokens builtin() {
  auto tokens = Tokens::parse(kBuiltin);
  EXPECT_TRUE(tokens.has_value()) << (tokens ? "" : tokens.error().to_string());
  return tokens.value_or(Tokens{});
}

// The keys of each table, in the order of the built-in text.
std::vector<std::pair<std::string, std::vector<std::string>>> tables_and_keys() {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  // Keys are attached to the latest header seen. The comment lines at the top are skipped by the
  // test for '#', which matters because out.back() needs at least one table; an empty line never
  // reaches front(), since find has already returned npos.
  for (const auto& line : lines_of(kBuiltin)) {
    // Drops the two brackets: "[page]" has 6 characters, and substr(1, 4) leaves "page".
    if (!line.empty() && line.front() == '[') out.push_back({line.substr(1, line.size() - 2), {}});
    else if (auto eq = line.find(" = "); eq != std::string::npos && line.front() != '#')
      out.back().second.push_back(line.substr(0, eq));
  }
  return out;
}

// Pins the values of the built-in theme field by field, so a reader that stored a key in the wrong
// field is caught wherever the two values differ. A deliberate change to a built-in value has to
// be made here as well.
TEST(BuiltinTheme, ReadsToTheListedValues) {
  Tokens t = builtin();
  // Carries the key as text beside the two values, so that a mismatch in the long list names the
  // setting concerned.
  struct Number {
    const char* key;
    float actual;
    float expected;
  };
  for (const Number& n : std::vector<Number>{
           {"color.marker_opacity", t.color.marker_opacity, 0.75f},
           {"color.link_underline_opacity", t.color.link_underline_opacity, 0.5f},
           {"page.column", t.page.column, 620.0f},
           {"page.side", t.page.side, 60.0f},
           {"page.top", t.page.top, 24.0f},
           {"page.margin", t.page.margin, 326.0f},
           {"header.height", t.header.height, 46.0f},
           {"header.text", t.header.text, 13.0f},
           {"header.pad", t.header.pad, 20.0f},
           {"header.inset_closed", t.header.inset_closed, 84.0f},
           {"text.body", t.text.body, 16.0f},
           {"text.body_line", t.text.body_line, 1.625f},
           {"text.h1", t.text.h1, 34.0f},
           {"text.h2", t.text.h2, 24.0f},
           {"text.h3", t.text.h3, 20.0f},
           {"text.h4", t.text.h4, 17.0f},
           {"text.h5", t.text.h5, 16.0f},
           {"text.h6", t.text.h6, 16.0f},
           {"text.heading_line", t.text.heading_line, 1.26f},
           {"text.heading_weight", t.text.heading_weight, 700.0f},
           {"text.bold_weight", t.text.bold_weight, 650.0f},
           {"text.code", t.text.code, 13.5f},
           {"text.code_line", t.text.code_line, 1.55f},
           {"text.table", t.text.table, 14.0f},
           {"text.table_line", t.text.table_line, 1.5f},
           {"text.underline", t.text.underline, 1.0f},
           {"space.h1_above", t.space.h1_above, 30.0f},
           {"space.h2_above", t.space.h2_above, 26.0f},
           {"space.heading_above", t.space.heading_above, 20.0f},
           {"space.block_above", t.space.block_above, 12.0f},
           {"space.list_above", t.space.list_above, 4.0f},
           {"space.box_pad", t.space.box_pad, 12.0f},
           {"space.list_indent", t.space.list_indent, 26.0f},
           {"space.quote_indent", t.space.quote_indent, 18.0f},
           {"code.inset", t.code.inset, 16.0f},
           {"code.radius", t.code.radius, 9.0f},
           {"quote.bar", t.quote.bar, 2.0f},
           {"quote.bar_offset", t.quote.bar_offset, 2.0f},
           {"table.cell_x", t.table.cell_x, 16.0f},
           {"table.cell_y", t.table.cell_y, 4.5f},
           {"table.cell_min", t.table.cell_min, 56.0f},
           {"table.radius", t.table.radius, 9.0f},
           {"table.rule", t.table.rule, 1.0f},
           {"table.header_size", t.table.header_size, 12.0f},
           {"table.header_weight", t.table.header_weight, 400.0f},
           {"table.focus", t.table.focus, 1.5f},
           {"table.focus_radius", t.table.focus_radius, 4.0f},
           {"rule.thickness", t.rule.thickness, 1.0f},
           {"task.size", t.task.size, 14.0f},
           {"task.offset", t.task.offset, 24.0f},
           {"task.radius", t.task.radius, 4.0f},
           {"task.tick", t.task.tick, 11.0f},
           {"gutter.gap", t.gutter.gap, 8.0f},
           {"gutter.mono", t.gutter.mono, 12.0f},
           {"caret.width", t.caret.width, 2.0f},
           {"caret.height", t.caret.height, 0.76f},
           {"caret.nudge", t.caret.nudge, 0.5f},
           {"embed.aspect", t.embed.aspect, 1.56f},
           {"embed.caption_gap", t.embed.caption_gap, 6.0f},
           {"embed.radius", t.embed.radius, 9.0f},
           {"embed.message", t.embed.message, 14.0f},
           {"embed.message_line", t.embed.message_line, 20.0f},
           {"sidebar.width", t.sidebar.width, 248.0f},
           {"sidebar.top", t.sidebar.top, 40.0f},
           {"sidebar.pad_x", t.sidebar.pad_x, 8.0f},
           {"sidebar.pad_bottom", t.sidebar.pad_bottom, 12.0f},
           {"sidebar.gap", t.sidebar.gap, 8.0f},
           {"sidebar.radius", t.sidebar.radius, 7.0f},
           {"sidebar.header_text", t.sidebar.header_text, 14.0f},
           {"sidebar.switch_text", t.sidebar.switch_text, 12.0f},
           {"sidebar.row_height", t.sidebar.row_height, 30.0f},
           {"sidebar.row_text", t.sidebar.row_text, 13.0f},
           {"sidebar.row_left", t.sidebar.row_left, 4.0f},
           {"sidebar.indent", t.sidebar.indent, 12.0f},
           {"sidebar.chevron", t.sidebar.chevron, 14.0f},
           {"sidebar.chevron_gap", t.sidebar.chevron_gap, 4.0f},
           {"sidebar.doc_height", t.sidebar.doc_height, 48.0f},
           {"sidebar.doc_pad", t.sidebar.doc_pad, 10.0f},
           {"sidebar.doc_title", t.sidebar.doc_title, 13.0f},
           {"sidebar.doc_meta", t.sidebar.doc_meta, 12.0f},
           {"sidebar.outline_row", t.sidebar.outline_row, 28.0f},
           {"sidebar.outline_left", t.sidebar.outline_left, 10.0f},
           {"sidebar.outline_gap", t.sidebar.outline_gap, 2.0f},
           {"sidebar.note_text", t.sidebar.note_text, 12.0f},
           {"sidebar.action_height", t.sidebar.action_height, 26.0f},
           {"find.top", t.find.top, 8.0f},
           {"find.right", t.find.right, 16.0f},
           {"find.radius", t.find.radius, 9.0f},
           {"find.pad_left", t.find.pad_left, 8.0f},
           {"find.pad_right", t.find.pad_right, 4.0f},
           {"find.pad_y", t.find.pad_y, 4.0f},
           {"find.gap", t.find.gap, 4.0f},
           {"find.input", t.find.input, 220.0f},
           {"find.status", t.find.status, 64.0f},
           {"find.status_text", t.find.status_text, 12.0f},
           {"find.chip", t.find.chip, 26.0f},
           {"find.chip_text", t.find.chip_text, 13.0f},
           {"find.chip_radius", t.find.chip_radius, 6.0f},
           {"banner.pad_x", t.banner.pad_x, 20.0f},
           {"banner.pad_y", t.banner.pad_y, 4.0f},
           {"banner.gap", t.banner.gap, 8.0f},
           {"banner.text", t.banner.text, 12.5f},
           {"banner.chip_height", t.banner.chip_height, 26.0f},
           {"banner.chip_pad", t.banner.chip_pad, 12.0f},
           {"banner.chip_text", t.banner.chip_text, 12.5f},
           {"banner.chip_radius", t.banner.chip_radius, 6.0f},
           {"slash.width", t.slash.width, 640.0f},
           {"slash.list", t.slash.list, 300.0f},
           {"slash.row", t.slash.row, 46.0f},
           {"slash.radius", t.slash.radius, 12.0f},
           {"slash.icon", t.slash.icon, 28.0f},
           {"slash.icon_radius", t.slash.icon_radius, 6.0f},
           {"slash.title", t.slash.title, 13.5f},
           {"slash.note", t.slash.note, 12.0f},
           {"slash.preview", t.slash.preview, 12.5f},
           {"slash.preview_line", t.slash.preview_line, 20.0f},
           {"toolbar.button", t.toolbar.button, 28.0f},
           {"toolbar.height", t.toolbar.height, 26.0f},
           {"toolbar.radius", t.toolbar.radius, 9.0f},
           {"toolbar.text", t.toolbar.text, 13.0f},
           {"toolbar.gap_above", t.toolbar.gap_above, 8.0f},
           {"menu.radius", t.menu.radius, 9.0f},
           {"menu.pad", t.menu.pad, 5.0f},
           {"menu.row", t.menu.row, 30.0f},
           {"menu.text", t.menu.text, 13.0f},
           {"menu.hint", t.menu.hint, 12.0f},
           {"quick.width", t.quick.width, 600.0f},
           {"quick.top", t.quick.top, 76.0f},
           {"quick.radius", t.quick.radius, 12.0f},
           {"quick.input", t.quick.input, 52.0f},
           {"quick.input_text", t.quick.input_text, 16.0f},
           {"quick.row", t.quick.row, 40.0f},
           {"quick.text", t.quick.text, 14.0f},
           {"quick.detail", t.quick.detail, 12.0f},
           {"format.button", t.format.button, 28.0f},
           {"format.gap", t.format.gap, 2.0f},
           {"format.text", t.format.text, 13.0f},
           {"format.icon", t.format.icon, 15.0f},
           {"agents.rail", t.agents.rail, 2.0f},
           {"agents.rail_offset", t.agents.rail_offset, 18.0f},
           {"agents.waiting_offset", t.agents.waiting_offset, 23.0f},
           {"agents.note_width", t.agents.note_width, 290.0f},
           {"agents.note_gap", t.agents.note_gap, 16.0f},
           {"agents.note_text", t.agents.note_text, 12.5f},
           {"agents.note_line", t.agents.note_line, 18.0f},
           {"agents.chip_text", t.agents.chip_text, 12.0f},
           {"motion.caret_blink_ms", t.motion.caret_blink_ms, 530.0f},
           {"motion.caret_hold_ms", t.motion.caret_hold_ms, 500.0f},
           {"motion.reveal_fade_ms", t.motion.reveal_fade_ms, 0.0f},
       }) {
    // The comparison is exact, with no tolerance. A value such as 13.5 has an exact binary form;
    // one such as 0.76 has none, and must come out as the very float that the literal 0.76f gives.
    EXPECT_EQ(n.actual, n.expected) << n.key;
  }
  // The expected colour stays as hex text and is converted only when compared, which keeps the
  // list readable against the theme text.
  struct Colour {
    const char* key;
    Hsla actual;
    const char* expected;
  };
  for (const Colour& c : std::vector<Colour>{
           {"color.background", t.color.background, "#ffffff"},
           {"color.sidebar", t.color.sidebar, "#ffffff"},
           {"color.panel", t.color.panel, "#f5f5f5"},
           {"color.text", t.color.text, "#111111"},
           {"color.muted", t.color.muted, "#6b6b6b"},
           {"color.line", t.color.line, "#00000014"},
           {"color.hover", t.color.hover, "#0000000d"},
           {"color.accent", t.color.accent, "#111111"},
           {"color.on_accent", t.color.on_accent, "#ffffff"},
           {"color.selection", t.color.selection, "#facc1566"},
           {"color.focus", t.color.focus, "#11111166"},
           {"color.found", t.color.found, "#fde68a"},
           {"color.found_current", t.color.found_current, "#fbbf24"},
           {"color.changed", t.color.changed, "#9a9a9a"},
       }) {
    // Both sides go through the same hex conversion, so this checks which key fills which field.
    // Whether the conversion itself is right is left to the ParseHex tests.
    EXPECT_EQ(c.actual, hex(c.expected)) << c.key;
  }
  EXPECT_EQ(t.font.body, ".SystemUIFont");
  EXPECT_EQ(t.font.mono, "");
  EXPECT_EQ(t.font.ui, "");
  EXPECT_TRUE(t.table.fill);
  EXPECT_FALSE(t.table.row_rules);
  EXPECT_FALSE(t.table.column_rules);
  EXPECT_TRUE(t.table.full_width);
  EXPECT_TRUE(t.table.header_muted);
  EXPECT_TRUE(t.task.done_muted);
  EXPECT_EQ(t.slash.visible, 6u);
  EXPECT_EQ(t.quick.visible, 8u);
  // Vector equality covers length and order too, so swapping two agent colours fails here.
  EXPECT_EQ(t.agents.colors, (std::vector<Hsla>{hex("#c2410c"), hex("#1d4ed8"), hex("#7e22ce"), hex("#0f766e"),
                                                hex("#a16207"), hex("#be185d")}));
}

// The text holds 24 tables and 175 key lines, each key once per table, numbers written with a decimal
// point, and ends with a line feed.
TEST(BuiltinTheme, IsLaidOutAsDocumented) {
  auto tables = tables_and_keys();
  ASSERT_EQ(tables.size(), 24u);
  size_t keys = 0;
  for (const auto& [table, names] : tables) {
    keys += names.size();
    // A set drops duplicates, so it is smaller than the list as soon as a key occurs twice in one
    // table. The same key in two different tables is fine, as each table is checked by itself.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << table;
  }
  EXPECT_EQ(keys, 175u);
  EXPECT_EQ(kBuiltin.back(), '\n');
  auto lines = lines_of(kBuiltin);
  // The text opens with seven comment lines, then one blank line, then the first table. The
  // helpers would cope with another heading, but the wording and positions are fixed here.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i].front(), '#') << i;
  EXPECT_EQ(lines[4], "#");
  EXPECT_EQ(lines[5], "# The rules: the page is ink on white, and colour only ever means an agent is here.");
  EXPECT_EQ(lines[6], "# No near-whites and no tinted greys: a surface is pure white or a clearly neutral grey.");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "[color]");
  for (const auto& line : lines) {
    // Only key lines are of interest. A blank line has no " = " and is skipped before front() is
    // called on it; the test for '#' passes over comments that happen to contain an equals sign.
    auto eq = line.find(" = ");
    if (eq == std::string::npos || line.front() == '#') continue;
    std::string value = line.substr(eq + 3);
    // A value made up only of digits, points and minus signs counts as a number. Strings and
    // colours contain quotes, lists contain brackets and switches contain letters, so they fall
    // out here.
    bool number = value.find_first_not_of("0123456789.-") == std::string::npos;
    // The `visible` keys are whole counts and must stay without a decimal point: the reader
    // refuses 6.0 for them, as the "count as float" case below shows.
    bool count = line.rfind("visible", 0) == 0;
    if (number && !count) {
      EXPECT_NE(value.find('.'), std::string::npos) << line;
    }
  }
}

// Each key is required and each table lists its own keys: dropping any one key line names it as missing,
// renaming it names the new key as unknown with the table's whole key list.
TEST(BuiltinTheme, EveryKeyIsRequiredAndNoOtherIsAllowed) {
  // Counts the keys really tried, so the test cannot pass by looping over nothing if the layout
  // helper stops recognising the text.
  size_t checked = 0;
  for (const auto& [table, keys] : tables_and_keys()) {
    // The list's wording depends on the number of keys: one gives "`thickness`", two give "`inset`
    // or `radius`", and more give "one of `a`, `b`, `c`". The keys stand in the order of the
    // built-in text, so the reader's own list has to follow that same order.
    std::string list;
    if (keys.size() == 1) list = "`" + keys[0] + "`";
    else if (keys.size() == 2) list = "`" + keys[0] + "` or `" + keys[1] + "`";
    else {
      list = "one of ";
      for (size_t i = 0; i < keys.size(); ++i) list += (i ? ", `" : "`") + keys[i] + "`";
    }
    for (const auto& key : keys) {
      // Only one line is gone, so the fault is sure to be this key. The path names just the table,
      // since the key that is lacking has no position of its own in the text.
      auto missing = read_theme(with_value(table, key, std::nullopt));
      ASSERT_FALSE(missing.has_value()) << table << "." << key;
      EXPECT_EQ(missing.error().message, "missing field `" + key + "`");
      EXPECT_EQ(missing.error().path, std::vector<std::string>{table});

      auto lines = lines_of(kBuiltin);
      std::string& line = lines[key_line(lines, table, key)];
      // Turns `column = 620.0` into `column_extra = 620.0`. The text now has two faults, an
      // unknown key and a lacking `column`, and the expected message shows that the unknown key is
      // reported ahead of the lacking one.
      line = key + "_extra" + line.substr(key.size());
      auto unknown = read_theme(joined(lines));
      ASSERT_FALSE(unknown.has_value()) << table << "." << key;
      EXPECT_EQ(unknown.error().message, "unknown field `" + key + "_extra`, expected " + list);
      ++checked;
    }
    // The same rule one level up: a table that is left out is reported as a field lacking from the
    // root.
    auto no_table = read_theme(without_table(kBuiltin, table));
    ASSERT_FALSE(no_table.has_value());
    EXPECT_EQ(no_table.error().message, "missing field `" + table + "`");
  }
  // Has to match the key count of the layout test above; adding a key to the theme changes both
  // numbers.
  EXPECT_EQ(checked, 175u);
}

// Texts with one or more faults and the one message expected for each. The wording is compared in
// full, so a change to a reader's message has to be carried over here.
TEST(ThemeReader, ReportsTheFirstFaultWithItsMessage) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // Keys in the order in which the reader lists them, which is not alphabetical. The list is
  // written out by hand rather than taken from the text, so it also checks what tables_and_keys is
  // used for elsewhere.
  const std::string colour_keys =
      "one of `background`, `sidebar`, `panel`, `text`, `muted`, `line`, `hover`, `accent`, `on_accent`, "
      "`selection`, `focus`, `found`, `found_current`, `changed`, `marker_opacity`, `link_underline_opacity`";
  const std::string root_keys =
      "one of `color`, `font`, `page`, `header`, `text`, `space`, `code`, `quote`, `table`, `rule`, `task`, "
      "`gutter`, `caret`, `embed`, `sidebar`, `find`, `banner`, `slash`, `toolbar`, `menu`, `quick`, "
      "`format`, `agents`, `motion`";
  // Several cases hold two faults to fix which one wins. Present tables and keys are visited in
  // byte order: `agents` comes before `color`, so its unknown `x` is reported although color.text
  // is lacking, and `column` comes before `margin_x`, so its wrong type is reported. Lacking
  // tables follow the listed order instead: the empty text names `color`, not `agents`. In a
  // colour list all items are first read as strings, so the integer in second place wins over the
  // malformed "#zzzzzz" in first place.
  const std::vector<Case> cases = {
      {"empty text", "", "missing field `color`"},
      {"no font", without_table(kBuiltin, "font"), "missing field `font`"},
      {"no color nor font", without_table(without_table(kBuiltin, "font"), "color"), "missing field `color`"},
      {"keys are case-sensitive", with_line(kBuiltin, "color", "Background = \"#ffffff\""),
       "unknown field `Background`, expected " + colour_keys},
      {"one-key list", with_line(kBuiltin, "rule", "size = 1.0"), "unknown field `size`, expected `thickness`"},
      {"two-key list", with_line(kBuiltin, "code", "size = 1.0"), "unknown field `size`, expected `inset` or `radius`"},
      {"a 25th table", std::string(kBuiltin) + std::string("\n[colour]\ntext = \"#000000\"\n"),
       "unknown field `colour`, expected " + root_keys},
      {"sections are read in byte order", with_line(with_value("color", "text", std::nullopt), "agents", "x = 1"),
       "unknown field `x`, expected one of `colors`, `rail`, `rail_offset`, `waiting_offset`, `note_width`, "
       "`note_gap`, `note_text`, `note_line`, `chip_text`"},
      {"keys are read in byte order", with_line(with_value("page", "column", "\"wide\""), "page", "margin_x = 1.0"),
       "invalid type: string \"wide\", expected f32"},
      {"number as string", with_value("page", "column", "\"620\""), "invalid type: string \"620\", expected f32"},
      {"number as boolean", with_value("page", "column", "true"), "invalid type: boolean `true`, expected f32"},
      {"number as array", with_value("page", "column", "[1.0]"), "invalid type: sequence, expected f32"},
      {"number as table", with_value("page", "column", "{ x = 1.0 }"), "invalid type: map, expected f32"},
      {"number as date", with_value("page", "column", "1979-05-27"), "invalid type: map, expected f32"},
      {"count as float", with_value("slash", "visible", "6.0"), "invalid type: floating point `6.0`, expected usize"},
      {"count as fraction", with_value("quick", "visible", "2.5"),
       "invalid type: floating point `2.5`, expected usize"},
      {"negative count", with_value("slash", "visible", "-1"), "invalid value: integer `-1`, expected usize"},
      {"count as string", with_value("quick", "visible", "\"8\""), "invalid type: string \"8\", expected usize"},
      {"switch as integer", with_value("table", "fill", "1"), "invalid type: integer `1`, expected a boolean"},
      {"switch as string", with_value("table", "fill", "\"true\""),
       "invalid type: string \"true\", expected a boolean"},
      {"text as number", with_value("font", "body", "12"), "invalid type: integer `12`, expected a string"},
      {"text as table", with_value("font", "mono", "{}"), "invalid type: map, expected a string"},
      {"colour as integer", with_value("color", "background", "255"), "invalid type: integer `255`, expected a string"},
      {"colour without #", with_value("color", "background", "\"ffffff\""),
       "`ffffff` is not a colour: use #rrggbb or #rrggbbaa"},
      {"short colour", with_value("color", "text", "\"#abc\""), "`#abc` is not a colour: use #rrggbb or #rrggbbaa"},
      {"colour list as string", with_value("agents", "colors", "\"#ffffff\""),
       "invalid type: string \"#ffffff\", expected a sequence"},
      {"texts before colours", with_value("agents", "colors", "[\"#zzzzzz\", 1]"),
       "invalid type: integer `1`, expected a string"},
      {"bad colour in list", with_value("agents", "colors", "[\"#ffffff\", \"white\"]"),
       "`white` is not a colour: use #rrggbb or #rrggbbaa"},
      {"quotes are escaped", with_value("page", "side", R"("a\"b\\c\n")"),
       R"(invalid type: string "a\"b\\c\n", expected f32)"},
      {"control characters are escaped", with_value("page", "side", R"("\u0001\u007f\t")"),
       R"(invalid type: string "\u{1}\u{7f}\t", expected f32)"},
      {"section as integer", as_root_key("color", "5"), "invalid type: integer `5`, expected struct Colors"},
      {"section as string", as_root_key("rule", "\"thin\""), "invalid type: string \"thin\", expected struct Rule"},
      {"section as float", as_root_key("code", "1.0"), "invalid type: floating point `1.0`, expected struct Code"},
      {"section as boolean", as_root_key("task", "false"), "invalid type: boolean `false`, expected struct Task"},
      {"short positional section", as_root_key("page", "[620.0, 60.0]"),
       "invalid length 2, expected struct Page with 4 elements"},
      {"empty positional section", as_root_key("rule", "[]"), "invalid length 0, expected struct Rule with 1 element"},
      {"positional value of the wrong kind", as_root_key("page", "[620.0, \"60\", 24.0, 326.0]"),
       "invalid type: string \"60\", expected f32"},
      {"date in place of a table", as_root_key("page", "1979-05-27"),
       "unknown field `1979-05-27`, expected one of `column`, `side`, `top`, `margin`"},
  };
  for (const Case& c : cases) {
    auto tokens = read_theme(c.text);
    // Stops at the first text that is wrongly accepted, because the error read on the next line
    // exists only after a refusal.
    ASSERT_FALSE(tokens.has_value()) << c.what;
    EXPECT_EQ(tokens.error().message, c.message) << c.what;
  }
}

// Spellings of a theme that must give the same Tokens as the built-in text, or differ from it in
// exactly one stated way.
TEST(ThemeReader, AcceptsEveryFormOfTheSameValues) {
  const Tokens base = builtin();
  struct Case {
    const char* what;
    std::string text;
    // States the difference from the built-in theme. It is a plain function pointer, so the
    // lambdas in the list may not capture anything; an empty body means that the spelling must
    // make no difference.
    void (*change)(Tokens&);
  };
  // An integer is accepted where a float is wanted, though not the reverse. A table may be an
  // array giving its values in the listed key order: [1.0, 2.0] for `rule` sets the thickness to
  // 1.0 and drops the rest, whereas too short an array is refused in the test above. Sizes have no
  // range check, so negative and infinite ones pass, and 1e300 becomes infinity when narrowed to
  // float. An alpha of 80 in hex is 128, hence 128/255.
  const std::vector<Case> cases = {
      {"integer number", with_value("page", "column", "620"), [](Tokens&) {}},
      {"positional section", as_root_key("page", "[620.0, 60.0, 24.0, 326.0]"), [](Tokens&) {}},
      {"extra positional values are ignored", as_root_key("rule", "[1.0, 2.0]"), [](Tokens&) {}},
      {"inline table", as_root_key("code", "{ radius = 9.0, inset = 16.0 }"), [](Tokens&) {}},
      {"dotted keys", "quote.bar = 2.0\nquote.bar_offset = 2.0\n" + without_table(kBuiltin, "quote"), [](Tokens&) {}},
      {"zero count", with_value("slash", "visible", "0"), [](Tokens& t) { t.slash.visible = 0; }},
      {"empty text", with_value("font", "body", "\"\""), [](Tokens& t) { t.font.body = ""; }},
      {"empty colour list", with_value("agents", "colors", "[]"), [](Tokens& t) { t.agents.colors.clear(); }},
      {"upper-case colour", with_value("color", "found", "\"#FDE68A\""), [](Tokens&) {}},
      {"colour with alpha", with_value("color", "text", "\"#11111180\""),
       [](Tokens& t) { t.color.text.a = 128.0f / 255.0f; }},
      {"negative size", with_value("page", "side", "-60"), [](Tokens& t) { t.page.side = -60.0f; }},
      {"infinite size", with_value("page", "side", "-inf"),
       [](Tokens& t) { t.page.side = -std::numeric_limits<float>::infinity(); }},
      {"size beyond a float", with_value("page", "side", "1e300"),
       [](Tokens& t) { t.page.side = std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    auto tokens = read_theme(c.text);
    ASSERT_TRUE(tokens.has_value()) << c.what << ": " << tokens.error().message;
    // Each case changes a fresh copy, so one case's change cannot leak into the next. Comparing
    // whole Tokens also shows that no other field has moved.
    Tokens expected = base;
    c.change(expected);
    EXPECT_EQ(*tokens, expected) << c.what;
  }

  // Kept out of the list because NaN is unequal even to itself, so comparing whole Tokens would
  // fail on a correct result.
  auto nan = read_theme(with_value("page", "side", "nan"));
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(nan->page.side));

  // Tables in reverse order read the same.
  auto tables = tables_and_keys();
  std::string reversed;
  // Walks the tables from last to first and copies each header with its key lines. Blank lines are
  // not copied, as TOML does not need them between tables.
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
    auto lines = lines_of(kBuiltin);
    size_t at = header_line(lines, it->first);
    for (size_t i = at; i < lines.size() && !lines[i].empty(); ++i) reversed += lines[i] + "\n";
  }
  auto read = read_theme(reversed);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, base);
}

TEST(ThemeReader, PlacesTheFaultInTheText) {
  // A value of the wrong kind points at the value, an unknown key at the key, a missing key at its table.
  auto lines = lines_of(kBuiltin);
  // Indexes into the split lines start at 0 and places count lines from 1, hence the + 1.
  uint32_t column_line = static_cast<uint32_t>(key_line(lines, "page", "column")) + 1;
  uint32_t page_line = static_cast<uint32_t>(header_line(lines, "page")) + 1;

  auto wrong = read_theme(with_value("page", "column", "\"wide\""));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().path, (std::vector<std::string>{"page", "column"}));
  // A place holds the start line and column, then the end line and column, with the end one past
  // the last character. In `column = "wide"` the value starts after 9 characters, at column 10,
  // and with its quotes is 6 long, which gives 16.
  EXPECT_EQ(wrong.error().place, (Place{column_line, 10, column_line, 16}));
  // The margin is as wide as the line number, so the expected text builds it from the number's
  // digits instead of fixing a width. After the bar come one separating space and 9 more to reach
  // column 10, then one caret for each of the 6 characters.
  EXPECT_EQ(describe(with_value("page", "column", "\"wide\""), wrong.error()),
            "TOML parse error at line " + std::to_string(column_line) + ", column 10\n" +
                std::string(std::to_string(column_line).size(), ' ') + " |\n" + std::to_string(column_line) +
                " | column = \"wide\"\n" + std::string(std::to_string(column_line).size(), ' ') +
                " |          ^^^^^^\n" + "invalid type: string \"wide\", expected f32");

  auto unknown = read_theme(with_line(kBuiltin, "page", "width = 1.0"));
  ASSERT_FALSE(unknown.has_value());
  // The added line sits right below the header, and `width` fills columns 1 to 5, so the end is 6.
  // The value after it is not part of the place.
  EXPECT_EQ(unknown.error().place, (Place{page_line + 1, 1, page_line + 1, 6}));

  auto missing = read_theme(with_value("page", "side", std::nullopt));
  ASSERT_FALSE(missing.has_value());
  // The removed line lies below the header, so page_line still holds. The place covers all of
  // `[page]`, brackets included: 6 characters, ending at 7.
  EXPECT_EQ(missing.error().place, (Place{page_line, 1, page_line, 7}));

  auto in_list = read_theme(with_value("agents", "colors", "[\"#ffffff\", 7]"));
  ASSERT_FALSE(in_list.has_value());
  // An item of a list adds its index to the path, counted from 0 and written as text, so the
  // second item is "1".
  EXPECT_EQ(in_list.error().path, (std::vector<std::string>{"agents", "colors", "1"}));
  // `colors = [` takes 10 columns, the quoted colour 11 to 19, the comma 20 and the space 21, so
  // the 7 stands at 22.
  EXPECT_EQ(in_list.error().place->column, 22u);

  // No place at all (a table missing from the root) points at the start of the text.
  auto root = Tokens::parse("");
  ASSERT_FALSE(root.has_value());
  // With an empty text the source line is empty too, yet the display keeps its full shape, with a
  // single caret at column 1.
  EXPECT_EQ(root.error().message(), "TOML parse error at line 1, column 1\n  |\n1 | \n  | ^\nmissing field `color`");
}

// Errors found by the TOML library have to be shown in the same five-line form as the theme
// reader's own: heading, bar, source line, carets, message.
TEST(ThemeReader, ShowsSyntaxErrorsInTheSameDisplay) {
  struct Case {
    std::string text;
    std::string head;
    std::string source;
    std::string carets;
  };
  // Only the first case fixes the column: the second `=` of `b = = 2` is at 5, so the caret
  // follows one separating space and 4 more. For the duplicate key, the stray quote and the
  // integer beyond 64 bits only the line is fixed, and the exact column is left open.
  const std::vector<Case> cases = {
      {"a = 1\nb = = 2\n", "TOML parse error at line 2, column 5", "2 | b = = 2", "  |     ^"},
      {"a = 1\na = 2\n", "TOML parse error at line 2, column", "2 | a = 2", "  | "},
      {"[x]\nk = \"é\" \"\n", "TOML parse error at line 2, column", "2 | k = \"é\" \"", "  | "},
      {"a = 99999999999999999999\n", "TOML parse error at line 1, column", "1 | a = 99999999999999999999", "  | "},
  };
  for (const Case& c : cases) {
    auto tokens = Tokens::parse(c.text);
    ASSERT_FALSE(tokens.has_value()) << c.text;
    // The message does not end with a line feed, which lines_of needs, so one is added.
    auto shown = lines_of(tokens.error().message() + "\n");
    ASSERT_EQ(shown.size(), 5u) << tokens.error().message();
    // Heads and carets are compared as prefixes, which is what lets a case leave its column open.
    EXPECT_EQ(shown[0].rfind(c.head, 0), 0u) << shown[0];
    EXPECT_EQ(shown[1], "  |");
    EXPECT_EQ(shown[2], c.source);
    EXPECT_EQ(shown[3].rfind(c.carets, 0), 0u) << shown[3];
    EXPECT_NE(shown[3].find('^'), std::string::npos);
    // The wording of a syntax error is not compared, only that there is some.
    EXPECT_FALSE(shown[4].empty());
  }
}

// Characters that the TOML library cannot test for white space are refused where a key or value may stand,
// and read as usual inside strings and comments.
TEST(ThemeReader, RefusesStrayCharactersTheTomlLibraryCannotTest) {
  struct Refused {
    std::string text;
    std::string message;
    // Columns count characters, not bytes: `é` takes two bytes in UTF-8, yet its place runs from 1
    // to 2.
    Place place;
  };
  const std::vector<Refused> refused = {
      {"é = 1\n", "unexpected character 'é' (U+00E9)", {1, 1, 1, 2}},
      {"a = 1 é\n", "unexpected character 'é' (U+00E9)", {1, 7, 1, 8}},
      {"a = \"x\" # c\n[é]\n", "unexpected character 'é' (U+00E9)", {2, 2, 2, 3}},
      {"a = \"\"\"x\n\"\"\" \u2c70\n", "unexpected character '\u2c70' (U+2C70)", {2, 5, 2, 6}},
      {"a = '''\n''' b = \ufefb\n", "unexpected character '\ufefb' (U+FEFB)", {2, 9, 2, 10}},
      {"\ufefb!!#", "unexpected character '\ufefb' (U+FEFB)", {1, 1, 1, 2}},
      {"\ufbfb'''(y", "unexpected character '\ufbfb' (U+FBFB)", {1, 1, 1, 2}},
      {"a = [1, \u2c5e]", "unexpected character '\u2c5e' (U+2C5E)", {1, 9, 1, 10}},
      // A quote glued to a bare value opens no string: the value's reader would scan on over it.
      {"0=2\"\ufefd", "unexpected character '\ufefd' (U+FEFD)", {1, 5, 1, 6}},
      {"0=222\"\"\"2\ufefd2\x10", "unexpected character '\ufefd' (U+FEFD)", {1, 10, 1, 11}},
      {"0=1.'\u00e9'", "unexpected character '\u00e9' (U+00E9)", {1, 6, 1, 7}},
      {"0=[1\"\u00e9\"]", "unexpected character '\u00e9' (U+00E9)", {1, 6, 1, 7}},
  };
  for (const Refused& c : refused) {
    auto tokens = read_theme(c.text);
    ASSERT_FALSE(tokens.has_value()) << c.text;
    EXPECT_EQ(tokens.error().message, c.message) << c.text;
    EXPECT_EQ(tokens.error().place, c.place) << c.text;
  }
  // Inside strings and comments of every kind they are ordinary text.
  const std::string values[] = {
      R"("Café \" é")",
      R"('Café é')",
      R"("""Café \""" é""")",
      "'''Café\n é'''",
  };
  for (const std::string& value : values) {
    // The leading comment puts such characters in a comment and the value puts them in a string,
    // both in one accepted text. The values include an escaped quote, as in `"""Café \""" é"""`,
    // where the text must not be taken as closed before the second `é`.
    std::string text = "# café \ufefb \u2c70\n" + with_value("font", "body", value);
    auto tokens = read_theme(text);
    ASSERT_TRUE(tokens.has_value()) << value << ": " << tokens.error().message;
    // Reading without an error is not enough: the character must also arrive in the stored text.
    EXPECT_NE(tokens->font.body.find("é"), std::string::npos) << value;
  }
}

// Inputs found by fuzzing that once led the TOML library into undefined behaviour: each is refused, and
// the sanitizers of the test build would stop the test if the library went astray again.
TEST(ThemeReader, OddBareValuesAreRefusedWithoutHarm) {
  // The first text contains zero bytes, so its length is given explicitly; built from the literal
  // alone, the string would end at the first of them.
  const std::string texts[] = {
      std::string("e=+XX\x01\0\0\0=\"\0\\\\\xcc\x90\\\\\"\0\0\\\"\0\0", 26),
      "0=1\u00e9",
      "0=+X\u2c70 # x",
      "0=[1 \"\ufefd\"]",
  };
  // Only the refusal matters here; neither message nor place is fixed, as these texts can be at
  // fault in more than one way.
  for (const std::string& text : texts) EXPECT_FALSE(read_theme(text).has_value()) << text;
}

// Builds the long inputs of the nesting test. Reserving the full size first spares repeated
// copying when n is 200000.
std::string repeated(std::string_view unit, size_t n) {
  std::string s;
  s.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// Keys, headers, arrays and inline tables nested past a bound are refused before the TOML library sees
// them, at the place where the bound is passed: the library builds and frees such trees by recursion, and
// a theme of a few hundred kilobytes would overflow the stack. Nesting up to the bound still reads.
TEST(ThemeReader, RefusesNestingTooDeepForTheLibrary) {
  // Far beyond the bound of 64, so that a text slipping past the check would meet the library at a
  // depth where recursion matters, not just one level too many.
  constexpr size_t kDeep = 200000;
  struct Case {
    std::string name;
    std::string text;
    Place place;
  };
  // The place is that of the 65th level. A key part counts one, and so does an array bracket; the
  // brace of an inline table adds nothing beyond its keys. In `a.a.a` the nth part stands at
  // column 2n - 1, so the 65th is at 129. Under `[a.a.a]` three levels are already used and the
  // 62nd part is refused, at 123. In nested arrays the key `a` is level one, so the 64th bracket
  // is refused, at 4 + 64 = 68. A `[[` header uses one level itself, so its 64th part is refused,
  // at 255.
  const std::vector<Case> refused = {
      {"dotted key", "a" + repeated(".a", kDeep) + " = 1\n", {1, 129, 1, 130}},
      {"quoted dotted key", "\"a\"" + repeated(".'a'", kDeep) + " = 1\n", {1, 257, 1, 258}},
      {"table header", "# c\n[a" + repeated(".a", kDeep) + "]\n", {2, 130, 2, 131}},
      {"array of tables header", "[[a" + repeated(" . a", kDeep) + "]]\n", {1, 255, 1, 256}},
      {"dotted key under a header", "[a.a.a]\n" + repeated("a.", kDeep) + "a = 1\n", {2, 123, 2, 124}},
      {"nested arrays", "a = " + repeated("[", kDeep) + repeated("]", kDeep) + "\n", {1, 68, 1, 69}},
      {"nested inline tables", "a = " + repeated("{b = ", kDeep) + "1" + repeated("}", kDeep) + "\n", {1, 321, 1, 322}},
      {"dotted keys in inline tables",
       "a = " + repeated("{b.b = ", kDeep) + "1" + repeated("}", kDeep) + "\n",
       {1, 225, 1, 226}},
      {"arrays of inline tables", "a = " + repeated("[{b = ", kDeep) + "\n", {1, 193, 1, 194}},
  };
  for (const Case& c : refused) {
    auto tokens = read_theme(c.text);
    ASSERT_FALSE(tokens.has_value()) << c.name;
    EXPECT_EQ(tokens.error().message, "keys and values nested deeper than 64 levels") << c.name;
    EXPECT_EQ(tokens.error().place, c.place) << c.name;
    // The check runs before any table is read, so there is no path to give.
    EXPECT_TRUE(tokens.error().path.empty()) << c.name;
  }
  // At the bound the library reads the text, and the theme reader names the first unknown key.
  const std::vector<std::pair<std::string, std::string>> read = {
      {"dotted key", "a" + repeated(".a", 63) + " = 1\n"},
      {"nested arrays", "a = " + repeated("[", 63) + repeated("]", 63) + "\n"},
      {"nested inline tables", "a = " + repeated("{b = ", 63) + "1" + repeated("}", 63) + "\n"},
      // Dots in values, strings and comments nest nothing.
      {"floats and dotted strings",
       "a = [" + repeated("1.5, ", 500) + "\"x." + repeated(".", 500) + "\"] # " + repeated(".", 500) + "\n"},
  };
  // 63 repeats and the leading `a` make exactly 64 levels. These texts are no themes either, so
  // they still fail; the path `a` tells that the reader got as far as the unknown key, whereas a
  // refusal for depth leaves the path empty. The list of 500 floats has many items side by side
  // but only one level of array.
  for (const auto& [name, text] : read) {
    auto tokens = read_theme(text);
    ASSERT_FALSE(tokens.has_value()) << name;
    EXPECT_EQ(tokens.error().path, std::vector<std::string>{"a"}) << name;
  }
}

// A table header without a key and a closing bracket where an array's value belongs are syntax errors at
// the character that does not belong, in every build.
TEST(ThemeReader, KeylessHeadersAndStrayClosersAreSyntaxErrors) {
  struct Case {
    std::string text;
    uint32_t line;
    uint32_t column;
  };
  // The place is the first character that cannot stand there, not the start of the header or
  // array: in `[ =]` the space is allowed and the `=` at 3 is not. In the colour list the trailing
  // comma at 20 is valid TOML, so the brace at 21 is the one named.
  const std::vector<Case> cases = {
      {"[,quote]\n", 1, 2},  {"[ =]\n", 1, 3},    {"[.page]\n", 1, 2},
      {"[[,a]]\n", 1, 3},    {"a = [}]\n", 1, 6}, {"colors = [\"#c2410c\",} \"#1d4ed8\"]\n", 1, 21},
      {"a = [\n}]\n", 2, 1},
  };
  for (const Case& c : cases) {
    auto tokens = read_theme(c.text);
    ASSERT_FALSE(tokens.has_value()) << c.text;
    // Has to be an ASSERT, since the next lines read through the optional place.
    ASSERT_TRUE(tokens.error().place) << c.text;
    EXPECT_EQ(tokens.error().place->line, c.line) << c.text;
    EXPECT_EQ(tokens.error().place->column, c.column) << c.text;
    EXPECT_TRUE(tokens.error().path.empty()) << c.text;
  }
}

// All four parts run from 0 to 1, the hue included, so green is 1/3 rather than 120 degrees. Six
// digits give an alpha of 1.
TEST(ParseHex, ConvertsToHueSaturationLightness) {
  struct Case {
    const char* text;
    Hsla expected;
  };
  // For `#ff00ff` the hue is (0 - 1) / 1 = -1 sixths, and adding 6 makes it 5/6. Greys have no hue
  // or saturation, and both are set to 0. `#80000080` has lightness (128 + 0) / 2 / 255 = 64/255,
  // still with full saturation, and its last two digits give the alpha 128/255.
  const std::vector<Case> cases = {
      {"#ffffff", {0, 0, 1, 1}},
      {"#FFFFFF", {0, 0, 1, 1}},
      {"#ff0000", {0, 1, 0.5f, 1}},
      {"#00ff00", {1.0f / 3.0f, 1, 0.5f, 1}},
      {"#0000FF", {2.0f / 3.0f, 1, 0.5f, 1}},
      {"#6b6b6b", {0, 0, 107.0f / 255.0f, 1}},
      {"#00000014", {0, 0, 0, 20.0f / 255.0f}},
      {"#ff00ff", {5.0f / 6.0f, 1, 0.5f, 1}},  // red is largest and green < blue: the hue wraps round
      {"#80000080", {0, 1, 64.0f / 255.0f, 128.0f / 255.0f}},
  };
  for (const Case& c : cases) {
    auto colour = parse_hex(c.text);
    ASSERT_TRUE(colour.has_value()) << c.text;
    // The parts come from float divisions, so a small tolerance is allowed instead of demanding
    // the same last bit.
    EXPECT_NEAR(colour->h, c.expected.h, 1e-6) << c.text;
    EXPECT_NEAR(colour->s, c.expected.s, 1e-6) << c.text;
    EXPECT_NEAR(colour->l, c.expected.l, 1e-6) << c.text;
    EXPECT_NEAR(colour->a, c.expected.a, 1e-6) << c.text;
  }
  // Letter case must make no difference at all, so here the results are compared exactly.
  EXPECT_EQ(parse_hex("#AbCdEf"), parse_hex("#abcdef"));
  EXPECT_EQ(parse_hex("#facc1566")->a, 0x66 / 255.0f);
}

TEST(ParseHex, RefusesEverythingElseNamingTheText) {
  // Some texts have an accepted length and fail only on their content: `#+fffff` has a sign that a
  // general number parser might take, `#ff ff ff` is as long as a colour with alpha, and `#ffffé`
  // is 7 bytes in UTF-8, as long as `#rrggbb`. Spaces around a colour are not trimmed.
  for (const char* text : {"", "#", "#abc", "ffffff", "#fffffff", "#fffffffff", "#ggffff", " #ffffff", "#ffffff ",
                           "#ff ff ff", "#+fffff", "red", "#ffffé"}) {
    auto colour = parse_hex(text);
    ASSERT_FALSE(colour.has_value()) << text;
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    EXPECT_EQ(colour.error(), "`" + std::string(text) + "` is not a colour: use #rrggbb or #rrggbbaa");
    PENNET_GCC12_FALSE_RESTRICT_END
  }
}

// Fixes the rounding that theme numbers go through on their way from double to float, above all
// near the upper end of the float range.
TEST(Narrow, RoundsToTheNearestFloat) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    double value;
    float expected;
  };
  // Neighbouring floats just above 1 are 2^-23 apart. Adding 2^-24 lands halfway and goes to the
  // even neighbour, 1; adding one and a half times that is three quarters of a step and goes up.
  // 1e-50 is below half the smallest float above zero, so it becomes 0.
  const std::vector<Case> cases = {
      {0.1, 0.1f},
      {-2.5, -2.5f},
      {1.0 + 0x1p-24, 1.0f},  // a tie rounds to even
      {1.0 + 0x1.8p-24, 1.0f + 0x1p-23f},
      {1e-50, 0.0f},
      {static_cast<double>(kMax), kMax},
      {0x1.fffffefffp127, kMax},  // above the largest float but nearer to it than to 2^128
      {0x1.ffffffp127, kInf},     // the halfway point rounds to even, which is infinity
      {1e300, kInf},
      {-1e300, -kInf},
      {std::numeric_limits<double>::infinity(), kInf},
  };
  for (const Case& c : cases) EXPECT_EQ(narrow(c.value), c.expected) << c.value;
  // Needs signbit, because -0.0 == 0.0 holds and an equality check would not notice a lost sign.
  EXPECT_TRUE(std::signbit(narrow(-0.0)));
  EXPECT_TRUE(std::isnan(narrow(std::numeric_limits<double>::quiet_NaN())));
  // NaN keeps its sign as well, which isnan alone would not show.
  EXPECT_TRUE(std::signbit(narrow(-std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace pennet_editor::tokens
