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

constexpr std::string_view kCouldNotSave = "Couldn't save: ";
constexpr std::string_view kCouldNotDraft = "Couldn't write a recovery draft: ";
constexpr std::string_view kKeptInDraft = ". Your writing is kept in a recovery draft.";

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

bool about_saving(const Outcome& outcome) {
  const std::string_view m = outcome.message;
  return outcome.kind == Outcome::Kind::Problem &&
         (m.starts_with(kCouldNotSave) || m.starts_with(kCouldNotDraft) || m.ends_with(kKeptInDraft));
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
  s.unsettled_since = clock.now();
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
  if (!s.conflicts.empty()) s.agreed = std::move((*draft)->base);
  s.changed_at = clock.now().saturating_sub(base::kSecond);
  out.text = std::move(recovery.text);
  out.outcome = Outcome::recovered();
  return out;
}

std::optional<Outcome> FileSync::check(state::Document& doc, bool force) {
  // The merge's budget starts with the check, so the read counts against it too.
  const base::Instant until = clock->now().saturating_add(kMergeBudget);
  const std::optional<Stamp> now_stamp = read_stamp(path);
  const bool same = now_stamp && stamp && *now_stamp == *stamp;
  // An unchanged stamp is trusted once it has settled. Until then one read is enough, the first one a
  // settling time after the stamp was taken: a write sharing the stamp's time is on disk by then, and any
  // later write changes the stamp. Reading at every check till then would read a long note again every
  // second while its writer types (each save takes a new stamp).
  const bool settled = unsettled_since && clock->now().saturating_since(*unsettled_since) >= kStampSettle;
  if (same && !force && (!unsettled_since || !settled)) return std::nullopt;
  step(Step::Stamped);
  auto disk = pennet_doc::file::read(path);
  if (!disk) {
    const std::string why = display_name(path) + ": " + disk.error().to_string();
    // A note saved past the size limit cannot be read back, but while its stamp is the save's own the file
    // holds what was saved and the next save follows as usual: a draft of megabytes at every tick would
    // only stall the window.
    if (disk.error().kind() == base::ErrorKind::TooLarge && same) return Outcome::problem(why);
    // Checks come every tick while the file cannot be read; the draft is written once per revision.
    if (std::optional<Outcome> failed = draft_document(doc)) return failed;
    // The draft's sentence closes the reason's, unless the reason closes itself.
    return Outcome::problem(why + std::string(kKeptInDraft.substr(why.ends_with('.') ? 1 : 0)));
  }
  step(Step::Read);
  // A stamp is trusted once the file was read under it long enough after it was taken that a later write
  // cannot share its time.
  if (!same) unsettled_since = clock->now();
  else if (settled) unsettled_since.reset();
  stamp = now_stamp;
  if (disk->text == base) return std::nullopt;
  pennet_doc::MergeOutput merged =
      pennet_doc::merge::merge(agreed ? *agreed : base, doc.text(), disk->text, *clock, until);
  doc.apply_external(document_edits(std::move(merged.edits)));
  conflicts = std::move(merged.conflicts);
  if (conflicts.empty()) agreed.reset();
  else if (!agreed) agreed = std::move(base);
  set_base(std::move(disk->text));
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
  return Outcome::problem(std::string(kCouldNotSave) + written.error().to_string());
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
  agreed.reset();
  changed_at = clock->now().saturating_sub(base::kSecond);
}

void FileSync::keep_mine() {
  conflicts.clear();
  agreed.reset();
  changed_at = clock->now().saturating_sub(base::kSecond);
}

void FileSync::moved(std::string new_path) {
  remove_draft();
  path = std::move(new_path);
  stamp = read_stamp(path);
  unsettled_since = clock->now();
}

std::optional<Outcome> FileSync::keep_draft(std::string_view text) {
  if (!drafts) return std::nullopt;
  if (auto r = pennet_doc::draft::write(*drafts, path, agreed ? *agreed : base, text); !r)
    return Outcome::problem(std::string(kCouldNotDraft) + r.error().to_string());
  return std::nullopt;
}

base::Result<void> FileSync::write_file(std::string_view text) {
  step(Step::SaveStarted);
  auto saved = pennet_doc::file::save(path, base, text, [&](base::fs::WriteStage stage) {
    switch (stage) {
      case base::fs::WriteStage::Create: step(Step::FirstCompared); break;
      case base::fs::WriteStage::Write: step(Step::Created); break;
      case base::fs::WriteStage::Flush: step(Step::Written); break;
      case base::fs::WriteStage::Rename: step(Step::LastCompared); break;
      case base::fs::WriteStage::FlushDir: step(Step::Renamed); break;
    }
    return false;
  });
  if (!saved) return base::fail(std::move(saved).error());
  set_base(std::string(text));
  // The stamp of the file as written, not as found now: a write after the rename must show as a change.
  stamp = Stamp{saved->size, saved->mtime_sec, saved->mtime_nsec};
  unsettled_since = clock->now();
  changed_at.reset();
  ++saves;
  remove_draft();
  step(Step::Saved);
  return {};
}

void FileSync::step(Step point) {
  if (at_step) at_step(point);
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
