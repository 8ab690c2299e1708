/*
 * Builds a sorted tree of notes and the folders that hold them, and finds a folder's first note
 * without building one. scan resolves and lists the root, then walk_entries and walk_folder call
 * each other down the levels, sharing one Walk that carries the limits' counts and the facts of
 * the previous tree. A note's text is parsed by read_doc_info only when those facts cannot be
 * reused. first_note follows the same filter, order and depth limit through listed, sort_key and
 * before, so a change to these affects both.
 */
#include "pennet_doc/tree.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/ascii.h"
#include "base/fs.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "markdown/parser.h"

namespace pennet_doc::tree {

namespace {

// Compared with the whole name, case included: "target" is skipped, "Target" is not.
constexpr std::array<std::string_view, 5> kSkipped = {"Pods", "venv", "target", "DerivedData", "node_modules"};

// Without a time a note is never matched to its earlier facts, so walk_entries reads it again.
std::optional<FileTime> modified_of(const std::string& path) {
  auto meta = base::fs::symlink_metadata(path);
  if (!meta || meta->mtime_nsec >= 1'000'000'000u) return std::nullopt;
  return FileTime{meta->mtime_sec, meta->mtime_nsec};
}

// Whether a listed entry can be part of a tree: hidden names, links and build folders are left out, and
// of the files only regular notes count (opening a FIFO or a device would block the scan).
bool listed(const base::fs::DirEntry& entry) {
  if (entry.name.empty() || entry.name[0] == '.') return false;
  if (entry.type == base::fs::FileType::Symlink) return false;
  if (std::find(kSkipped.begin(), kSkipped.end(), entry.name) != kSkipped.end()) return false;
  if (entry.type == base::fs::FileType::Directory) return true;
  return entry.type == base::fs::FileType::Regular && is_document(entry.name);
}

// An entry's place among its siblings: folders first, then by lower-cased shown name; equal keys keep the
// listing order (stable sorts).
struct SortKey {
  bool note = false;
  std::string name;
};
SortKey sort_key(const std::string& shown_name, bool folder) { return {!folder, base::unicode::lowercase(shown_name)}; }
// With folder "zoo" as a and note "abc" as b, the flags differ and b.note is true, so the folder
// goes first whatever the names.
bool before(const SortKey& a, const SortKey& b) {
  if (a.note != b.note) return b.note;
  return a.name < b.name;  // byte order of UTF-8 is code-point order
}

// `depth` is the level of the entries themselves, 0 for those directly in the root. The counts in
// `walk` run over the whole scan, not one folder. Limits apply in listing order, before sorting,
// so that order decides which entries are left out.
std::vector<Node> walk_entries(const std::string& folder, const std::vector<base::fs::DirEntry>& entries,
                               uint64_t depth, Walk& walk) {
  struct Keyed {
    Node node;
    SortKey key;
  };
  std::vector<Keyed> found;
  for (const auto& entry : entries) {
    if (!listed(entry)) continue;
    std::string path = base::fs::join(folder, entry.name);
    Node node;
    // The decoded name is for showing and sorting. The path keeps the listed bytes, since a name
    // with replaced sequences would not open the file.
    node.name = base::utf8::decode_lossy(entry.name);
    node.path = path;
    const bool is_folder = entry.type == base::fs::FileType::Directory;
    if (is_folder) {
      ++walk.folders;
      // With kMaxDepth 12, a folder at depth 11 is still entered (12 > 12 is false) and one at
      // depth 12 is not. Folders that turn out empty count towards kMaxFolders too.
      if (depth + 1 > kMaxDepth || walk.folders > kMaxFolders) {
        walk.truncated = true;
        continue;
      }
      auto children = walk_folder(path, depth + 1, walk);
      // Drops folders without notes at any level below, and those that could not be listed.
      if (children.empty()) continue;
      node.children = std::move(children);
    } else {
      ++walk.notes;
      if (walk.notes > kMaxNotes) {
        walk.truncated = true;
        continue;
      }
      // The time is taken before the text is read: if the note changes in between, the older time
      // is stored and the next scan reads it again.
      auto modified = modified_of(path);
      auto reused = walk.reuse.find(path);
      // Two empty optionals compare equal, so without the test of `modified` a note of unknown
      // time would keep old facts.
      if (reused != walk.reuse.end() && modified && reused->second.modified == modified) {
        node.info = reused->second;
      } else {
        node.info = read_doc_info(path, modified);
      }
    }
    // The key must be made before node is moved from, as it reads node.name.
    SortKey key = sort_key(node.name, is_folder);
    found.push_back({std::move(node), std::move(key)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) { return before(a.key, b.key); });
  std::vector<Node> out;
  out.reserve(found.size());
  for (auto& k : found) out.push_back(std::move(k.node));
  return out;
}

// The first note under `folder`, whose entries lie at `depth`: its own notes in order first, then its
// folders in order, each searched the same way. A folder that cannot be listed holds none.
std::optional<std::string> first_note_in(const std::string& folder, uint64_t depth) {
  auto entries = base::fs::list_dir(folder);
  if (!entries) return std::nullopt;
  struct Keyed {
    const base::fs::DirEntry* entry;
    SortKey key;
  };
  std::vector<Keyed> found;
  for (const auto& entry : *entries) {
    if (!listed(entry)) continue;
    const bool is_folder = entry.type == base::fs::FileType::Directory;
    // Same bound as in walk_entries, so no note is found here that a scan would leave out for its
    // depth.
    if (is_folder && depth + 1 > kMaxDepth) continue;
    found.push_back({&entry, sort_key(base::utf8::decode_lossy(entry.name), is_folder)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) { return before(a.key, b.key); });
  for (const Keyed& k : found)
    if (k.key.note) return base::fs::join(folder, k.entry->name);
  for (const Keyed& k : found) {
    // Folders sort first, so the first note marks the end of the folders.
    if (k.key.note) break;
    if (auto note = first_note_in(base::fs::join(folder, k.entry->name), depth + 1)) return note;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Drops a leading front matter block fenced by "---" lines (bare line feeds only).
std::string_view skip_front_matter(std::string_view text) {
  if (text.size() < 4 || text.substr(0, 4) != "---\n") return text;
  // In "---\na: 1\n---\nHi" the match is at 8, and 8 + 5 leaves "Hi". A block whose closing fence
  // is missing or lacks its line feed stays in the text.
  size_t close = text.find("\n---\n", 4);
  if (close == std::string_view::npos) return text;
  return text.substr(close + 5);
}

}  // namespace

std::optional<std::string> first_note(std::string_view folder) {
  auto root = base::fs::canonical(folder);
  if (!root) return std::nullopt;
  return first_note_in(*root, 0);
}

base::Result<Tree> scan(std::string_view folder, const Tree* previous) {
  auto root = base::fs::canonical(folder);
  if (!root) return base::fail(std::move(root).error().wrap("Cannot locate this folder"));
  auto entries = base::fs::list_dir(*root);
  if (!entries) return base::fail(std::move(entries).error().wrap("Cannot read this folder"));
  Walk walk;
  if (previous) walk.reuse = cache_doc_infos(*previous);
  Tree tree;
  tree.nodes = walk_entries(*root, *entries, 0, walk);
  // Moved only after the walk, which joins the paths onto *root.
  tree.root = std::move(*root);
  tree.truncated = walk.truncated;
  return tree;
}

bool is_document(std::string_view path) {
  auto parts = base::fs::components(path);
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return false;
  std::string_view name = parts.back();
  size_t dot = name.rfind('.');
  // A name that is only an extension, such as ".md", is no note.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  return base::ascii::iequals(ext, "md") || base::ascii::iequals(ext, "markdown");
}

std::vector<std::string> folders_to(std::string_view root, std::string_view path) {
  std::vector<std::string> out;
  if (!base::fs::starts_with(path, root)) return out;
  // For root "/n" and path "/n/a/b/c.md" this is 3, giving "/n/a/b" and "/n/a". The subtraction is
  // unsigned and relies on the prefix check above.
  size_t below = base::fs::components(path).size() - base::fs::components(root).size();
  std::string folder(path);
  // The path itself and the root are left out: one folder per component between them.
  for (size_t i = 1; i < below; ++i) {
    folder = base::fs::parent(folder);
    out.push_back(folder);
  }
  return out;
}

void flatten_lines(const std::vector<Node>& nodes, uint64_t depth, const std::unordered_set<std::string>& expanded,
                   std::vector<Line>& out) {
  for (const Node& node : nodes) {
    bool folder = node.children.has_value();
    // Descendants of a closed folder stay hidden even if their own paths are in `expanded`.
    bool open = folder && expanded.count(node.path) > 0;
    out.push_back(Line{node.name, node.path, node.info, depth, folder, open});
    if (open) flatten_lines(*node.children, depth + 1, expanded, out);
  }
}

std::unordered_map<std::string, DocInfo> cache_doc_infos(const Tree& previous) {
  std::unordered_map<std::string, DocInfo> out;
  // Holds pointers into `previous`, which must stay unchanged during the loop.
  std::vector<const std::vector<Node>*> pending{&previous.nodes};
  while (!pending.empty()) {
    const auto* nodes = pending.back();
    pending.pop_back();
    for (const Node& node : *nodes) {
      if (node.children) pending.push_back(&*node.children);
      if (node.info) out.emplace(node.path, *node.info);
    }
  }
  return out;
}

std::vector<Node> walk_folder(const std::string& folder, uint64_t depth, Walk& walk) {
  auto entries = base::fs::list_dir(folder);
  if (!entries) return {};
  return walk_entries(folder, *entries, depth, walk);
}

DocInfo read_doc_info(const std::string& path, std::optional<FileTime> modified) {
  DocInfo info;
  info.modified = modified;
  auto head = base::fs::read_head(path, kHeadBytes);
  if (!head) return info;
  // The cut at kHeadBytes can split a character, so the decoding must tolerate broken sequences.
  // `body` and the parser view this string, which has to outlive them.
  std::string text = base::utf8::decode_lossy(*head);
  std::string_view body = skip_front_matter(text);

  // One buffer serves title and paragraph, since Markdown headings and paragraphs do not nest in
  // each other.
  std::string buffer;
  bool in_paragraph = false;
  bool in_title = false;
  std::optional<std::string> paragraph;
  markdown::Parser parser(body);
  while (const markdown::Event* e = parser.next()) {
    bool collecting = in_paragraph || in_title;
    switch (e->kind) {
      case markdown::Kind::Start:
        if (e->tag == markdown::Tag::Paragraph) {
          buffer.clear();
          in_paragraph = !paragraph;
        } else if (e->tag == markdown::Tag::Heading) {
          buffer.clear();
          in_title = e->level == 1 && !info.title;
        }
        break;
      case markdown::Kind::End:
        if (e->tag == markdown::Tag::Paragraph && in_paragraph) {
          // A paragraph without text leaves `paragraph` unset, so the next one is tried. A level-1
          // heading is taken even when empty.
          if (!buffer.empty()) paragraph = buffer;
          in_paragraph = false;
        } else if (e->tag == markdown::Tag::Heading && in_title) {
          info.title = buffer;
          in_title = false;
        }
        break;
      case markdown::Kind::Text:
      case markdown::Kind::Code:
        if (collecting) buffer += e->text;
        break;
      case markdown::Kind::SoftBreak:
      case markdown::Kind::HardBreak:
        // A line break inside the text becomes a space, so "one" and "two" on separate lines do
        // not run together.
        if (collecting) buffer += ' ';
        break;
      default: break;
    }
    if (info.title && paragraph) break;
  }
  if (paragraph) {
    uint64_t end = 0;
    // Steps by characters while `end` counts bytes: 100 two-byte characters are cut at byte 160,
    // never inside one.
    for (size_t n = 0; n < kExcerptChars && end < paragraph->size(); ++n)
      end = base::utf8::next_boundary(*paragraph, end);
    info.excerpt = paragraph->substr(0, end);
  }
  return info;
}

}  // namespace pennet_doc::tree
