// The file-system halves of naming a note: its first file, and renames after its title. Both move a file
// into place without ever replacing another one: a name taken meanwhile gives the next free one.
#include <unistd.h>

#include "base/fs.h"
#include "pennet_editor/session.h"
#include "pennet_editor/sync.h"

namespace pennet_editor::sync {

namespace {

// Enough for any folder a person fills by hand; only a folder that keeps taking the names chosen runs out.
constexpr int kAttempts = 1000;

// Moves `from` to the first free name of `slug` in `folder` (`current` counts as free: it is the file
// itself). Returns the path it now has.
base::Result<std::string> move_to_free_name(const std::string& from, std::string_view folder, std::string_view slug,
                                            const std::optional<std::string_view>& current,
                                            const BeforeRename& before_rename) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string target = session::free_name(folder, slug, current);
    if (current && base::fs::components(target) == base::fs::components(*current)) return std::string(*current);
    if (before_rename) before_rename(target);
    auto moved = base::fs::rename_noreplace(from, target);
    if (moved) return target;
    if (moved.error().kind() != base::ErrorKind::AlreadyExists) return base::fail(moved.error());
  }
  return base::fail("Every free name was taken while trying it");
}

}  // namespace

base::Result<std::string> make_note_file(std::string_view folder, std::string_view slug, std::string_view text,
                                         const BeforeRename& before_rename) {
  if (auto made = base::fs::create_dirs(folder); !made) return base::fail(made.error());
  auto tmp = base::fs::write_temporary(folder, text, 0666);
  if (!tmp) return base::fail(tmp.error());
  auto path = move_to_free_name(*tmp, folder, slug, std::nullopt, before_rename);
  if (!path) {
    ::unlink(tmp->c_str());
    return path;
  }
  // The new name must survive a power loss too; the note is whole either way.
  (void)base::fs::flush_dir(folder);
  return path;
}

base::Result<std::string> rename_after(std::string_view path, std::string_view slug,
                                       const BeforeRename& before_rename) {
  const std::string from(path);
  return move_to_free_name(from, base::fs::parent(path), slug, std::string_view(from), before_rename);
}

}  // namespace pennet_editor::sync
