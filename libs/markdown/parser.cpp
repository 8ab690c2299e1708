#include "markdown/parser.h"

namespace markdown {

struct Parser::Impl {
  std::string_view text;
};

Parser::Parser(std::string_view text) : impl_(std::make_unique<Impl>()) { impl_->text = text; }
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

const Event* Parser::next() { return nullptr; }

bool Parser::has_link_reference_definitions() const { return false; }

std::string_view kind_name(Kind kind) {
  static constexpr std::string_view names[] = {"Start", "End", "Text", "Code", "Html", "InlineHtml",
                                               "FootnoteReference", "SoftBreak", "HardBreak", "Rule",
                                               "TaskListMarker"};
  return names[static_cast<int>(kind)];
}

std::string_view tag_name(Tag tag) {
  static constexpr std::string_view names[] = {
      "None",  "Paragraph", "Heading",  "BlockQuote", "CodeBlock", "HtmlBlock", "List",
      "Item",  "FootnoteDefinition", "Table", "TableHead", "TableRow", "TableCell", "Emphasis",
      "Strong", "Strikethrough", "Link", "Image"};
  return names[static_cast<int>(tag)];
}

}  // namespace markdown
