/*
 * Backs a slash menu over a fixed command table. A query is recognised only when the caret stands
 * at the end of a paragraph whose content starts with a slash; its text then selects commands by
 * substring, and expanding a command yields the text to insert with the caret's place in it.
 * Nothing here edits the note: callers get offsets, pointers into the table and new strings. All
 * offsets count bytes.
 */
#include "pennet_doc/slash.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace pennet_doc {
namespace {

using namespace std::string_view_literals;

// Keywords must be written in lowercase, because matching lowercases the query but compares these
// as they stand. A word may serve several commands, as "list" and "grid" do.
constexpr std::array kH1{"h1"sv, "title"sv};
constexpr std::array kH2{"h2"sv, "subtitle"sv};
constexpr std::array kH3{"h3"sv};
constexpr std::array kH4{"h4"sv};
constexpr std::array kTask{"todo"sv, "checklist"sv, "checkbox"sv};
constexpr std::array kBullet{"ul"sv, "unordered"sv, "list"sv};
constexpr std::array kNumbered{"ol"sv, "ordered"sv, "list"sv};
constexpr std::array kSheet{"spreadsheet"sv, "csv"sv, "formula"sv, "grid"sv};
constexpr std::array kTable{"grid"sv};
constexpr std::array kQuote{"blockquote"sv};
constexpr std::array kCode{"fenced"sv, "pre"sv, "snippet"sv};
constexpr std::array kMermaid{"diagram"sv, "flowchart"sv, "chart"sv};
constexpr std::array kMath{"equation"sv, "katex"sv, "latex"sv};
constexpr std::array kDivider{"rule"sv, "separator"sv, "hr"sv, "line"sv};
constexpr std::array kImage{"picture"sv, "photo"sv, "img"sv};
constexpr std::array kModel{"glb"sv, "gltf"sv, "model"sv};
constexpr std::array kVideo{"movie"sv, "mp4"sv, "youtube"sv};
constexpr std::array kText{"paragraph"sv, "body"sv, "plain"sv, "normal"sv};

// Table order is the order in which matches are returned. Each template holds one U+2038 where the
// caret is to land.
const std::array<Command, 18> kCommands{{
    {"Heading 1", "The largest section title", "H1", kH1, "# \u2038"},
    {"Heading 2", "A section title", "H2", kH2, "## \u2038"},
    {"Heading 3", "A smaller section title", "H3", kH3, "### \u2038"},
    {"Heading 4", "The smallest section title", "H4", kH4, "#### \u2038"},
    {"Task", "A list with checkboxes", "[ ]", kTask, "- [ ] \u2038"},
    {"Bullet list", "A plain list", "\u2022", kBullet, "- \u2038"},
    {"Numbered list", "A list in order", "1.", kNumbered, "1. \u2038"},
    {"Sheet", "A grid with formulas", "fx", kSheet,
     "```sheet id={id}\nItem,Qty,Cost\n\u2038,,\nTotal,,=SUM(C2:C2)\n```\n"},
    {"Table", "A plain Markdown table", "\u229E", kTable,
     "| \u2038    |     |     |\n| --- | --- | --- |\n|     |     |     |\n|     |     |     |\n"},
    {"Quote", "A block quotation", "\u201C", kQuote, "> \u2038"},
    {"Code", "A fenced code block", "</>", kCode, "```\u2038\n\n```\n"},
    {"Mermaid diagram", "A diagram written as text", "\u25C7", kMermaid, "```mermaid\n\u2038\n```\n"},
    {"Math", "A display equation", "\u2211", kMath, "$$\n\u2038\n$$\n"},
    {"Divider", "A horizontal rule", "\u2014", kDivider, "---\n\n\u2038"},
    {"Image", "A picture from a file", "\u25A8", kImage, "![\u2038]()"},
    {"3D model", "A .glb you can orbit", "3D", kModel, "![\u2038](model.glb)"},
    {"Video", "A video from a file", "\u25B6", kVideo, "![\u2038](video.mp4)"},
    {"Text", "Plain body text", "\u00B6", kText, "\u2038"},
}};

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would never end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::pair<std::string, uint64_t> Command::expand(std::string_view note) const {
  std::string text(template_text);
  // The id is worked out for every command so that all of them cost the same; only "Sheet" uses it.
  replace_all(text, "{id}", slash::free_sheet_id(note));
  // The id has to be filled in before the mark is located: in the sheet template it stands ahead
  // of the mark, and "sheet1" is two bytes longer than "{id}", so an earlier offset would be off
  // by two.
  const size_t mark = text.find(slash::kCaretMark);
  // Removing the mark afterwards leaves this offset valid, since nothing before it changes: "# "
  // followed by the mark gives "# " and caret 2. Without a mark the caret goes to the end.
  const uint64_t caret = mark == std::string::npos ? text.size() : mark;
  replace_all(text, slash::kCaretMark, "");
  return {std::move(text), caret};
}

namespace slash {

std::span<const Command> commands() { return kCommands; }

namespace {

// The query in the first block ending at or after the caret.
template <typename BlockRange>
std::optional<std::pair<uint64_t, std::string>> query_in(std::string_view text, const BlockRange& blocks,
                                                         uint64_t caret) {
  // The binary search relies on blocks being sorted by ascending end.
  const auto it =
      std::lower_bound(blocks.begin(), blocks.end(), caret, [](const Block& b, uint64_t c) { return b.end < c; });
  if (it == blocks.end()) return std::nullopt;
  const Block& b = *it;
  // The content must start before the caret, which keeps the slash itself left of it and the
  // length computed below from going negative. With "/hea" a caret at 4 passes, while 3 fails
  // because the block ends at 4.
  if (b.kind != BlockKind::Paragraph || b.end != caret || b.content_start >= caret || b.content_start >= text.size() ||
      text[b.content_start] != '/') {
    return std::nullopt;
  }
  const uint64_t from = b.content_start + 1;
  for (uint64_t at = from; at < caret;) {
    const base::utf8::Decoded d = base::utf8::decode(text, at);
    // White space ends the command, including non-ASCII kinds such as a no-break space. A zero
    // length must stop here too, or the loop would not advance.
    if (d.length == 0 || base::unicode::is_white_space(d.cp)) return std::nullopt;
    at += d.length;
  }
  // The offset returned is that of the slash, not of the query text, so "- /ta" with the caret at
  // 5 gives 2 and "ta".
  return std::make_pair(b.content_start, std::string(text.substr(from, caret - from)));
}

}  // namespace

std::optional<std::pair<uint64_t, std::string>> query_at(std::string_view text, std::span<const Block> blocks,
                                                         uint64_t caret) {
  return query_in(text, blocks, caret);
}

std::optional<std::pair<uint64_t, std::string>> query_at(std::string_view text, const BlockList& blocks,
                                                         uint64_t caret) {
  return query_in(text, blocks, caret);
}

// An empty query is found in every title, so a lone slash lists the whole table. Hits are not
// ranked. The pointers refer to the static table and need no freeing.
std::vector<const Command*> matching(std::string_view query) {
  const std::string q = base::unicode::lowercase(query);
  std::vector<const Command*> out;
  for (const Command& c : kCommands) {
    bool hit = base::unicode::lowercase(c.title).find(q) != std::string::npos ||
               base::unicode::lowercase(c.description).find(q) != std::string::npos;
    for (std::string_view k : c.keywords) hit = hit || k.find(q) != std::string_view::npos;
    if (hit) out.push_back(&c);
  }
  return out;
}

// Searches the raw text for "id=" instead of parsing blocks, so a match in prose or inside a
// longer word counts as well; that can only skip a number. With "id=sheet1" and "id=sheet3"
// present the result is "sheet2".
std::string free_sheet_id(std::string_view note) {
  // The pieces of the note that follow each "id=", each running to the next "id=" or the end.
  std::vector<std::string_view> pieces;
  for (size_t at = note.find("id="); at != std::string_view::npos;) {
    const size_t from = at + 3;
    const size_t next = note.find("id=", from);
    pieces.push_back(note.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from));
    at = next;
  }
  // Ends after at most one more try than there are pieces, since a piece can rule out only one
  // number.
  for (uint64_t n = 1;; ++n) {
    const std::string candidate = "sheet" + std::to_string(n);
    bool used = false;
    for (std::string_view p : pieces) {
      // The character after the candidate must not be alphanumeric, so "sheet12" leaves "sheet1"
      // free, while "sheet1-a" takes it.
      if (p.starts_with(candidate) && (p.size() == candidate.size() || !base::ascii::is_alnum(p[candidate.size()]))) {
        used = true;
        break;
      }
    }
    if (!used) return candidate;
  }
}

}  // namespace slash
}  // namespace pennet_doc
