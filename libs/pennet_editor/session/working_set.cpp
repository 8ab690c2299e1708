// The operations that keep the Session in step with what the user does. They change the Session in
// memory (and rename seen copies); the store saves it afterwards.
#include <algorithm>
#include <limits>

#include "base/fs.h"
#include "base/hash.h"
#include "pennet_editor/session.h"

namespace pennet_editor {

namespace session {

size_t PathHash::operator()(std::string_view path) const {
  uint64_t h = base::fnv1a("");
  for (std::string_view part : base::fs::components(path)) {
    h = base::fnv1a(part, h);
    h = base::fnv1a(std::string_view("\0", 1), h);  // so "ab" and "a","b" differ
  }
  return static_cast<size_t>(h);
}

bool PathEq::operator()(std::string_view a, std::string_view b) const {
  return a == b || base::fs::components(a) == base::fs::components(b);
}

void remember_recent(std::vector<std::string>& list, std::string_view path, size_t cap) {
  const PathEq eq;
  std::erase_if(list, [&](const std::string& entry) { return eq(entry, path); });
  list.insert(list.begin(), std::string(path));
  if (list.size() > cap) list.resize(cap);
}

std::string reroot(std::string_view path, std::string_view old_root, std::string_view new_root) {
  if (!base::fs::starts_with(path, old_root)) return std::string(path);
  const auto parts = base::fs::components(path);
  const size_t skip = base::fs::components(old_root).size();
  std::string out(new_root);
  for (size_t i = skip; i < parts.size(); ++i) {
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(parts[i]);
  }
  return out;
}

}  // namespace session

void Session::moved(std::string_view old_path, std::string_view new_path) {
  for (auto* list : {&recent_files, &recent_folders})
    for (std::string& entry : *list) entry = session::reroot(entry, old_path, new_path);

  std::vector<std::string> keys;
  for (const auto& [key, place] : places)
    if (base::fs::starts_with(key, old_path)) keys.push_back(key);

  const auto seen = session::seen_dir();
  // A missing seen copy only means the note shows no changed lines until it is seen again.
  auto rename_seen = [&](std::string_view from, std::string_view to) {
    if (seen) (void)base::fs::rename(session::seen_path(*seen, from), session::seen_path(*seen, to));
  };
  for (const std::string& key : keys) {
    auto node = places.extract(key);
    if (node.empty()) continue;
    std::string target = session::reroot(key, old_path, new_path);
    rename_seen(key, target);
    places.erase(target);  // the moved note's place wins over one already stored there
    places.emplace(std::move(target), node.mapped());
  }
  rename_seen(old_path, new_path);

  for (WindowState& w : windows) {
    if (w.folder) w.folder = session::reroot(*w.folder, old_path, new_path);
    if (w.file) w.file = session::reroot(*w.file, old_path, new_path);
  }
}

void Session::removed(std::string_view path) {
  auto under = [&](std::string_view p) { return base::fs::starts_with(p, path); };
  std::erase_if(recent_files, under);
  std::erase_if(recent_folders, under);
  std::erase_if(places, [&](const auto& entry) { return under(entry.first); });
}

std::optional<std::string> Session::last_in(std::string_view folder) const {
  for (const std::string& entry : recent_files) {
    if (!base::fs::starts_with(entry, folder)) continue;
    auto meta = base::fs::metadata(entry);
    if (meta && meta->type == base::fs::FileType::Regular) return entry;
  }
  return std::nullopt;
}

bool Session::changed_since_seen(std::string_view path, const std::optional<pennet_doc::FileTime>& modified) const {
  if (!modified) return false;
  auto it = places.find(std::string(path));
  if (it == places.end()) return false;
  uint64_t ms = 0;
  if (modified->sec >= 0) {
    const auto sec = static_cast<uint64_t>(modified->sec);
    ms = sec > std::numeric_limits<uint64_t>::max() / 1000 ? std::numeric_limits<uint64_t>::max()
                                                           : sec * 1000 + modified->nsec / 1'000'000;
  }
  // Saturating, so a `seen` near the top of the range cannot wrap round to "changed".
  const uint64_t seen = it->second.seen;
  const uint64_t limit =
      seen > std::numeric_limits<uint64_t>::max() - 1000 ? std::numeric_limits<uint64_t>::max() : seen + 1000;
  return ms > limit;
}

}  // namespace pennet_editor
