// Note names and link paths: pure helpers over text and paths, plus the Trash.
#include <mutex>

#include "base/env.h"
#include "base/fs.h"
#include "base/process.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_editor/session.h"

namespace pennet_editor::session {

namespace {

// Turns a note's text into a title, a title into a file name, and a path into a link or a short
// display form, and sends files to the Trash. The text and path helpers compare paths component by
// component, so doubled slashes do not matter. Only the Trash keeps state: one handler for the
// whole process, guarded by a mutex, which must be installed before trash() can succeed anywhere
// but on macOS.
bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::optional<std::string> title_of(std::string_view text) {
  std::string_view line;
  bool found = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view l = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!base::unicode::trim_white_space(l).empty()) {
      line = base::unicode::trim_white_space(l);
      found = true;
      break;
    }
  }
  // The search stops at the first non-blank line, so "# \nSecond" has no title: a line of bare
  // marks does not pass the turn to the next one.
  if (!found) return std::nullopt;

  size_t lead = 0;
  while (lead < line.size() && (line[lead] == '#' || line[lead] == '>' || line[lead] == ' ')) ++lead;
  line.remove_prefix(lead);
  // The task markers must be tried before the plain "- ", which also matches them and would leave
  // the "x" of "- [x] Buy milk" in the title. One marker goes, so "- - twice" gives "- twice".
  if (starts(line, "- [ ] ") || starts(line, "- [x] ")) line.remove_prefix(6);
  else if (starts(line, "- ") || starts(line, "* ")) line.remove_prefix(2);

  std::string kept;
  // These marks go wherever they stand, even inside a word: "my_file" becomes "myfile".
  for (char c : line)
    if (c != '[' && c != ']' && c != '_' && c != '~' && c != '*' && c != '`') kept.push_back(c);
  std::string_view title = base::unicode::trim_white_space(kept);
  if (title.empty()) return std::nullopt;
  return std::string(title);
}

std::string slug(std::string_view title) {
  std::string out;
  size_t chars = 0;  // characters in `out`; every one appended is counted
  // After this no invalid byte is left to decode; the replacement character is neither letter nor
  // digit, so it acts as a separator.
  const std::string text = base::utf8::decode_lossy(title);
  for (uint64_t i = 0; i < text.size();) {
    const auto d = base::utf8::decode(text, i);
    i += d.length;
    if (base::unicode::is_alphabetic(d.cp) || base::unicode::is_numeric(d.cp)) {
      const auto lower = base::unicode::to_lower(d.cp);
      for (uint8_t k = 0; k < lower.count; ++k) base::utf8::append(out, lower.cps[k]);
      chars += lower.count;
    } else if (!out.empty() && out.back() != '-') {
      out.push_back('-');
      ++chars;
    }
    // Tested after each append, so 59 characters still admit one more and the usual limit is 60. A
    // last letter whose lower case is two characters makes it 61. Characters are counted, not
    // bytes.
    if (chars > 59) break;
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  if (out.empty()) return "untitled";
  return out;
}

std::string free_name(std::string_view folder, std::string_view slug, const std::optional<std::string_view>& current) {
  const PathEq eq;
  for (uint64_t i = 1;; ++i) {
    std::string name = i == 1 ? std::string(slug) + ".md" : std::string(slug) + "-" + std::to_string(i) + ".md";
    std::string candidate = base::fs::join(folder, name);
    // Must come before the lookup, which would find the note's own file and push it on to the next
    // number.
    if (current && eq(candidate, *current)) return candidate;
    // Anything whose metadata cannot be read counts as free, as a failed lookup cannot be taken.
    if (!base::fs::symlink_metadata(candidate)) return candidate;
  }
}

// The base is the folder the link starts from, not the note itself. From /n/a/b to /m/x.md only
// the root is shared, so three ".." precede "m/x.md".
std::string relative_link(std::string_view base, std::string_view target) {
  const auto from = base::fs::components(base);
  const auto to = base::fs::components(target);
  size_t shared = 0;
  while (shared < from.size() && shared < to.size() && from[shared] == to[shared]) ++shared;

  std::string joined;
  auto add = [&](std::string_view part) {
    if (!joined.empty()) joined.push_back('/');
    joined.append(part);
  };
  for (size_t i = shared; i < from.size(); ++i) add("..");
  for (size_t i = shared; i < to.size(); ++i) add(to[i] == "/" ? std::string("/") : base::utf8::decode_lossy(to[i]));

  // Spaces, and the brackets that would end a link's destination or be read as one, are percent-encoded.
  std::string out;
  for (char c : joined) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '(': out += "%28"; break;
      case ')': out += "%29"; break;
      case '<': out += "%3C"; break;
      case '>': out += "%3E"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string tilde(std::string_view path) {
  auto home = base::env("HOME");
  // An empty or non-UTF-8 HOME names no folder to shorten.
  if (home && !home->empty() && base::utf8::is_valid(*home) && base::fs::starts_with(path, *home)) {
    // Rebuilding from components tidies the spelling: with HOME=/home/a, "/home//a/./b" becomes
    // "~/b". Matching whole components keeps /home/ab from counting as inside /home/a.
    const auto parts = base::fs::components(path);
    const size_t skip = base::fs::components(*home).size();
    if (parts.size() == skip) return "~";
    std::string out = "~";
    for (size_t i = skip; i < parts.size(); ++i) {
      out.push_back('/');
      out += base::utf8::decode_lossy(parts[i]);
    }
    return out;
  }
  return base::utf8::decode_lossy(path);
}

namespace {

std::mutex& trash_mutex() {
  static std::mutex m;
  return m;
}

// Access only while holding trash_mutex().
TrashHandler& trash_handler() {
  static TrashHandler h;
  return h;
}

constexpr const char* kTrashFailed = "Couldn't move it to the Trash";

}  // namespace

void set_trash_handler(TrashHandler handler) {
  std::lock_guard lock(trash_mutex());
  trash_handler() = std::move(handler);
}

base::Result<void> trash(std::string_view path) {
#if defined(__APPLE__)
  auto exit = base::process::run({"/usr/bin/trash", std::string(path)});
  if (!exit) return base::fail(exit.error());
  if (!exit->success()) return base::fail(kTrashFailed);
  return {};
#else
  // The handler is copied under the lock and called after its release, so a slow handler blocks
  // nobody and one that calls set_trash_handler() does not deadlock.
  TrashHandler handler;
  {
    std::lock_guard lock(trash_mutex());
    handler = trash_handler();
  }
  if (!handler) return base::fail(base::Error(kTrashFailed).caused_by("no Trash is available"));
  if (auto r = handler(path); !r) return base::fail(base::Error(kTrashFailed).caused_by(r.error()));
  return {};
#endif
}

}  // namespace pennet_editor::session
