// The notes folder (Documents/Pennet by default) and the move of the older application's Documents/Kallo.
#include "base/env.h"
#include "base/fs.h"
#include "base/process.h"
#include "pennet_editor/session.h"

namespace pennet_editor {

namespace {

struct NotesFolders {
  std::string documents;
  std::string fresh;
  std::string old;
};

// HOME only: these folders are the user's own, and without HOME there is none to guess.
std::optional<NotesFolders> notes_folders() {
  auto home = base::env("HOME");
  if (!home) return std::nullopt;
  std::string documents = base::fs::join(*home, "Documents");
  return NotesFolders{documents, base::fs::join(documents, "Pennet"), base::fs::join(documents, "Kallo")};
}

}  // namespace

namespace session {

std::optional<std::string> default_notes() {
  auto f = notes_folders();
  if (!f) return std::nullopt;
  if (base::fs::metadata(f->fresh)) return f->fresh;
  if (base::fs::is_dir(f->old)) return f->old;
  return f->fresh;
}

bool old_app_running() {
  auto exit = base::process::run({"pgrep", "-x", "kallo"});
  return exit && exit->success();
}

}  // namespace session

std::optional<std::pair<std::string, std::string>> Session::migrate_notes() {
  if (notes) return std::nullopt;
  auto f = notes_folders();
  if (!f) return std::nullopt;
  if (!base::fs::is_dir(f->old)) return std::nullopt;
  if (base::fs::metadata(f->fresh)) return std::nullopt;
  // Never replaces: a Pennet folder made since the check above stays as it is.
  if (!base::fs::rename_noreplace(f->old, f->fresh)) return std::nullopt;
  const std::string documents = base::fs::canonical(f->documents).value_or(f->documents);
  moved(base::fs::join(documents, "Kallo"), base::fs::join(documents, "Pennet"));
  return std::pair{f->old, f->fresh};
}

}  // namespace pennet_editor
