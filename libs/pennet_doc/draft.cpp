/*
 * Picks the program's own folder from environment variables and keeps one JSON recovery file per
 * note path in the folder the caller passes. The writing, reading and removing calls share no
 * state: each derives the file name afresh from folder and note, so they meet only when given the
 * same bytes for both. What write serialises, parse decodes, and read checks version, path and
 * sizes before handing a draft out. recover then merges such a draft with the current disk text
 * and touches no file. Migration changes what app_dir answers, so a path taken before it may name
 * a folder that has moved.
 */
#include "pennet_doc/draft.h"

#include <array>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/env.h"
#include "base/fs.h"
#include "base/hash.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_doc/file.h"

namespace pennet_doc::draft {

namespace {

// Drafts hold two texts of a note, each at most the open limit; escapes can swell a byte to six.
constexpr uint64_t kReadLimit = 2 * 6 * file::kOpenLimit + 4096;

// Both are joined strings only; neither folder need exist.
struct SupportFolders {
  std::string fresh;
  std::string old;
};

// The new and the older application's support folders, or none without a home.
std::optional<SupportFolders> support_folders() {
#if defined(__APPLE__)
  auto home = base::env("HOME");
  if (!home) return std::nullopt;
  std::string parent = base::fs::join(*home, "Library/Application Support");
#else
  std::string parent;
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
  if (auto xdg = base::env("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/') {
    parent = *xdg;
  } else {
    auto home = base::env("HOME");
    // An empty HOME counts as none, as it gives no absolute folder to build on.
    if (!home || home->empty()) return std::nullopt;
    parent = base::fs::join(*home, ".local/share");
  }
#endif
  return SupportFolders{base::fs::join(parent, "Pennet"), base::fs::join(parent, "Kallo")};
}

// Makes the readable part of a draft's name. It may be empty or shared by several notes, since the
// hash in draft_path tells them apart.
std::string stem_of(std::string_view note) {
  auto parts = base::fs::components(note);
  if (parts.empty() || parts.back() == "/" || parts.back() == "..") return "";
  std::string_view name = parts.back();
  size_t dot = name.rfind('.');
  // Only the last extension goes, so "archive.tar.md" becomes "archivetar" once the other dot is
  // dropped below. A dot in first place starts a hidden name, not an extension.
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  std::string text = base::utf8::decode_lossy(name);
  std::string out;
  size_t kept = 0;
  // The limit counts characters, not bytes: 32 kept letters can take up to 128 bytes of UTF-8.
  // Bytes that were not UTF-8 have become U+FFFD, which is neither letter nor digit and so drops
  // out.
  for (uint64_t i = 0; i < text.size() && kept < 32;) {
    auto d = base::utf8::decode(text, i);
    if (base::unicode::is_alphabetic(d.cp) || base::unicode::is_numeric(d.cp)) {
      out.append(text, i, d.length);
      ++kept;
    }
    i += d.length;
  }
  return out;
}

// nlohmann prefixes its messages with "[json.exception.name.id] ".
std::string json_message(const std::exception& e) {
  std::string what = e.what();
  if (!what.empty() && what[0] == '[') {
    size_t end = what.find("] ");
    if (end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

base::Error shape_error(std::string message) { return base::Error(std::move(message), base::ErrorKind::InvalidInput); }

// The type is tested first because get would throw on any other type, and parse calls this outside
// its try block.
base::Result<std::string> string_field(const nlohmann::json& v) {
  if (!v.is_string())
    return base::fail(shape_error(std::string("invalid type: ") + v.type_name() + ", expected a string"));
  return v.get<std::string>();
}

// Accepts whole numbers from 0 to 4294967295. A float such as 1.0 is refused as a wrong type, even
// when its value is whole.
base::Result<uint32_t> version_field(const nlohmann::json& v) {
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0)) {
    uint64_t n = v.get<uint64_t>();
    if (n <= UINT32_MAX) return static_cast<uint32_t>(n);
    return base::fail(shape_error("invalid value: integer `" + std::to_string(n) + "`, expected u32"));
  }
  // Only negative integers get this far; a version of -1 is reported here.
  if (v.is_number_integer())
    return base::fail(shape_error("invalid value: integer `" + std::to_string(v.get<int64_t>()) + "`, expected u32"));
  return base::fail(shape_error(std::string("invalid type: ") + v.type_name() + ", expected u32"));
}

// The order is part of the format: parse reads an array by these positions, taking the version
// from index 0 and the strings from 1 to 3.
constexpr std::array<const char*, 4> kFields = {"version", "path", "base", "text"};
// An extra key, written only for a note path that is not UTF-8: the path's bytes in hexadecimal.
constexpr const char* kPathBytes = "path_bytes";

std::string hex_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: as a signed char, a byte such as 0xff would be negative and index
  // outside the digits.
  for (unsigned char c : bytes) {
    out.push_back("0123456789abcdef"[c >> 4]);
    out.push_back("0123456789abcdef"[c & 15]);
  }
  return out;
}

// Undoes hex_bytes, and takes capitals too: "2f" gives 2 * 16 + 15 = 47, a slash. An odd length or
// a foreign character, as in "2g", gives none; empty input gives an empty string.
std::optional<std::string> from_hex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// Parses a draft as the JSON reader's lenient form of the record: an object with the four keys once
// each in any order (other keys ignored), or an array of the four values in field order.
base::Result<Draft> parse(const std::string& data) {
  // Counts each key while parsing, because the finished object keeps one value per key and no
  // longer shows that "text" came twice.
  std::array<int, 4> seen{};
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(data, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
      // Depth 1 means a key of the outermost object, so a "text" nested inside an ignored key is
      // not counted.
      if (depth == 1 && event == nlohmann::json::parse_event_t::key) {
        for (size_t i = 0; i < kFields.size(); ++i)
          if (parsed == kFields[i]) ++seen[i];
      }
      return true;
    });
  } catch (const std::exception& e) {
    return base::fail(shape_error(json_message(e)));
  }
  // These point into doc, which must stay alive and unchanged until the fields are copied out.
  std::array<const nlohmann::json*, 4> values{};
  if (doc.is_array()) {
    if (doc.size() != 4)
      return base::fail(
          shape_error("invalid length " + std::to_string(doc.size()) + ", expected struct Draft with 4 elements"));
    for (size_t i = 0; i < 4; ++i) values[i] = &doc[i];
  } else if (doc.is_object()) {
    for (size_t i = 0; i < kFields.size(); ++i) {
      if (seen[i] > 1) return base::fail(shape_error(std::string("duplicate field `") + kFields[i] + "`"));
      auto it = doc.find(kFields[i]);
      if (it == doc.end()) return base::fail(shape_error(std::string("missing field `") + kFields[i] + "`"));
      values[i] = &*it;
    }
  } else {
    return base::fail(shape_error(std::string("invalid type: ") + doc.type_name() + ", expected struct Draft"));
  }
  Draft d;
  auto version = version_field(*values[0]);
  if (!version) return base::fail(std::move(version).error());
  d.version = *version;
  std::string* texts[] = {&d.path, &d.base, &d.text};
  for (size_t i = 0; i < 3; ++i) {
    auto s = string_field(*values[i + 1]);
    if (!s) return base::fail(std::move(s).error());
    *texts[i] = std::move(*s);
  }
  // Only the object form can carry the exact bytes. They replace the readable path, so that read
  // compares the true one; without them the path stands as stored.
  if (doc.is_object()) {
    if (auto it = doc.find(kPathBytes); it != doc.end()) {
      auto hex = string_field(*it);
      if (!hex) return base::fail(std::move(hex).error());
      auto bytes = from_hex(*hex);
      if (!bytes) return base::fail(shape_error("invalid value: `path_bytes` is not hexadecimal"));
      d.path = std::move(*bytes);
    }
  }
  return d;
}

}  // namespace

std::optional<std::string> app_dir() {
  if (auto home = base::env("PENNET_HOME")) return *home;
  auto dirs = support_folders();
  if (!dirs) return std::nullopt;
  // Whatever sits at the new name decides the choice, whereas the old name counts only when it is
  // a folder.
  if (base::fs::symlink_metadata(dirs->fresh)) return dirs->fresh;
  if (base::fs::is_dir(dirs->old)) return dirs->old;
  return dirs->fresh;
}

std::optional<std::pair<std::string, std::string>> migrate_app_dir() {
  // With PENNET_HOME set, app_dir uses neither support folder, so neither is moved.
  if (base::env("PENNET_HOME")) return std::nullopt;
  auto dirs = support_folders();
  if (!dirs) return std::nullopt;
  if (base::fs::symlink_metadata(dirs->fresh)) return std::nullopt;
  if (!base::fs::is_dir(dirs->old)) return std::nullopt;
  // No-replace: a folder that appears at the new name meanwhile is never overwritten.
  if (!base::fs::rename_noreplace(dirs->old, dirs->fresh)) return std::nullopt;
  return std::pair{dirs->old, dirs->fresh};
}

std::optional<std::string> default_dir() {
  if (auto drafts = base::env("PENNET_DRAFTS")) return *drafts;
  auto app = app_dir();
  if (!app) return std::nullopt;
  return base::fs::join(*app, "drafts");
}

std::string draft_path(std::string_view dir, std::string_view note) {
  // The hash takes the path as spelled: "/notes//./n.md" and "/notes/n.md" get separate drafts,
  // though read treats them as the same note when comparing.
  return base::fs::join(dir, stem_of(note) + "-" + base::hex16(base::fnv1a(note)) + ".json");
}

base::Result<std::optional<Draft>> read(std::string_view dir, std::string_view note) {
  std::string path = draft_path(dir, note);
  const std::string too_large = "the recovery draft " + path + " holds more than a note can (" +
                                std::to_string(file::kOpenLimit >> 20) + " MiB); it was left in place";
  // For an open limit of 8 MiB the bound is 2 * 6 * 8 = 96 MiB plus 4096 bytes, enough for two
  // full texts with every byte escaped.
  auto data = base::fs::read_file(path, kReadLimit);
  if (!data) {
    // A missing file is a success holding an empty optional, so callers must test both the result
    // and its value.
    if (data.error().kind() == base::ErrorKind::NotFound) return std::optional<Draft>{};
    if (data.error().kind() == base::ErrorKind::TooLarge) return base::fail(too_large);
    return base::fail(std::move(data).error());
  }
  auto parsed = parse(*data);
  if (!parsed)
    return base::fail(
        std::move(parsed).error().wrap("the recovery draft " + path + " is unreadable; it was left in place"));
  // Comparing components lets different spellings of one path match, while a draft that merely
  // shares the file name is refused.
  auto ours = base::fs::components(note);
  auto theirs = base::fs::components(parsed->path);
  if (parsed->version != 1 || ours != theirs)
    return base::fail("the recovery draft " + path + " is for something else; it was left in place");
  // Taken back, such a text would be written as a note that can never be opened again.
  if (parsed->text.size() > file::kOpenLimit || parsed->base.size() > file::kOpenLimit) return base::fail(too_large);
  return std::optional<Draft>(std::move(*parsed));
}

base::Result<void> write(std::string_view dir, std::string_view note, std::string_view base, std::string_view text,
                         const std::function<bool(base::fs::WriteStage)>& fail_at) {
  if (!dir.empty()) {
    if (auto made = base::fs::create_dirs(dir); !made) return made;
  }
  std::string data;
  // dump throws when base or text is not valid UTF-8. That ends here as InvalidInput before the
  // draft file is touched, so an earlier draft survives.
  try {
    // The ordered type keeps insertion order; the plain one would sort the keys and put "base"
    // first.
    nlohmann::ordered_json record;
    record["version"] = 1;
    // JSON holds only Unicode text: a path that is not UTF-8 is stored readable, its bytes beside it.
    const bool utf8 = base::utf8::is_valid(note);
    record["path"] = utf8 ? std::string(note) : base::utf8::decode_lossy(note);
    record["base"] = std::string(base);
    record["text"] = std::string(text);
    if (!utf8) record[kPathBytes] = hex_bytes(note);
    data = record.dump();
  } catch (const std::exception& e) {
    return base::fail(json_message(e), base::ErrorKind::InvalidInput);
  }
  base::fs::AtomicOptions options;
  options.mode = 0600;
  options.full_flush = true;
  options.fail_at = fail_at;
  // A later draft of the same note lands on the same name and replaces the earlier one whole.
  return base::fs::atomic_write(draft_path(dir, note), data, options);
}

base::Result<void> remove(std::string_view dir, std::string_view note) {
  auto removed = base::fs::remove_file(draft_path(dir, note));
  if (!removed && removed.error().kind() == base::ErrorKind::NotFound) return {};
  return removed;
}

Recovery recover(const Draft& draft, std::string_view disk, const base::Clock& clock) {
  // The order is ancestor, ours, theirs. With base "x = 1", draft "x = 2" and disk "x = 3", the
  // text keeps 2 and the conflict offers 3; swapping the last two would favour the disk.
  MergeOutput merged = merge::merge(draft.base, draft.text, disk, clock);
  return Recovery{std::move(merged.text), std::string(disk), std::move(merged.conflicts)};
}

}  // namespace pennet_doc::draft
