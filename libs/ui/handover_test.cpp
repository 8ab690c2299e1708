// Handing files over to the running program: the request's text, the runtime folder, and a listener on a
// real socket that takes good requests and refuses the rest while it keeps listening.
#include "ui/handover.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/hang_guard.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "ui/app.h"

namespace ui::handover {
namespace {

// Hang guard only: every wait ends as soon as its condition holds.
constexpr int kGuardMs = base::kHangGuardMs;

TEST(HandoverText, RequestsReadBackAsWritten) {
  for (const Request& r : {Request{}, Request{{"file:///a.md"}}, Request{{"file:///My%20Notes/a.md", "file:///b"}}}) {
    const std::string text = encode(r);
    EXPECT_EQ(decode(text), r) << text;
  }
  EXPECT_EQ(encode(Request{}), "pennet 1 reopen\n\n");
  EXPECT_EQ(encode(Request{{"file:///a.md"}}), "pennet 1 open\nfile:///a.md\n\n");
}

TEST(HandoverText, MalformedRequestsAreRefused) {
  const std::string big_url = "file:///" + std::string(kMaxRequest, 'a');
  for (const std::string& text : std::vector<std::string>{
           "", "\n\n",
           "pennet 1 open\n\n",                             // an open without files
           "pennet 1 open\nfile:///a.md\n",                 // not closed
           "pennet 1 open\nfile:///a.md",                   // not closed
           "pennet 2 open\nfile:///a.md\n\n",               // another version
           "pennet 1 reopen\nfile:///a.md\n\n",             // a reopen with files
           "pennet 1 open\nhttps://example.com/a\n\n",      // not a file URL
           "pennet 1 open\n/tmp/a.md\n\n",                  // a bare path
           "pennet 1 open\nfile:///a\rb.md\n\n",            // a control character
           "pennet 1 open\nfile:///a.md\n\nfile:///b\n\n",  // something after the end
           "pennet 1 open\n" + big_url + "\n\n",            // too long
       }) {
    EXPECT_FALSE(decode(text)) << text.substr(0, 80);
  }
}

TEST(HandoverText, ManyUrlsAreSplitIntoRequestsWithinTheBound) {
  EXPECT_EQ(requests_for({}), std::vector<Request>{Request{}});
  std::vector<std::string> urls;
  for (int i = 0; i < 40; ++i) urls.push_back("file:///" + std::to_string(i) + std::string(4000, 'x'));
  const std::vector<Request> requests = requests_for(urls);
  EXPECT_GT(requests.size(), 2u);
  std::vector<std::string> back;
  for (const Request& r : requests) {
    EXPECT_LE(encode(r).size(), kMaxRequest);
    EXPECT_TRUE(decode(encode(r)));
    back.insert(back.end(), r.urls.begin(), r.urls.end());
  }
  EXPECT_EQ(back, urls);
}

// The runtime folder is the session's when it is closed to others, else one of the user's own made in the
// temporary folder; one that others may enter is never used.
TEST(HandoverFolder, OnlyAFolderClosedToOthers) {
  base::TempDir tmp;
  const std::string runtime = tmp.file("runtime");
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string own = tmp.file("pennet-" + std::to_string(::geteuid()));
  {
    base::ScopedEnv env{{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", tmp.path()}};
    EXPECT_EQ(runtime_folder().value_or(""), runtime);
    ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
    EXPECT_EQ(runtime_folder().value_or(""), own);
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::chmod(own.c_str(), 0711), 0);
    EXPECT_FALSE(runtime_folder());
  }
  {
    base::ScopedEnv env{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", tmp.path()}};
    EXPECT_FALSE(runtime_folder());
    ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
    EXPECT_EQ(runtime_folder().value_or(""), own);
  }
}

// Two support folders get two sockets; one support folder named two ways gets one.
TEST(HandoverFolder, SocketNamedFromTheSupportFolder) {
  base::TempDir tmp;
  base::ScopedEnv env{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", tmp.path()}};
  ASSERT_EQ(::mkdir(tmp.file("a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(tmp.file("b").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(tmp.file("a").c_str(), tmp.file("link").c_str()), 0);
  const std::string a = socket_path(tmp.file("a")).value();
  EXPECT_EQ(a.rfind(runtime_folder().value() + "/", 0), 0u) << a;
  EXPECT_NE(a, socket_path(tmp.file("b")).value());
  EXPECT_EQ(a, socket_path(tmp.file("link/")).value());
  EXPECT_FALSE(socket_path(tmp.file("missing")));
}

// Runs `peer` on a thread of its own, as another process would, while the App's loop serves the listener.
template <class R>
R as_peer(App& app, std::function<R()> peer) {
  std::atomic<bool> done = false;
  R result{};
  std::thread t([&] {
    result = peer();
    done = true;
  });
  const bool finished = app.run_until([&] { return done.load(); }, kGuardMs);
  t.join();
  EXPECT_TRUE(finished);
  return result;
}

// Writes raw bytes to the socket as a peer, closes its sending side when asked, and reads the answer until
// the listener closes the connection.
std::string raw_exchange(const std::string& socket, const std::string& bytes, bool close_sending) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "no connection";
  }
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;  // refused before the end: the answer is still there to read
    at += static_cast<size_t>(n);
  }
  if (close_sending) ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buf[256];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

class HandoverListener : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = Listener::listen(socket, [this](Request r) {
      EXPECT_FALSE(app.updating());
      delivered.push_back(std::move(r));
    });
    ASSERT_TRUE(made) << made.error().to_string();
    listener = std::move(*made);
  }
  Sent hand_over(const Request& r) {
    return as_peer<Sent>(app, [&] {
      auto sent = send(socket, r);
      EXPECT_TRUE(sent) << sent.error().to_string();
      return sent.value_or(Sent::NoListener);
    });
  }
  std::string raw(const std::string& bytes, bool close_sending = true) {
    return as_peer<std::string>(app, [&] { return raw_exchange(socket, bytes, close_sending); });
  }

  App app;
  base::TempDir dir;
  std::string socket = dir.file("s.sock");
  std::unique_ptr<Listener> listener;
  std::vector<Request> delivered;
};

TEST_F(HandoverListener, RequestsAreDeliveredAndAnswered) {
  EXPECT_EQ(hand_over(Request{{"file:///tmp/My%20Notes/a.md", "file:///tmp/b.md"}}), Sent::Delivered);
  EXPECT_EQ(hand_over(Request{}), Sent::Delivered);
  EXPECT_EQ(delivered, (std::vector<Request>{Request{{"file:///tmp/My%20Notes/a.md", "file:///tmp/b.md"}}, Request{}}));
  EXPECT_EQ(listener->refused(), 0u);
}

// Malformed, oversized and unfinished requests are refused, nothing of them is delivered, and the listener
// goes on taking good ones.
TEST_F(HandoverListener, BadRequestsAreRefusedAndTheListenerKeepsListening) {
  EXPECT_EQ(raw("pennet 1 open\nhttps://example.com/x\n\n"), "refused\n");
  EXPECT_EQ(raw("GET / HTTP/1.0\n\n"), "refused\n");
  EXPECT_EQ(raw(std::string(kMaxRequest + 1, 'a'), false), "refused\n");
  EXPECT_EQ(raw("pennet 1 open\n" + std::string(3 * kMaxRequest, '/') + "\n\n", false), "refused\n");
  // Closed before the end: no answer, nothing taken.
  EXPECT_EQ(raw("pennet 1 open\nfile:///a.md\n"), "");
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(listener->refused(), 4u);

  EXPECT_EQ(raw("pennet 1 open\nfile:///a.md\n\n"), "ok\n");
  EXPECT_EQ(hand_over(Request{{"file:///b.md"}}), Sent::Delivered);
  EXPECT_EQ(delivered, (std::vector<Request>{Request{{"file:///a.md"}}, Request{{"file:///b.md"}}}));
}

// A request that never ends is dropped once the listener's patience is out.
TEST(HandoverPatience, AStalledRequestIsRefused) {
  App app;
  base::TempDir dir;
  const std::string socket = dir.file("s.sock");
  auto listener = Listener::listen(
                      socket, [](Request) { ADD_FAILURE() << "delivered"; }, 50)
                      .value();
  const std::string answer = as_peer<std::string>(app, [&] { return raw_exchange(socket, "pennet 1 open\n", false); });
  EXPECT_EQ(answer, "refused\n");
  EXPECT_EQ(listener->refused(), 1u);
}

// A socket file left by a program that was killed is taken over; a closed listener is nobody.
TEST_F(HandoverListener, StaleSocketIsTakenOverAndAClosedListenerIsNobody) {
  listener.reset();
  // What a killed program leaves: a socket file nobody listens on.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  EXPECT_EQ(send(socket, Request{}).value(), Sent::NoListener);

  auto again = Listener::listen(socket, [this](Request r) { delivered.push_back(std::move(r)); });
  ASSERT_TRUE(again) << again.error().to_string();
  listener = std::move(*again);
  EXPECT_EQ(hand_over(Request{}), Sent::Delivered);

  listener->close();
  EXPECT_EQ(send(socket, Request{}).value(), Sent::NoListener);
  EXPECT_EQ(delivered.size(), 1u);
}

// A peer of another user is refused even where it can reach the socket (run as root only: it needs to
// change its user).
TEST_F(HandoverListener, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run as root";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(socket.c_str(), 0777), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  const std::string answer = as_peer<std::string>(app, [&] {
    int out[2];
    if (::pipe(out) != 0) return std::string("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
      // Only system calls from here: the parent has other threads.
      static const char kRequest[] = "pennet 1 reopen\n\n";
      char buf[64];
      ssize_t n = 0;
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::setgid(65534) == 0 && ::setuid(65534) == 0 &&
          ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
          ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1)) {
        n = ::recv(fd, buf, sizeof buf, MSG_WAITALL);
      }
      if (n > 0 && ::write(out[1], buf, static_cast<size_t>(n)) != n) ::_exit(1);
      ::_exit(0);
    }
    ::close(out[1]);
    std::string a;
    char buf[64];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) a.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return a;
  });
  EXPECT_EQ(answer, "refused\n");
  EXPECT_TRUE(delivered.empty());
}

}  // namespace
}  // namespace ui::handover
