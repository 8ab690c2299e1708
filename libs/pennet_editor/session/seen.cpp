// Seen copies: the text of each note as the user last had it, and the lines changed since.
#include <algorithm>

#include "base/fs.h"
#include "base/hash.h"
#include "base/log.h"
#include "base/utf8.h"
#include "diff/diff.h"
#include "pennet_doc/draft.h"
#include "pennet_doc/merge.h"
#include "pennet_editor/session.h"

namespace pennet_editor::session {

namespace {

// Notes open up to 8 MiB but may grow while edited; a copy far beyond that is not one of ours.
constexpr uint64_t kReadLimit = uint64_t{64} << 20;
constexpr base::Nanos kDiffBudget = 100 * base::kMillisecond;

}  // namespace

std::optional<std::string> seen_dir() {
  auto app = pennet_doc::draft::app_dir();
  if (!app) return std::nullopt;
  return base::fs::join(*app, "seen");
}

std::string seen_path(std::string_view seen_folder, std::string_view note) {
  return base::fs::join(seen_folder, base::hex16(base::fnv1a(note)) + ".md");
}

std::optional<std::string> last_seen(std::string_view note) {
  auto dir = seen_dir();
  if (!dir) return std::nullopt;
  auto text = base::fs::read_file(seen_path(*dir, note), kReadLimit);
  if (!text || !base::utf8::is_valid(*text)) return std::nullopt;
  return std::move(*text);
}

void keep_seen(std::string_view note, std::string_view text) {
  auto dir = seen_dir();
  if (!dir) return;
  if (auto old = last_seen(note); old && *old == text) return;
  base::fs::AtomicOptions options;
  options.mode = 0600;
  auto written = base::fs::create_dirs(*dir).and_then(
      [&] { return base::fs::atomic_write(seen_path(*dir, note), text, options); });
  if (!written)
    base::log::get("pennet_editor::session")
        ->warn("could not keep a seen copy of {}: {}", note, written.error().to_string());
}

std::vector<Range> changed_lines(std::string_view seen, std::string_view text, const base::Clock& clock) {
  const diff::Deadline deadline{clock, clock.now().saturating_add(kDiffBudget)};
  // Lines end at '\n' only, for the diff and for the line starts alike, so both count the same lines: a
  // lone '\r' stays inside its line.
  const auto old_lines = pennet_doc::merge::split_lines(seen);
  const auto new_lines = pennet_doc::merge::split_lines(text);
  const auto ops = diff::diff(old_lines, new_lines, deadline);

  std::vector<uint64_t> starts;
  starts.reserve(new_lines.size() + 1);
  starts.push_back(0);
  for (std::string_view line : new_lines)
    if (line.back() == '\n') starts.push_back(starts.back() + line.size());
  const uint64_t size = text.size();
  auto start_of = [&](uint64_t line) { return line < starts.size() ? std::min(starts[line], size) : size; };

  std::vector<Range> out;
  for (const diff::Op& op : ops) {
    Range r;
    switch (op.tag) {
      case diff::Tag::Equal: continue;
      case diff::Tag::Delete: r = {start_of(op.new_start), start_of(op.new_start + 1)}; break;
      case diff::Tag::Insert:
      case diff::Tag::Replace: r = {start_of(op.new_start), start_of(op.new_end)}; break;
    }
    if (r.end > r.start && text[r.end - 1] == '\n') --r.end;
    if (!out.empty() && out.back().end + 1 >= r.start) out.back().end = std::max(out.back().end, r.end);
    else out.push_back(r);
  }
  return out;
}

}  // namespace pennet_editor::session
