#pragma once
// The notes of a scanned folder that changed since the user last had them open, for the sidebar's marks.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pennet_doc/tree.h"
#include "pennet_editor/session.h"

namespace pennet_editor::view {

// Adds to `result` every note under `nodes` (depth first) whose file changed since it was last seen,
// leaving out `current` (the asking window's note) and the notes shown in live windows (`open_files`).
void changed_in_tree(std::span<const pennet_doc::Node> nodes, const std::optional<std::string_view>& current,
                     const Session& session, std::span<const std::string> open_files,
                     std::unordered_set<std::string>& result);

}  // namespace pennet_editor::view
