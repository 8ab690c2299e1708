// Test support for the property tests of this folder: the notes of the shared corpus, random caret
// positions, and the check that a document's parse is current.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state::testing {

// The notes of tests/fixtures/corpus as (file name, text), in name order.
inline std::vector<std::pair<std::string, std::string>> corpus_notes() {
  const std::filesystem::path corpus = std::filesystem::path(PENNET_FIXTURES) / "corpus";
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() == ".md") paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::pair<std::string, std::string>> notes;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    notes.emplace_back(path.filename().string(), s.str());
  }
  return notes;
}

// A caret position: any character boundary, also between the CR and LF of a line break, where a caret set
// from outside the document can stand.
inline Offset random_offset(std::mt19937& rng, const std::string& text) {
  return base::utf8::floor_boundary(text, rng() % (text.size() + 1));
}

// The index of the first level-1 heading among the blocks, found by looking at every one.
inline std::optional<std::uint64_t> first_title(const std::vector<pennet_doc::Block>& blocks) {
  for (std::uint64_t k = 0; k < blocks.size(); ++k) {
    if (blocks[k].kind == pennet_doc::BlockKind::Heading && blocks[k].heading_level == 1) return k;
  }
  return std::nullopt;
}

// The blocks, blank rows and title block are those of a full parse, and the selection lies in the text.
inline void check_current(const Document& doc, const std::string& what) {
  const auto full = pennet_doc::block::parse_blocks(doc.text(), true);
  ASSERT_EQ(doc.blocks(), full.blocks) << what;
  ASSERT_EQ(doc.title_block(), first_title(full.blocks)) << what;
  ASSERT_EQ(doc.blanks(), blank_rows(doc.text(), doc.blocks())) << what;
  ASSERT_LE(doc.head(), doc.text().size()) << what;
  ASSERT_LE(doc.anchor(), doc.text().size()) << what;
}

}  // namespace pennet_editor::state::testing
