/*
 * Builds small in-memory trees of notes and folders and checks which paths changed_in_tree
 * collects, first with an asking note and an open window, then with neither.
 */
#include "pennet_editor/view/nav.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pennet_editor::view {
namespace {

// Without a time the node gets no info at all, which is how a note with unread facts looks to the
// walk.
pennet_doc::Node note(const std::string& path, std::optional<int64_t> modified_sec) {
  pennet_doc::Node n;
  n.name = path.substr(path.rfind('/') + 1);
  n.path = path;
  if (modified_sec) n.info = pennet_doc::DocInfo{std::nullopt, "", pennet_doc::FileTime{*modified_sec, 0}};
  return n;
}

pennet_doc::Node folder(const std::string& path, std::vector<pennet_doc::Node> children) {
  pennet_doc::Node n;
  n.name = path.substr(path.rfind('/') + 1);
  n.path = path;
  n.children = std::move(children);
  return n;
}

// Notes changed since last seen are collected depth first, except the asking window's note, notes shown
// in live windows, notes never opened and notes whose facts were not read.
TEST(ChangedInTree, CollectsChangedNotes) {
  // never.md gets no place here, so it stands for a note never opened.
  Session s;
  for (const char* p : {"/n/a.md", "/n/sub/b.md", "/n/open.md", "/n/mine.md", "/n/old.md", "/n/nofacts.md"})
    s.places.emplace(p, Place{0, 0, 0.0f, 5'000});
  const std::vector<pennet_doc::Node> nodes = {
      folder("/n/sub", {note("/n/sub/b.md", 10), note("/n/sub/never.md", 10)}),
      note("/n/a.md", 10),
      note("/n/open.md", 10),
      note("/n/mine.md", 10),
      note("/n/old.md", 6),
      note("/n/nofacts.md", std::nullopt),
  };
  // The doubled slash here and the trailing slash on mine.md below show that paths are matched by
  // PathEq, not character by character.
  const std::vector<std::string> open = {"/n//open.md"};
  std::unordered_set<std::string> result;
  changed_in_tree(nodes, std::string_view("/n/mine.md/"), s, open, result);
  EXPECT_EQ(result, (std::unordered_set<std::string>{"/n/a.md", "/n/sub/b.md"}));

  // The walk only inserts, so results of the first run would otherwise leak into the second.
  result.clear();
  changed_in_tree(nodes, std::nullopt, s, {}, result);
  EXPECT_EQ(result, (std::unordered_set<std::string>{"/n/a.md", "/n/sub/b.md", "/n/open.md", "/n/mine.md"}));
}

}  // namespace
}  // namespace pennet_editor::view
