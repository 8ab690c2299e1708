#include "pennet_doc/note_text.h"

#include <algorithm>
#include <cstring>

namespace pennet_doc {
namespace {

// The least room a gap is given when it has to grow; a larger note gets a proportionally larger gap, so
// that the bytes after it are moved once per so many typed bytes, not on every keystroke.
constexpr std::uint64_t kMinGap = 4096;

std::uint64_t gap_for(std::uint64_t size) { return std::max(kMinGap, size / 64); }

}  // namespace

NoteText::NoteText(std::string text) : buf_(std::move(text)) {
  // Room for the first gap, so that opening it moves the bytes after it but does not copy the whole text.
  buf_.reserve(buf_.size() + gap_for(buf_.size()));
  gap_at_ = buf_.size();
}

const std::string& NoteText::str() const {
  if (gap_len_ != 0) {
    move_gap(size());
    buf_.resize(size());
    gap_len_ = 0;
  }
  gap_at_ = buf_.size();
  return buf_;
}

std::string_view NoteText::to(std::uint64_t end) const {
  end = std::min(end, size());
  if (gap_len_ != 0 && gap_at_ < end) move_gap(end);
  return std::string_view(buf_.data(), end);
}

std::string NoteText::substr(std::uint64_t pos, std::uint64_t n) const {
  pos = std::min(pos, size());
  n = std::min(n, size() - pos);
  std::string out;
  out.reserve(n);
  if (pos < gap_at_) {
    const std::uint64_t before = std::min(n, gap_at_ - pos);
    out.append(buf_, pos, before);
    pos += before;
    n -= before;
  }
  if (n != 0) out.append(buf_, pos + gap_len_, n);
  return out;
}

bool NoteText::operator==(std::string_view other) const {
  if (other.size() != size()) return false;
  const std::string_view bytes(buf_);
  const std::uint64_t before = std::min(gap_at_, size());
  return bytes.substr(0, before) == other.substr(0, before) && bytes.substr(before + gap_len_) == other.substr(before);
}

bool NoteText::holds(char c, std::uint64_t from, std::uint64_t to) const {
  to = std::min(to, size());
  if (from >= to) return false;
  const std::string_view bytes(buf_);
  const auto in = [&](std::uint64_t a, std::uint64_t z) {
    return a < z && std::memchr(bytes.data() + a, c, z - a) != nullptr;
  };
  if (to <= gap_at_) return in(from, to);
  if (from >= gap_at_) return in(from + gap_len_, to + gap_len_);
  return in(from, gap_at_) || in(gap_at_ + gap_len_, to + gap_len_);
}

void NoteText::replace(std::uint64_t pos, std::uint64_t n, std::string_view with) {
  if (!with.empty() && with.data() < buf_.data() + buf_.size() && buf_.data() < with.data() + with.size()) {
    // Bytes of this very text: moving the gap could move them before they are copied.
    const std::string copy(with);
    replace(pos, n, copy);
    return;
  }
  pos = std::min(pos, size());
  n = std::min(n, size() - pos);
  if (gap_len_ == 0 && pos + n == buf_.size()) {
    // At the end of a closed text there is nothing after the edit to move.
    buf_.replace(pos, n, with);
    gap_at_ = buf_.size();
    return;
  }
  move_gap(pos);
  gap_len_ += n;  // the removed bytes join the gap
  if (gap_len_ < with.size()) {
    const std::uint64_t grow = with.size() - gap_len_ + gap_for(size());
    const std::uint64_t tail = buf_.size() - (gap_at_ + gap_len_);
    buf_.resize(buf_.size() + grow);
    char* data = buf_.data();
    std::memmove(data + gap_at_ + gap_len_ + grow, data + gap_at_ + gap_len_, tail);
    gap_len_ += grow;
  }
  if (!with.empty()) std::memcpy(buf_.data() + gap_at_, with.data(), with.size());
  gap_at_ += with.size();
  gap_len_ -= with.size();
}

void NoteText::move_gap(std::uint64_t at) const {
  if (gap_len_ == 0 || at == gap_at_) {
    gap_at_ = at;
    return;
  }
  char* data = buf_.data();
  if (at < gap_at_) {
    std::memmove(data + at + gap_len_, data + at, gap_at_ - at);
  } else {
    std::memmove(data + gap_at_, data + gap_at_ + gap_len_, at - gap_at_);
  }
  gap_at_ = at;
}

}  // namespace pennet_doc
