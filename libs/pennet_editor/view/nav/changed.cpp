/*
 * Recurses through folder nodes into one shared result set that is only ever added to, so a caller
 * reusing the set must empty it first.
 */
#include "pennet_editor/view/nav.h"

#include <algorithm>

namespace pennet_editor::view {

void changed_in_tree(std::span<const pennet_doc::Node> nodes, const std::optional<std::string_view>& current,
                     const Session& session, std::span<const std::string> open_files,
                     std::unordered_set<std::string>& result) {
  const session::PathEq eq;
  for (const pennet_doc::Node& node : nodes) {
    if (node.children) {
      changed_in_tree(*node.children, current, session, open_files, result);
      continue;
    }
    // Without facts there is no modification time to compare, so the note stays unmarked.
    if (!node.info) continue;
    if (current && eq(node.path, *current)) continue;
    if (!session.changed_since_seen(node.path, node.info->modified)) continue;
    if (std::any_of(open_files.begin(), open_files.end(), [&](const std::string& f) { return eq(f, node.path); }))
      continue;
    result.insert(node.path);
  }
}

}  // namespace pennet_editor::view
