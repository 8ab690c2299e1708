// The candidates of an opening and the headings read from them.
#include <unordered_set>

#include "base/fs.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/block.h"
#include "pennet_doc/outline.h"
#include "pennet_editor/view/quick.h"

namespace pennet_editor::view::quick {

std::string stem(std::string_view name) {
  const size_t dot = name.rfind('.');
  // The last dot of ".." is at index 1, so without its own test the name would be cut to ".".
  if (name == ".." || dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string last_component(std::string_view path) {
  const auto parts = base::fs::components(path);
  // The root and ".." name no file, so they give an empty string, which gather() then keeps as the
  // candidate's name.
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return {};
  return base::utf8::decode_lossy(parts.back());
}

// Comparing components rather than strings makes "/n/./a.md" equal to "/n/a.md".
bool same_path(std::string_view a, std::string_view b) { return base::fs::components(a) == base::fs::components(b); }

namespace {

// The note's folder below the root as "a/b", or the root's label when it lies in the root (or elsewhere).
std::string folder_label(std::string_view path, std::string_view root, std::string_view label) {
  auto parent = base::fs::components(path);
  if (!parent.empty()) parent.pop_back();
  const auto base = base::fs::components(root);
  // The size test has to come first, because std::equal reads base.size() elements from `parent`.
  // Equal sizes mean the note lies directly in the root or somewhere else entirely; both take the
  // root's label.
  if (parent.size() <= base.size() || !std::equal(base.begin(), base.end(), parent.begin())) return std::string(label);
  std::string out;
  // Only the components below the root are joined: with the root "/n", the note "/n/a/b/c.md" is
  // labelled "a/b".
  for (size_t i = base.size(); i < parent.size(); ++i) {
    if (!out.empty()) out += '/';
    out += parent[i];
  }
  return base::utf8::decode_lossy(out);
}

}  // namespace

void walk(const std::vector<pennet_doc::Node>& nodes, std::string_view root, std::string_view label,
          std::vector<Doc>& out) {
  for (const auto& node : nodes) {
    // A folder adds no candidate of its own, only those of the notes below it.
    if (node.children) {
      walk(*node.children, root, label, out);
      continue;
    }
    Doc d;
    d.path = node.path;
    // An empty title counts as no title, so the row falls back to the stem instead of showing a
    // blank name.
    if (node.info && node.info->title && !node.info->title->empty()) d.name = *node.info->title;
    else d.name = stem(node.name);
    d.folder = folder_label(node.path, root, label);
    if (node.info) d.modified = node.info->modified;
    out.push_back(std::move(d));
  }
}

std::vector<Doc> gather(const std::optional<Listed>& listed, const std::vector<std::string>& recent_files,
                        const std::function<std::string(std::string_view)>& tilde) {
  std::vector<Doc> docs;
  // The keys are built once here, so that matching the tree's notes does not split every recent
  // path again for each of them.
  std::vector<std::string> recent_keys;
  recent_keys.reserve(recent_files.size());
  for (const auto& r : recent_files) recent_keys.push_back(path_key(r));

  std::unordered_set<std::string> walked;
  if (listed && listed->tree) {
    walk(listed->tree->nodes, listed->root, listed->label, docs);
    for (auto& d : docs) {
      std::string key = path_key(d.path);
      // The search finds the first match, so a path listed twice among the recent files takes its
      // newest position.
      if (auto it = std::find(recent_keys.begin(), recent_keys.end(), key); it != recent_keys.end())
        d.recent = uint64_t(it - recent_keys.begin());
      // The key is moved away only now, after the search that reads it. The set is what keeps the
      // loop below from listing a tree note a second time.
      walked.insert(std::move(key));
    }
  }
  for (size_t k = 0; k < recent_files.size(); ++k) {
    if (walked.count(recent_keys[k])) continue;
    const std::string& path = recent_files[k];
    const auto meta = base::fs::metadata(path);
    if (!meta || meta->type != base::fs::FileType::Regular) continue;
    Doc d;
    // The position is the one in the full recent list, not among the files kept: if entry 0 no
    // longer exists, the next note still gets 1.
    d.recent = k;
    d.path = path;
    const std::string name = last_component(path);
    d.name = name.empty() ? std::string() : stem(name);
    const auto parts = base::fs::components(path);
    // A lone file name has no parent to show, so its folder label stays empty.
    if (parts.size() > 1) d.folder = tilde(base::fs::parent(path));
    d.modified = pennet_doc::FileTime{meta->mtime_sec, meta->mtime_nsec};
    docs.push_back(std::move(d));
  }
  return docs;
}

namespace {

// The first line of a paragraph without emphasis, link and code marks, at most 160 characters, trimmed.
std::string snippet_of(std::string_view body) {
  const size_t nl = body.find('\n');
  std::string_view line = body.substr(0, nl);
  // The carriage return belongs to a CRLF line end, so it is removed only when a newline was
  // found.
  if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < line.size() && chars < 160;) {
    const base::utf8::Decoded d = base::utf8::decode(line, i);
    const char c = line[i];
    // Marks are dropped without counting them, so the 160 are characters that remain. A multi-byte
    // character such as "é" is copied whole and counts once.
    if (!(d.length == 1 && (c == '*' || c == '[' || c == ']' || c == '_' || c == '`'))) {
      out.append(line.substr(i, d.length));
      ++chars;
    }
    i += d.length;
  }
  // Trimming comes after the cut, so blanks at either end have used up part of the 160.
  return std::string(base::unicode::trim_white_space(out));
}

}  // namespace

std::vector<Head> headings(std::string_view path, std::string_view text, std::string_view note) {
  const auto parsed = pennet_doc::block::parse_blocks(text, true);
  const auto& blocks = parsed.blocks;
  const auto items = pennet_doc::outline::outline(text, blocks);
  std::vector<Head> out;
  size_t k = 0;
  // Heading blocks and outline items are walked in step, the k-th heading block taking the k-th
  // item. This relies on the outline giving its items in block order, one per heading; the test on
  // `k` keeps the loop inside `items`.
  for (size_t b = 0; b < blocks.size() && k < items.size(); ++b) {
    if (blocks[b].kind != pennet_doc::BlockKind::Heading) continue;
    Head h;
    h.path = std::string(path);
    h.note = std::string(note);
    h.text = items[k].text;
    h.offset = items[k].offset;
    // Only the very next block counts. A code block, rule, table or further heading in between
    // leaves the snippet empty.
    if (b + 1 < blocks.size() && blocks[b + 1].kind == pennet_doc::BlockKind::Paragraph) {
      const auto& p = blocks[b + 1];
      h.snippet = snippet_of(text.substr(p.content_start, p.end - p.content_start));
    }
    out.push_back(std::move(h));
    ++k;
  }
  return out;
}

ReadList read_list(const std::vector<Doc>& docs, const std::optional<std::string>& folder_root,
                   const std::optional<std::string>& open_note) {
  ReadList list;
  for (const auto& d : docs) {
    // The limit counts the notes accepted, not the candidates looked at, so skipped ones do not
    // use it up.
    if (list.notes.size() >= kMaxRead) break;
    if (folder_root && !base::fs::starts_with(d.path, *folder_root)) continue;
    // The open note's headings arrive through `open_heads`, so reading its file as well would list
    // them twice.
    if (open_note && same_path(d.path, *open_note)) continue;
    list.notes.emplace_back(d.path, d.name);
  }
  return list;
}

std::vector<Head> read_headings(const ReadList& list, const std::atomic<bool>& stop) {
  // The open note's headings are taken before the flag is looked at, so even a read stopped at
  // once returns them.
  std::vector<Head> out = list.open_heads;
  for (const auto& [path, name] : list.notes) {
    // The flag only asks for a stop and guards no other data, so relaxed order is enough. It is
    // tested between notes: a note already begun is finished.
    if (stop.load(std::memory_order_relaxed)) break;
    const auto meta = base::fs::metadata(path);
    if (!meta || meta->size > kMaxReadBytes) continue;
    // read_file refuses anything but a regular file at once, so a FIFO never blocks the read.
    const auto text = base::fs::read_file(path, kMaxReadBytes);
    if (!text || !base::utf8::is_valid(*text)) continue;
    auto hs = headings(path, *text, name);
    out.insert(out.end(), std::make_move_iterator(hs.begin()), std::make_move_iterator(hs.end()));
  }
  return out;
}

}  // namespace pennet_editor::view::quick
