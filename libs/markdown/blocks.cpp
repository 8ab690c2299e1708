// The block pass: one pass over the lines, building the tree of blocks (the CommonMark block algorithm:
// match the open containers, open new blocks, add the rest of the line to the innermost block).

#include <algorithm>
#include <cstring>

#include "base/ascii.h"
#include "markdown/internal.h"

namespace markdown::detail {
namespace {

// Tabs run to the next multiple of four columns, so a tab's width depends on the column where it
// starts.
constexpr int kTabStop = 4;
constexpr int kCodeIndent = 4;

// Needs i <= s.size(): the subtraction is unsigned and would wrap around for a larger i.
bool has_prefix_ci(std::string_view s, std::size_t i, std::string_view p) {
  return s.size() - i >= p.size() && base::ascii::iequals(s.substr(i, p.size()), p);
}

// Looked up with a lower-cased name and compared exactly, so entries must be in lower case.
constexpr std::string_view kBlockTags[] = {
    "address",  "article",    "aside",  "base",    "basefont", "blockquote", "body",     "caption",  "center",
    "col",      "colgroup",   "dd",     "details", "dialog",   "dir",        "div",      "dl",       "dt",
    "fieldset", "figcaption", "figure", "footer",  "form",     "frame",      "frameset", "h1",       "h2",
    "h3",       "h4",         "h5",     "h6",      "head",     "header",     "hr",       "html",     "iframe",
    "legend",   "li",         "link",   "main",    "menu",     "menuitem",   "nav",      "noframes", "ol",
    "optgroup", "option",     "p",      "param",   "search",   "section",    "summary",  "table",    "tbody",
    "td",       "tfoot",      "th",     "thead",   "title",    "tr",         "track",    "ul"};

// HTML block start condition (1..7) of the line content s at i, or 0. Type 7 only when allowed.
int html_block_start(std::string_view s, std::size_t i, bool allow7) {
  if (i >= s.size() || s[i] != '<') return 0;
  std::size_t j = i + 1;
  // The tag name must end here, or "<prefix>" would pass for "<pre>". The end of the line counts
  // as an end too, since a tag may go on in the next line.
  auto tag_end_ok = [&](std::size_t k) { return k >= s.size() || s[k] == ' ' || s[k] == '\t' || s[k] == '>'; };
  for (std::string_view t :
       {std::string_view("pre"), std::string_view("script"), std::string_view("style"), std::string_view("textarea")}) {
    if (has_prefix_ci(s, j, t) && tag_end_ok(j + t.size())) return 1;
  }
  if (s.substr(j).starts_with("!--")) return 2;
  if (j < s.size() && s[j] == '?') return 3;
  if (j + 1 < s.size() && s[j] == '!' && is_ascii_alpha(s[j + 1])) return 4;
  if (s.substr(j).starts_with("![CDATA[")) return 5;
  std::size_t k = j;
  if (k < s.size() && s[k] == '/') ++k;
  std::size_t name_start = k;
  while (k < s.size() && is_ascii_alnum(s[k])) ++k;
  if (k > name_start) {
    const std::string name = base::ascii::lower(s.substr(name_start, k - name_start));
    // The whole run of letters and digits is compared, so "<divx>" is not taken for "<div>".
    bool block = std::find(std::begin(kBlockTags), std::end(kBlockTags), name) != std::end(kBlockTags);
    if (block && (k >= s.size() || s[k] == ' ' || s[k] == '\t' || s[k] == '>' || s.substr(k).starts_with("/>")))
      return 6;
  }
  // Type 7 is tried last because it takes other tag names. The caller forbids it inside a
  // paragraph, where a tag alone on its line stays part of the text.
  if (allow7 && scan_html_open_or_close_tag_line(s, i)) return 7;
  return 0;
}

// Tells whether the line holds the text that closes an HTML block of this type. The text may stand
// anywhere in the line, and the line that holds it still belongs to the block.
bool html_block_end(int type, std::string_view line) {
  auto contains_ci = [&](std::string_view needle) {
    if (line.size() < needle.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= line.size(); ++i)
      if (has_prefix_ci(line, i, needle)) return true;
    return false;
  };
  switch (type) {
    case 1:
      return contains_ci("</pre>") || contains_ci("</script>") || contains_ci("</style>") || contains_ci("</textarea>");
    case 2: return line.find("-->") != std::string_view::npos;
    case 3: return line.find("?>") != std::string_view::npos;
    case 4: return line.find('>') != std::string_view::npos;
    case 5: return line.find("]]>") != std::string_view::npos;
    // Types 6 and 7 have no closing text; match_containers ends them at a blank line.
    default: return false;
  }
}

// Keeps the open blocks as a chain from the document down to tip_, the innermost one. Each line
// first walks down that chain, then may open blocks below the point it reached, and last gives its
// remaining text to a block. Blocks left unmatched stay open until it is clear that the line does
// not continue a paragraph inside them.
class BlockParser {
 public:
  BlockParser(std::string_view text, Blocks& b, Arena& arena) : s_(text), b_(b), arena_(arena) {}

  void run() {
    b_.nodes.clear();
    // Rough sizes of a typical note, to spare most regrowth. A note mixing lists, quotes and short paragraphs
    // takes a node per 30-odd bytes. Reserving generously costs only address space (pages never written are
    // never touched), while regrowing copies the whole tree into fresh memory.
    b_.nodes.reserve(s_.size() / 24 + 8);
    b_.lines.reserve(s_.size() / 40 + 8);
    // The document is node 0, which is where match_containers starts its walk.
    b_.nodes.push_back(Node{});
    b_.nodes[0].type = BlockType::Document;
    b_.nodes[0].end = s_.size();
    tip_ = 0;
    std::size_t p = 0;
    while (p < s_.size()) {
      const char* base = s_.data();
      // A line ends at LF, CR LF or a lone CR. In "a\r\nb" the LF is at 2 and the CR at 1, so end
      // is 1 and the next line starts at 3. In "a\rb\n" the CR at 1 has no LF after it, so the
      // next line starts at 2.
      const void* nl = std::memchr(base + p, '\n', s_.size() - p);
      std::size_t lf = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - base) : s_.size();
      std::size_t end = lf;
      const void* cr = std::memchr(base + p, '\r', lf - p);
      std::size_t eol;
      if (cr) {
        end = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
        eol = (end + 1 < s_.size() && s_[end + 1] == '\n') ? end + 2 : end + 1;
      } else {
        eol = nl ? lf + 1 : s_.size();
      }
      process_line(p, end, eol);
      p = eol;
    }
    while (tip_ != kNone) tip_ = finalize(tip_);
  }

 private:
  // The reference lasts only until a node is added, since growing the vector may move the nodes.
  // Code that calls add_child must fetch its references again.
  Node& n(std::uint32_t i) { return b_.nodes[i]; }
  // Past the line's end this gives a newline, which matches no marker and no blank, so callers can
  // look ahead without a bounds check.
  char peek(std::size_t i) const { return i < line_end_ ? s_[i] : '\n'; }

  // Continues a container held by indentation: a line indented by `width` columns or more loses them, a
  // blank line (when `blank_continues`) its white space; any other line does not continue it.
  bool continue_indented(std::size_t width, bool blank_continues) {
    if (indent_ >= width) {
      advance(width, true);
    } else if (blank_ && blank_continues) {
      // Here first_ is the line's end, so no text of the line is left over.
      advance(first_ - pos_, false);
    } else {
      return false;
    }
    return true;
  }

  // Moves pos_ and col_ forward by count columns, or by count bytes when columns is false. It
  // stops at the line's end even if count is not used up.
  void advance(std::size_t count, bool columns) {
    while (count > 0 && pos_ < line_end_) {
      char c = s_[pos_];
      if (c == '\t') {
        std::size_t to_tab = kTabStop - (col_ % kTabStop);
        if (columns) {
          // A tab can be wider than what is asked for. At column 0 with count 2 the tab spans 4
          // columns: col_ becomes 2, pos_ stays on the tab and partial_tab_ is set. Another 2
          // columns use up the rest, and only then does pos_ pass the tab.
          partial_tab_ = to_tab > count;
          std::size_t adv = std::min(count, to_tab);
          col_ += adv;
          pos_ += partial_tab_ ? 0 : 1;
          count -= adv;
        } else {
          partial_tab_ = false;
          col_ += to_tab;
          pos_ += 1;
          count -= 1;
        }
      } else {
        partial_tab_ = false;
        ++pos_;
        ++col_;
        --count;
      }
    }
  }

  // Looks ahead without moving pos_, so it has to run again after each advance. It sets first_,
  // indent_ and blank_ for the rest of the line.
  void find_first_nonspace() {
    std::size_t i = pos_;
    std::size_t c = col_;
    // Counting from col_ gives a partly consumed tab only its remaining width: at column 2 it adds
    // 2 to the indent, not 4.
    std::size_t to_tab = kTabStop - (col_ % kTabStop);
    while (i < line_end_) {
      if (s_[i] == ' ') {
        ++i;
        ++c;
        if (--to_tab == 0) to_tab = kTabStop;
      } else if (s_[i] == '\t') {
        ++i;
        c += to_tab;
        to_tab = kTabStop;
      } else {
        break;
      }
    }
    first_ = i;
    indent_ = c - col_;
    blank_ = i >= line_end_;
  }

  // Appends a block as the last child and makes it the tip. A parent that cannot hold the type is
  // closed first and its own parent is tried, so a paragraph added to a list lands beside the
  // list.
  std::uint32_t add_child(std::uint32_t parent, BlockType type, std::uint64_t start) {
    while (!can_contain(n(parent).type, type)) parent = finalize(parent);
    Node node;
    node.type = type;
    node.parent = parent;
    node.start = start;
    node.end = start;
    node.start_line = line_no_;
    // Only the innermost open block receives lines, so a block's lines lie together in b_.lines,
    // and a first index and a count are enough to find them.
    node.line_first = static_cast<std::uint32_t>(b_.lines.size());
    auto idx = static_cast<std::uint32_t>(b_.nodes.size());
    b_.nodes.push_back(node);
    // Taken after the push_back, which may have moved the nodes.
    Node& p = n(parent);
    if (p.last_child == kNone) {
      p.first_child = idx;
    } else {
      n(p.last_child).next = idx;
    }
    p.last_child = idx;
    tip_ = idx;
    return idx;
  }

  // Items go only into lists, and lists hold nothing else. Leaf blocks hold no children at all,
  // which makes add_child close an open paragraph before it adds a sibling.
  static bool can_contain(BlockType parent, BlockType child) {
    switch (parent) {
      case BlockType::Document:
      case BlockType::BlockQuote:
      case BlockType::Item:
      case BlockType::FootnoteDefinition: return child != BlockType::Item;
      case BlockType::List: return child == BlockType::Item;
      default: return false;
    }
  }

  // open_new_blocks stops looking for further markers once it has reached one of these.
  static bool accepts_lines(BlockType t) {
    return t == BlockType::Paragraph || t == BlockType::Heading || t == BlockType::CodeBlock ||
           t == BlockType::HtmlBlock || t == BlockType::Table;
  }

  // The node must be the innermost open block: its lines are found by position, so a line of
  // another block in between would be counted as its own.
  void add_line(std::uint32_t node, std::uint64_t start, std::uint8_t pad) {
    Node& nd = n(node);
    b_.lines.push_back(Line{start, line_end_, eol_, pad});
    ++nd.line_count;
    nd.end = line_end_;
  }

  // Adds the rest of the line (from pos_) to a code or HTML block; a partly consumed tab becomes blanks.
  void add_code_line(std::uint32_t node) {
    std::uint8_t pad = 0;
    std::size_t start = pos_;
    if (partial_tab_) {
      // What is left of the tab is kept as a number of blanks, and the text starts after the tab's
      // byte. With col_ at 2 that makes pad 2.
      pad = static_cast<std::uint8_t>(kTabStop - (col_ % kTabStop));
      start = pos_ + 1;
    }
    add_line(node, start, pad);
  }

  // Whether block i's last line, or that of its last list or item descendants, was blank. A closed list or item
  // answers from what it kept when it closed, so closing lists nested a thousand deep stays linear.
  bool ends_with_blank_line(std::uint32_t i) {
    while (i != kNone) {
      ++b_.work;
      Node& nd = n(i);
      if (nd.last_line_blank) return true;
      // Blocks close from the inside out, so a closed list or item already has its answer and the
      // walk can stop here.
      if (!nd.open && (nd.type == BlockType::List || nd.type == BlockType::Item)) return nd.ends_blank;
      if (nd.type == BlockType::List || nd.type == BlockType::Item) {
        i = nd.last_child;
      } else {
        return false;
      }
    }
    return false;
  }

  // Closes block i; returns its parent.
  std::uint32_t finalize(std::uint32_t i) {
    // Does the work that has to wait until a block is complete. Children must be closed before
    // their parent, because a list and an item judge by what their children recorded.
    Node& nd = n(i);
    std::uint32_t parent = nd.parent;
    nd.open = false;
    switch (nd.type) {
      case BlockType::Paragraph: finish_paragraph(i); break;
      case BlockType::CodeBlock:
        // A fenced block keeps its blank lines, as the fence marks where it ends.
        if (!n(i).fenced) {
          // Trailing blank lines belong to no block.
          Node& c = n(i);
          while (c.line_count > 0) {
            // Only the count shrinks: the dropped lines stay in b_.lines, and no block refers to
            // them.
            const Line& l = b_.lines[c.line_first + c.line_count - 1];
            bool blank = true;
            for (std::uint64_t k = l.start; k < l.end; ++k)
              if (!is_space_or_tab(s_[k])) {
                blank = false;
                break;
              }
            if (!blank || l.pad) break;
            --c.line_count;
          }
          // The end moves back to the last line kept, so that blank lines after the code lie
          // outside the block.
          if (c.line_count > 0) c.end = b_.lines[c.line_first + c.line_count - 1].eol;
        }
        break;
      // The item's paragraph is closed by now, so definitions at its start are gone and the marker
      // is looked for in what remains.
      case BlockType::Item: find_task_marker(i); break;
      case BlockType::List: {
        Node& l = n(i);
        // A list is loose when a blank line separates two items or two blocks directly inside an
        // item. In "- a", blank, "- b" the first item ends blank and has a successor, so tight
        // becomes false. A blank line after the very last block separates nothing.
        bool tight = true;
        for (std::uint32_t item = l.first_child; item != kNone && tight; item = n(item).next) {
          if (n(item).last_line_blank && n(item).next != kNone) {
            tight = false;
            break;
          }
          for (std::uint32_t sub = n(item).first_child; sub != kNone; sub = n(sub).next) {
            if (ends_with_blank_line(sub) && (n(item).next != kNone || n(sub).next != kNone)) {
              tight = false;
              break;
            }
          }
        }
        l.tight = tight;
        break;
      }
      default: break;
    }
    Node& done = n(i);
    if (done.type == BlockType::List || done.type == BlockType::Item) {
      // Kept now so that an enclosing list can ask without walking down again.
      done.ends_blank = done.last_line_blank || ends_with_blank_line(done.last_child);
    }
    if (!done.removed && parent != kNone) {
      Node& p = n(parent);
      // A parent reaches at least as far as its children. The document is left out because its end
      // already covers the whole text, and a removed block must not stretch its parent.
      if (p.type != BlockType::Document) p.end = std::max(p.end, done.end);
    }
    // The tip moves up only when the tip itself was closed.
    if (tip_ == i) tip_ = parent;
    return parent;
  }

  // "[ ]", "[x]" or "[X]" opening the item's first paragraph, followed by blanks or the line end.
  void find_task_marker(std::uint32_t item) {
    std::uint32_t c = n(item).first_child;
    // The marker counts only at the very start of the item, so an item that opens with a list or a
    // code block has none.
    if (c == kNone || n(c).type != BlockType::Paragraph || n(c).removed || n(c).line_count == 0) return;
    Node& p = n(c);
    Line& l = b_.lines[p.line_first];
    if (l.end - l.start < 3 || s_[l.start] != '[' || s_[l.start + 2] != ']') return;
    char m = s_[l.start + 1];
    if (m != ' ' && m != 'x' && m != 'X') return;
    std::uint64_t k = l.start + 3;
    // Text right after the bracket, as in "[x](url)", means this is no task marker.
    if (k < l.end && !is_space_or_tab(s_[k])) return;
    Node& it = n(item);
    // 0 is an open task and 1 a done one.
    it.task = m == ' ' ? 0 : 1;
    it.task_start() = l.start;
    while (k < l.end && is_space_or_tab(s_[k])) ++k;
    // The marker is cut from the text: "[x] done" starting at 0 goes on from 4, so the paragraph
    // reads "done".
    l.start = k;
    if (l.start == l.end) {
      // The marker stood alone on its line, so that line goes, and with it the paragraph if it had
      // no other.
      ++p.line_first;
      if (--p.line_count == 0) p.removed = true;
    }
    if (!p.removed) p.start = b_.lines[p.line_first].start;
  }

  // Closes a paragraph: definitions at its start are collected, and a paragraph made only of them is
  // removed.
  void finish_paragraph(std::uint32_t i) {
    // The node stays in the tree, marked as removed, so the indices of other nodes remain valid.
    if (!strip_definitions(i)) n(i).removed = true;
  }

  // Link reference definitions at the start of a paragraph become definitions; returns whether content is
  // left.
  bool strip_definitions(std::uint32_t i) {
    Node& p = n(i);
    if (p.line_count == 0) return false;
    // A definition starts with a bracket, so most paragraphs skip the copying below.
    if (s_[b_.lines[p.line_first].start] == '[') {
      scratch_.clear();
      line_ends_.clear();
      // A definition may span lines, and in the source those lines can be split by quote markers
      // or indentation. They are joined here without these, and line_ends_ keeps the offset after
      // each line.
      for (std::uint32_t k = 0; k < p.line_count; ++k) {
        ++b_.work;
        const Line& l = b_.lines[p.line_first + k];
        scratch_.append(s_.substr(l.start, l.end - l.start));
        scratch_.push_back('\n');
        line_ends_.push_back(scratch_.size());
      }
      std::size_t at = 0;
      std::uint32_t used = 0;
      while (used < p.line_count && scratch_[at] == '[') {
        // Definitions are taken one after another until one fails. For "[a]: /u" and "[b]: /v"
        // line_ends_ is 8 and 16: the first call returns 8, which uses one line, the second 16,
        // which uses both, and no paragraph is left.
        std::size_t end = parse_definition(scratch_, at, b_.lines[p.line_first + used].start);
        if (end == 0) break;
        at = end;
        while (used < line_ends_.size() && line_ends_[used] <= at) ++used;
        b_.any_definition = true;
      }
      // Whole lines can be dropped this way because a definition ends at a line's end.
      p.line_first += used;
      p.line_count -= used;
    }
    if (p.line_count == 0) return false;
    p.start = b_.lines[p.line_first].start;
    return true;
  }

  // Parses one link reference definition at t[at]; returns the offset after it (a line start), or 0.
  std::size_t parse_definition(std::string_view t, std::size_t at, std::uint64_t line_start) {
    // The length includes both brackets. The colon must follow at once, or the bracket is ordinary
    // text.
    std::size_t label_len = scan_link_label(t, at);
    if (label_len == 0 || at + label_len >= t.size() || t[at + label_len] != ':') return 0;
    std::size_t i = at + label_len + 1;
    // Skips blanks and at most one newline, so a part of the definition may start on the next line
    // but not further down.
    auto skip_ws = [&](std::size_t j, bool& newline) {
      newline = false;
      while (j < t.size() && (t[j] == ' ' || t[j] == '\t' || t[j] == '\n')) {
        if (t[j] == '\n') {
          if (newline) break;
          newline = true;
        }
        ++j;
      }
      return j;
    };
    bool nl = false;
    i = skip_ws(i, nl);
    std::string_view dest;
    bool angle = false;
    long dl = scan_link_destination(t, i, dest, angle);
    // An empty destination is accepted only when it is written in angle brackets.
    if (dl < 0 || (dl == 0 && !angle)) return 0;
    std::size_t after_dest = i + static_cast<std::size_t>(dl);
    // The destination must be followed by blanks and then a title or the line end.
    std::size_t j = skip_ws(after_dest, nl);
    std::size_t title_len = 0;
    std::size_t end_pos = 0;
    // A title must be set apart from the destination by a blank or a newline.
    if (j > after_dest || j >= t.size()) title_len = j < t.size() ? scan_link_title(t, j) : 0;
    bool title_ok = false;
    if (title_len > 0) {
      std::size_t k = j + title_len;
      while (k < t.size() && is_space_or_tab(t[k])) ++k;
      // Other text after the title spoils the title, though not yet the whole definition.
      if (k >= t.size() || t[k] == '\n') {
        title_ok = true;
        end_pos = k < t.size() ? k + 1 : k;
      }
    }
    std::string_view title;
    if (title_ok) {
      title = t.substr(j + 1, title_len - 2);
    } else {
      // Without a usable title the destination must end its line. If a line "[a]: /u" is followed
      // by the line "\"t\" x", the first is a definition and the second stays text. With all of it
      // on one line there is no definition.
      std::size_t k = after_dest;
      while (k < t.size() && is_space_or_tab(t[k])) ++k;
      if (k < t.size() && t[k] != '\n') return 0;
      end_pos = k < t.size() ? k + 1 : k;
    }
    std::string label = normalize_label(t.substr(at + 1, label_len - 2));
    // A label of nothing but white space defines nothing.
    if (label.empty()) return 0;
    // Repeated labels are listed here as well, while the table below keeps the first one.
    b_.definitions.push_back({line_start, label, false});
    if (!b_.defs.contains(label)) {
      LinkDef def;
      // The scratch text is reused: keep what the definition refers to in the arena.
      auto keep = [this](std::string_view raw) {
        // An unchanged data pointer means the result still lies in the scratch text and must be
        // copied. Otherwise unescape has already written it to the arena.
        std::string_view u = unescape(raw, arena_);
        return u.data() == raw.data() ? arena_.store(u) : u;
      };
      def.dest = keep(dest);
      def.title = keep(title);
      b_.defs.emplace(std::move(label), def);
    }
    return end_pos;
  }

  // Matches the open containers against the line; returns the last matched block.
  std::uint32_t match_containers(bool& all_matched, bool& done) {
    all_matched = false;
    done = false;
    std::uint32_t c = 0;
    // Goes down through the last child while it is open. Each step consumes that container's own
    // prefix, so the next one sees only what is left of the line.
    while (n(c).last_child != kNone && n(n(c).last_child).open) {
      c = n(c).last_child;
      ++b_.work;
      find_first_nonspace();
      Node& nd = n(c);
      bool ok = true;
      switch (nd.type) {
        case BlockType::BlockQuote:
          // Four or more columns of indentation would make the ">" plain text or code.
          if (indent_ <= 3 && peek(first_) == '>') {
            advance(indent_ + 1, true);
            // One column after the marker belongs to it. If a tab follows, just one of its columns
            // goes and the rest counts as indentation inside the quote.
            if (is_space_or_tab(peek(pos_))) advance(1, true);
            nd.end = std::max<std::uint64_t>(nd.end, line_end_);
          } else {
            ok = false;
          }
          break;
        case BlockType::Item:
          // A blank line continues an item only once the item holds something.
          ok = continue_indented(nd.marker_offset() + nd.padding(), nd.first_child != kNone);
          break;
        // The content of a footnote is held by four columns, whatever the length of its label.
        case BlockType::FootnoteDefinition: ok = continue_indented(4, true); break;
        case BlockType::CodeBlock:
          if (nd.fenced) {
            std::size_t len = 0;
            // A closing fence uses the opening character, is at least as long as the opening one
            // and has only blanks after it. In a block opened with three backticks, "``` x" gets
            // len 0 and is content.
            if (indent_ <= 3 && peek(first_) == nd.marker) {
              std::size_t k = first_;
              while (k < line_end_ && s_[k] == nd.marker) ++k;
              len = k - first_;
              std::size_t m = k;
              while (m < line_end_ && is_space_or_tab(s_[m])) ++m;
              if (m < line_end_) len = 0;
            }
            if (len >= nd.fence_length()) {
              nd.end = line_end_;
              finalize(c);
              // The line is used up: process_line returns at once and the fence is not stored as
              // content.
              done = true;
              return c;
            }
            // Content loses up to as many columns as the opening fence was indented by, but no
            // more, so deeper indentation survives.
            std::size_t k = nd.fence_offset();
            while (k > 0 && is_space_or_tab(peek(pos_))) {
              advance(1, true);
              --k;
            }
          } else {
            ok = continue_indented(kCodeIndent, true);
          }
          break;
        // Both are complete after the line that made them.
        case BlockType::Heading:
        case BlockType::Rule: ok = false; break;
        // Types 1 to 5 may contain blank lines; add_text closes them when their closing text
        // appears.
        case BlockType::HtmlBlock: ok = !(blank_ && (nd.html_type == 6 || nd.html_type == 7)); break;
        case BlockType::Paragraph:
        case BlockType::Table: ok = !blank_; break;
        // A list goes on for now; whether the line belongs to it is settled by its item or by a
        // new marker.
        default: break;
      }
      // The failed block is still open here. Closing it waits, since the line may yet be a lazy
      // continuation.
      if (!ok) return n(c).parent;
    }
    all_matched = true;
    return c;
  }

  // Closes from the tip upwards, so inner blocks are finished before the ones that hold them.
  void close_unmatched(std::uint32_t last_matched) {
    while (tip_ != last_matched && tip_ != kNone) tip_ = finalize(tip_);
  }

  // Whether the line from i on is a thematic break. Stacked container markers ask this once per marker, so the
  // line is read once, from its end, and each question is answered from that.
  bool thematic_break(std::size_t i) {
    char m = peek(i);
    if (m != '*' && m != '-' && m != '_') return false;
    // The scan covers the whole line, so one result serves each position asked about in it.
    if (!rule_scanned_) scan_rule_tail();
    return m == rule_char_ && i >= rule_from_ && i <= rule_third_;
  }

  // The longest tail of the line made of one marker character and blanks, holding at least three markers:
  // its character, where its first marker stands and where the third marker from the end stands. Any marker
  // of that tail up to the third from the end starts a thematic break.
  void scan_rule_tail() {
    rule_scanned_ = true;
    rule_char_ = 0;
    char m = 0;
    std::size_t count = 0;
    std::size_t from = line_end_;
    std::size_t third = 0;
    // In "- * * *" the scan from the end finds stars at 6, 4 and 2 and stops at the dash, so only
    // position 2 starts a break, inside a list item. In "* * * *" from is 0 and third is 2, so the
    // whole line is a break.
    for (std::size_t k = line_end_; k > line_start_; --k) {
      ++b_.work;
      char c = s_[k - 1];
      if (is_space_or_tab(c)) continue;
      if (m == 0 && (c == '*' || c == '-' || c == '_')) m = c;
      if (c != m) break;
      from = k - 1;
      if (++count == 3) third = from;
    }
    // rule_char_ stays 0, which equals no marker, so the answer for this line is no.
    if (count < 3) return;
    rule_char_ = m;
    rule_from_ = from;
    rule_third_ = third;
  }

  // A line of only "=" gives level 1 and one of only "-" level 2. Blanks may follow the run but
  // not interrupt it, so "== =" is no underline.
  int setext_level(std::size_t i) const {
    char m = peek(i);
    if (m != '=' && m != '-') return 0;
    std::size_t k = i;
    while (k < line_end_ && s_[k] == m) ++k;
    while (k < line_end_ && is_space_or_tab(s_[k])) ++k;
    if (k < line_end_) return 0;
    return m == '=' ? 1 : 2;
  }

  // Tries to read the line as a table's delimiter row for a header made of the paragraph's last line.
  bool try_table(std::uint32_t para) {
    // The paragraph may have lost its lines to definitions, and then there is no header.
    if (n(para).line_count == 0) return false;
    std::size_t i = first_;
    std::size_t end = line_end_;
    while (end > i && is_space_or_tab(s_[end - 1])) --end;
    if (i >= end) return false;
    bool pipe = false;
    aligns_.clear();
    if (s_[i] == '|') {
      pipe = true;
      ++i;
    }
    // One round per cell. "| :-- | --: |" gives Left and then Right; the closing pipe ends the
    // second cell and starts no third.
    while (i < end) {
      while (i < end && is_space_or_tab(s_[i])) ++i;
      bool left = false;
      bool right = false;
      if (i < end && s_[i] == ':') {
        left = true;
        ++i;
      }
      std::size_t dashes = 0;
      while (i < end && s_[i] == '-') {
        ++dashes;
        ++i;
      }
      // Each cell needs at least one dash, so ordinary text fails here before anything has been
      // changed.
      if (dashes == 0) return false;
      if (i < end && s_[i] == ':') {
        right = true;
        ++i;
      }
      while (i < end && is_space_or_tab(s_[i])) ++i;
      aligns_.push_back(left && right ? Align::Center : left ? Align::Left : right ? Align::Right : Align::None);
      if (i < end) {
        if (s_[i] != '|') return false;
        pipe = true;
        ++i;
      }
    }
    const Line& header = b_.lines[n(para).line_first + n(para).line_count - 1];
    std::size_t hcount = split_row(s_, header.start, header.end, cells_);
    // Without a pipe in either row this is no table: "a" above ":-:" stays a paragraph.
    if (!pipe && std::memchr(s_.data() + header.start, '|', header.end - header.start) == nullptr) return false;
    // The header must have exactly as many cells as the delimiter row. Later rows are not checked
    // here.
    if (hcount != aligns_.size()) return false;
    // The paragraph keeps its earlier lines; the header line moves to the table.
    std::uint64_t header_start = header.start;
    Node& p = n(para);
    --p.line_count;
    std::uint32_t parent = p.parent;
    if (p.line_count == 0) {
      // Closed by hand, as no text is left for finalize to work on.
      p.removed = true;
      p.open = false;
      tip_ = parent;
    } else {
      p.end = b_.lines[p.line_first + p.line_count - 1].end;
      // The earlier lines are closed as a normal paragraph, so definitions among them are still
      // collected.
      finalize(para);
    }
    std::uint32_t t = add_child(parent, BlockType::Table, header_start);
    Node& tn = n(t);
    // The paragraph is the innermost open block, so its last line, the header, is the last line stored.
    tn.line_first = static_cast<std::uint32_t>(b_.lines.size() - 1);
    // Replaces the empty range from add_child with the header line. The delimiter row is not
    // stored; it survives only as the alignments, and body rows follow the header directly.
    tn.line_count = 1;
    // All tables share one list of alignments, and each remembers where its part starts and how
    // many columns it has.
    tn.align_first() = static_cast<std::uint32_t>(b_.aligns.size());
    tn.columns() = static_cast<std::uint32_t>(aligns_.size());
    b_.aligns.insert(b_.aligns.end(), aligns_.begin(), aligns_.end());
    tn.end = line_end_;
    return true;
  }

  // An ordered or bullet list marker at first_; sets the marker's properties.
  bool list_marker(bool interrupts_paragraph, std::size_t& len, char& marker, bool& ordered, std::uint64_t& number) {
    std::size_t i = first_;
    char c = peek(i);
    if (c == '*' || c == '-' || c == '+') {
      // "-x" is text: a marker needs a blank or the line's end after it.
      if (!(i + 1 >= line_end_ || is_space_or_tab(s_[i + 1]))) return false;
      // An empty item cannot interrupt a paragraph, so a lone "*" below text stays text.
      if (interrupts_paragraph) {
        std::size_t k = i + 1;
        while (k < line_end_ && is_space_or_tab(s_[k])) ++k;
        if (k >= line_end_) return false;
      }
      len = 1;
      marker = c;
      ordered = false;
      return true;
    }
    if (!is_ascii_digit(c)) return false;
    std::size_t k = i;
    std::uint64_t num = 0;
    // At most nine digits are read. With ten, the next character is a digit instead of a
    // delimiter, and the marker is refused.
    while (k < line_end_ && is_ascii_digit(s_[k]) && k - i < 9) {
      num = num * 10 + static_cast<std::uint64_t>(s_[k] - '0');
      ++k;
    }
    if (k >= line_end_ || (s_[k] != '.' && s_[k] != ')')) return false;
    char delim = s_[k];
    ++k;
    if (!(k >= line_end_ || is_space_or_tab(s_[k]))) return false;
    if (interrupts_paragraph) {
      // Only a list starting at 1 may interrupt a paragraph. Otherwise a wrapped line that happens
      // to begin with "1986. " would turn into a list.
      if (num != 1) return false;
      std::size_t m = k;
      while (m < line_end_ && is_space_or_tab(s_[m])) ++m;
      if (m >= line_end_) return false;
    }
    len = k - i;
    // The delimiter is kept as the marker, so "1." and "1)" belong to different lists.
    marker = delim;
    ordered = true;
    number = num;
    return true;
  }

  // "[^label]:" at first_; returns the length through the colon.
  std::size_t footnote_start(std::size_t& label_start, std::size_t& label_end) const {
    std::size_t i = first_;
    if (peek(i) != '[' || peek(i + 1) != '^') return 0;
    std::size_t k = i + 2;
    while (k < line_end_ && s_[k] != ']') {
      // A blank or an opening bracket in the label makes this ordinary text.
      if (s_[k] == '[' || is_space_or_tab(s_[k])) return 0;
      // A backslash takes the next character with it, so an escaped bracket does not end the
      // label.
      if (s_[k] == '\\' && k + 1 < line_end_) ++k;
      ++k;
    }
    if (k >= line_end_ || k == i + 2 || k - i > 1000) return 0;
    if (peek(k + 1) != ':') return 0;
    label_start = i + 2;
    label_end = k;
    // For "[^a]:" at 0 the closing bracket is at 3 and the result is 5.
    return k + 2 - i;
  }

  // Opens blocks for the markers at the front of the rest of the line, one per round, and leaves
  // container at the innermost. The order of the tests matters where a line fits several of them.
  void open_new_blocks(std::uint32_t& container, std::uint32_t last_matched) {
    // Noted before anything closes: an indented line after a paragraph continues it and cannot
    // start code.
    bool maybe_lazy = tip_ != kNone && n(tip_).type == BlockType::Paragraph;
    bool closed = false;
    // Called once a marker is certain. If no block opens, the unmatched ones stay open, which is
    // what add_text needs to see a lazy continuation.
    auto start_block = [&]() {
      if (!closed) {
        close_unmatched(last_matched);
        closed = true;
      }
    };
    // Inside code and HTML markers have no meaning, so the line goes to add_text as it is.
    while (n(container).type != BlockType::CodeBlock && n(container).type != BlockType::HtmlBlock) {
      ++b_.work;
      find_first_nonspace();
      bool indented = indent_ >= kCodeIndent;
      BlockType ct = n(container).type;
      char c = peek(first_);
      std::size_t len = 0;
      char marker = 0;
      bool ordered = false;
      std::uint64_t number = 0;
      std::size_t ls = 0;
      std::size_t lab_s = 0;
      std::size_t lab_e = 0;
      int level = 0;
      int html = 0;
      // A container opened here leaves its inner text to the next round, which is how "> - # a"
      // opens a quote, a list with an item and a heading from one line.
      if (!indented && c == '>') {
        start_block();
        std::size_t at = first_;
        advance(first_ + 1 - pos_, false);
        if (is_space_or_tab(peek(pos_))) advance(1, true);
        container = add_child(container, BlockType::BlockQuote, at);
        n(container).end = line_end_;
      } else if (!indented && c == '#' && (level = atx_level()) > 0) {
        start_block();
        container = add_child(container, BlockType::Heading, first_);
        Node& h = n(container);
        h.level = static_cast<std::uint8_t>(level);
        h.end = line_end_;
        // Content: after the run and its blanks, without a closing sequence and trailing blanks.
        std::size_t k = first_ + static_cast<std::size_t>(level);
        while (k < line_end_ && is_space_or_tab(s_[k])) ++k;
        std::size_t e = line_end_;
        while (e > k && is_space_or_tab(s_[e - 1])) --e;
        // In "# a #" the last run follows a blank and is cut, leaving "a". In "# a#" it touches
        // the text and is kept. If the content is nothing but such a run, the heading is empty.
        std::size_t h2 = e;
        while (h2 > k && s_[h2 - 1] == '#') --h2;
        if (h2 == k) {
          e = k;
        } else if (h2 < e && is_space_or_tab(s_[h2 - 1])) {
          e = h2;
          while (e > k && is_space_or_tab(s_[e - 1])) --e;
        }
        b_.lines.push_back(Line{k, e, eol_, 0});
        h.line_count = 1;
        // Tells process_line to skip add_text, which would add the line a second time.
        consumed_ = true;
        break;
      } else if (!indented && (c == '`' || c == '~') && (len = fence_open()) > 0) {
        start_block();
        container = add_child(container, BlockType::CodeBlock, first_);
        Node& f = n(container);
        f.fenced = true;
        f.marker = c;
        f.fence_length() = static_cast<std::uint32_t>(len);
        // match_containers removes this much indentation from the content lines.
        f.fence_offset() = static_cast<std::uint32_t>(indent_);
        f.end = line_end_;
        std::size_t k = first_ + len;
        while (k < line_end_ && is_space_or_tab(s_[k])) ++k;
        std::size_t e = line_end_;
        while (e > k && is_space_or_tab(s_[e - 1])) --e;
        f.info = unescape(s_.substr(k, e - k), arena_);
        consumed_ = true;
        break;
      } else if (!indented && c == '<' &&
                 (html = html_block_start(s_.substr(0, line_end_), first_, ct != BlockType::Paragraph)) > 0) {
        start_block();
        // Starts at pos_ to keep the indentation. The line is not marked as consumed, so add_text
        // stores it and can close the block on this same line.
        container = add_child(container, BlockType::HtmlBlock, pos_);
        n(container).html_type = static_cast<std::uint8_t>(html);
        // The test above cuts the text at line_end_, so that a tag cannot match across the line's
        // end.
        break;
      } else if (!indented && ct == BlockType::Paragraph && (level = setext_level(first_)) > 0) {
        // Tested before the thematic break, so "---" below a paragraph makes a heading. If the
        // paragraph held only definitions there is nothing to underline, and add_text adds the
        // line as text.
        if (strip_definitions(container)) {
          Node& h = n(container);
          // The paragraph's node becomes the heading and keeps its place and its lines.
          h.type = BlockType::Heading;
          h.setext = true;
          h.level = static_cast<std::uint8_t>(level);
          h.end = line_end_;
          // Trailing blanks of the last content line are no content.
          Line& last = b_.lines[h.line_first + h.line_count - 1];
          while (last.end > last.start && is_space_or_tab(s_[last.end - 1])) --last.end;
          consumed_ = true;
        }
        break;
      } else if (!indented && thematic_break(first_)) {
        start_block();
        // Tested before list markers, so "- - -" is a rule and not three nested lists.
        container = add_child(container, BlockType::Rule, first_);
        n(container).end = line_end_;
        consumed_ = true;
        break;
      } else if (!indented && (ls = footnote_start(lab_s, lab_e)) > 0) {
        start_block();
        std::size_t at = first_;
        // Only the label and colon are consumed; the next round may find a block in the rest of
        // the line.
        advance(first_ + ls - pos_, false);
        container = add_child(container, BlockType::FootnoteDefinition, at);
        Node& f = n(container);
        f.info = s_.substr(lab_s, lab_e - lab_s);
        f.end = line_end_;
        std::string label = normalize_label(s_.substr(lab_s, lab_e - lab_s));
        // The flag tells footnotes apart from link definitions in the shared list.
        b_.definitions.push_back({line_start_, label, true});
        b_.footnotes[std::move(label)] = true;
      } else if (indent_ < 4 && list_marker(ct == BlockType::Paragraph, len, marker, ordered, number)) {
        start_block();
        std::size_t marker_at = first_;
        advance(first_ + len - pos_, false);
        // The position right after the marker, to return to if the blanks that follow turn out not
        // to be its padding.
        std::size_t save_pos = pos_;
        std::size_t save_col = col_;
        bool save_partial = partial_tab_;
        while (col_ - save_col <= 5 && is_space_or_tab(peek(pos_))) advance(1, true);
        std::size_t spaces = col_ - save_col;
        std::size_t padding;
        // "-   a" has 3 blanks, so its content starts 4 columns after the marker. With 5 or more,
        // one blank belongs to the marker and the rest is indented code. An item with no text on
        // this line also counts one blank.
        if (spaces >= 5 || spaces < 1 || pos_ >= line_end_) {
          padding = len + 1;
          pos_ = save_pos;
          col_ = save_col;
          partial_tab_ = save_partial;
          if (spaces > 0) advance(1, true);
        } else {
          padding = len + spaces;
        }
        // advance leaves indent_ alone, so it is still the indentation in front of the marker.
        std::uint32_t marker_offset = static_cast<std::uint32_t>(indent_);
        Node& cur = n(container);
        // A different marker starts a new list: "+ b" after "- a" makes add_child close the first
        // list, because a list cannot hold a list.
        if (cur.type != BlockType::List || cur.marker != marker || cur.ordered != ordered) {
          container = add_child(container, BlockType::List, marker_at);
          Node& l = n(container);
          l.marker = marker;
          l.ordered = ordered;
          l.number() = number;
        }
        container = add_child(container, BlockType::Item, marker_at);
        Node& it = n(container);
        it.marker_offset() = marker_offset;
        it.padding() = static_cast<std::uint32_t>(padding);
        it.end = line_end_;
      } else if (indented && !maybe_lazy && !blank_) {
        // Four columns are consumed and the block starts after them, so deeper indentation stays
        // part of the code.
        start_block();
        advance(kCodeIndent, true);
        container = add_child(container, BlockType::CodeBlock, pos_);
        break;
      } else if (!indented && ct == BlockType::Paragraph && all_matched_ && try_table(container)) {
        // try_table has replaced the paragraph, and the table is now the tip.
        container = tip_;
        consumed_ = true;
        break;
      } else {
        break;
      }
      // A leaf takes the rest of the line as it is; only containers go round again.
      if (accepts_lines(n(container).type)) break;
      // The block just opened has closed the old paragraph, so an indented rest may now be code,
      // as in "-     x".
      maybe_lazy = false;
    }
  }

  // One to six "#" followed by a blank or the line's end. "#tag" and a run of seven give 0 and
  // stay text.
  int atx_level() const {
    std::size_t k = first_;
    while (k < line_end_ && s_[k] == '#') ++k;
    std::size_t level = k - first_;
    if (level < 1 || level > 6) return 0;
    if (k < line_end_ && !is_space_or_tab(s_[k])) return 0;
    return static_cast<int>(level);
  }

  // Expects a backtick or tilde at first_, which the caller has checked; gives the length of the
  // run, or 0 if it opens no fence.
  std::size_t fence_open() const {
    char c = s_[first_];
    std::size_t k = first_;
    while (k < line_end_ && s_[k] == c) ++k;
    std::size_t len = k - first_;
    if (len < 3) return 0;
    // A backtick later in the line means inline code, as in "``` a ```". Tildes have no such
    // limit.
    if (c == '`' && std::memchr(s_.data() + k, '`', line_end_ - k) != nullptr) return 0;
    return len;
  }

  // Handles one line: start to end is its content and eol is where the next begins. The state of
  // the previous line is reset first, above all the rule scan, whose positions hold for one line
  // only.
  void process_line(std::size_t start, std::size_t end, std::size_t eol) {
    line_start_ = start;
    rule_scanned_ = false;
    pos_ = start;
    col_ = 0;
    partial_tab_ = false;
    line_end_ = end;
    eol_ = eol;
    consumed_ = false;
    ++line_no_;
    bool all_matched = false;
    bool done = false;
    std::uint32_t container = match_containers(all_matched, done);
    if (done) return;
    // try_table may replace the paragraph only if the line reached it through all its containers,
    // not as a lazy continuation.
    all_matched_ = all_matched;
    std::uint32_t last_matched = container;
    open_new_blocks(container, last_matched);
    if (consumed_) return;
    add_text(container, last_matched);
  }

  // Records whether this line was blank for the container it reached. Quotes, headings, rules and
  // fenced code do not count it, and neither does an item still empty on its own first line.
  void set_last_line_blank(std::uint32_t container) {
    BlockType t = n(container).type;
    bool llb = blank_ && t != BlockType::BlockQuote && t != BlockType::Heading && t != BlockType::Rule &&
               !(t == BlockType::CodeBlock && n(container).fenced) &&
               !(t == BlockType::Item && n(container).first_child == kNone && n(container).start_line == line_no_);
    n(container).last_line_blank = llb;
    // The blank line is noted at the innermost level only, so an older mark on an outer list or
    // item no longer stands.
    for (std::uint32_t p = n(container).parent; p != kNone; p = n(p).parent) n(p).last_line_blank = false;
  }

  void add_text(std::uint32_t container, std::uint32_t last_matched) {
    find_first_nonspace();
    // The blank line comes after the container's last child, and finalize reads this mark to judge
    // whether a list is tight.
    if (blank_ && n(container).last_child != kNone) {
      Node& last = n(n(container).last_child);
      last.last_line_blank = true;
      last.ends_blank = true;  // kept for a closed list or item, see ends_with_blank_line
    }
    set_last_line_blank(container);
    BlockType ct = n(container).type;
    // The line matched fewer containers than are open, opened none and has text, while a paragraph
    // is still open. In "> a" followed by "b", the "b" joins the quoted paragraph.
    if (tip_ != last_matched && container == last_matched && !blank_ && tip_ != kNone &&
        n(tip_).type == BlockType::Paragraph) {
      add_line(tip_, first_, 0);  // lazy continuation
      return;
    }
    // If a block was opened, start_block has done this already.
    if (container == last_matched) close_unmatched(last_matched);
    if (ct == BlockType::CodeBlock) {
      add_code_line(container);
      Node& c = n(container);
      // Code covers its line ending too, unlike the end that add_line has set.
      c.end = eol_;
    } else if (ct == BlockType::HtmlBlock) {
      add_code_line(container);
      int type = n(container).html_type;
      // Runs for the opening line as well, so "<!-- x -->" opens and closes its block at once.
      if (type >= 1 && type <= 5 && html_block_end(type, s_.substr(first_, line_end_ - first_))) {
        finalize(container);
      }
    } else if (blank_) {
      // A blank line adds nothing.
    } else if (ct == BlockType::Table) {
      add_line(container, first_, 0);
    } else if (ct == BlockType::Paragraph || ct == BlockType::Heading) {
      add_line(container, first_, 0);
    } else {
      // The text starts at first_, so the indentation in front of it is dropped.
      std::uint32_t p = add_child(container, BlockType::Paragraph, first_);
      add_line(p, first_, 0);
    }
  }

  std::string_view s_;
  Blocks& b_;
  Arena& arena_;
  // The innermost open block. New lines go there, and closing starts there.
  std::uint32_t tip_ = 0;
  // Byte offset of the next unread character; col_ is the matching column with tabs expanded.
  std::size_t pos_ = 0;
  std::size_t col_ = 0;
  // Set while pos_ stands on a tab of which some columns are already used.
  bool partial_tab_ = false;
  std::size_t line_start_ = 0;
  std::size_t line_end_ = 0;
  std::size_t eol_ = 0;
  bool rule_scanned_ = false;  // see scan_rule_tail
  char rule_char_ = 0;
  std::size_t rule_from_ = 0;
  std::size_t rule_third_ = 0;
  // Set by find_first_nonspace, like indent_ and blank_, and valid until pos_ moves.
  std::size_t first_ = 0;
  std::size_t indent_ = 0;
  bool blank_ = false;
  // Whether the current line matched each open block down to the innermost.
  bool all_matched_ = false;
  // Set when open_new_blocks has dealt with the whole line.
  bool consumed_ = false;
  // Counts from 1, as it is raised before the line is read.
  std::uint64_t line_no_ = 0;
  // This and the three vectors below are kept between calls to reuse their memory; each use starts
  // afresh.
  std::string scratch_;
  std::vector<std::size_t> line_ends_;
  std::vector<Align> aligns_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> cells_;
};

}  // namespace

// The text must stay in place while the blocks are used, since lines and nodes hold offsets into
// it. The arena must live on too, as it holds the destinations and titles of link definitions.
void parse_blocks(std::string_view text, Blocks& blocks, Arena& arena) { BlockParser(text, blocks, arena).run(); }

}  // namespace markdown::detail
