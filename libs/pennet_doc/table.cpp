#include "pennet_doc/table.h"

#include <algorithm>

#include "base/unicode.h"
#include "base/utf8.h"
#include "markdown/parser.h"

namespace pennet_doc::table {
namespace {

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

bool is_prefix_char(char c) { return c == ' ' || c == '\t' || c == '>'; }

// Cuts a line's content into cells at its unescaped pipes.
void read_cells(std::string_view text, TableLine& line) {
  std::vector<std::uint64_t> pipes;
  for (std::uint64_t i = line.content_start; i < line.content_end; ++i) {
    if (text[i] == '\\') {
      ++i;  // the escaped byte is ordinary, whatever it is
    } else if (text[i] == '|') {
      pipes.push_back(i);
    }
  }

  std::uint64_t first = line.content_start;
  while (first < line.content_end) {
    auto d = base::utf8::decode(text, first);
    if (!base::unicode::is_white_space(d.cp)) break;
    first += d.length;
  }
  std::uint64_t last = line.content_end;
  while (last > line.content_start) {
    auto d = base::utf8::decode_before(text, last);
    if (!base::unicode::is_white_space(d.cp)) break;
    last -= d.length;
  }
  line.leading_pipe = !pipes.empty() && pipes.front() == first;
  line.trailing_pipe = last > line.content_start && !pipes.empty() && pipes.back() == last - 1 &&
                       !(line.leading_pipe && pipes.size() == 1);

  auto add = [&](std::uint64_t start, std::uint64_t end) {
    Range t = trim_cell(text, start, end);
    line.cells.push_back({start, end, t.start, t.end});
  };
  if (pipes.empty()) {
    add(line.content_start, line.content_end);
    return;
  }
  if (!line.leading_pipe) add(line.content_start, pipes.front());
  for (std::size_t k = 0; k + 1 < pipes.size(); ++k) add(pipes[k] + 1, pipes[k + 1]);
  if (!line.trailing_pipe) add(pipes.back() + 1, line.content_end);
}

// The text a cell contributes to the realigned table: its text range, stretched to the caret in the kept
// cell so that blanks just typed before the caret stay.
std::string_view cell_text(std::string_view text, const TableCell& cell, bool kept, std::uint64_t keep_offset) {
  std::uint64_t end = cell.text_end;
  if (kept) {
    std::uint64_t stretched = std::min(cell.end, keep_offset);
    if (stretched > end) end = stretched;
  }
  return text.substr(cell.text_start, end - cell.text_start);
}

}  // namespace

Range trim_cell(std::string_view text, std::uint64_t start, std::uint64_t end) {
  while (start < end && is_blank_or_tab(text[start])) ++start;
  while (end > start && is_blank_or_tab(text[end - 1])) --end;
  if (start == end) return {end, end};
  return {start, end};
}

Table Table::parse_range(std::string_view text, std::uint64_t start, std::uint64_t end, std::uint64_t prefix_width) {
  Table table;
  table.prefixed = prefix_width > 0;
  end = std::min<std::uint64_t>(end, text.size());
  std::uint64_t at = start;
  while (at < end) {
    std::uint64_t feed = text.find('\n', at);
    std::uint64_t next = (feed == std::string_view::npos || feed >= end) ? end : feed + 1;
    if (next - at >= 2 && text[next - 2] == '\r' && text[next - 1] == '\n') table.line_ending = "\r\n";

    TableLine line;
    line.start = at;
    line.end = next;
    while (line.end > at && (text[line.end - 1] == '\r' || text[line.end - 1] == '\n')) --line.end;
    line.content_start = at;
    if (prefix_width > 0 && line.content_start < line.end && is_prefix_char(text[line.content_start])) {
      std::uint64_t limit = std::min(line.end, at + prefix_width);
      while (line.content_start < limit && is_prefix_char(text[line.content_start])) ++line.content_start;
    }
    line.content_end = line.end;
    read_cells(text, line);
    table.lines.push_back(std::move(line));
    at = next;
  }
  return table;
}

std::optional<Realigned> Table::realign(const Table& table, std::string_view text, std::optional<KeepPoint> keep) {
  if (table.lines.size() < 2) return std::nullopt;
  const std::size_t n = table.lines[0].cells.size();
  for (const TableLine& line : table.lines) {
    if (line.cells.size() != n) return std::nullopt;
  }
  auto content = [&](std::size_t l, std::size_t c) {
    bool kept = keep && keep->line == l && keep->cell == c;
    return cell_text(text, table.lines[l].cells[c], kept, kept ? keep->offset : 0);
  };

  std::vector<std::uint64_t> widths(n, 3);
  for (std::size_t l = 0; l < table.lines.size(); ++l) {
    if (l == 1) continue;
    for (std::size_t c = 0; c < n; ++c) widths[c] = std::max(widths[c], base::unicode::display_width(content(l, c)));
  }

  Realigned out;
  out.cell_starts.resize(table.lines.size());
  for (std::size_t l = 0; l < table.lines.size(); ++l) {
    if (l > 0) out.text += table.line_ending;
    out.text += '|';
    for (std::size_t c = 0; c < n; ++c) {
      out.text += ' ';
      out.cell_starts[l].push_back(out.text.size());
      std::string_view cell = content(l, c);
      if (l == 1) {
        const bool left = !cell.empty() && cell.front() == ':';
        const bool right = cell.size() >= 2 && cell.back() == ':';
        if (left) out.text += ':';
        out.text.append(widths[c] - left - right, '-');
        if (right) out.text += ':';
      } else {
        out.text += cell;
        out.text.append(widths[c] - base::unicode::display_width(cell), ' ');
      }
      out.text += " |";
    }
  }
  return out;
}

bool Table::aligned(const Table& table, std::string_view text) {
  if (table.prefixed || table.lines.size() < 2) return false;
  auto realigned = realign(table, text, std::nullopt);
  if (!realigned) return false;
  const std::uint64_t start = table.lines.front().start;
  return realigned->text == text.substr(start, table.lines.back().end - start);
}

std::string Table::empty_row(const Table& table) {
  const TableLine& header = table.lines.front();
  const std::size_t n = header.cells.size();
  std::string row = header.leading_pipe ? "|  " : " ";
  if (n > 1 || header.trailing_pipe) row += '|';
  for (std::size_t c = 1; c < n; ++c) {
    row += "  ";
    if (c + 1 < n || header.trailing_pipe) row += '|';
  }
  return row;
}


namespace {

// The table's source with the container prefixes of its lines removed, and where each of its lines came from.
struct Stripped {
  std::string text;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lines;  // (offset in text, offset in the note)

  std::uint64_t to_note(std::uint64_t offset) const {
    auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                               [](std::uint64_t o, const auto& line) { return o < line.first; });
    --it;
    return it->second + (offset - it->first);
  }
};

// Up to `width` bytes of tabs, blanks and '>' at `at`.
std::uint64_t skip_prefix(std::string_view text, std::uint64_t at, std::uint64_t end, std::uint64_t width) {
  std::uint64_t limit = std::min(end, at + width);
  std::uint64_t p = at;
  while (p < limit && is_prefix_char(text[p])) ++p;
  return p;
}

// Where the first line of a table block is read from. Inside a quote, the line's prefix is made of '>',
// blanks and tabs and is stripped like that of every other line. Inside a list item the first line begins
// with the item's marker, which is no such prefix: the line is then read from the table's own start, or the
// marker would be read as part of the table and the continuation lines, stripped of their indentation, would
// no longer line up with it.
std::uint64_t first_line_start(std::string_view text, const Block& block) {
  const std::uint64_t width = block.content_start - block.line_start;
  if (skip_prefix(text, block.line_start, block.content_start, width) == block.content_start) return block.line_start;
  return block.content_start;
}

Stripped strip(std::string_view text, std::uint64_t from, std::uint64_t end, std::uint64_t width) {
  Stripped out;
  out.text.reserve(end - from);
  std::uint64_t at = from;
  while (at < end) {
    std::uint64_t feed = text.find('\n', at);
    std::uint64_t next = (feed == std::string_view::npos || feed >= end) ? end : feed + 1;
    std::uint64_t kept = width > 0 ? skip_prefix(text, at, next, width) : at;
    out.lines.emplace_back(out.text.size(), kept);
    out.text.append(text.substr(kept, next - kept));
    at = next;
  }
  if (out.lines.empty()) out.lines.emplace_back(0, from);
  return out;
}

// The (row, column) of the cell holding the caret, by the plain reading of the table. The delimiter row has
// none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> caret_cell(std::string_view text, const Block& block,
                                                                  std::uint64_t from, std::uint64_t caret) {
  Table table = Table::parse_range(text, from, block.end, block.content_start - block.line_start);
  for (std::size_t l = 0; l < table.lines.size(); ++l) {
    const TableLine& line = table.lines[l];
    if (!(line.start <= caret && caret <= line.end)) continue;
    if (l == 1 || line.cells.empty()) return std::nullopt;
    std::size_t column = line.cells.size() - 1;
    for (std::size_t c = 0; c < line.cells.size(); ++c) {
      if (line.cells[c].end >= caret) {
        column = c;
        break;
      }
    }
    return std::pair<std::uint64_t, std::uint64_t>(l == 0 ? 0 : l - 1, column);
  }
  return std::nullopt;
}

bool opens_block(const markdown::Event& e) {
  using markdown::Tag;
  if (e.kind != markdown::Kind::Start) return false;
  switch (e.tag) {
    case Tag::Paragraph:
    case Tag::Heading:
    case Tag::BlockQuote:
    case Tag::CodeBlock:
    case Tag::HtmlBlock:
    case Tag::List:
    case Tag::Item:
    case Tag::FootnoteDefinition:
      return true;
    default:
      return false;
  }
}

Align align_of(markdown::Align a) {
  switch (a) {
    case markdown::Align::Center:
      return Align::center;
    case markdown::Align::Right:
      return Align::right;
    default:
      return Align::left;
  }
}

// A stretch of a cell's stripped source that carries text, with the style it is drawn in.
struct Run {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  Style style;
};

}  // namespace

std::optional<Projection> project(std::string_view text, const Block& block, const Reveal& reveal) {
  using markdown::Kind;
  using markdown::Tag;

  const std::uint64_t from = first_line_start(text, block);
  const std::uint64_t end = std::min<std::uint64_t>(block.end, text.size());
  const Stripped stripped = strip(text, from, end, block.content_start - block.line_start);

  std::optional<std::pair<std::uint64_t, std::uint64_t>> caret;
  if (reveal.block_active && reveal.caret) caret = caret_cell(text, block, from, *reveal.caret);

  markdown::Parser parser(stripped.text);
  const markdown::Event* e = parser.next();
  while (e && opens_block(*e)) e = parser.next();
  if (!e || e->kind != Kind::Start || e->tag != Tag::Table) return std::nullopt;

  Projection out;
  TableLayout& layout = out.table.emplace();
  for (markdown::Align a : e->alignments) layout.alignments.push_back(align_of(a));

  auto show = [&](std::uint64_t start, std::uint64_t stop, SegmentKind kind) {
    if (start >= stop) return;
    out.segments.push_back({stripped.to_note(start), out.text.size(), stop - start, kind});
    out.text.append(std::string_view(stripped.text).substr(start, stop - start));
  };

  Style flags;
  std::vector<CellRange> row;
  std::vector<Run> runs;
  Range cell;
  bool first_cell = true;
  for (e = parser.next(); e; e = parser.next()) {
    const bool start = e->kind == Kind::Start;
    if (e->kind == Kind::End && e->tag == Tag::Table) break;
    switch (e->kind) {
      case Kind::Start:
      case Kind::End:
        switch (e->tag) {
          case Tag::TableHead:
          case Tag::TableRow:
            if (start) {
              row.clear();
            } else {
              layout.rows.push_back(std::move(row));
              row.clear();
            }
            break;
          case Tag::TableCell:
            if (start) {
              if (!first_cell) out.text += '\n';
              first_cell = false;
              runs.clear();
              cell = {e->start, e->end};
              break;
            } else {
              const Range t = trim_cell(stripped.text, cell.start, cell.end);
              const std::uint64_t before = out.text.size();
              const std::size_t before_segments = out.segments.size();
              if (caret && caret->first == layout.rows.size() && caret->second == row.size()) {
                layout.active_cell = caret;
                std::uint64_t p = t.start;
                for (const Run& run : runs) {
                  if (run.start < p) continue;
                  show(p, run.start, SegmentKind::mark());
                  show(run.start, run.end, SegmentKind::text(run.style));
                  p = run.end;
                }
                show(p, t.end, SegmentKind::mark());
              } else {
                for (const Run& run : runs) show(run.start, run.end, SegmentKind::text(run.style));
              }
              // An empty cell keeps one blank of its source, where the caret can stand.
              if (out.segments.size() == before_segments && cell.start < cell.end) {
                std::uint64_t at = cell.end - cell.start >= 2 ? cell.start + 1 : cell.start;
                // A whole character, should that byte lie inside one.
                at = base::utf8::floor_boundary(stripped.text, at);
                show(at, std::min(cell.end, base::utf8::next_boundary(stripped.text, at)), SegmentKind::text({}));
              }
              row.push_back({before, out.text.size()});
            }
            break;
          case Tag::Strong:
            flags.strong = start;
            break;
          case Tag::Emphasis:
            flags.emphasis = start;
            break;
          case Tag::Strikethrough:
            flags.strikethrough = start;
            break;
          case Tag::Link:
            flags.link = start;
            break;
          default:
            break;
        }
        break;
      case Kind::Text:
      case Kind::Code:
      case Kind::InlineHtml:
      case Kind::FootnoteReference: {
        if (e->text.empty() || e->start >= e->end) break;
        std::string_view source = std::string_view(stripped.text).substr(e->start, e->end - e->start);
        std::uint64_t found = source.find(e->text);
        if (found == std::string_view::npos) break;
        Style style = flags;
        style.code = e->kind == Kind::Code;
        runs.push_back({e->start + found, e->start + found + e->text.size(), style});
        break;
      }
      default:
        break;
    }
  }
  return out;
}

}  // namespace pennet_doc::table
