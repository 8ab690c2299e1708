/*
 * Tells which kind of embed a destination names, going by its extension alone, and separately
 * whether a paragraph holds nothing but one image, whose destination it returns.
 */
#include "pennet_doc/embed.h"

#include "base/ascii.h"
#include "base/unicode.h"
#include "markdown/parser.h"

namespace pennet_doc::embed {
std::optional<EmbedKind> embed_kind(std::string_view destination) {
  // Query and fragment go first, so that "a.glb?v=1.2" is judged by ".glb" and not by the dot in
  // the query.
  destination = destination.substr(0, destination.find_first_of("?#"));
  std::size_t dot = destination.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == destination.size()) return std::nullopt;
  std::string_view extension = destination.substr(dot + 1);
  if (base::ascii::iequals(extension, "glb") || base::ascii::iequals(extension, "gltf")) return EmbedKind::Model;
  return std::nullopt;
}

std::optional<std::string> sole_image(std::string_view text, const Block& block) {
  using markdown::Kind;
  using markdown::Tag;
  if (block.kind != BlockKind::Paragraph || block.end > text.size() || block.content_start > block.end)
    return std::nullopt;
  std::string_view body = text.substr(block.content_start, block.end - block.content_start);
  if (body.size() < 2 || body.substr(0, 2) != "![") return std::nullopt;

  markdown::Parser parser(body);
  const markdown::Event* e = parser.next();
  if (!e || e->kind != Kind::Start || e->tag != Tag::Paragraph) return std::nullopt;
  e = parser.next();
  if (!e || e->kind != Kind::Start || e->tag != Tag::Image) return std::nullopt;
  // Copied now, since the loop below moves e past the image's start event.
  std::string destination(e->text);

  // Past the image's alt text, which may hold images of its own.
  for (int depth = 1; depth > 0;) {
    e = parser.next();
    if (!e) return std::nullopt;
    // For "![a ![b](x)](y)" the depth runs 1, 2, 1, 0, and the destination stays "y".
    if (e->tag == Tag::Image) depth += e->kind == Kind::Start ? 1 : e->kind == Kind::End ? -1 : 0;
  }
  // Runs to the last event: blank text and soft breaks pass, but a word or a second image gives
  // none.
  while ((e = parser.next())) {
    const bool allowed = (e->kind == Kind::End && e->tag == Tag::Paragraph) || e->kind == Kind::SoftBreak ||
                         (e->kind == Kind::Text && base::unicode::trim_white_space(e->text).empty());
    if (!allowed) return std::nullopt;
  }
  return destination;
}

}  // namespace pennet_doc::embed
