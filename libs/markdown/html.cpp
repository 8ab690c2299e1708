/*
 * Turns Markdown text into an HTML string by pulling events from the parser one at a time and
 * appending markup for each to a single output buffer. Start and End events go to separate
 * functions that write opening and closing tags, while leaf events are written where they are
 * dispatched. Output that depends on earlier events, such as cell alignment, footnote numbers or
 * the final newline of a code block, relies on state kept between events, so they must arrive in
 * document order and properly nested. While an image is open, ordinary rendering is suspended and
 * only plain text reaches its alt attribute.
 */
#include "markdown/html.h"

#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "markdown/internal.h"
#include "markdown/parser.h"

namespace markdown {
namespace {

// Serves both element content and double-quoted attribute values, which is why the quote is
// escaped too. Bytes of multi-byte UTF-8 characters fall through to the default case and pass
// unchanged.
void escape_html(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // A NUL byte becomes U+FFFD, written as its three UTF-8 bytes.
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out.push_back(c);
    }
  }
}

void escape_href(std::string& out, std::string_view s) {
  // '%' is in the set so that a destination already holding "%20" keeps it instead of becoming
  // "%2520".
  static constexpr std::string_view kSafe = "-_.+!*(),%#@?=;:/,+$~";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    // The unsigned copy keeps the shift below in 0 to 15 for bytes above 0x7F; "é" (C3 A9) comes
    // out as "%C3%A9".
    auto c = static_cast<unsigned char>(ch);
    if (base::ascii::is_alnum(ch) || kSafe.find(ch) != std::string_view::npos) {
      out.push_back(ch);
    } else if (ch == '&') {
      out += "&amp;";
    } else if (ch == '\'') {
      out += "&#x27;";
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
}

class Renderer {
 public:
  explicit Renderer(std::string_view text) : parser_(text) {}

  // Good for one call per object: the parser is drained and the buffer is moved out to the caller.
  std::string run() {
    while (const Event* e = parser_.next()) handle(*e);
    return std::move(out_);
  }

 private:
  // A link's or image's title, when it has one.
  void title_attribute(std::string_view title) {
    if (title.empty()) return;
    out_ += " title=\"";
    escape_html(out_, title);
    out_ += "\"";
  }
  // Starts a new line unless the output is empty or already at one. A paragraph opening right
  // after "<li>" thus gives "<li>\n<p>", with no blank line when a newline is already there.
  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }

  void handle(const Event& e) {
    if (alt_depth_ > 0) {
      // Image descriptions render as plain text.
      if (e.kind == Kind::Start && e.tag == Tag::Image) ++alt_depth_;
      if (e.kind == Kind::End && e.tag == Tag::Image) {
        // Nested images only move the depth: for an image inside another it goes 1, 2, 1, 0, and
        // the attribute and tag close at 0. The title can only be written then, so it is read from
        // the outer image's End event.
        if (--alt_depth_ == 0) {
          out_ += "\"";
          title_attribute(e.title);
          out_ += " />";
        }
        return;
      }
      // Other events, such as emphasis, links and inline HTML, leave no trace, because tags cannot
      // appear inside an attribute value.
      if (e.kind == Kind::Text || e.kind == Kind::Code) escape_html(out_, e.text);
      if (e.kind == Kind::SoftBreak || e.kind == Kind::HardBreak) out_ += "\n";
      return;
    }
    switch (e.kind) {
      case Kind::Start: start(e); break;
      case Kind::End: end(e); break;
      case Kind::Text:
        escape_html(out_, e.text);
        if (in_code_) code_has_text_ = true;
        break;
      case Kind::Code:
        out_ += "<code>";
        escape_html(out_, e.text);
        out_ += "</code>";
        break;
      case Kind::Html:
      case Kind::InlineHtml: out_ += e.text; break;
      case Kind::FootnoteReference: {
        std::string label = detail::normalize_label(e.text);
        // The number is computed before insertion, so the first label gets 1; a label already in
        // the map keeps its number. References and definitions share the map, so whichever comes
        // first sets the number.
        auto it = footnote_numbers_.try_emplace(label, footnote_numbers_.size() + 1).first;
        out_ += "<sup class=\"footnote-reference\"><a href=\"#";
        escape_html(out_, label);
        out_ += "\">" + std::to_string(it->second) + "</a></sup>";
        break;
      }
      case Kind::SoftBreak: out_ += "\n"; break;
      case Kind::HardBreak: out_ += "<br />\n"; break;
      case Kind::Rule:
        cr();
        out_ += "<hr />\n";
        break;
      case Kind::TaskListMarker:
        out_ += e.checked ? "<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                          : "<input disabled=\"\" type=\"checkbox\"> ";
        break;
    }
  }

  void start(const Event& e) {
    switch (e.tag) {
      case Tag::Paragraph:
        cr();
        out_ += "<p>";
        break;
      case Tag::Heading:
        cr();
        out_ += "<h" + std::to_string(e.level) + ">";
        break;
      case Tag::BlockQuote:
        cr();
        out_ += "<blockquote>\n";
        break;
      case Tag::CodeBlock: {
        cr();
        out_ += "<pre><code";
        std::string_view info = e.text;
        // Only the first word of the info string names the language: "rust ignore" gives
        // "language-rust".
        std::size_t sp = info.find_first_of(" \t");
        if (sp != std::string_view::npos) info = info.substr(0, sp);
        if (!info.empty()) {
          out_ += " class=\"language-";
          escape_html(out_, info);
          out_ += "\"";
        }
        out_ += ">";
        in_code_ = true;
        code_has_text_ = false;
        break;
      }
      case Tag::HtmlBlock: cr(); break;
      case Tag::List:
        cr();
        if (e.ordered) {
          // A list starting at 1 needs no start attribute; any other number, including 0, is
          // written out.
          out_ += e.number == 1 ? "<ol>\n" : "<ol start=\"" + std::to_string(e.number) + "\">\n";
        } else {
          out_ += "<ul>\n";
        }
        break;
      case Tag::Item:
        cr();
        out_ += "<li>";
        break;
      case Tag::FootnoteDefinition: {
        cr();
        std::string label = detail::normalize_label(e.text);
        auto it = footnote_numbers_.try_emplace(label, footnote_numbers_.size() + 1).first;
        out_ += "<div class=\"footnote-definition\" id=\"";
        escape_html(out_, label);
        out_ += "\"><sup class=\"footnote-definition-label\">" + std::to_string(it->second) + "</sup>\n";
        break;
      }
      case Tag::Table:
        cr();
        out_ += "<table>\n";
        aligns_.assign(e.alignments.begin(), e.alignments.end());
        break;
      case Tag::TableHead:
        out_ += "<thead>\n<tr>\n";
        in_head_ = true;
        cell_ = 0;
        break;
      case Tag::TableRow:
        // The body opens at the first row after the head, so a table with only a head gets no
        // empty tbody.
        if (!body_open_) {
          out_ += "<tbody>\n";
          body_open_ = true;
        }
        out_ += "<tr>\n";
        cell_ = 0;
        break;
      case Tag::TableCell: {
        out_ += in_head_ ? "<th" : "<td";
        // Cells beyond the recorded alignments get no align attribute.
        Align a = cell_ < aligns_.size() ? aligns_[cell_] : Align::None;
        if (a == Align::Left) out_ += " align=\"left\"";
        if (a == Align::Center) out_ += " align=\"center\"";
        if (a == Align::Right) out_ += " align=\"right\"";
        out_ += ">";
        break;
      }
      case Tag::Emphasis: out_ += "<em>"; break;
      case Tag::Strong: out_ += "<strong>"; break;
      case Tag::Strikethrough: out_ += "<del>"; break;
      case Tag::Link:
        out_ += "<a href=\"";
        escape_href(out_, e.text);
        out_ += "\"";
        title_attribute(e.title);
        out_ += ">";
        break;
      case Tag::Image:
        out_ += "<img src=\"";
        escape_href(out_, e.text);
        out_ += "\" alt=\"";
        // From here until the matching End event, handle() takes its plain-text branch, since the
        // alt attribute is still open.
        alt_depth_ = 1;
        break;
      case Tag::None: break;
    }
  }

  void end(const Event& e) {
    switch (e.tag) {
      case Tag::Paragraph: out_ += "</p>\n"; break;
      // The level comes from the End event itself, so it must repeat the one on the Start event
      // for the tags to match; the list case below depends on the ordered flag in the same way.
      case Tag::Heading: out_ += "</h" + std::to_string(e.level) + ">\n"; break;
      case Tag::BlockQuote:
        cr();
        out_ += "</blockquote>\n";
        break;
      case Tag::CodeBlock:
        // Content is made to end in a newline, but an empty block stays
        // "<pre><code></code></pre>".
        if (code_has_text_ && out_.back() != '\n') out_ += "\n";
        out_ += "</code></pre>\n";
        in_code_ = false;
        break;
      case Tag::HtmlBlock: cr(); break;
      case Tag::List:
        cr();
        out_ += e.ordered ? "</ol>\n" : "</ul>\n";
        break;
      case Tag::Item: out_ += "</li>\n"; break;
      case Tag::FootnoteDefinition:
        cr();
        out_ += "</div>\n";
        break;
      case Tag::Table:
        if (body_open_) out_ += "</tbody>\n";
        // Reset so that the next table opens a body of its own.
        body_open_ = false;
        out_ += "</table>\n";
        break;
      case Tag::TableHead:
        out_ += "</tr>\n</thead>\n";
        in_head_ = false;
        break;
      case Tag::TableRow: out_ += "</tr>\n"; break;
      case Tag::TableCell:
        out_ += in_head_ ? "</th>\n" : "</td>\n";
        // Advances after the cell closes, so its Start event still saw its own column index; each
        // row resets it to 0.
        ++cell_;
        break;
      case Tag::Emphasis: out_ += "</em>"; break;
      case Tag::Strong: out_ += "</strong>"; break;
      case Tag::Strikethrough: out_ += "</del>"; break;
      case Tag::Link: out_ += "</a>"; break;
      // The End of an image is consumed in handle() while the depth is above zero, so nothing is
      // written here.
      case Tag::Image:
      case Tag::None: break;
    }
  }

  Parser parser_;
  std::string out_;
  // Number of images currently open; above zero, the output position is inside an alt attribute.
  int alt_depth_ = 0;
  bool in_code_ = false;
  // Meaningful only within a code block; cleared when one starts.
  bool code_has_text_ = false;
  bool in_head_ = false;
  bool body_open_ = false;
  std::size_t cell_ = 0;
  std::vector<Align> aligns_;
  // Normalized footnote label to its number, counted from 1 in order of first appearance.
  std::unordered_map<std::string, std::size_t> footnote_numbers_;
};

}  // namespace

// A fresh Renderer for each call keeps footnote numbers and table state from carrying over between
// texts.
std::string render_html(std::string_view text) { return Renderer(text).run(); }

}  // namespace markdown
