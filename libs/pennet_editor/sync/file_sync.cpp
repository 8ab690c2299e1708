// FileSync: outside changes, autosave and recovery drafts of one open note.
#include <utility>

#include "base/fs.h"
#include "base/quote.h"
#include "base/utf8.h"
#include "pennet_doc/draft.h"
#include "pennet_doc/file.h"
#include "pennet_editor/state.h"
#include "pennet_editor/sync.h"

namespace pennet_editor::sync {

namespace {

std::vector<state::Edit> document_edits(std::vector<pennet_doc::merge::Edit> edits) {
  std::vector<state::Edit> out;
  out.reserve(edits.size());
  for (auto& e : edits) out.push_back({e.start, e.end, std::move(e.text)});
  return out;
}

// The file name for messages: the last component, invalid UTF-8 replaced.
std::string display_name(std::string_view path) { return base::utf8::decode_lossy(base::fs::file_name(path)); }

}  // namespace

std::string debug(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::Kind::Recovered: return "Recovered";
    case Outcome::Kind::Merged: return "Merged";
    case Outcome::Kind::Problem: break;
  }
  return "Problem(" + base::quoted(outcome.message) + ")";
}

std::optional<Stamp> read_stamp(std::string_view path) {
  const auto meta = base::fs::metadata(path);
  if (!meta) return std::nullopt;
  return Stamp{meta->size, meta->mtime_sec, meta->mtime_nsec};
}

Opening FileSync::open(std::string path, std::string disk, std::optional<std::string> drafts,
                       const base::Clock& clock) {
  Opening out;
  FileSync& s = out.sync;
  s.stamp = read_stamp(path);
  s.path = std::move(path);
  s.base = disk;
  s.drafts = std::move(drafts);
  s.clock = &clock;
  out.text = std::move(disk);
  if (!s.drafts) return out;
  auto draft = pennet_doc::draft::read(*s.drafts, s.path);
  if (!draft) {
    out.outcome = Outcome::problem(draft.error().to_string());
    return out;
  }
  if (!*draft) return out;
  if ((*draft)->text == out.text) {
    s.remove_draft();
    return out;
  }
  pennet_doc::Recovery recovery = pennet_doc::draft::recover(**draft, out.text, clock);
  s.conflicts = std::move(recovery.conflicts);
  s.changed_at = clock.now().saturating_sub(base::kSecond);
  out.text = std::move(recovery.text);
  out.outcome = Outcome::recovered();
  return out;
}

std::optional<Outcome> FileSync::check(state::Document& doc, bool force) {
  // The merge's budget starts with the check, so the read counts against it too.
  const base::Instant until = clock->now().saturating_add(kMergeBudget);
  const std::optional<Stamp> now_stamp = read_stamp(path);
  if (now_stamp && !force && stamp && *now_stamp == *stamp) return std::nullopt;
  auto disk = pennet_doc::file::read(path);
  if (!disk) {
    (void)keep_draft(doc.text());
    return Outcome::problem(display_name(path) + ": " + disk.error().to_string() +
                            ". Your writing is kept in a recovery draft.");
  }
  stamp = now_stamp;
  if (disk->text == base) return std::nullopt;
  pennet_doc::MergeOutput merged = pennet_doc::merge::merge(base, doc.text(), disk->text, *clock, until);
  doc.apply_external(document_edits(std::move(merged.edits)));
  set_base(std::move(disk->text));
  conflicts = std::move(merged.conflicts);
  merged_at = doc.revision();
  if (doc.text() != base && !changed_at) changed_at = clock->now();
  if (!conflicts.empty()) {
    (void)draft_document(doc);
    return std::nullopt;
  }
  return Outcome::merged();
}

std::optional<Outcome> FileSync::autosave(state::Document& doc, bool force) {
  if (!changed_at) return std::nullopt;
  if (!force) {
    const base::Instant now = clock->now();
    if (now < *changed_at || now.saturating_since(*changed_at) < base::kSecond) return std::nullopt;
  }
  if (doc.text() == base) {
    changed_at.reset();
    remove_draft();
    return std::nullopt;
  }
  if (!conflicts.empty()) return draft_document(doc);
  auto written = write_file(doc.text());
  if (written) return std::nullopt;
  auto disk = pennet_doc::file::read(path);
  if (disk && disk->text != base) {
    // Another program changed the file since it was last read: merge that in and save once more.
    std::optional<Outcome> merged = check(doc, true);
    if (conflicts.empty() && doc.text() != base && !write_file(doc.text())) (void)keep_draft(doc.text());
    return merged;
  }
  (void)keep_draft(doc.text());
  return Outcome::problem("Couldn't save: " + written.error().to_string());
}

void FileSync::use_theirs(state::Document& doc) {
  std::vector<state::Edit> edits;
  if (doc.revision() == merged_at) {
    edits.reserve(conflicts.size());
    for (auto& c : conflicts) edits.push_back({c.start, c.end, std::move(c.theirs)});
  } else {
    edits = document_edits(pennet_doc::merge::merge(doc.text(), doc.text(), base, *clock).edits);
  }
  doc.apply_external(std::move(edits));
  conflicts.clear();
  changed_at = clock->now().saturating_sub(base::kSecond);
}

void FileSync::keep_mine() {
  conflicts.clear();
  changed_at = clock->now().saturating_sub(base::kSecond);
}

void FileSync::moved(std::string new_path) {
  remove_draft();
  path = std::move(new_path);
  stamp = read_stamp(path);
}

std::optional<Outcome> FileSync::keep_draft(std::string_view text) {
  if (!drafts) return std::nullopt;
  if (auto r = pennet_doc::draft::write(*drafts, path, base, text); !r)
    return Outcome::problem("Couldn't write a recovery draft: " + r.error().to_string());
  return std::nullopt;
}

base::Result<void> FileSync::write_file(std::string_view text) {
  if (auto r = pennet_doc::file::save(path, base, text); !r) return r;
  set_base(std::string(text));
  stamp = read_stamp(path);
  changed_at.reset();
  remove_draft();
  return {};
}

void FileSync::set_base(std::string text) {
  base = std::move(text);
  ++base_version;
}

void FileSync::remove_draft() {
  drafted.reset();
  if (drafts) (void)pennet_doc::draft::remove(*drafts, path);
}

// The draft of the document's text, skipped while the one on disk was written from the same revision and
// base: with conflicts pending every tick asks for it, and a note may be megabytes long.
std::optional<Outcome> FileSync::draft_document(const state::Document& doc) {
  const Drafted now{doc.revision(), base_version};
  if (drafted == now) return std::nullopt;
  std::optional<Outcome> failed = keep_draft(doc.text());
  if (!failed && drafts) drafted = now;
  return failed;
}

}  // namespace pennet_editor::sync
