// Names and paths as the view shows or follows them.
#include <filesystem>

#include "base/fs.h"
#include "base/utf8.h"
#include "pennet_editor/view/paths.h"

namespace pennet_editor::view {

std::string window_title(const std::optional<std::string>& path) {
  if (path) {
    if (auto name = plain_name(*path)) return *name;
  }
  return "Pennet";
}

std::optional<std::string> plain_name(std::string_view path) {
  if (auto name = base::fs::normal_name(path)) return base::utf8::decode_lossy(*name);
  return std::nullopt;
}

std::optional<std::string> name_stem(std::string_view path) {
  auto name = plain_name(path);
  if (!name) return std::nullopt;
  // The search runs on the decoded name, so a dot in a folder's name cannot cut anything.
  const size_t dot = name->rfind('.');
  // A dot at index 0 is kept: ".hidden" stays whole, while "a.tar.gz" becomes "a.tar".
  if (dot != std::string::npos && dot > 0) name->resize(dot);
  return name;
}

std::string model_path(std::string_view link, const std::optional<std::string>& note_path) {
  // The query or fragment names no part of the file: "model.glb?v=2" is model.glb.
  link = link.substr(0, link.find_first_of("?#"));
  // An absolute link ignores the note's folder, and without a note path there is no folder to
  // start from.
  if (link.starts_with('/') || !note_path) return std::string(link);
  const std::filesystem::path folder = std::filesystem::path(*note_path).parent_path();
  if (folder.empty()) return std::string(link);
  // The join is textual: "../m.glb" in "/n/a.md" gives "/n/../m.glb".
  return (folder / std::filesystem::path(link)).string();
}

std::optional<std::string> folder_of(std::string_view path) {
  // The root counts as a component, so "/a.md" has the folder "/" while "a.md" has none.
  if (base::fs::components(path).size() < 2) return std::nullopt;
  return base::fs::parent(path);
}

}  // namespace pennet_editor::view
