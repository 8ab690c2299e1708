#include "pennet_doc/sheet.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "markdown/parser.h"

namespace pennet_doc {
namespace {

// Notes are opened up to 8 MiB; more new lines than that cannot be read back.
constexpr uint64_t kMaxNewRows = 8u << 20;

using base::ascii::is_blank;

// End of a field's text: moved back over spaces, tabs and carriage returns, not below `floor`.
uint64_t trim_end(std::string_view text, uint64_t floor, uint64_t end) {
  while (end > floor && (is_blank(text[end - 1]) || text[end - 1] == '\r')) --end;
  return end;
}

std::string_view trim_trailing(std::string_view text) { return text.substr(0, trim_end(text, 0, text.size())); }

// Where a formula field starting at `p` ends: the line's end, or a comma outside quotations at bracket
// depth 0 or below.
uint64_t formula_end(std::string_view body, uint64_t p) {
  char quote = 0;
  int64_t depth = 0;
  for (; p < body.size(); ++p) {
    const char c = body[p];
    if (c == '\n') break;
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '{') {
      ++depth;
    } else if (c == ')' || c == '}') {
      --depth;
    } else if (c == ',' && depth <= 0) {
      break;
    }
  }
  return p;
}

uint64_t plain_end(std::string_view body, uint64_t p) {
  while (p < body.size() && body[p] != ',' && body[p] != '\n') ++p;
  return p;
}

// A field made only of a fence run (three or more backquotes or tildes) can stand alone on a line of the
// body, where it would close the block; quoted, it reads back the same and closes nothing.
bool looks_like_fence(std::string_view written) {
  if (written.size() < 3 || (written[0] != '`' && written[0] != '~')) return false;
  return written.find_first_not_of(written[0]) == std::string_view::npos;
}

std::string trim_trailing_white_space(std::string_view text) {
  uint64_t end = text.size();
  while (end > 0) {
    const base::utf8::Decoded d = base::utf8::decode_before(text, end);
    if (!base::unicode::is_white_space(d.cp)) break;
    end -= d.length;
  }
  return std::string(text.substr(0, end));
}

// Whether `body` holds `value` in the 0-based cell (a missing cell holds the empty value).
bool held(std::string_view body, uint64_t row, uint64_t column, std::string_view value) {
  const std::vector<Row> records = sheet::rows(body);
  if (row >= records.size()) return value.empty();
  const std::vector<Field>& fields = records[row].fields;
  return column < fields.size() ? fields[column].text == value : value.empty();
}

// The prefix that leads a new line of the block. Before the fence on its own line it may hold list
// markers, which would start a new list item on a later line; each of their characters becomes a blank,
// so the line is indented to the item's content. Quote markers and blanks stay.
std::string continuation_prefix(std::string_view prefix) {
  std::string out(prefix);
  for (char& c : out) {
    if (c != '>' && !is_blank(c)) c = ' ';
  }
  return out;
}

// The info string's words, split at Unicode white space.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  uint64_t start = 0;
  for (uint64_t at = 0; at <= text.size();) {
    const base::utf8::Decoded d = base::utf8::decode(text, at);
    if (d.length == 0 || base::unicode::is_white_space(d.cp)) {
      if (at > start) out.push_back(text.substr(start, at - start));
      if (d.length == 0) break;
      at += d.length;
      start = at;
    } else {
      at += d.length;
    }
  }
  return out;
}

}  // namespace

namespace sheet {

std::optional<SheetBlock> sheet_block(std::string_view note, const Block& block) {
  if (block.kind != BlockKind::CodeBlock || block.end < block.line_start || block.end > note.size()) {
    return std::nullopt;
  }
  const uint64_t base = block.line_start;
  markdown::Parser parser(note.substr(base, block.end - base));
  const markdown::Event* e = parser.next();
  while (e != nullptr && !(e->kind == markdown::Kind::Start && e->tag == markdown::Tag::CodeBlock)) e = parser.next();
  if (e == nullptr || !e->fenced) return std::nullopt;

  const std::vector<std::string_view> info = words(e->text);
  if (info.empty() || info.front() != "sheet") return std::nullopt;
  SheetBlock sb;
  for (size_t i = 1; i < info.size(); ++i) {
    const size_t eq = info[i].find('=');
    if (eq == std::string_view::npos) continue;
    sb.attrs.emplace_back(std::string(info[i].substr(0, eq)), std::string(info[i].substr(eq + 1)));
  }
  for (const auto& [key, value] : sb.attrs) {
    if (key == "id") {
      sb.id = value;
      break;
    }
  }

  const uint64_t fence = base + e->start;
  std::optional<uint64_t> last_end;
  for (e = parser.next(); e != nullptr && e->kind != markdown::Kind::End; e = parser.next()) {
    if (e->kind != markdown::Kind::Text) continue;
    sb.line_map.emplace_back(sb.body.size(), base + e->start);
    sb.body += e->text;
    last_end = base + e->end;
  }

  if (last_end) {
    sb.end = *last_end;
  } else {
    const size_t lf = note.find('\n', fence);
    sb.end = std::min<uint64_t>(block.end, lf == std::string_view::npos ? note.size() : lf + 1);
  }
  // The parser drops the CR of each CRLF; remember which line feeds had one so that edits land before it.
  for (uint64_t at = sb.body.find('\n'); at != std::string::npos; at = sb.body.find('\n', at + 1)) {
    const uint64_t m = sb.note_offset(at);
    if (m > 0 && m < note.size() && note[m] == '\n' && note[m - 1] == '\r') sb.crlf_breaks.push_back(m);
  }

  uint64_t point = fence;
  if (!sb.line_map.empty()) {
    const size_t lf = sb.body.size() > 1 ? sb.body.rfind('\n', sb.body.size() - 2) : std::string::npos;
    point = sb.note_offset(lf == std::string::npos ? 0 : lf + 1);
  }
  point = std::min<uint64_t>(point, note.size());
  sb.prefix = std::string(note.substr(block::line_start(note, point), point - block::line_start(note, point)));
  sb.needs_newline = sb.line_map.empty() && sb.end != 0 && note[sb.end - 1] != '\n';
  return sb;
}

std::vector<Row> rows(std::string_view body) {
  std::vector<Row> out;
  const uint64_t n = body.size();
  if (n == 0) return out;
  uint64_t at = 0;
  for (;;) {
    Row row;
    uint64_t delim = 0;
    for (;;) {
      uint64_t p = at;
      while (p < n && is_blank(body[p])) ++p;
      Field field;
      field.start = p;
      if (p < n && body[p] == '"') {
        uint64_t q = p + 1;
        bool closed = false;
        while (q < n) {
          if (body[q] == '"') {
            if (q + 1 < n && body[q + 1] == '"') {
              field.text += '"';
              q += 2;
              continue;
            }
            closed = true;
            ++q;
            break;
          }
          field.text += body[q++];
        }
        if (closed) {
          delim = plain_end(body, q);
          field.text += trim_trailing(body.substr(q, delim - q));
        } else {
          delim = n;  // the rest of the body, line feeds included, is the value
        }
      } else {
        delim = p < n && body[p] == '=' ? formula_end(body, p) : plain_end(body, p);
        field.text = trim_trailing(body.substr(p, delim - p));
      }
      field.end = trim_end(body, field.start, delim);
      row.fields.push_back(std::move(field));
      if (delim < n && body[delim] == ',') {
        at = delim + 1;  // a final comma is followed by one more, empty, field at the body's end
        continue;
      }
      break;
    }
    row.end = delim > 0 && body[delim - 1] == '\r' ? delim - 1 : delim;
    if (row.fields.size() == 1 && row.fields[0].text.empty()) row.fields.clear();
    out.push_back(std::move(row));
    if (delim >= n || delim + 1 == n) break;
    at = delim + 1;
  }
  return out;
}

std::string encode(std::string_view value) {
  if (value.empty()) return {};
  if (value.front() == '=') {
    // A formula stays as typed only when it reads back as exactly one field of its own.
    const std::vector<Row> back = rows(std::string(value) + ",");
    if (back.size() == 1 && back[0].fields.size() == 2 && back[0].fields[0].text == value) {
      return std::string(value);
    }
  } else {
    const bool special =
        value.find_first_of(",\"\r\n") != std::string_view::npos || is_blank(value.front()) || is_blank(value.back());
    if (!special) return std::string(value);
  }
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace sheet

uint64_t SheetBlock::note_offset(uint64_t body_offset) const {
  if (line_map.empty()) return end;
  auto it = std::upper_bound(line_map.begin(), line_map.end(), body_offset,
                             [](uint64_t off, const std::pair<uint64_t, uint64_t>& e) { return off < e.first; });
  if (it != line_map.begin()) --it;
  const uint64_t note = it->second + (body_offset - std::min(body_offset, it->first));
  if (std::binary_search(crlf_breaks.begin(), crlf_breaks.end(), note)) return note - 1;
  return note;
}

base::Result<std::optional<CellEdit>> SheetBlock::set_cell(uint64_t row, uint64_t column,
                                                           std::string_view value) const {
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    return base::fail("a cell value cannot hold a line break", base::ErrorKind::InvalidInput);
  }
  if (!base::utf8::is_valid(value)) {
    return base::fail("a cell value must be UTF-8 text", base::ErrorKind::InvalidInput);
  }
  const std::vector<Row> records = sheet::rows(body);
  std::string written = sheet::encode(value);
  if (looks_like_fence(written)) written = "\"" + written + "\"";

  // A field left open before the cell (a quote or a bracket without its end) would take the value in.
  const auto refuse_unless_held = [&](std::string_view changed, uint64_t at_row) -> base::Result<void> {
    if (held(changed, at_row, column, value)) return {};
    return base::fail(
        "the value would not stay in its cell: a field before it is left open (a quote or a bracket "
        "without its end)",
        base::ErrorKind::InvalidInput);
  };

  if (row < records.size()) {
    const Row& r = records[row];
    if (column < r.fields.size()) {
      const Field& f = r.fields[column];
      if (f.text == value) return std::nullopt;
      // Only a quote left open runs to the body's end with its line break; that line break stays, or the
      // closing fence would join the cell's line.
      const uint64_t stop = f.end == body.size() && f.end > f.start && body.back() == '\n' ? f.end - 1 : f.end;
      return CellEdit{note_offset(f.start), note_offset(stop), written};
    }
    if (value.empty()) return std::nullopt;
    const uint64_t commas = r.fields.empty() ? column : column - r.fields.size() + 1;
    const std::string text = std::string(commas, ',') + written;
    if (auto ok = refuse_unless_held(std::string(body).insert(r.end, text), row); !ok) return base::fail(ok.error());
    const uint64_t at = note_offset(r.end);
    return CellEdit{at, at, text};
  }

  if (value.empty()) return std::nullopt;
  {
    // The new last line, read after the body as it stands (rows missing in between are blank lines, which
    // do not change how it reads).
    std::string changed = body;
    if (!body.empty() && body.back() != '\n') changed += '\n';
    changed += std::string(column, ',') + written + "\n";
    if (auto ok = refuse_unless_held(changed, records.size()); !ok) return base::fail(ok.error());
  }
  // Every missing row costs at least a line feed: past this many the note could no longer be opened.
  if (row - records.size() > kMaxNewRows) {
    return base::fail("row " + std::to_string(row + 1) + " lies too far below the sheet",
                      base::ErrorKind::InvalidInput);
  }
  std::string text;
  if (needs_newline || (!body.empty() && body.back() != '\n')) text += '\n';
  const std::string lead = continuation_prefix(prefix);
  const std::string bare = trim_trailing_white_space(lead);
  for (uint64_t i = records.size(); i < row; ++i) text += bare + "\n";
  text += lead + std::string(column, ',') + written + "\n";
  return CellEdit{end, end, std::move(text)};
}

}  // namespace pennet_doc
