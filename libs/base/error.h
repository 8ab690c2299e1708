// Errors as values: a message and a chain of causes, printed as "message: cause: cause".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

namespace base {

// What kind of failure an error reports, for callers that react to one kind (a missing file, a file too
// large). Most callers only print the error.
enum class ErrorKind {
  Other,
  NotFound,
  AlreadyExists,
  PermissionDenied,
  TooLarge,
  NotRegularFile,
  InvalidInput,
  Cancelled,
};

// One failure: its message, the chain of causes below it, its kind and the errno at its root.
class Error {
 public:
  Error() = default;
  explicit Error(std::string message, ErrorKind kind = ErrorKind::Other) : message_(std::move(message)), kind_(kind) {}

  // An error from a failed system call: the message, then strerror(err) as its cause.
  static Error from_errno(std::string message, int err);

  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }
  ErrorKind kind() const { return kind_; }
  // errno of the failed system call at the root of the chain, 0 when there was none.
  int os_error() const { return os_error_; }

  // The operating system's error at the root of the chain by itself (its text, kind and errno), for
  // messages whose cause is the system's own words; a copy of this error when there is none.
  Error system_cause() const;

  // This error as the cause of a new one: the result says `outer`, then this error's message and causes.
  // The kind and errno are kept so callers can still tell what went wrong at the root.
  Error wrap(std::string outer) const&;
  Error wrap(std::string outer) &&;

  // Appends a cause (and that cause's own chain) below this error's message.
  Error& caused_by(const Error& cause);
  Error& caused_by(std::string cause);

  Error& with_kind(ErrorKind kind) {
    kind_ = kind;
    return *this;
  }

  // "message: cause: cause"
  std::string to_string() const;

  // The causes alone, joined as in to_string (empty when there are none).
  std::string causes_string() const;

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string message_;
  std::vector<std::string> causes_;
  ErrorKind kind_ = ErrorKind::Other;
  int os_error_ = 0;
};

// A value, or the Error that kept it from being made.
template <class T>
using Result = tl::expected<T, Error>;

// Shorthand for returning a failure: `return base::fail("Cannot locate this file");`
inline tl::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::Other) {
  return tl::unexpected<Error>(Error(std::move(message), kind));
}
inline tl::unexpected<Error> fail(Error error) { return tl::unexpected<Error>(std::move(error)); }

}  // namespace base
