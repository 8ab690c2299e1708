// One running program per support folder. A second start hands its files (or, given none, a reopen) to
// the program already running over a local socket in the user's runtime folder and ends; the running one
// takes them as it takes the platform's open-file and reopen events.
//
// The protocol is one request and one answer per connection. A request is text: the line
// "pennet 1 open" followed by one file:// URL per line, or the line "pennet 1 reopen"; then an empty
// line. The answer is "ok\n" or "refused\n", and the listener closes the connection. A request longer
// than kMaxRequest, or anything else malformed, is refused without being acted on.
//
// Only the user's own processes can reach the socket: it lies in a folder closed to other users (the
// runtime folder, checked), and the listener also checks the credentials of each peer.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ui::handover {

// A message's upper bound, its closing empty line included; a path's URL takes at most about 12 KiB.
inline constexpr size_t kMaxRequest = 64 * 1024;

// How long a sender waits for the answer, and a listener for a request to be complete: a guard against a
// peer that hangs, long enough for a program busy with a large note.
inline constexpr int kPatienceMs = 20'000;

// What a start hands over: file URLs to open, or a reopen when there are none.
struct Request {
  std::vector<std::string> urls;

  friend bool operator==(const Request&, const Request&) = default;
};

// The request's text, closing empty line included.
std::string encode(const Request& request);
// The URLs split into requests whose texts each stay within kMaxRequest, in order (a reopen for none).
// A URL too long for any request gets one of its own, which the listener refuses.
std::vector<Request> requests_for(const std::vector<std::string>& urls);
// A whole request's text read back; the error says why it is refused. Each URL must start with
// "file://" and hold no control character.
base::Result<Request> decode(std::string_view text);

// The user's runtime folder: $XDG_RUNTIME_DIR when it is a folder of this user's that others cannot
// enter, otherwise the folder "pennet-{uid}" made in the temporary folder ($TMPDIR, else /tmp) with the
// same checks. An error when neither passes.
base::Result<std::string> runtime_folder();

// The socket of the program running on this support folder (which must exist: its canonical path names
// the socket, so two support folders never share one).
base::Result<std::string> socket_path(std::string_view support_dir);

// What came of handing a request over.
enum class Sent {
  Delivered,   // the running program took it
  NoListener,  // nobody listens, or the listener went away without answering: nothing was delivered
};

// Connects to the socket, sends the request and waits at most `patience_ms` for the answer. An error when
// the running program refused the request or did not answer in time.
base::Result<Sent> send(const std::string& socket, const Request& request, int patience_ms = kPatienceMs);

// The running program's side, on the UI thread's event loop (a ui::App must exist). Each request that
// passes is handed to `deliver`; each refused one is logged.
class Listener {
 public:
  using Deliver = std::function<void(Request)>;

  // Listens on `socket`. The caller holds the support folder's lock, so a socket file already there was
  // left by a program that ended without cleaning up: it is removed first.
  static base::Result<std::unique_ptr<Listener>> listen(const std::string& socket, Deliver deliver,
                                                        int patience_ms = kPatienceMs);
  // Stops listening and removes the socket file.
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Stops taking requests (the program is quitting): later starts find nobody listening.
  void close();
  // Requests refused so far.
  size_t refused() const;

  struct Impl;

 private:
  explicit Listener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::handover
