/*
 * Builds errors and links them into chains kept flat: one message and a list of cause texts,
 * outermost first. from_errno starts a chain at a system call, wrap puts a new message on top,
 * caused_by adds below, and the string functions join the texts.
 */
#include "base/error.h"

#include <cstring>

namespace base {

Error Error::from_errno(std::string message, int err) {
  Error e(std::move(message));
  e.os_error_ = err;
  e.causes_.push_back(std::strerror(err));
  switch (err) {
    case ENOENT:
    case ENOTDIR: e.kind_ = ErrorKind::NotFound; break;
    case EEXIST:
    case ENOTEMPTY: e.kind_ = ErrorKind::AlreadyExists; break;
    case EACCES:
    case EPERM:
    case EROFS: e.kind_ = ErrorKind::PermissionDenied; break;
    case EFBIG: e.kind_ = ErrorKind::TooLarge; break;
    // Other errno values leave the kind at Other; the number is still kept in os_error_.
    default: break;
  }
  return e;
}

Error Error::system_cause() const {
  if (os_error_ == 0) return *this;
  Error e(std::strerror(os_error_), kind_);
  e.os_error_ = os_error_;
  return e;
}

Error Error::wrap(std::string outer) const& {
  Error copy = *this;
  return std::move(copy).wrap(std::move(outer));
}

Error Error::wrap(std::string outer) && {
  Error e(std::move(outer), kind_);
  e.os_error_ = os_error_;
  e.causes_.reserve(causes_.size() + 1);
  // The old message goes before its own causes: wrapping "B: C" in "A" gives "A: B: C".
  e.causes_.push_back(std::move(message_));
  for (auto& c : causes_) e.causes_.push_back(std::move(c));
  return e;
}

Error& Error::caused_by(const Error& cause) {
  causes_.push_back(cause.message_);
  causes_.insert(causes_.end(), cause.causes_.begin(), cause.causes_.end());
  // An errno already held here wins, and the cause's kind is not taken over.
  if (os_error_ == 0) os_error_ = cause.os_error_;
  return *this;
}

Error& Error::caused_by(std::string cause) {
  causes_.push_back(std::move(cause));
  return *this;
}

std::string Error::to_string() const {
  std::string out = message_;
  for (const auto& c : causes_) {
    out += ": ";
    out += c;
  }
  return out;
}

std::string Error::causes_string() const {
  std::string out;
  for (const auto& c : causes_) {
    if (!out.empty()) out += ": ";
    out += c;
  }
  return out;
}

}  // namespace base
