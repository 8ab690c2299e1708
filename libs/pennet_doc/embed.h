#pragma once
// Recognition of embeds: paragraphs made of a single image whose file is a 3D model.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pennet_doc/block.h"

namespace pennet_doc {

// What a link destination embeds.
enum class EmbedKind : std::uint8_t { Model = 0 };

namespace embed {

// The kind of embed a destination names, by its file extension ("glb" or "gltf", any case), query and
// fragment ignored. None for anything else.
std::optional<EmbedKind> embed_kind(std::string_view destination);

// The destination of the image when `block` is a paragraph made of that one image (blanks and line breaks
// around it allowed). The block's text is parsed on its own, so a reference whose definition lies elsewhere
// in the note is no image here.
std::optional<std::string> sole_image(std::string_view text, const Block& block);

}  // namespace embed
}  // namespace pennet_doc
