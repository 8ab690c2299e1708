// Document creation, the one edit primitive (apply), undo and redo, and the typing paths over it.
#include <algorithm>
#include <atomic>
#include <utility>

#include "base/unicode.h"
#include "base/utf8.h"
#include "pennet_editor/state.h"

namespace pennet_editor::state {
namespace {

using pennet_doc::Range;

std::uint64_t count(std::string_view text, std::string_view what) {
  std::uint64_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

bool has_white_space(std::string_view text) {
  for (std::uint64_t i = 0; i < text.size();) {
    const auto d = base::utf8::decode(text, i);
    if (base::unicode::is_white_space(d.cp)) return true;
    i += d.length;
  }
  return false;
}

Document::Document(std::string note, const base::Clock& clock) : text_(std::move(note)), clock_(&clock) {
  static std::atomic<std::uint64_t> serials{0};
  serial_ = ++serials;
  const std::string& text = text_.str();
  auto parsed = pennet_doc::block::parse_blocks(text, true);
  blocks_ = pennet_doc::BlockList(std::move(parsed.blocks));
  definitions_ = std::move(parsed.definitions);
  blanks_ = blank_rows(text, blocks_);
  find_title_block({0, 0, blocks_.size()});
  line_ending_ = 2 * count(text, "\r\n") > count(text, "\n") ? "\r\n" : "\n";
  anchor_ = head_ = blocks_.empty() ? 0 : blocks_.front().content_start;
}

void Document::apply(std::vector<Edit> edits, EditKind kind, std::optional<Offset> caret) {
  const base::Instant t1 = clock_->now();
  const Selection before{anchor_, head_};

  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
  std::vector<Change> changes;
  changes.reserve(edits.size());
  bool white_space = false;
  // Ranges apart from each other (the usual case: an outside change of many lines) are spliced in one pass
  // over the text; splicing them one by one would copy the whole text once per edit.
  bool apart = true;
  for (auto& e : edits) {
    const Offset start = clamp(e.start);
    // A reversed range would replace everything after start; callers never pass one, keep it empty.
    const Offset end = std::max(start, clamp(e.end));
    if (!changes.empty() && (end > changes.back().offset || start == changes.back().offset)) apart = false;
    white_space = white_space || has_white_space(e.text);
    changes.push_back(Change{text_.substr(start, end - start), e.text, start});
    if (!apart) break;
  }
  if (apart && changes.size() > 1) {
    const std::string& text = text_.str();
    std::string spliced;
    size_t size = text.size();
    for (const Change& c : changes) size = size - c.old_text.size() + c.new_text.size();
    spliced.reserve(size);
    Offset at = 0;
    for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
      spliced.append(text, at, c->offset - at);
      spliced.append(c->new_text);
      at = c->offset + c->old_text.size();
    }
    spliced.append(text, at, std::string::npos);
    text_ = pennet_doc::NoteText(std::move(spliced));
  } else {
    // Touching or overlapping ranges, each applied to the text the ones before it left.
    changes.clear();
    for (auto& e : edits) {
      const Offset start = clamp(e.start);
      const Offset end = std::max(start, clamp(e.end));
      white_space = white_space || has_white_space(e.text);
      changes.push_back(Change{text_.substr(start, end - start), e.text, start});
      text_.replace(start, end - start, e.text);
    }
  }
  reparse(t1, changes);

  if (caret) anchor_ = head_ = clamp(*caret);
  marked_.reset();
  const base::Instant t2 = clock_->now();

  history_.record(std::move(changes), kind, white_space, before, Selection{anchor_, head_}, t2);
}

void Document::reparse(base::Instant changed, const std::vector<Change>& changes) {
  const base::Instant t3 = clock_->now();
  if (changes.size() == 1) {
    const auto& c = changes.front();
    const auto replaced =
        pennet_doc::block::reparse(blocks_, definitions_, text_, c.offset, c.old_text, c.new_text.size());
    // The blank rows around the new blocks lie before the line of the first block kept after them; an edit
    // inside one line of a block leaves them where they were, only moved.
    const Offset through = replaced.in_line                    ? 0
                           : replaced.new_end < blocks_.size() ? blocks_[replaced.new_end].line_start + 1
                                                               : text_.size();
    update_blank_rows(blanks_, text_.to(through), blocks_, replaced, c.new_text.size() - c.old_text.size());
    find_title_block(replaced);
  } else {
    const std::string& text = text_.str();
    auto parsed = pennet_doc::block::parse_blocks(text, true);
    blocks_ = pennet_doc::BlockList(std::move(parsed.blocks));
    definitions_ = std::move(parsed.definitions);
    blanks_ = blank_rows(text, blocks_);
    title_block_.reset();
    find_title_block({0, 0, blocks_.size()});
  }
  last_parse_ = clock_->now().saturating_since(t3);
  ++revision_;
  Offset lowest = UINT64_MAX;
  std::vector<Shift>& shifts = shifts_[revision_ % shifts_.size()];
  shifts.clear();
  for (const Change& c : changes) {
    lowest = std::min(lowest, c.offset);
    shifts.push_back({c.offset, c.old_text.size(), c.new_text.size()});
  }
  changed_from_[revision_ % changed_from_.size()] = lowest;
  changed_at_ = changed;
}

Offset Document::changed_since(std::uint64_t revision) const {
  if (revision >= revision_) return UINT64_MAX;
  if (revision_ - revision > changed_from_.size()) return 0;
  Offset lowest = UINT64_MAX;
  for (std::uint64_t r = revision + 1; r <= revision_; ++r)
    lowest = std::min(lowest, changed_from_[r % changed_from_.size()]);
  return lowest;
}

std::optional<Offset> Document::map_since(std::uint64_t revision, Offset p) const {
  if (revision >= revision_) return p;
  if (revision_ - revision > shifts_.size()) return std::nullopt;
  for (std::uint64_t r = revision + 1; r <= revision_; ++r) {
    for (const Shift& s : shifts_[r % shifts_.size()]) {
      if (p >= s.at + s.removed) p = p - s.removed + s.inserted;
      else if (p >= s.at) p = s.at + s.inserted;
    }
  }
  return p;
}

void Document::find_title_block(const pennet_doc::block::Replaced& replaced) {
  // The first level-1 heading among blocks [from, to), if any.
  const auto first_title = [&](std::uint64_t from, std::uint64_t to) -> std::optional<std::uint64_t> {
    for (std::uint64_t k = from; k < to; ++k) {
      const pennet_doc::Block& b = blocks_[k];
      if (b.kind == pennet_doc::BlockKind::Heading && b.heading_level == 1) return k;
    }
    return std::nullopt;
  };
  const std::uint64_t was = title_block_.value_or(UINT64_MAX);
  // A title before the replaced blocks stays the title.
  if (was < replaced.first) return;
  if (const auto k = first_title(replaced.first, replaced.new_end)) {
    title_block_ = k;
  } else if (was == UINT64_MAX) {
    // No title before, and none among the new blocks.
  } else if (was >= replaced.old_end) {
    // A title after the replaced blocks moved with the blocks around it.
    title_block_ = was - replaced.old_end + replaced.new_end;
  } else {
    // The title was replaced and the new blocks hold none: the next one, if any, lies further on.
    title_block_ = first_title(replaced.new_end, blocks_.size());
  }
}

void Document::undo() {
  const Txn* txn = history_.undo();
  if (!txn) return;
  const base::Instant t = clock_->now();
  std::vector<Change> reverted;
  reverted.reserve(txn->changes.size());
  for (auto it = txn->changes.rbegin(); it != txn->changes.rend(); ++it) {
    text_.replace(it->offset, it->new_text.size(), it->old_text);
    reverted.push_back(Change{it->new_text, it->old_text, it->offset});
  }
  reparse(t, reverted);
  anchor_ = txn->before.anchor;
  head_ = txn->before.head;
}

void Document::redo() {
  const Txn* txn = history_.redo();
  if (!txn) return;
  const base::Instant t = clock_->now();
  for (const auto& c : txn->changes) text_.replace(c.offset, c.old_text.size(), c.new_text);
  reparse(t, txn->changes);
  anchor_ = txn->after.anchor;
  head_ = txn->after.head;
}

void Document::select(Selection selection) {
  anchor_ = clamp(selection.anchor);
  head_ = clamp(selection.head);
}

Offset Document::clamp(Offset p) const {
  // floor_boundary reads the byte at p and the ones before it.
  return clamp_offset(text_.to(p == UINT64_MAX ? p : p + 1), p);
}

void Document::insert(std::string_view typed) {
  if (!marked_ && type_in_table(typed)) return;
  const Range target = marked_ ? *marked_ : Range{std::min(anchor_, head_), std::max(anchor_, head_)};
  marked_.reset();
  if (!typed.empty() && target.start == target.end) {
    auto [before, after] = gap_padding(target.start);
    if (!before.empty() || !after.empty()) {
      const std::string converted = with_line_ending(line_ending_, typed);
      const Offset caret = target.start + before.size() + converted.size();
      apply({Edit{target.start, target.end, before + converted + after}}, EditKind::Typing, caret);
      return;
    }
  }
  replace(target.start, target.end, typed);
}

void Document::replace(Offset start, Offset end, std::string_view with) {
  std::string converted = with_line_ending(line_ending_, with);
  const Offset caret = start + converted.size();
  apply({Edit{start, end, std::move(converted)}}, EditKind::Typing, caret);
}

void Document::compose(std::optional<Range> range, std::string_view composing, std::optional<Range> selected) {
  Range target;
  if (marked_) {
    target = range ? *range : *marked_;
  } else {
    target = range ? *range : Range{std::min(anchor_, head_), std::max(anchor_, head_)};
    if (!composing.empty() && target.start == target.end) {
      const Offset s = target.start;
      auto [before, after] = gap_padding(s);
      if (!before.empty() || !after.empty()) {
        apply({Edit{s, s, before + after}}, EditKind::Typing, s + before.size());
        target = Range{s + before.size(), s + before.size()};
      }
    }
  }
  apply({Edit{target.start, target.end, std::string(composing)}}, EditKind::Typing, target.start + composing.size());
  // The edit was applied at the clamped start; the marked range follows it there.
  const Offset start = clamp(target.start);
  if (!composing.empty()) {
    marked_ = Range{start, start + composing.size()};
  } else {
    marked_.reset();
  }
  if (selected) {
    anchor_ = clamp(start + selected->start);
    head_ = clamp(start + selected->end);
  }
}

void Document::splice(Offset start, Offset end, std::string_view with, std::optional<Offset> caret) {
  const Offset at = caret ? *caret : start + with.size();
  apply({Edit{start, end, std::string(with)}}, EditKind::Command, at);
}

std::string with_line_ending(std::string_view line_ending, std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::uint64_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the "\n" follows
    if (text[i] == '\n') {
      out += line_ending == "\r\n" ? "\r\n" : "\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace pennet_editor::state
