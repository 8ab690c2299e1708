// The theme reader: one field list per record and one generic reader that walks a TOML table (or a
// positional array) into any record, with the format's exact messages.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include <toml++/toml.h>

#include "pennet_editor/tokens.h"
#include "base/utf8.h"

namespace pennet_editor {
namespace tokens {
namespace {

// Leaves the place and the path empty on purpose: the code that raises an error does not know
// which key it stands under, and through() fills both in on the way out.
tl::unexpected<ReadError> fail(std::string message) { return tl::unexpected(ReadError{std::move(message), {}, {}}); }

std::optional<Place> place_of(const toml::source_region& region) {
  if (region.begin.line == 0) return std::nullopt;  // a node made in code, not read from a text
  Place place;
  place.line = region.begin.line;
  place.column = region.begin.column;
  place.end_line = std::max(region.end.line, region.begin.line);
  place.end_column = region.end.line == 0 ? region.begin.column : region.end.column;
  return place;
}

// What a table or array access adds to an error passing outward: the key (or index) goes in front of the
// path, and the value's place is attached when nothing nearer was.
ReadError through(ReadError error, std::string key, const toml::node& value) {
  // Errors travel from the inside out, so each outer key goes in front: a bad value at `text`
  // inside `[color]` first gets the path `text`, then `color`, `text`.
  error.path.insert(error.path.begin(), std::move(key));
  // The innermost place wins because it is the most exact. A missing field has no place of its
  // own, so it takes that of the table that should have held it.
  if (!error.place) error.place = place_of(value.source());
  return error;
}

// Writes a string in double quotes for a message. Quotes, backslashes and ASCII control characters
// are escaped, so a value with line breaks still stays on one line of the message; other
// characters are copied as they are.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    base::utf8::Decoded d = base::utf8::decode(text, i);
    char32_t c = d.cp;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.append(text.substr(i, d.length));
    }
    // Moves on by at least one byte, so the loop ends even if the decoder reports a length of 0.
    i += std::max<uint32_t>(d.length, 1);
  }
  return out + "\"";
}

// A float as written in messages: the shortest text that reads back, with a decimal point when it would
// otherwise look like an integer.
std::string float_text(double value) {
  // These values return early because their names hold neither a point nor an `e`, and the last
  // step would turn `inf` into `inf.0`.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, ec == std::errc() ? end : buf);
  // The value 3 comes out of to_chars as `3` and becomes `3.0`, so a message cannot confuse it
  // with an integer; 0.5 and 1e+30 already show what they are.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// A node has one type, so at most one of the three branches writes anything. For any other node
// the result is empty, which is why read_record() asks is_date_or_time() first.
std::string date_text(const toml::node& node) {
  std::ostringstream out;
  if (auto* d = node.as_date()) out << **d;
  if (auto* t = node.as_time()) out << **t;
  if (auto* dt = node.as_date_time()) out << **dt;
  return out.str();
}

bool is_date_or_time(const toml::node& node) { return node.is_date() || node.is_time() || node.is_date_time(); }

// How a found value is named in "invalid type" and "invalid value" messages.
std::string found(const toml::node& node) {
  // The first `*` follows the pointer from as_...() to the value node, the second takes the value
  // out of it. The pointers cannot be null here because the case has already settled the type.
  switch (node.type()) {
    case toml::node_type::string: return "string " + quoted(**node.as_string());
    case toml::node_type::integer: return "integer `" + std::to_string(**node.as_integer()) + "`";
    case toml::node_type::floating_point: return "floating point `" + float_text(**node.as_floating_point()) + "`";
    case toml::node_type::boolean: return std::string("boolean `") + (**node.as_boolean() ? "true" : "false") + "`";
    case toml::node_type::array: return "sequence";
    default: return "map";  // tables, dates and times
  }
}

// For the string "12" where a number belongs, this gives: invalid type: string "12", expected f32.
tl::unexpected<ReadError> invalid_type(const toml::node& node, std::string_view expected) {
  return fail("invalid type: " + found(node) + ", expected " + std::string(expected));
}

// ---- The record reader -------------------------------------------------------------------------------

template <class R>
struct Field {
  // The key as the theme text spells it. Next to it stands a plain function pointer that hides the
  // member's type, so that members of different types can share one constant array per record.
  std::string_view key;
  Read<void> (*read)(const toml::node&, R&);
};

// Each record's name and key list, in the order of the built-in text.
template <class R>
struct Schema;

// Declared ahead because the calls are mutually recursive: read_value() calls read_record() for a
// nested record, which comes back to read_value() through the field list.
template <class R>
Read<R> read_record(const toml::node& node);

// Picks the reader from the member's type at compile time. A type not named here is taken for a
// nested record, so a member of a new scalar type needs its own branch; without one the build
// stops at the undefined Schema.
template <class T>
Read<T> read_value(const toml::node& node) {
  if constexpr (std::is_same_v<T, float>) return read_number(node);
  else if constexpr (std::is_same_v<T, uint64_t>) return read_count(node);
  else if constexpr (std::is_same_v<T, bool>) return read_switch(node);
  else if constexpr (std::is_same_v<T, std::string>) return read_text(node);
  else if constexpr (std::is_same_v<T, Hsla>) return read_colour(node);
  else if constexpr (std::is_same_v<T, std::vector<Hsla>>) return read_colours(node);
  else return read_record<T>(node);
}

// Splits the type of a member pointer into the record and the member's type. For `&Caret::width`,
// Record is Caret and Type is whatever type `width` has. The general template stays undefined, so
// anything else does not compile.
template <class M>
struct Member;
template <class R, class T>
struct Member<T R::*> {
  using Record = R;
  using Type = T;
};

// The member pointer is a template argument and not a parameter, so each member gets a function of
// its own with the one signature that Field can store.
template <auto M>
Read<void> read_member(const toml::node& node, typename Member<decltype(M)>::Record& record) {
  auto value = read_value<typename Member<decltype(M)>::Type>(node);
  if (!value) return tl::unexpected(std::move(value.error()));
  // Assigned only after a successful read. On failure the half-filled record is dropped by the
  // caller, so no partly read theme gets out.
  record.*M = std::move(*value);
  return {};
}

// `KEY(Caret, width)` becomes a Field with the key `width` and the reader for `&Caret::width`. The
// key is the member's own name, so renaming a member also changes the theme format and breaks
// existing theme files.
#define KEY(R, k) Field<R>{#k, &read_member<&R::k>}

// Words the expected keys by their number: `thickness` alone for Rule, `bar` or `bar_offset` for
// Quote, and for Caret: one of `width`, `height`, `nudge`.
template <class R>
std::string key_list() {
  const auto& fields = Schema<R>::fields;
  auto tick = [](std::string_view key) { return "`" + std::string(key) + "`"; };
  if (fields.size() == 1) return tick(fields[0].key);
  if (fields.size() == 2) return tick(fields[0].key) + " or " + tick(fields[1].key);
  std::string out = "one of ";
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? ", " : "") + tick(fields[i].key);
  return out;
}

// Returns the bare error and not an unexpected, because read_table() still adds the path and the
// place before it wraps it.
template <class R>
ReadError unknown_field(std::string_view key) {
  return ReadError{"unknown field `" + std::string(key) + "`, expected " + key_list<R>(), {}, {}};
}

// Reads in two passes: first each key the table holds, then a check that no key of the list was
// left out. There are no optional keys and no defaults, so a theme must name all of them.
template <class R>
Read<R> read_table(const toml::table& table) {
  const auto& fields = Schema<R>::fields;
  R record{};
  // One flag per field, at the same index as in the field list. The size is taken from the list's
  // type, so it follows when a key is added.
  std::array<bool, std::tuple_size_v<std::remove_cvref_t<decltype(fields)>>> set{};
  // The library keeps a table's keys sorted by their bytes, so the first fault met is the first in that
  // order, whatever order the text wrote them in.
  for (const auto& [key, value] : table) {
    std::string_view name = key.str();
    auto field = std::find_if(fields.begin(), fields.end(), [name](const Field<R>& f) { return f.key == name; });
    if (field == fields.end()) {
      ReadError error = unknown_field<R>(key.str());
      // Set here and not by through(), since the fault lies in the key and not in its value. With
      // the place already filled in, the outer levels only add their keys to the path.
      error.path.push_back(std::string(key.str()));
      error.place = place_of(key.source());
      return tl::unexpected(std::move(error));
    }
    size_t index = static_cast<size_t>(field - fields.begin());
    if (set[index]) return fail("duplicate field `" + std::string(key.str()) + "`");
    // For a nested table this call leads back into read_table() for the inner record, so the error
    // that returns may already carry a path and a place.
    if (auto read = field->read(value, record); !read) {
      return tl::unexpected(through(std::move(read.error()), std::string(key.str()), value));
    }
    set[index] = true;
  }
  // Runs after all present keys were read, so an unknown key or a bad value is reported before a
  // missing one. Missing keys follow the list's order, not the alphabet: an empty `[color]` is
  // reported as missing `background`.
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!set[i]) return fail("missing field `" + std::string(fields[i].key) + "`");
  }
  return record;
}

// The positional form: the array's values taken as the fields in key-list order; extra values are ignored.
template <class R>
Read<R> read_positional(const toml::array& array) {
  const auto& fields = Schema<R>::fields;
  // Checked before any element is read, which keeps the index below in range. Two values for Caret
  // give: invalid length 2, expected struct Caret with 3 elements.
  if (array.size() < fields.size()) {
    return fail("invalid length " + std::to_string(array.size()) + ", expected struct " +
                std::string(Schema<R>::name) + " with " + std::to_string(fields.size()) +
                (fields.size() == 1 ? " element" : " elements"));
  }
  R record{};
  for (size_t i = 0; i < fields.size(); ++i) {
    if (auto read = fields[i].read(array[i], record); !read) {
      // In an array the index takes the place of the key in the path, so a fault in the first
      // value is found under `0`.
      return tl::unexpected(through(std::move(read.error()), std::to_string(i), array[i]));
    }
  }
  return record;
}

// Both forms are accepted at each nested level, so one record may be a table and the next an
// array. Any other value except a date or time is refused by type, as in: invalid type: integer
// `3`, expected struct Caret.
template <class R>
Read<R> read_record(const toml::node& node) {
  if (auto* table = node.as_table()) return read_table<R>(*table);
  if (auto* array = node.as_array()) return read_positional<R>(*array);
  // A date or time stands where a table of keys was expected: name it as the key that does not belong.
  if (is_date_or_time(node)) return tl::unexpected(unknown_field<R>(date_text(node)));
  return invalid_type(node, "struct " + std::string(Schema<R>::name));
}

// ---- The key lists -----------------------------------------------------------------------------------

template <>
struct Schema<Colors> {
  // Used in error messages only; the key that leads to this record comes from the list of the
  // record around it.
  static constexpr std::string_view name = "Colors";
  // The order matters: it is the order of the positional form, of the expected keys in messages
  // and of the search for missing keys. The array's size must equal the number of KEY lines. A
  // size too small does not compile, but one too large compiles and leaves a blank field that no
  // normal theme can satisfy. The same holds for the lists below.
  static constexpr std::array<Field<Colors>, 16> fields{{
      KEY(Colors, background),
      KEY(Colors, sidebar),
      KEY(Colors, panel),
      KEY(Colors, text),
      KEY(Colors, muted),
      KEY(Colors, line),
      KEY(Colors, hover),
      KEY(Colors, accent),
      KEY(Colors, on_accent),
      KEY(Colors, selection),
      KEY(Colors, focus),
      KEY(Colors, found),
      KEY(Colors, found_current),
      KEY(Colors, changed),
      KEY(Colors, marker_opacity),
      KEY(Colors, link_underline_opacity),
  }};
};

template <>
struct Schema<Fonts> {
  static constexpr std::string_view name = "Fonts";
  // `mono` must be present but may be an empty string: Tokens::mono() then falls back to the kit's
  // own family.
  static constexpr std::array<Field<Fonts>, 3> fields{{
      KEY(Fonts, body),
      KEY(Fonts, mono),
      KEY(Fonts, ui),
  }};
};

template <>
struct Schema<Page> {
  static constexpr std::string_view name = "Page";
  static constexpr std::array<Field<Page>, 4> fields{{
      KEY(Page, column),
      KEY(Page, side),
      KEY(Page, top),
      KEY(Page, margin),
  }};
};

template <>
struct Schema<Header> {
  static constexpr std::string_view name = "Header";
  static constexpr std::array<Field<Header>, 4> fields{{
      KEY(Header, height),
      KEY(Header, text),
      KEY(Header, pad),
      KEY(Header, inset_closed),
  }};
};

template <>
struct Schema<Text> {
  static constexpr std::string_view name = "Text";
  static constexpr std::array<Field<Text>, 16> fields{{
      KEY(Text, body),
      KEY(Text, body_line),
      KEY(Text, h1),
      KEY(Text, h2),
      KEY(Text, h3),
      KEY(Text, h4),
      KEY(Text, h5),
      KEY(Text, h6),
      KEY(Text, heading_line),
      KEY(Text, heading_weight),
      KEY(Text, bold_weight),
      KEY(Text, code),
      KEY(Text, code_line),
      KEY(Text, table),
      KEY(Text, table_line),
      KEY(Text, underline),
  }};
};

template <>
struct Schema<Space> {
  static constexpr std::string_view name = "Space";
  static constexpr std::array<Field<Space>, 8> fields{{
      KEY(Space, h1_above),
      KEY(Space, h2_above),
      KEY(Space, heading_above),
      KEY(Space, block_above),
      KEY(Space, list_above),
      KEY(Space, box_pad),
      KEY(Space, list_indent),
      KEY(Space, quote_indent),
  }};
};

template <>
struct Schema<Code> {
  static constexpr std::string_view name = "Code";
  static constexpr std::array<Field<Code>, 2> fields{{
      KEY(Code, inset),
      KEY(Code, radius),
  }};
};

template <>
struct Schema<Quote> {
  static constexpr std::string_view name = "Quote";
  static constexpr std::array<Field<Quote>, 2> fields{{
      KEY(Quote, bar),
      KEY(Quote, bar_offset),
  }};
};

template <>
struct Schema<Table> {
  static constexpr std::string_view name = "Table";
  static constexpr std::array<Field<Table>, 14> fields{{
      KEY(Table, cell_x),
      KEY(Table, cell_y),
      KEY(Table, cell_min),
      KEY(Table, radius),
      KEY(Table, rule),
      KEY(Table, fill),
      KEY(Table, row_rules),
      KEY(Table, column_rules),
      KEY(Table, full_width),
      KEY(Table, header_size),
      KEY(Table, header_weight),
      KEY(Table, header_muted),
      KEY(Table, focus),
      KEY(Table, focus_radius),
  }};
};

template <>
struct Schema<Rule> {
  static constexpr std::string_view name = "Rule";
  // The one record with a single key, for which key_list() names the key alone and
  // read_positional() says `element` in the singular.
  static constexpr std::array<Field<Rule>, 1> fields{{
      KEY(Rule, thickness),
  }};
};

template <>
struct Schema<Task> {
  static constexpr std::string_view name = "Task";
  static constexpr std::array<Field<Task>, 5> fields{{
      KEY(Task, size),
      KEY(Task, offset),
      KEY(Task, radius),
      KEY(Task, tick),
      KEY(Task, done_muted),
  }};
};

template <>
struct Schema<Gutter> {
  static constexpr std::string_view name = "Gutter";
  static constexpr std::array<Field<Gutter>, 2> fields{{
      KEY(Gutter, gap),
      KEY(Gutter, mono),
  }};
};

template <>
struct Schema<Caret> {
  static constexpr std::string_view name = "Caret";
  static constexpr std::array<Field<Caret>, 3> fields{{
      KEY(Caret, width),
      KEY(Caret, height),
      KEY(Caret, nudge),
  }};
};

template <>
struct Schema<Embed> {
  static constexpr std::string_view name = "Embed";
  static constexpr std::array<Field<Embed>, 5> fields{{
      KEY(Embed, aspect),
      KEY(Embed, caption_gap),
      KEY(Embed, radius),
      KEY(Embed, message),
      KEY(Embed, message_line),
  }};
};

template <>
struct Schema<Sidebar> {
  static constexpr std::string_view name = "Sidebar";
  static constexpr std::array<Field<Sidebar>, 23> fields{{
      KEY(Sidebar, width),
      KEY(Sidebar, top),
      KEY(Sidebar, pad_x),
      KEY(Sidebar, pad_bottom),
      KEY(Sidebar, gap),
      KEY(Sidebar, radius),
      KEY(Sidebar, header_text),
      KEY(Sidebar, switch_text),
      KEY(Sidebar, row_height),
      KEY(Sidebar, row_text),
      KEY(Sidebar, row_left),
      KEY(Sidebar, indent),
      KEY(Sidebar, chevron),
      KEY(Sidebar, chevron_gap),
      KEY(Sidebar, doc_height),
      KEY(Sidebar, doc_pad),
      KEY(Sidebar, doc_title),
      KEY(Sidebar, doc_meta),
      KEY(Sidebar, outline_row),
      KEY(Sidebar, outline_left),
      KEY(Sidebar, outline_gap),
      KEY(Sidebar, note_text),
      KEY(Sidebar, action_height),
  }};
};

template <>
struct Schema<FindBar> {
  static constexpr std::string_view name = "FindBar";
  static constexpr std::array<Field<FindBar>, 13> fields{{
      KEY(FindBar, top),
      KEY(FindBar, right),
      KEY(FindBar, radius),
      KEY(FindBar, pad_left),
      KEY(FindBar, pad_right),
      KEY(FindBar, pad_y),
      KEY(FindBar, gap),
      KEY(FindBar, input),
      KEY(FindBar, status),
      KEY(FindBar, status_text),
      KEY(FindBar, chip),
      KEY(FindBar, chip_text),
      KEY(FindBar, chip_radius),
  }};
};

template <>
struct Schema<Banner> {
  static constexpr std::string_view name = "Banner";
  static constexpr std::array<Field<Banner>, 8> fields{{
      KEY(Banner, pad_x),
      KEY(Banner, pad_y),
      KEY(Banner, gap),
      KEY(Banner, text),
      KEY(Banner, chip_height),
      KEY(Banner, chip_pad),
      KEY(Banner, chip_text),
      KEY(Banner, chip_radius),
  }};
};

template <>
struct Schema<Slash> {
  static constexpr std::string_view name = "Slash";
  static constexpr std::array<Field<Slash>, 11> fields{{
      KEY(Slash, width),
      KEY(Slash, list),
      KEY(Slash, row),
      KEY(Slash, radius),
      KEY(Slash, icon),
      KEY(Slash, icon_radius),
      KEY(Slash, title),
      KEY(Slash, note),
      KEY(Slash, preview),
      KEY(Slash, preview_line),
      KEY(Slash, visible),
  }};
};

template <>
struct Schema<Toolbar> {
  static constexpr std::string_view name = "Toolbar";
  static constexpr std::array<Field<Toolbar>, 5> fields{{
      KEY(Toolbar, button),
      KEY(Toolbar, height),
      KEY(Toolbar, radius),
      KEY(Toolbar, text),
      KEY(Toolbar, gap_above),
  }};
};

template <>
struct Schema<Menu> {
  static constexpr std::string_view name = "Menu";
  static constexpr std::array<Field<Menu>, 5> fields{{
      KEY(Menu, radius),
      KEY(Menu, pad),
      KEY(Menu, row),
      KEY(Menu, text),
      KEY(Menu, hint),
  }};
};

template <>
struct Schema<Quick> {
  static constexpr std::string_view name = "Quick";
  static constexpr std::array<Field<Quick>, 9> fields{{
      KEY(Quick, width),
      KEY(Quick, top),
      KEY(Quick, radius),
      KEY(Quick, input),
      KEY(Quick, input_text),
      KEY(Quick, row),
      KEY(Quick, text),
      KEY(Quick, detail),
      KEY(Quick, visible),
  }};
};

template <>
struct Schema<Format> {
  static constexpr std::string_view name = "Format";
  static constexpr std::array<Field<Format>, 4> fields{{
      KEY(Format, button),
      KEY(Format, gap),
      KEY(Format, text),
      KEY(Format, icon),
  }};
};

template <>
struct Schema<Agents> {
  static constexpr std::string_view name = "Agents";
  static constexpr std::array<Field<Agents>, 9> fields{{
      KEY(Agents, colors),
      KEY(Agents, rail),
      KEY(Agents, rail_offset),
      KEY(Agents, waiting_offset),
      KEY(Agents, note_width),
      KEY(Agents, note_gap),
      KEY(Agents, note_text),
      KEY(Agents, note_line),
      KEY(Agents, chip_text),
  }};
};

template <>
struct Schema<Motion> {
  static constexpr std::string_view name = "Motion";
  static constexpr std::array<Field<Motion>, 3> fields{{
      KEY(Motion, caret_blink_ms),
      KEY(Motion, caret_hold_ms),
      KEY(Motion, reveal_fade_ms),
  }};
};

template <>
struct Schema<Tokens> {
  static constexpr std::string_view name = "Tokens";
  // The root of the format: each key here names a top-level table, so `[color]` fills
  // Tokens::color. Adding a record takes a member, a Schema of its own and a line here, and from
  // then on a theme without that table is refused, the built-in one included.
  static constexpr std::array<Field<Tokens>, 24> fields{{
      KEY(Tokens, color),
      KEY(Tokens, font),
      KEY(Tokens, page),
      KEY(Tokens, header),
      KEY(Tokens, text),
      KEY(Tokens, space),
      KEY(Tokens, code),
      KEY(Tokens, quote),
      KEY(Tokens, table),
      KEY(Tokens, rule),
      KEY(Tokens, task),
      KEY(Tokens, gutter),
      KEY(Tokens, caret),
      KEY(Tokens, embed),
      KEY(Tokens, sidebar),
      KEY(Tokens, find),
      KEY(Tokens, banner),
      KEY(Tokens, slash),
      KEY(Tokens, toolbar),
      KEY(Tokens, menu),
      KEY(Tokens, quick),
      KEY(Tokens, format),
      KEY(Tokens, agents),
      KEY(Tokens, motion),
  }};
};

#undef KEY

// The byte that two hexadecimal digits write, or nothing.
std::optional<int> hex_byte(char high, char low) {
  // Takes both letter cases and returns -1 for anything else, a value no digit can have.
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int h = digit(high);
  int l = digit(low);
  if (h < 0 || l < 0) return std::nullopt;
  // The digits `7f` give 7 * 16 + 15 = 127.
  return h * 16 + l;
}

// The TOML library's test for non-ASCII white space reaches an unreachable branch for many characters
// (U+00A1 to U+0499 among them) when they stand where a key, a value or white space may stand. Strings
// and comments never reach it, so such a character outside them is refused here as a syntax error first.
bool trips_whitespace_test(char32_t c) {
  // Both ends of each range are included. The no-break space U+00A0, the ideographic space U+3000
  // and the byte order mark U+FEFF lie outside the ranges and are left to the parser.
  return (c >= 0xA1 && c <= 0x499) || (c >= 0x2C5E && c <= 0x3057 && c != 0x3000) || (c >= 0xFB26 && c <= 0xFEFE);
}

// A small scanner that knows just enough TOML to skip comments and the four kinds of strings; it
// returns the first refused character outside them. It does not judge the syntax: an unclosed
// string is merely skipped and left for the parser to report.
std::optional<ReadError> stray_character(std::string_view text) {
  uint32_t line = 1;
  uint32_t column = 1;
  size_t i = 0;
  // Near the end of the text substr() gives a shorter piece, which equals no token, so no length
  // check is needed.
  auto starts = [&](std::string_view token) { return text.substr(i, token.size()) == token; };
  // Moves past one character, keeping the line and column (in characters) of the next one.
  auto step = [&] {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    // Moves by a whole UTF-8 character, so `é` takes two bytes but counts as one column.
    i = base::utf8::next_boundary(text, i);
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') step();
    } else if (starts(R"(""")") || starts("'''")) {
      // Three quotes are looked for before a single one; otherwise `"""` would pass for an empty
      // string followed by the start of another.
      const std::string close(3, c);
      for (int n = 0; n < 3; ++n) step();
      while (i < text.size() && !starts(close)) {
        // Steps over the backslash here and over the character after it below, so an escaped quote
        // does not count towards the closing three. Strings in single quotes have no escapes.
        if (c == '"' && text[i] == '\\') step();
        // The backslash may have been the last character of the text, so the end is tested again.
        if (i < text.size()) step();
      }
      for (int n = 0; n < 3 && i < text.size(); ++n) step();
    } else if (c == '"' || c == '\'') {
      step();
      // A one-line string stops at the line break even without its closing quote, so an unclosed
      // quote hides the rest of its own line and not the lines after it.
      while (i < text.size() && text[i] != c && text[i] != '\n') {
        // In `"a\"b"` the backslash and the quote after it are passed together, so the string ends
        // at the last quote. Before a line break the backslash is passed alone, so that the loop
        // still sees the break.
        if (c == '"' && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') step();
        step();
      }
      if (i < text.size() && text[i] == c) step();
    } else {
      base::utf8::Decoded d = base::utf8::decode(text, i);
      if (trips_whitespace_test(d.cp)) {
        // At least four digits, as code points are usually written: U+00A1. Even U+10FFFF fits the
        // buffer.
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(d.cp));
        return ReadError{"unexpected character '" + std::string(text.substr(i, d.length)) + "' (" + code + ")",
                         Place{line, column, line, column + 1}, {}};
      }
      step();
    }
  }
  return std::nullopt;
}

}  // namespace

// Converts to the nearest float and handles what a float cannot hold by hand, since the C++
// standard does not define the plain cast for values out of range.
float narrow(double value) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Halfway between the largest float and 2^128: from here on IEEE rounding goes to infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  // Read from the sign bit and not by comparing with 0, because a NaN compares as false with
  // everything and would lose its sign.
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  if (std::isnan(value)) return negative ? -kNan : kNan;
  // The halfway point itself counts as overflow, since a tie rounds to the even neighbour, which
  // here is 2^128. So 1e39 becomes infinity and -1e39 minus infinity.
  if (magnitude >= kOverflow) return negative ? -kInf : kInf;
  // Between the largest float and the halfway point the nearest float is the largest one.
  if (magnitude > kMax) return negative ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  return static_cast<float>(value);
}

// Reads the hexadecimal bytes as red, green, blue and alpha and converts them to hue, saturation
// and lightness, all as fractions from 0 to 1. `#3366cc` is r 0.2, g 0.4, b 0.8, so l = 0.5, s =
// 0.6 and h = ((0.2 - 0.4) / 0.6 + 4) / 6, about 0.611 or 220 degrees.
tl::expected<Hsla, std::string> parse_hex(std::string_view text) {
  auto refuse = [&] { return tl::unexpected("`" + std::string(text) + "` is not a colour: use #rrggbb or #rrggbbaa"); };
  // The length is tested first, so an empty text never reaches text[0]. Short forms such as `#fff`
  // are refused.
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return refuse();
  // Alpha starts at 255, so a colour of six digits is opaque.
  std::array<int, 4> bytes{0, 0, 0, 255};
  // Seven characters give three rounds and nine give four; the allowed lengths make sure each
  // round finds both of its digits.
  for (size_t i = 0; 1 + 2 * i < text.size(); ++i) {
    auto byte = hex_byte(text[1 + 2 * i], text[2 + 2 * i]);
    if (!byte) return refuse();
    bytes[i] = *byte;
  }
  float r = static_cast<float>(bytes[0]) / 255.0f;
  float g = static_cast<float>(bytes[1]) / 255.0f;
  float b = static_cast<float>(bytes[2]) / 255.0f;
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  float d = max - min;
  Hsla out;
  out.a = static_cast<float>(bytes[3]) / 255.0f;
  out.l = (max + min) / 2.0f;
  // Black and white come first because the divisors below would be 0 for them.
  if (out.l == 0.0f || out.l == 1.0f) out.s = 0.0f;
  else if (out.l < 0.5f) out.s = d / (2.0f * out.l);
  else out.s = d / (2.0f - 2.0f * out.l);
  // A grey has no hue, and the divisions by d below would fail. `#111111` ends here with h = 0, s
  // = 0 and l of about 0.067.
  if (d == 0.0f) {
    out.h = 0.0f;
  } else if (max == r) {
    float sector = std::fmod((g - b) / d, 6.0f);
    // fmod keeps the sign of its first argument, so reds that lean to blue come out negative. For
    // `#ff0080` the sector is about -0.5, which becomes 5.5 and a hue of about 0.92.
    if (sector < 0.0f) sector += 6.0f;
    out.h = sector / 6.0f;
  } else if (max == g) {
    out.h = ((b - r) / d + 2.0f) / 6.0f;
  } else {
    out.h = ((r - g) / d + 4.0f) / 6.0f;
  }
  return out;
}

Read<float> read_number(const toml::node& value) {
  // An integer is accepted too, so `2` and `2.0` mean the same. It needs no narrow(), since any
  // 64-bit integer lies within a float's range; large ones are rounded.
  if (auto* i = value.as_integer()) return static_cast<float>(**i);
  if (auto* f = value.as_floating_point()) return narrow(**f);
  return invalid_type(value, "f32");
}

Read<uint64_t> read_count(const toml::node& value) {
  if (auto* i = value.as_integer()) {
    // Tested before the cast, which would turn -1 into a huge count. A float is refused below by
    // its type, even one like 3.0.
    if (**i < 0) return fail("invalid value: integer `" + std::to_string(**i) + "`, expected usize");
    return static_cast<uint64_t>(**i);
  }
  return invalid_type(value, "usize");
}

Read<bool> read_switch(const toml::node& value) {
  // Only `true` and `false` will do; 0, 1 and the string "true" are refused.
  if (auto* b = value.as_boolean()) return **b;
  return invalid_type(value, "a boolean");
}

Read<std::string> read_text(const toml::node& value) {
  if (auto* s = value.as_string()) return **s;
  return invalid_type(value, "a string");
}

Read<Hsla> read_colour(const toml::node& value) {
  auto text = read_text(value);
  if (!text) return tl::unexpected(std::move(text.error()));
  auto colour = parse_hex(*text);
  // parse_hex() knows nothing of TOML and returns a bare message; it becomes a ReadError here, and
  // the calling levels add the key and the place.
  if (!colour) return fail(std::move(colour.error()));
  return *colour;
}

// An empty array is valid and gives an empty list.
Read<std::vector<Hsla>> read_colours(const toml::node& value) {
  auto* array = value.as_array();
  if (!array) return invalid_type(value, "a sequence");
  // Every element is read as text before any is converted, so a non-string is reported before a bad colour.
  std::vector<std::string> texts;
  for (size_t i = 0; i < array->size(); ++i) {
    auto text = read_text((*array)[i]);
    // A value that is not a string is reported with its own index and place. A bad colour in the
    // second loop carries neither, so the place it gets is that of the whole array.
    if (!text) return tl::unexpected(through(std::move(text.error()), std::to_string(i), (*array)[i]));
    texts.push_back(std::move(*text));
  }
  std::vector<Hsla> colours;
  for (const std::string& text : texts) {
    auto colour = parse_hex(text);
    if (!colour) return fail(std::move(colour.error()));
    colours.push_back(*colour);
  }
  return colours;
}

Read<Tokens> read_theme(std::string_view text) {
  // Must stay ahead of toml::parse(), which these characters must not reach.
  if (auto stray = stray_character(text)) return tl::unexpected(std::move(*stray));
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    // The library's exception ends here: syntax errors leave as the same ReadError as faults in
    // the values, so describe() words both alike.
    return tl::unexpected(ReadError{std::string(e.description()), place_of(e.source()), {}});
  }
  return Tokens::deserialize(root);
}

// Builds the report in five parts: a heading with line and column, an empty gutter line, the
// source line, the carets and the message. The message stays last, and the tests rely on finding
// it after the last line break.
std::string describe(std::string_view text, const ReadError& error) {
  Place place = error.place.value_or(Place{});
  // The source line, without its line ending.
  std::string_view line = text;
  // Drops one line per round until the wanted one is in front. If the text runs out of lines
  // first, the source line is shown empty.
  for (uint32_t n = 1; n < place.line; ++n) {
    size_t feed = line.find('\n');
    line = feed == std::string_view::npos ? std::string_view() : line.substr(feed + 1);
  }
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  // Columns count characters; carets run to the end of the place, or of the line when it goes on.
  uint64_t characters = 0;
  for (uint64_t i = 0; i < line.size(); i = base::utf8::next_boundary(line, i)) ++characters;
  // Columns start at 1, the offset at 0. A place beyond the line's end is pulled back to just
  // after its last character.
  uint64_t start = std::min<uint64_t>(place.column - 1, characters);
  // At least one past the start, so there is room for one caret even at the end of the line, and
  // std::clamp never gets a lower bound above the upper one.
  uint64_t last = std::max<uint64_t>(characters, start + 1);
  // With column 8 and end_column 17 on a line of 16 characters, start is 7 and end is 16, which
  // draws nine carets.
  uint64_t end = place.end_line == place.line && place.end_column > 0
                     ? std::clamp<uint64_t>(place.end_column - 1, start + 1, last)
                     : last;
  std::string number = std::to_string(place.line);
  std::string gutter(number.size(), ' ');
  std::string out = "TOML parse error at line " + std::to_string(place.line) + ", column " +
                    std::to_string(place.column) + "\n";
  out += gutter + " |\n";
  out += number + " | " + std::string(line) + "\n";
  out += gutter + " | " + std::string(start, ' ') + std::string(end - start, '^') + "\n";
  out += error.message;
  return out;
}

}  // namespace tokens

// Goes straight to read_table(), since the root of a TOML text is a table; the positional form
// exists only below it.
tokens::Read<Tokens> Tokens::deserialize(const toml::table& root) { return tokens::read_table<Tokens>(root); }

// The one way from text to tokens, for the built-in theme and the watched file alike. The error
// already holds the finished report, which check() stores and logs as it is.
base::Result<Tokens> Tokens::parse(std::string_view text) {
  auto tokens = tokens::read_theme(text);
  if (!tokens) return base::fail(tokens::describe(text, tokens.error()), base::ErrorKind::InvalidInput);
  return std::move(*tokens);
}

}  // namespace pennet_editor
