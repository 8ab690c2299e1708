// The notes-folder scan: a folder's notes and subfolders as a tree with each note's title, first
// line and modification time, plus the helpers the sidebar builds its rows with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.h"

namespace pennet_doc {

// A file's modification time: seconds since the Unix epoch and nanoseconds below one second.
struct FileTime {
  int64_t sec = 0;
  uint32_t nsec = 0;

  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// The facts of one note shown beside its name.
struct DocInfo {
  std::optional<std::string> title;  // the text of the first level-1 heading
  std::string excerpt;               // the first 80 characters of the first paragraph with text
  std::optional<FileTime> modified;

  friend bool operator==(const DocInfo&, const DocInfo&) = default;
};

// One folder (with children, never empty) or note (with info) of a scanned tree.
struct Node {
  std::string name;  // the file name as UTF-8, invalid sequences replaced
  std::string path;  // the parent's path joined with the file name as listed
  std::optional<std::vector<Node>> children;
  std::optional<DocInfo> info;

  friend bool operator==(const Node&, const Node&) = default;
};

// A scanned notes folder.
struct Tree {
  std::string root;         // canonical absolute path of the folder
  std::vector<Node> nodes;  // sorted: folders first, then by lower-cased name, then listing order
  bool truncated = false;   // something was left out because a limit was reached

  friend bool operator==(const Tree&, const Tree&) = default;
};

namespace tree {

inline constexpr uint64_t kMaxDepth = 12;  // folder levels listed below the root
inline constexpr uint64_t kMaxFolders = 20000;
inline constexpr uint64_t kMaxNotes = 5000;
inline constexpr uint64_t kHeadBytes = 8192;  // what a note's facts are read from
inline constexpr size_t kExcerptChars = 80;

// One visible row of a flattened tree.
struct Line {
  std::string name;
  std::string path;
  std::optional<DocInfo> info;
  uint64_t depth = 0;
  bool folder = false;
  bool expanded = false;

  friend bool operator==(const Line&, const Line&) = default;
};

// The running state of one scan: facts to reuse by note path, the counts that bound it, and whether a
// limit left something out.
struct Walk {
  std::unordered_map<std::string, DocInfo> reuse;
  uint64_t folders = 0;
  uint64_t notes = 0;
  bool truncated = false;
};

// Scans a folder. Notes of `previous` whose modification time is unchanged keep their facts unread.
// Fails with "Cannot locate this folder" or "Cannot read this folder" (the system's error as cause).
base::Result<Tree> scan(std::string_view folder, const Tree* previous = nullptr);

// The note a scan of the folder would pick first: the top level's first note in the tree's order, else
// the first note of each folder in turn, depth first. Walks lazily and stops there, reading no note; it
// agrees with the full scan unless that scan would be cut short by its limits. None when there is no note
// or the folder cannot be read.
std::optional<std::string> first_note(std::string_view folder);

// Whether the path's last component names a note: extension "md" or "markdown", any ASCII case.
bool is_document(std::string_view path);

// The folders from the path's parent up to (without) the root, deepest first; empty when the path does
// not lie under the root.
std::vector<std::string> folders_to(std::string_view root, std::string_view path);

// Appends the visible rows of `nodes` at `depth`: each node, and the children of expanded folders.
void flatten_lines(const std::vector<Node>& nodes, uint64_t depth, const std::unordered_set<std::string>& expanded,
                   std::vector<Line>& out);

// Every note of a tree, at any level, by path.
std::unordered_map<std::string, DocInfo> cache_doc_infos(const Tree& previous);

// Lists one folder whose entries lie at depth + 1; a folder that cannot be listed yields nothing.
std::vector<Node> walk_folder(const std::string& folder, uint64_t depth, Walk& walk);

// Reads a note's title and excerpt from its first 8192 bytes (front matter skipped). A note that cannot
// be read gives no title and an empty excerpt.
DocInfo read_doc_info(const std::string& path, std::optional<FileTime> modified);

}  // namespace tree
}  // namespace pennet_doc
