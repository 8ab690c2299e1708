/*
 * Passes requests to open files, or just to reopen, from one process to another of the same user
 * over a local socket. Both sides derive the socket's path from the same support folder. The
 * sender writes one request per connection and waits for a one-line answer; the listener collects
 * bytes up to an empty line, decodes them, answers, and then calls its deliver callback. A request
 * that is malformed, late, too long or one connection too many is answered with a refusal and
 * counted.
 */
#include "ui/handover.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <utility>

#include "base/env.h"
#include "base/fs.h"
#include "base/hash.h"
#include "base/log.h"

namespace ui::handover {
namespace {

constexpr std::string_view kOpen = "pennet 1 open";
constexpr std::string_view kReopen = "pennet 1 reopen";
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kOk = "ok\n";
constexpr std::string_view kRefused = "refused\n";

// Connections served at once; more are turned away until one ends.
constexpr size_t kMaxConnections = 8;

// Bytes of a request besides its URLs: the first line and the closing empty line.
size_t frame_size(std::string_view first_line) { return first_line.size() + 2; }

// Whether a folder is this user's own and closed to everyone else (not followed if it is a link).
base::Result<void> check_private(const std::string& dir) {
  // lstat looks at the link itself, so a link to a folder fails the folder check below.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return base::fail(base::Error::from_errno("cannot read " + dir, errno));
  if (!S_ISDIR(st.st_mode)) return base::fail(dir + " is not a folder");
  if (st.st_uid != ::geteuid()) return base::fail(dir + " belongs to another user");
  // Any group or other bit fails: 0700 passes, while 0750 leaves 050 after the mask.
  if ((st.st_mode & 077) != 0) return base::fail(dir + " is open to other users");
  return {};
}

// Asks the kernel who is at the other end; a failed query counts as another user.
bool same_user(qintptr fd) {
#ifdef __linux__
  struct ucred cred {};
  socklen_t size = sizeof cred;
  return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
#else
  uid_t uid = 0;
  gid_t gid = 0;
  return ::getpeereid(static_cast<int>(fd), &uid, &gid) == 0 && uid == ::geteuid();
#endif
}

QString qt_path(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

// One URL gives the first line, the URL's line and an empty line. URLs are written unchecked,
// since decode does the checking.
std::string encode(const Request& request) {
  std::string text(request.urls.empty() ? kReopen : kOpen);
  text += '\n';
  for (const std::string& url : request.urls) text += url + '\n';
  text += '\n';
  return text;
}

// Fills requests in order, keeping size equal to the encoded length. No URLs still yield one empty
// request, which encodes as a reopen. A URL too long for any request gets one to itself, which
// decode then refuses.
std::vector<Request> requests_for(const std::vector<std::string>& urls) {
  std::vector<Request> out;
  size_t size = 0;
  for (const std::string& url : urls) {
    if (out.empty() || size + url.size() + 1 > kMaxRequest) {
      out.emplace_back();
      size = frame_size(kOpen);
    }
    out.back().urls.push_back(url);
    size += url.size() + 1;
  }
  if (out.empty()) out.emplace_back();
  return out;
}

base::Result<Request> decode(std::string_view text) {
  if (text.size() > kMaxRequest)
    return base::fail("longer than " + std::to_string(kMaxRequest) + " bytes", base::ErrorKind::TooLarge);
  if (!text.ends_with("\n\n")) return base::fail("not closed by an empty line", base::ErrorKind::InvalidInput);
  std::vector<std::string_view> lines;
  const std::string_view body = text.substr(0, text.size() - 2);
  // Pushes at least one line even when the body is empty, so lines.front() below is valid. An
  // empty line in the middle becomes an empty URL and fails the scheme check.
  for (size_t at = 0;;) {
    const size_t end = body.find('\n', at);
    lines.push_back(body.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  Request request;
  const bool open = lines.front() == kOpen;
  if (!open && lines.front() != kReopen) return base::fail("not a request", base::ErrorKind::InvalidInput);
  if (!open && lines.size() > 1) return base::fail("a reopen names no files", base::ErrorKind::InvalidInput);
  if (open && lines.size() < 2) return base::fail("an open without files", base::ErrorKind::InvalidInput);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view url = lines[i];
    if (!url.starts_with(kFileScheme)) return base::fail("not a file URL", base::ErrorKind::InvalidInput);
    // The cast matters where char is signed: bytes of 0x80 and above would be negative and count
    // as control characters.
    for (const char c : url)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
        return base::fail("a control character in a URL", base::ErrorKind::InvalidInput);
    request.urls.emplace_back(url);
  }
  return request;
}

base::Result<std::string> runtime_folder() {
  const std::optional<std::string> xdg = base::env("XDG_RUNTIME_DIR");
  if (xdg && xdg->starts_with('/') && check_private(*xdg)) return *xdg;
  std::string tmp = base::env("TMPDIR").value_or("");
  if (!tmp.starts_with('/')) tmp = "/tmp";
  const std::string dir = base::fs::join(tmp, "pennet-" + std::to_string(::geteuid()));
  // A folder that already exists is accepted here only provisionally; check_private then decides
  // whether it is this user's own.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return base::fail(base::Error::from_errno("cannot make the runtime folder " + dir, errno));
  if (auto ok = check_private(dir); !ok) return base::fail(ok.error().wrap("no runtime folder of this user's own"));
  return dir;
}

base::Result<std::string> socket_path(std::string_view support_dir) {
  // Different spellings of one folder must hash to the same socket name, so the path is made
  // canonical first.
  base::Result<std::string> support = base::fs::canonical(support_dir);
  if (!support) return base::fail(std::move(support).error());
  base::Result<std::string> dir = runtime_folder();
  if (!dir) return dir;
  std::string path = base::fs::join(*dir, "pennet-" + base::hex16(base::fnv1a(*support)) + ".sock");
  // Equal length fails too, because the terminating zero needs a byte.
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return base::fail("the socket path " + path + " is too long");
  return path;
}

base::Result<Sent> send(const std::string& socket, const Request& request, int patience_ms) {
  QLocalSocket peer;
  peer.connectToServer(qt_path(socket));
  if (!peer.waitForConnected(patience_ms)) return Sent::NoListener;
  // Starts after connecting, so the call may block for up to about twice patience_ms.
  const QDeadlineTimer deadline(patience_ms);
  const std::string text = encode(request);
  peer.write(text.data(), static_cast<qint64>(text.size()));
  std::string answer;
  while (answer.find('\n') == std::string::npos) {
    if (peer.bytesAvailable() == 0 && !peer.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      // Still connected means time ran out. The listener might yet take the request, so this is an
      // error and not NoListener.
      if (peer.state() == QLocalSocket::ConnectedState)
        return base::fail("the running Pennet did not answer", base::ErrorKind::Cancelled);
      if (peer.bytesAvailable() == 0) break;
    }
    answer += peer.readAll().toStdString();
    // The refusal is the longest valid answer, so anything longer is already wrong.
    if (answer.size() > kRefused.size()) break;
  }
  if (answer == kOk) return Sent::Delivered;
  if (answer.empty()) return Sent::NoListener;  // it went away first: nothing was taken
  if (answer == kRefused) return base::fail("the running Pennet refused the request");
  return base::fail("the running Pennet answered what it should not");
}

struct Listener::Impl {
  std::string path;
  Deliver deliver;
  int patience_ms = kPatienceMs;
  size_t refused = 0;
  size_t connections = 0;
  bool closed = false;
  // Last, so that it goes first: its connections never call back into members already destroyed.
  QLocalServer server;

  void accept() {
    while (QLocalSocket* peer = server.nextPendingConnection()) {
      ++connections;
      // Counts down when the socket is destroyed, not when it disconnects, so a closing peer holds
      // its place a little longer.
      QObject::connect(peer, &QObject::destroyed, &server, [this] { --connections; });
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      if (closed) {
        peer->abort();
        peer->deleteLater();
        continue;
      }
      if (!same_user(peer->socketDescriptor())) {
        refuse(*peer, "from another user");
        continue;
      }
      // The count already includes this peer, so the eighth is served and the ninth refused.
      if (connections > kMaxConnections) {
        refuse(*peer, "too many at once");
        continue;
      }
      auto text = std::make_shared<std::string>();
      auto* guard = new QTimer(peer);
      guard->setSingleShot(true);
      QObject::connect(guard, &QTimer::timeout, peer, [this, peer] { refuse(*peer, "not complete in time"); });
      guard->start(patience_ms);
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer, text, guard] {
        // A running guard means the request is still undecided. Once it is answered or timed out,
        // later bytes are ignored.
        if (guard->isActive()) read(*peer, *text, *guard);
      });
      // Bytes that came before the connection above was made may raise no further signal, so they
      // are read now.
      if (peer->bytesAvailable() > 0) read(*peer, *text, *guard);
    }
  }

  void read(QLocalSocket& peer, std::string& text, QTimer& guard) {
    // Never more than one byte past the bound is kept: a longer request is refused, whatever follows.
    const qint64 room = static_cast<qint64>(kMaxRequest + 1 - text.size());
    text += peer.read(room).toStdString();
    // Looks for the empty line anywhere, while decode wants it at the end, so extra bytes after it
    // get the request refused.
    const bool complete = text.find("\n\n") != std::string::npos;
    if (!complete && text.size() <= kMaxRequest) return;
    guard.stop();
    if (closed) {
      peer.abort();
      return;
    }
    base::Result<Request> request = decode(text);
    if (!request) {
      refuse(peer, request.error().to_string());
      return;
    }
    // Answers before delivering, so ok means the request was accepted, not that the callback has
    // finished.
    answer(peer, kOk);
    deliver(std::move(*request));
  }

  // The peer gets the same answer whatever the cause; the reason goes only to the log.
  void refuse(QLocalSocket& peer, const std::string& why) {
    ++refused;
    base::log::get("ui::handover")->warn("refused a request handed over: {}", why);
    answer(peer, kRefused);
  }

  static void answer(QLocalSocket& peer, std::string_view text) {
    peer.write(text.data(), static_cast<qint64>(text.size()));
    // Closes only after pending bytes are written, so the answer is not cut off.
    peer.disconnectFromServer();
    // A peer gone already never says disconnected again.
    if (peer.state() == QLocalSocket::UnconnectedState) peer.deleteLater();
  }
};

Listener::Listener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Listener::~Listener() { close(); }

base::Result<std::unique_ptr<Listener>> Listener::listen(const std::string& socket, Deliver deliver, int patience_ms) {
  auto impl = std::make_unique<Impl>();
  impl->path = socket;
  impl->deliver = std::move(deliver);
  impl->patience_ms = patience_ms;
  // A socket file left behind by a process that crashed would make listen fail.
  QLocalServer::removeServer(qt_path(socket));
  if (!impl->server.listen(qt_path(socket)))
    return base::fail("could not listen on " + socket + ": " + impl->server.errorString().toStdString());
  // Impl stays at the same heap address when its owner moves into the Listener, so the raw pointer
  // holds for as long as the server does.
  Impl* raw = impl.get();
  QObject::connect(&raw->server, &QLocalServer::newConnection, &raw->server, [raw] { raw->accept(); });
  return std::unique_ptr<Listener>(new Listener(std::move(impl)));
}

void Listener::close() {
  if (impl_->closed) return;
  // Set before the aborts, so a read or accept that still runs drops its peer without answering or
  // delivering.
  impl_->closed = true;
  // Requests not answered yet are dropped unanswered, so their senders know nothing was taken.
  for (QLocalSocket* peer : impl_->server.findChildren<QLocalSocket*>()) peer->abort();
  impl_->server.close();
}

size_t Listener::refused() const { return impl_->refused; }

}  // namespace ui::handover
