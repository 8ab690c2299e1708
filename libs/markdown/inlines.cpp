// The inline pass: code spans, the delimiter algorithm for emphasis and strikethrough, links and images,
// autolinks, raw HTML, escapes, references, breaks and footnote references, over the content of one leaf.
//
// The leaf's content comes as one buffer (its lines without container prefixes) with segments mapping the
// buffer back to the note. A run goes through three phases:
//  1. parse(): one scan left to right builds a flat list of nodes under the root. Plain text, breaks,
//     escapes, references, code spans, autolinks and raw HTML become leaf nodes at once; each run of '*',
//     '_' or '~' becomes a text node and, when it may open or close, an entry on the delimiter stack; each
//     '[' or '![' becomes a text node and an entry on the bracket stack. At a ']' the bracket is resolved:
//     a link or image takes the nodes after its bracket as children, and the emphasis inside it is
//     processed right away (phase 2 limited to the delimiters above the bracket's).
//  2. process_emphasis(): the delimiter algorithm over what is left on the stack. Each closer looks back
//     for the nearest matching opener (same character, the rule of three for '*' and '_', equal lengths
//     for '~'); the nodes between become children of a new Emphasis, Strong or Strikethrough node and the
//     delimiter runs shrink by the characters used.
//  3. emit(): a walk of the node tree that writes Start/End and leaf events, maps buffer positions back to
//     note offsets through the segments, and merges adjacent Text events that are contiguous in the note.

#include <algorithm>
#include <array>
#include <cstring>

#include "base/unicode.h"
#include "base/utf8.h"
#include "markdown/internal.h"

namespace markdown::detail {

namespace {

enum class IType : std::uint8_t {
  Root,
  Text,     // verbatim buffer range
  Literal,  // text given by `text` (escapes, references)
  SoftBreak,
  HardBreak,
  Code,
  Html,
  Emphasis,
  Strong,
  Strikethrough,
  Link,
  Image,
  FootnoteReference,
};

// One node of the inline tree; nodes live in one vector and link to each other by index.
struct INode {
  IType type = IType::Text;
  LinkKind link_kind = LinkKind::Inline;  // links and images: how the destination was given
  std::uint32_t b0 = 0;                   // first buffer byte the node covers
  std::uint32_t b1 = 0;                   // buffer byte after the last one it covers
  std::uint32_t parent = kNone;           // the enclosing node; the root is node 0
  std::uint32_t prev = kNone;             // previous sibling
  std::uint32_t next = kNone;             // next sibling
  std::uint32_t first = kNone;            // first child
  std::uint32_t last = kNone;             // last child
  std::string_view text;                  // Literal: its text; Code and Html: their content; Link and
                                          // Image: the destination; FootnoteReference: the label
  std::string_view title;                 // links and images: the title
};

// One run of '*', '_' or '~' that may open or close, on the delimiter stack (a list linked by index).
struct Delim {
  std::uint32_t node;  // the text node holding the run's characters
  std::uint32_t prev;  // the delimiter below it on the stack, or kNone
  std::uint32_t next;  // the delimiter above it, or kNone
  std::uint32_t num;   // characters of the run not yet used by a match
  std::uint32_t orig;  // the run's length as scanned (for the rule of three)
  char c;              // '*', '_' or '~'
  bool can_open;       // left-flanking (for '_' also not inside a word)
  bool can_close;      // right-flanking (likewise)
  bool live;           // still on the stack
};

// One '[' or '![' waiting for its ']', on the bracket stack.
struct Bracket {
  std::uint32_t node;        // the text node of the bracket
  std::uint32_t prev_delim;  // top of the delimiter stack when pushed
  std::uint32_t pos;         // buffer position after '['
  bool image;                // opened by "!["
  bool bracket_after;        // a bracket opened after it: its text is then no shortcut or collapsed label
};

bool is_unicode_ws(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_unicode_punct(char32_t c) {
  if (c < 0x80) return is_ascii_punct(static_cast<char>(c));
  return base::unicode::is_punctuation(c) || base::unicode::is_symbol(c);
}

}  // namespace

class InlineParser {
 public:
  InlineParser(std::string_view text, Blocks& blocks, Arena& arena) : src_(text), blocks_(blocks), arena_(arena) {}

  void run(const InlineSource& source, std::vector<Event>& out) {
    b_ = source.buf;
    segs_ = &source.segments;
    out_ = &out;
    nodes_.clear();
    delims_.clear();
    brackets_.clear();
    delim_top_ = kNone;
    active_floor_ = 0;
    runs_ready_ = false;
    last_mergeable_ = false;
    no_comment_end_ = no_pi_end_ = no_cdata_end_ = no_decl_end_ = false;
    nodes_.push_back(INode{});
    nodes_[0].type = IType::Root;
    parse();
    process_emphasis(kNone);
    emit(0);
  }

  std::uint64_t work = 0;

 private:
  // ---- tree ----
  std::uint32_t append(IType type, std::size_t b0, std::size_t b1) {
    std::uint32_t idx = new_node(type, b0, b1);
    attach(idx);
    return idx;
  }

  // Makes node idx the last child of the root.
  void attach(std::uint32_t idx) {
    INode& nd = nodes_[idx];
    nd.parent = 0;
    nd.prev = nodes_[0].last;
    if (nodes_[0].last == kNone) {
      nodes_[0].first = idx;
    } else {
      nodes_[nodes_[0].last].next = idx;
    }
    nodes_[0].last = idx;
  }

  void unlink(std::uint32_t i) {
    INode& nd = nodes_[i];
    INode& p = nodes_[nd.parent];
    if (nd.prev != kNone) {
      nodes_[nd.prev].next = nd.next;
    } else {
      p.first = nd.next;
    }
    if (nd.next != kNone) {
      nodes_[nd.next].prev = nd.prev;
    } else {
      p.last = nd.prev;
    }
    nd.prev = nd.next = kNone;
  }

  // Moves the siblings after `from` up to (not including) `to` (kNone: the end) into container c, which is
  // inserted right after `from`.
  void wrap_after(std::uint32_t from, std::uint32_t to, std::uint32_t c) {
    std::uint32_t parent = nodes_[from].parent;
    std::uint32_t first = nodes_[from].next;
    // detach range [first, to)
    std::uint32_t last = kNone;
    for (std::uint32_t k = first; k != to && k != kNone; k = nodes_[k].next) {
      last = k;
      ++work;
    }
    INode& cn = nodes_[c];
    cn.parent = parent;
    if (last != kNone) {
      for (std::uint32_t k = first;; k = nodes_[k].next) {
        nodes_[k].parent = c;
        if (k == last) break;
      }
      cn.first = first;
      cn.last = last;
      nodes_[first].prev = kNone;
      nodes_[last].next = kNone;
    }
    cn.prev = from;
    cn.next = to;
    nodes_[from].next = c;
    if (to != kNone) {
      nodes_[to].prev = c;
    } else {
      nodes_[parent].last = c;
    }
  }

  std::uint32_t new_node(IType type, std::size_t b0, std::size_t b1) {
    INode nd;
    nd.type = type;
    nd.b0 = static_cast<std::uint32_t>(b0);
    nd.b1 = static_cast<std::uint32_t>(b1);
    nodes_.push_back(nd);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  // ---- parsing ----
  char peek(std::size_t i) const { return i < b_.size() ? b_[i] : '\0'; }

  void flush_text(std::size_t a, std::size_t b) {
    if (a < b) append(IType::Text, a, b);
  }

  void parse() {
    static constexpr auto table = [] {
      std::array<bool, 256> t{};
      for (unsigned char c : std::string_view("\n\\`*_~[]!<&")) t[c] = true;
      return t;
    }();
    std::size_t n = b_.size();
    std::size_t i = 0;
    std::size_t text_start = 0;
    work += n;
    const auto special = [&](std::size_t k) -> unsigned { return table[static_cast<unsigned char>(b_[k])]; };
    while (i < n) {
      // Most bytes are plain text: they are passed over four at a time.
      while (i + 4 <= n && (special(i) | special(i + 1) | special(i + 2) | special(i + 3)) == 0) i += 4;
      if (i == n) break;
      unsigned char c = static_cast<unsigned char>(b_[i]);
      if (!table[c]) {
        ++i;
        continue;
      }
      ++work;
      switch (c) {
        case '\n': {
          std::size_t t = i;
          while (t > text_start && b_[t - 1] == ' ') --t;
          bool hard = i - t >= 2;
          while (t > text_start && (b_[t - 1] == ' ' || b_[t - 1] == '\t')) --t;
          flush_text(text_start, t);
          append(hard ? IType::HardBreak : IType::SoftBreak, t, i + 1);
          i = i + 1;
          text_start = i;
          break;
        }
        case '\\': {
          char d = peek(i + 1);
          if (i + 1 < n && d == '\n') {
            flush_text(text_start, i);
            append(IType::HardBreak, i, i + 2);
            i += 2;
            text_start = i;
          } else if (i + 1 < n && is_ascii_punct(d)) {
            flush_text(text_start, i);
            std::uint32_t k = append(IType::Literal, i + 1, i + 2);
            nodes_[k].text = source_view(i + 1, i + 2);
            i += 2;
            text_start = i;
          } else {
            ++i;
          }
          break;
        }
        case '&': {
          std::string_view decoded;
          std::size_t len = scan_entity(b_, i, decoded, arena_);
          if (len > 0) {
            flush_text(text_start, i);
            std::uint32_t k = append(IType::Literal, i, i + len);
            nodes_[k].text = decoded;
            i += len;
            text_start = i;
          } else {
            ++i;
          }
          break;
        }
        case '`': {
          flush_text(text_start, i);
          i = code_span(i);
          text_start = i;
          break;
        }
        case '*':
        case '_':
        case '~': {
          flush_text(text_start, i);
          i = delim_run(i);
          text_start = i;
          break;
        }
        case '[': {
          flush_text(text_start, i);
          std::uint32_t k = append(IType::Text, i, i + 1);
          push_bracket(k, i + 1, false);
          i += 1;
          text_start = i;
          break;
        }
        case '!': {
          if (peek(i + 1) == '[') {
            flush_text(text_start, i);
            std::uint32_t k = append(IType::Text, i, i + 2);
            push_bracket(k, i + 2, true);
            i += 2;
            text_start = i;
          } else {
            ++i;
          }
          break;
        }
        case ']': {
          flush_text(text_start, i);
          i = close_bracket(i);
          text_start = i;
          break;
        }
        case '<': {
          flush_text(text_start, i);
          text_start = i;
          std::size_t len = pointy(i);
          if (len > 0) {
            i += len;
            text_start = i;
          } else {
            ++i;
          }
          break;
        }
        default: ++i; break;
      }
    }
    flush_text(text_start, n);
  }

  // ---- code spans ----
  void collect_runs() {
    runs_ready_ = true;
    runs_.clear();
    // A step of work per byte outside the runs and per run.
    const std::size_t n = b_.size();
    std::size_t i = 0;
    while (i < n) {
      const void* q = std::memchr(b_.data() + i, '`', n - i);
      const std::size_t k0 = q ? static_cast<std::size_t>(static_cast<const char*>(q) - b_.data()) : n;
      work += k0 - i;
      if (k0 == n) break;
      std::size_t k = k0;
      while (k < n && b_[k] == '`') ++k;
      runs_.push_back({static_cast<std::uint32_t>(k - k0), static_cast<std::uint32_t>(k0)});
      ++work;
      i = k;
    }
    std::sort(runs_.begin(), runs_.end());
  }

  std::size_t code_span(std::size_t i) {
    std::size_t n = b_.size();
    std::size_t k = i;
    while (k < n && b_[k] == '`') ++k;
    std::size_t len = k - i;
    if (!runs_ready_) collect_runs();
    auto key = std::make_pair(static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(k));
    auto it = std::lower_bound(runs_.begin(), runs_.end(), key);
    ++work;
    if (it == runs_.end() || it->first != len) {
      append(IType::Text, i, k);
      return k;
    }
    std::size_t close = it->second;
    std::size_t c0 = k;
    std::size_t c1 = close;
    std::uint32_t node = append(IType::Code, i, close + len);
    // Line endings become spaces; one blank is stripped from each side of content not made of blanks only.
    std::string_view content = std::string_view(b_).substr(c0, c1 - c0);
    bool has_nl = content.find('\n') != std::string_view::npos;
    std::string tmp;
    if (has_nl) {
      tmp.assign(content);
      std::replace(tmp.begin(), tmp.end(), '\n', ' ');
      content = tmp;
    }
    if (content.size() >= 2 && content.front() == ' ' && content.back() == ' ' &&
        content.find_first_not_of(' ') != std::string_view::npos) {
      content = content.substr(1, content.size() - 2);
      c0 += 1;
      c1 -= 1;
    }
    if (has_nl) {
      nodes_[node].text = arena_.store(content);
    } else {
      nodes_[node].text = source_view(c0, c1);
    }
    return close + len;
  }

  // A view of buffer range [a, b) in the input when it lies there verbatim, else a stored copy.
  std::string_view source_view(std::size_t a, std::size_t b) {
    if (a >= b) return {};
    const auto& g = seg_for_start(a);
    if (b <= g.buf_end) return src_.substr(g.src + (a - g.buf_start), b - a);  // inside one segment
    std::uint64_t s = map_start(a);
    std::uint64_t e = map_end(b);
    std::string_view slice = std::string_view(b_).substr(a, b - a);
    if (e >= s && e - s == b - a && src_.substr(s, e - s) == slice) return src_.substr(s, e - s);
    return arena_.store(slice);
  }

  // ---- emphasis ----
  std::size_t delim_run(std::size_t i) {
    char c = b_[i];
    std::size_t n = b_.size();
    std::size_t k = i;
    while (k < n && b_[k] == c) ++k;
    std::size_t len = k - i;
    char32_t before = ' ';
    char32_t after = ' ';
    if (i > 0) {
      auto p = static_cast<unsigned char>(b_[i - 1]);
      before = p < 0x80 ? p : base::utf8::decode_before(b_, i).cp;
    }
    if (k < n) {
      auto p = static_cast<unsigned char>(b_[k]);
      after = p < 0x80 ? p : base::utf8::decode(b_, k).cp;
    }
    bool before_ws = is_unicode_ws(before);
    bool after_ws = is_unicode_ws(after);
    bool before_p = is_unicode_punct(before);
    bool after_p = is_unicode_punct(after);
    bool left = !after_ws && (!after_p || before_ws || before_p);
    bool right = !before_ws && (!before_p || after_ws || after_p);
    bool can_open;
    bool can_close;
    if (c == '_') {
      can_open = left && (!right || before_p);
      can_close = right && (!left || after_p);
    } else {
      can_open = left;
      can_close = right;
    }
    std::uint32_t node = append(IType::Text, i, k);
    if (c == '~' && len > 2) return k;  // not a strikethrough delimiter
    if (can_open || can_close) {
      Delim d{node,     delim_top_, kNone, static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(len), c,
              can_open, can_close,  true};
      auto idx = static_cast<std::uint32_t>(delims_.size());
      delims_.push_back(d);
      if (delim_top_ != kNone) delims_[delim_top_].next = idx;
      delim_top_ = idx;
    }
    return k;
  }

  void remove_delim(std::uint32_t d) {
    Delim& x = delims_[d];
    if (!x.live) return;
    x.live = false;
    if (x.prev != kNone) delims_[x.prev].next = x.next;
    if (x.next != kNone) {
      delims_[x.next].prev = x.prev;
    } else {
      delim_top_ = x.prev;
    }
  }

  static int bottom_index(const Delim& closer) {
    int base = closer.c == '*' ? 0 : closer.c == '_' ? 6 : 12;
    return base + (closer.can_open ? 3 : 0) + static_cast<int>(closer.orig % 3);
  }

  void process_emphasis(std::uint32_t bottom) {
    std::uint32_t openers_bottom[18];
    for (auto& b : openers_bottom) b = bottom;
    std::uint32_t closer = bottom == kNone ? first_delim() : delims_[bottom].next;
    while (closer != kNone) {
      ++work;
      Delim& cl = delims_[closer];
      if (!cl.can_close) {
        closer = cl.next;
        continue;
      }
      int bi = bottom_index(cl);
      std::uint32_t opener = cl.prev;
      bool found = false;
      while (opener != kNone && opener != bottom && opener != openers_bottom[bi]) {
        ++work;
        Delim& op = delims_[opener];
        if (op.can_open && op.c == cl.c) {
          bool ok;
          if (cl.c == '~') {
            ok = op.num == cl.num;
          } else {
            bool odd = (cl.can_open || op.can_close) && (op.orig + cl.orig) % 3 == 0 &&
                       !(op.orig % 3 == 0 && cl.orig % 3 == 0);
            ok = !odd;
          }
          if (ok) {
            found = true;
            break;
          }
        }
        opener = op.prev;
      }
      std::uint32_t old_closer = closer;
      if (found) {
        closer = insert_emphasis(opener, closer);
      } else {
        closer = cl.next;
        openers_bottom[bi] = delims_[old_closer].prev;
        if (!delims_[old_closer].can_open) remove_delim(old_closer);
      }
    }
    // Drop the delimiters above the bottom.
    while (delim_top_ != kNone && delim_top_ != bottom) remove_delim(delim_top_);
  }

  std::uint32_t first_delim() const {
    std::uint32_t d = delim_top_;
    if (d == kNone) return kNone;
    while (delims_[d].prev != kNone) d = delims_[d].prev;
    return d;
  }

  std::uint32_t insert_emphasis(std::uint32_t opener, std::uint32_t closer) {
    Delim& op = delims_[opener];
    Delim& cl = delims_[closer];
    std::uint32_t use;
    IType type;
    if (cl.c == '~') {
      use = cl.num;
      type = IType::Strikethrough;
    } else {
      use = (cl.num >= 2 && op.num >= 2) ? 2 : 1;
      type = use == 2 ? IType::Strong : IType::Emphasis;
    }
    op.num -= use;
    cl.num -= use;
    INode& on = nodes_[op.node];
    INode& cn = nodes_[cl.node];
    on.b1 -= use;
    cn.b0 += use;
    std::uint32_t e = new_node(type, nodes_[op.node].b1, nodes_[cl.node].b0);
    wrap_after(op.node, cl.node, e);
    // Delimiters between opener and closer are gone.
    std::uint32_t d = delims_[opener].next;
    while (d != closer && d != kNone) {
      std::uint32_t nx = delims_[d].next;
      remove_delim(d);
      d = nx;
      ++work;
    }
    if (delims_[opener].num == 0) {
      unlink(delims_[opener].node);
      remove_delim(opener);
    }
    if (delims_[closer].num == 0) {
      std::uint32_t next = delims_[closer].next;
      unlink(delims_[closer].node);
      remove_delim(closer);
      return next;
    }
    return closer;
  }

  // ---- links ----
  void push_bracket(std::uint32_t node, std::size_t pos, bool image) {
    active_floor_ = std::min(active_floor_, brackets_.size());
    if (!brackets_.empty()) brackets_.back().bracket_after = true;
    brackets_.push_back(Bracket{node, delim_top_, static_cast<std::uint32_t>(pos), image, false});
  }

  std::size_t skip_spaces(std::size_t i) const {
    while (i < b_.size() && (b_[i] == ' ' || b_[i] == '\t' || b_[i] == '\n' || b_[i] == '\r')) ++i;
    return i;
  }

  std::size_t close_bracket(std::size_t i) {
    if (brackets_.empty()) {
      append(IType::Text, i, i + 1);
      return i + 1;
    }
    Bracket op = brackets_.back();
    if (!op.image && brackets_.size() - 1 < active_floor_) {
      brackets_.pop_back();
      append(IType::Text, i, i + 1);
      return i + 1;
    }
    std::size_t after = i + 1;
    std::string_view dest;
    std::string_view title;
    LinkKind kind = LinkKind::Inline;
    std::size_t end = 0;
    bool matched = false;
    std::string_view bv(b_);
    if (peek(after) == '(') {
      std::size_t p = skip_spaces(after + 1);
      std::string_view raw;
      bool angle = false;
      long dl = scan_link_destination(bv, p, raw, angle);
      if (dl >= 0) {
        std::size_t end_url = p + static_cast<std::size_t>(dl);
        std::size_t ts = skip_spaces(end_url);
        std::size_t te = ts;
        if (ts != end_url) te = ts + scan_link_title(bv, ts);
        std::size_t last = te == ts ? end_url : te;
        std::size_t close = skip_spaces(last);
        if (peek(close) == ')') {
          matched = true;
          end = close + 1;
          dest = unescape_stored(raw);
          if (te > ts) title = unescape_stored(bv.substr(ts + 1, te - ts - 2));
        }
      }
    }
    if (!matched) {
      // Reference forms.
      std::size_t label_len = scan_link_label(bv, after);
      std::string_view label;
      std::size_t ref_end = after;
      if (label_len == 0 && peek(after) == '[' && peek(after + 1) == ']') label_len = 2;
      if (label_len > 2) {
        label = bv.substr(after + 1, label_len - 2);
        kind = LinkKind::Reference;
        ref_end = after + label_len;
      } else if (!op.bracket_after) {
        label = bv.substr(op.pos, i - op.pos);
        if (label_len == 2) {
          kind = LinkKind::Collapsed;
          ref_end = after + 2;
        } else {
          kind = LinkKind::Shortcut;
        }
      }
      if (!label.empty() || kind == LinkKind::Collapsed) {
        work += label.size();
        // A footnote reference: "[^label]" with a definition.
        if (!op.image && kind == LinkKind::Shortcut && label.size() > 1 && label[0] == '^' && i - op.pos <= 1000 &&
            footnote_defined(label.substr(1), nodes_[op.node].b0)) {
          std::uint32_t fn = new_node(IType::FootnoteReference, nodes_[op.node].b0, after);
          nodes_[fn].text = source_view(op.pos + 1, i);
          std::uint32_t opener_node = op.node;
          wrap_after(opener_node, kNone, fn);
          // The bracket content is the label, not inline content.
          nodes_[fn].first = nodes_[fn].last = kNone;
          unlink(opener_node);
          while (delim_top_ != op.prev_delim && delim_top_ != kNone) remove_delim(delim_top_);
          brackets_.pop_back();
          return after;
        }
        if (label.size() <= 999 && (!blocks_.defs.empty() || blocks_.outside)) {
          std::string key = normalize_label(label);
          auto it = blocks_.defs.find(key);
          if (it != blocks_.defs.end()) {
            matched = true;
            dest = it->second.dest;
            title = it->second.title;
            end = ref_end;
          } else if (blocks_.outside && blocks_.outside->link(key)) {
            matched = true;
            dest = {};
            title = {};
            end = ref_end;
          }
          if (blocks_.outside) blocks_.references.push_back({src_at(nodes_[op.node].b0), std::move(key), false});
        }
      }
    }
    if (!matched) {
      brackets_.pop_back();
      append(IType::Text, i, i + 1);
      return i + 1;
    }
    std::uint32_t link = new_node(op.image ? IType::Image : IType::Link, nodes_[op.node].b0, end);
    nodes_[link].text = dest;
    nodes_[link].title = title;
    nodes_[link].link_kind = kind;
    wrap_after(op.node, kNone, link);
    unlink(op.node);
    process_emphasis(op.prev_delim);
    brackets_.pop_back();
    // No link may contain another: every link opener still open becomes inactive.
    if (!op.image) active_floor_ = brackets_.size();
    return end;
  }

  // Whether a footnote of this label (as written) is defined; records the look-up when the text is a part.
  bool footnote_defined(std::string_view label, std::size_t opener) {
    if (blocks_.footnotes.empty() && !blocks_.outside) return false;
    std::string key = normalize_label(label);
    const bool found = blocks_.footnotes.contains(key) || (blocks_.outside && blocks_.outside->footnote(key));
    if (blocks_.outside) blocks_.references.push_back({src_at(opener), std::move(key), true});
    return found;
  }

  // The input offset of buffer byte b.
  std::uint64_t src_at(std::size_t b) { return seg_for_start(b).src + (b - seg_for_start(b).buf_start); }

  std::string_view unescape_stored(std::string_view s) {
    std::string_view u = unescape(s, arena_);
    if (u.data() == s.data())
      return source_view(static_cast<std::size_t>(s.data() - b_.data()),
                         static_cast<std::size_t>(s.data() - b_.data()) + s.size());
    return u;
  }

  // ---- autolinks and raw HTML ----
  std::size_t pointy(std::size_t i) {
    std::string_view bv(b_);
    // URI autolink.
    std::size_t k = i + 1;
    if (k < b_.size() && is_ascii_alpha(b_[k])) {
      std::size_t s = k;
      while (k < b_.size() && (is_ascii_alnum(b_[k]) || b_[k] == '+' || b_[k] == '.' || b_[k] == '-')) ++k;
      if (k - s >= 2 && k - s <= 32 && peek(k) == ':') {
        std::size_t e = k + 1;
        while (e < b_.size() && b_[e] != '>' && b_[e] != '<' && static_cast<unsigned char>(b_[e]) > 0x20) ++e;
        if (peek(e) == '>') {
          std::uint32_t node = new_node(IType::Link, i, e + 1);
          nodes_[node].text = source_view(i + 1, e);
          nodes_[node].link_kind = LinkKind::Autolink;
          add_autolink(node, i + 1, e);
          return e + 1 - i;
        }
      }
    }
    // Email autolink.
    k = i + 1;
    {
      std::size_t s = k;
      while (k < b_.size() && (is_ascii_alnum(b_[k]) || std::strchr(".!#$%&'*+/=?^_`{|}~-", b_[k]) != nullptr) &&
             b_[k] != '\0')
        ++k;
      if (k > s && peek(k) == '@') {
        std::size_t e = k + 1;
        bool ok = true;
        while (true) {
          std::size_t ls = e;
          if (e >= b_.size() || !is_ascii_alnum(b_[e])) {
            ok = false;
            break;
          }
          while (e < b_.size() && (is_ascii_alnum(b_[e]) || b_[e] == '-')) ++e;
          if (e - ls > 63 || b_[e - 1] == '-') {
            ok = false;
            break;
          }
          if (peek(e) == '.') {
            ++e;
            continue;
          }
          break;
        }
        if (ok && peek(e) == '>') {
          std::uint32_t node = new_node(IType::Link, i, e + 1);
          std::string d = "mailto:";
          d.append(bv.substr(i + 1, e - i - 1));
          nodes_[node].text = arena_.store(d);
          nodes_[node].link_kind = LinkKind::Email;
          add_autolink(node, i + 1, e);
          return e + 1 - i;
        }
      }
    }
    // Raw HTML; a search that failed once fails for every later start too.
    std::string_view rest = bv.substr(i);
    bool* memo = nullptr;
    if (rest.starts_with("<!--") && !rest.starts_with("<!-->") && !rest.starts_with("<!--->")) {
      memo = &no_comment_end_;
    } else if (rest.starts_with("<?")) {
      memo = &no_pi_end_;
    } else if (rest.starts_with("<![CDATA[")) {
      memo = &no_cdata_end_;
    } else if (rest.starts_with("<!")) {
      memo = &no_decl_end_;
    }
    if (memo && *memo) return 0;
    std::size_t len = scan_html_tag(bv, i);
    work += len;
    if (len == 0) {
      if (memo) *memo = true;
      return 0;
    }
    std::uint32_t node = append(IType::Html, i, i + len);
    nodes_[node].text = source_view(i, i + len);
    return len;
  }

  // Appends the link to the root with one text child.
  void add_autolink(std::uint32_t link, std::size_t a, std::size_t b) {
    attach(link);
    std::uint32_t t = new_node(IType::Text, a, b);
    nodes_[t].parent = link;
    nodes_[link].first = nodes_[link].last = t;
  }

  // ---- output ----
  const InlineSource::Segment& seg_for_start(std::size_t b) const {
    const auto& s = *segs_;
    if (s.size() == 1) return s.front();
    auto it = std::upper_bound(s.begin(), s.end(), b,
                               [](std::size_t v, const InlineSource::Segment& g) { return v < g.buf_start; });
    return it == s.begin() ? s.front() : *(it - 1);
  }
  const InlineSource::Segment& seg_for_end(std::size_t b) const {
    const auto& s = *segs_;
    if (s.size() == 1) return s.front();
    auto it = std::lower_bound(s.begin(), s.end(), b,
                               [](const InlineSource::Segment& g, std::size_t v) { return g.buf_start < v; });
    return it == s.begin() ? s.front() : *(it - 1);
  }
  std::uint64_t map_start(std::size_t b) const {
    const auto& g = seg_for_start(b);
    return g.src + (b - g.buf_start);
  }
  std::uint64_t map_end(std::size_t b) const {
    const auto& g = seg_for_end(b);
    return g.src + (b - g.buf_start);
  }

  void push(Event e, bool mergeable) {
    auto& out = *out_;
    if (mergeable && last_mergeable_ && !out.empty()) {
      Event& p = out.back();
      if (p.kind == Kind::Text && p.end == e.start && p.text.data() + p.text.size() == e.text.data()) {
        p.end = e.end;
        p.text = std::string_view(p.text.data(), p.text.size() + e.text.size());
        return;
      }
    }
    out.push_back(e);
    last_mergeable_ = mergeable;
  }

  void emit_text(std::size_t a, std::size_t b) {
    while (a < b) {
      const auto& g = seg_for_start(a);
      std::size_t run_end = std::min<std::size_t>(b, std::max<std::size_t>(g.buf_end, a + 1));
      if (g.buf_end <= a) run_end = b;  // a newline outside every segment: keep as is
      Event e;
      e.kind = Kind::Text;
      e.start = g.src + (a - g.buf_start);
      e.end = e.start + (run_end - a);
      e.text = src_.substr(e.start, e.end - e.start);
      push(e, true);
      a = run_end;
    }
  }

  Event container_event(Kind kind, const INode& nd) const {
    Event e;
    e.kind = kind;
    e.tag = nd.type == IType::Emphasis        ? Tag::Emphasis
            : nd.type == IType::Strong        ? Tag::Strong
            : nd.type == IType::Strikethrough ? Tag::Strikethrough
            : nd.type == IType::Link          ? Tag::Link
                                              : Tag::Image;
    e.start = map_start(nd.b0);
    e.end = map_end(nd.b1);
    e.text = nd.text;
    e.title = nd.title;
    e.link_kind = nd.link_kind;
    return e;
  }

  static bool is_container(IType t) {
    return t == IType::Emphasis || t == IType::Strong || t == IType::Strikethrough || t == IType::Link ||
           t == IType::Image;
  }

  void emit_leaf(const INode& nd) {
    Event e;
    switch (nd.type) {
      case IType::Text: emit_text(nd.b0, nd.b1); break;
      case IType::Literal:
        e.kind = Kind::Text;
        e.start = map_start(nd.b0);
        e.end = map_end(nd.b1);
        e.text = nd.text;
        push(e, false);
        break;
      case IType::SoftBreak:
      case IType::HardBreak: {
        e.kind = nd.type == IType::SoftBreak ? Kind::SoftBreak : Kind::HardBreak;
        const auto& g = seg_for_start(nd.b0);
        e.start = g.src + (nd.b0 - g.buf_start);
        e.end = g.src_eol;
        push(e, false);
        break;
      }
      case IType::Code:
      case IType::Html:
      case IType::FootnoteReference:
        e.kind = nd.type == IType::Code   ? Kind::Code
                 : nd.type == IType::Html ? Kind::InlineHtml
                                          : Kind::FootnoteReference;
        e.start = map_start(nd.b0);
        e.end = map_end(nd.b1);
        e.text = nd.text;
        push(e, false);
        break;
      default: break;
    }
  }

  // Depth-first over the tree without recursion, since emphasis may nest as deep as the text is long.
  void emit(std::uint32_t root) {
    std::uint32_t k = nodes_[root].first;
    while (k != kNone) {
      ++work;
      const INode& nd = nodes_[k];
      if (is_container(nd.type)) {
        push(container_event(Kind::Start, nd), false);
        if (nd.first != kNone) {
          k = nd.first;
          continue;
        }
        push(container_event(Kind::End, nd), false);
      } else {
        emit_leaf(nd);
      }
      while (nodes_[k].next == kNone) {
        k = nodes_[k].parent;
        if (k == root || k == kNone) return;
        push(container_event(Kind::End, nodes_[k]), false);
      }
      k = nodes_[k].next;
    }
  }

  std::string_view src_;
  Blocks& blocks_;
  Arena& arena_;
  std::string_view b_;
  const std::vector<InlineSource::Segment>* segs_ = nullptr;
  std::vector<Event>* out_ = nullptr;
  std::vector<INode> nodes_;
  std::vector<Delim> delims_;
  std::vector<Bracket> brackets_;
  std::uint32_t delim_top_ = kNone;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;
  bool runs_ready_ = false;
  bool no_comment_end_ = false;
  bool no_pi_end_ = false;
  bool no_cdata_end_ = false;
  bool no_decl_end_ = false;
  bool last_mergeable_ = false;
  std::size_t active_floor_ = 0;  // link openers below this index in the bracket stack are inactive
};

Inlines::Inlines(std::string_view text, Blocks& blocks, Arena& arena)
    : impl_(std::make_unique<InlineParser>(text, blocks, arena)) {}
Inlines::~Inlines() = default;
void Inlines::run(const InlineSource& source, std::vector<Event>& out) { impl_->run(source, out); }
std::uint64_t Inlines::work() const { return impl_->work; }

}  // namespace markdown::detail
