#include "pennet_doc/embed.h"

#include <gtest/gtest.h>

namespace pennet_doc::embed {
namespace {

TEST(Embed, KindByExtension) {
  const std::pair<std::string_view, bool> cases[] = {
      {"model.glb", true},       {"model.GLB?raw=1", true},
      {"scene.gltf#node", true}, {"a/b.c/scene.Gltf", true},
      {"model", false},          {"model.", false},
      {"model.glb.txt", false},  {"old.glb/model", false},
      {"model.png", false},      {"", false},
      {"?x.glb", false},         {"m#.glb", false},
  };
  for (const auto& [destination, model] : cases) {
    EXPECT_EQ(embed_kind(destination), model ? std::optional(EmbedKind::Model) : std::nullopt) << destination;
  }
}

TEST(Embed, SoleImage) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"![model](m.glb)", "m.glb"},
      {"![model](m.glb)   ", "m.glb"},          // blanks at the end of its line
      {"![](<a b.glb> \"title\")", "a b.glb"},  // angle brackets and title dropped
      {"![x](m\\_1.glb)", "m_1.glb"},           // escapes resolved
      {"![a ![b](i.png) c](m.glb)", "m.glb"},   // images nested in the alt text are skipped
      {"![model](m.glb) and more", std::nullopt},
      {"see ![model](m.glb)", std::nullopt},       // does not begin with the image
      {"![a](m.glb)\n![b](n.glb)", std::nullopt},  // two images
      {"![a](m.glb)\\\nx", std::nullopt},          // a hard break
      {"![a](m.glb)[l](u)", std::nullopt},         // a link after it
      {"![ref]", std::nullopt},                    // a reference without definition is no image
      {"!", std::nullopt},
  };
  for (const auto& [text, destination] : cases) {
    Blocks parsed = block::parse_blocks(text, true);
    ASSERT_FALSE(parsed.blocks.empty()) << text;
    EXPECT_EQ(sole_image(text, parsed.blocks[0]), destination) << text;
  }
}

TEST(Embed, SoleImageOfABlockInsideAContainer) {
  // The block's text runs from its content start, after the list marker or quote prefix.
  std::string_view text = "- ![m](m.glb)\n\n> ![n](n.gltf)";
  Blocks parsed = block::parse_blocks(text, true);
  ASSERT_EQ(parsed.blocks.size(), 2u);
  EXPECT_EQ(sole_image(text, parsed.blocks[0]), "m.glb");
  EXPECT_EQ(sole_image(text, parsed.blocks[1]), "n.gltf");
}

TEST(Embed, SoleImageNeedsAParagraph) {
  std::string_view text = "# ![m](m.glb)";
  Blocks parsed = block::parse_blocks(text, true);
  ASSERT_EQ(parsed.blocks.size(), 1u);
  EXPECT_EQ(parsed.blocks[0].kind, BlockKind::Heading);
  EXPECT_EQ(sole_image(text, parsed.blocks[0]), std::nullopt);
}

}  // namespace
}  // namespace pennet_doc::embed
