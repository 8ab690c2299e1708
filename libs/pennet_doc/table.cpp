#include "pennet_doc/table.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/unicode.h"
#include "markdown/parser.h"

namespace pennet_doc::table {
namespace {

bool is_prefix_char(char c) { return c == ' ' || c == '\t' || c == '>'; }

// The position after the container prefix at `at`: the run of tabs, blanks and '>' there, at most `width`
// bytes of it and never past `end`.
std::uint64_t skip_prefix(std::string_view text, std::uint64_t at, std::uint64_t end, std::uint64_t width) {
  const std::uint64_t limit = std::min(end, at + width);
  std::uint64_t p = at;
  while (p < limit && is_prefix_char(text[p])) ++p;
  return p;
}

// The start of the line after the one at `at`, its line feed included, or `end`.
std::uint64_t next_line(std::string_view text, std::uint64_t at, std::uint64_t end) {
  const std::uint64_t feed = text.find('\n', at);
  return (feed == std::string_view::npos || feed >= end) ? end : feed + 1;
}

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

  // The content without white space at either end: [first, last).
  const std::string_view content = text.substr(line.content_start, line.content_end - line.content_start);
  const std::string_view trimmed = base::unicode::trim_white_space(content);
  const std::uint64_t first = line.content_start + static_cast<std::uint64_t>(trimmed.data() - content.data());
  const std::uint64_t last = first + trimmed.size();
  line.leading_pipe = !pipes.empty() && pipes.front() == first;
  line.trailing_pipe =
      !trimmed.empty() && !pipes.empty() && pipes.back() == last - 1 && !(line.leading_pipe && pipes.size() == 1);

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

// The display width of a cell's text; printable ASCII, which nearly every cell holds, shows one column a byte.
std::uint64_t cell_width(std::string_view s) {
  if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) return s.size();
  return base::unicode::display_width(s);
}

}  // namespace

Range trim_cell(std::string_view text, std::uint64_t start, std::uint64_t end) {
  while (start < end && base::ascii::is_blank(text[start])) ++start;
  while (end > start && base::ascii::is_blank(text[end - 1])) --end;
  if (start == end) return {end, end};
  return {start, end};
}

namespace {

// The end of the content of the line that starts at `at` and runs to `next`: trailing carriage returns and
// line feeds left out.
std::uint64_t content_end(std::string_view text, std::uint64_t at, std::uint64_t next) {
  std::uint64_t e = next;
  while (e > at && (text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return e;
}

// The line starting at `at` and running to `next`, with its cells.
TableLine read_line(std::string_view text, std::uint64_t at, std::uint64_t next, std::uint64_t prefix_width) {
  TableLine line;
  line.start = at;
  line.end = content_end(text, at, next);
  line.content_start = skip_prefix(text, at, line.end, prefix_width);
  line.content_end = line.end;
  read_cells(text, line);
  return line;
}

}  // namespace

Table Table::parse_range(std::string_view text, std::uint64_t start, std::uint64_t end, std::uint64_t prefix_width) {
  Table table;
  table.prefixed = prefix_width > 0;
  end = std::min<std::uint64_t>(end, text.size());
  std::uint64_t at = start;
  while (at < end) {
    const std::uint64_t next = next_line(text, at, end);
    if (next - at >= 2 && text[next - 2] == '\r' && text[next - 1] == '\n') table.line_ending = "\r\n";

    table.lines.push_back(read_line(text, at, next, prefix_width));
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
    for (std::size_t c = 0; c < n; ++c) widths[c] = std::max(widths[c], cell_width(content(l, c)));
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
        out.text.append(widths[c] - cell_width(cell), ' ');
      }
      out.text += " |";
    }
  }
  return out;
}

bool Table::widths_could_match(const Table& table, std::string_view text) {
  if (table.lines.size() < 2) return false;
  const std::uint64_t width = table.lines[1].end - table.lines[1].start;
  for (const TableLine& line : table.lines) {
    const std::uint64_t bytes = line.end - line.start;
    if (bytes < width) return false;
    if (bytes == width) continue;
    const std::string_view s = text.substr(line.start, bytes);
    if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) return false;
  }
  return true;
}

std::optional<LineAt> line_at(std::string_view text, std::uint64_t start, std::uint64_t end, std::uint64_t prefix_width,
                              std::uint64_t p) {
  end = std::min<std::uint64_t>(end, text.size());
  if (p < start || p > end || start >= end) return std::nullopt;
  // Lines begin at `start` and after every line feed before `end`.
  const std::uint64_t feed = p == start ? std::string_view::npos : text.rfind('\n', p - 1);
  const std::uint64_t at = (feed == std::string_view::npos || feed < start) ? start : feed + 1;
  if (at >= end) return std::nullopt;  // p lies after the last line feed, where no line begins
  const std::uint64_t next = next_line(text, at, end);
  if (p > content_end(text, at, next)) return std::nullopt;
  std::size_t index = 2;
  if (at == start) {
    index = 0;
  } else if (at == next_line(text, start, end)) {
    index = 1;
  }
  return LineAt{index, read_line(text, at, next, prefix_width)};
}

bool widths_could_match(const NoteText& text, std::uint64_t start, std::uint64_t end) {
  end = std::min<std::uint64_t>(end, text.size());
  // The bounds of the line at `at`: its start, its content end and the next line's start.
  struct Bounds {
    std::uint64_t start, end, next;
  };
  const auto bounds = [&](std::uint64_t at) {
    const std::string_view through = through_line(text, at);
    const std::uint64_t next = next_line(through, at, std::min<std::uint64_t>(end, through.size()));
    return Bounds{at, content_end(through, at, next), next};
  };
  if (start >= end) return false;
  const Bounds header = bounds(start);
  if (header.next >= end) return false;  // fewer than two lines
  const Bounds delimiter = bounds(header.next);
  const std::uint64_t width = delimiter.end - delimiter.start;
  for (std::uint64_t at = start; at < end;) {
    const Bounds line = bounds(at);
    const std::uint64_t bytes = line.end - line.start;
    if (bytes < width) return false;
    if (bytes > width) {
      const std::string_view s = text.to(line.end).substr(line.start);
      if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) return false;
    }
    at = line.next;
  }
  return true;
}

bool Table::aligned(const Table& table, std::string_view text) {
  if (table.prefixed || table.lines.size() < 2 || !widths_could_match(table, text)) return false;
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
    const std::uint64_t next = next_line(text, at, end);
    const std::uint64_t kept = skip_prefix(text, at, next, width);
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
    case Tag::FootnoteDefinition: return true;
    default: return false;
  }
}

Align align_of(markdown::Align a) {
  switch (a) {
    case markdown::Align::Center: return Align::Center;
    case markdown::Align::Right: return Align::Right;
    default: return Align::Left;
  }
}

// A stretch of a cell's stripped source that carries text, with the style it is drawn in.
struct Run {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  Style style;
};

// Builds the projection cell by cell while the table's events are walked.
class Grid {
 public:
  Grid(const Stripped& stripped, std::optional<std::pair<std::uint64_t, std::uint64_t>> caret)
      : stripped_(stripped), caret_(caret) {
    out_.table.emplace();
  }

  TableLayout& layout() { return *out_.table; }

  void open_row() { row_.clear(); }
  void close_row() {
    layout().rows.push_back(std::move(row_));
    row_.clear();
  }

  void open_cell(Range source) {
    if (!first_cell_) out_.text += '\n';
    first_cell_ = false;
    runs_.clear();
    cell_ = source;
  }

  void add_run(Run run) { runs_.push_back(run); }

  void close_cell() {
    const Range t = trim_cell(stripped_.text, cell_.start, cell_.end);
    const std::uint64_t before = out_.text.size();
    const std::size_t segments = out_.segments.size();
    if (caret_ && caret_->first == layout().rows.size() && caret_->second == row_.size()) {
      // The caret's cell shows its source: the markup around its runs as marks.
      layout().active_cell = caret_;
      std::uint64_t p = t.start;
      for (const Run& run : runs_) {
        if (run.start < p) continue;
        show(p, run.start, SegmentKind::mark());
        show(run.start, run.end, SegmentKind::text(run.style));
        p = run.end;
      }
      show(p, t.end, SegmentKind::mark());
    } else {
      for (const Run& run : runs_) show(run.start, run.end, SegmentKind::text(run.style));
    }
    // An empty cell keeps one blank of its source, where the caret can stand.
    if (out_.segments.size() == segments && cell_.start < cell_.end) {
      const std::uint64_t at = cell_.end - cell_.start >= 2 ? cell_.start + 1 : cell_.start;
      show(at, at + 1, SegmentKind::text({}));
    }
    row_.push_back({before, out_.text.size()});
  }

  Projection take() { return std::move(out_); }

 private:
  // Appends stripped[start, stop), which never crosses a line, with the note offset it came from.
  void show(std::uint64_t start, std::uint64_t stop, SegmentKind kind) {
    if (start >= stop) return;
    out_.segments.push_back({stripped_.to_note(start), out_.text.size(), stop - start, kind});
    out_.text.append(std::string_view(stripped_.text).substr(start, stop - start));
  }

  const Stripped& stripped_;
  const std::optional<std::pair<std::uint64_t, std::uint64_t>> caret_;
  Projection out_;
  std::vector<CellRange> row_;
  std::vector<Run> runs_;
  Range cell_;
  bool first_cell_ = true;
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

  Grid grid(stripped, caret);
  for (markdown::Align a : e->alignments) grid.layout().alignments.push_back(align_of(a));

  // Emphasis, strikethrough and links set their flag where they open and clear it where they close.
  Style flags;
  for (e = parser.next(); e && !(e->kind == Kind::End && e->tag == Tag::Table); e = parser.next()) {
    const bool opens = e->kind == Kind::Start;
    switch (e->kind) {
      case Kind::Start:
      case Kind::End:
        switch (e->tag) {
          case Tag::TableHead:
          case Tag::TableRow:
            if (opens) {
              grid.open_row();
            } else {
              grid.close_row();
            }
            break;
          case Tag::TableCell:
            if (opens) {
              grid.open_cell({e->start, e->end});
            } else {
              grid.close_cell();
            }
            break;
          case Tag::Strong: flags.strong = opens; break;
          case Tag::Emphasis: flags.emphasis = opens; break;
          case Tag::Strikethrough: flags.strikethrough = opens; break;
          case Tag::Link: flags.link = opens; break;
          default: break;
        }
        break;
      case Kind::Text:
      case Kind::Code:
      case Kind::InlineHtml:
      case Kind::FootnoteReference: {
        // Text that does not stand verbatim in its source (an entity, say) has no run.
        if (e->text.empty() || e->start >= e->end) break;
        std::string_view source = std::string_view(stripped.text).substr(e->start, e->end - e->start);
        const std::uint64_t found = source.find(e->text);
        if (found == std::string_view::npos) break;
        Style style = flags;
        style.code = e->kind == Kind::Code;
        grid.add_run({e->start + found, e->start + found + e->text.size(), style});
        break;
      }
      default: break;
    }
  }
  return grid.take();
}

}  // namespace pennet_doc::table
