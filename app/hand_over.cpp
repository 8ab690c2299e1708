#include "app/hand_over.h"

#include <sys/stat.h>

#include <thread>
#include <utility>

#include "app/open_queue.h"
#include "base/fs.h"
#include "ui/handover.h"

namespace pennet {
namespace {

namespace handover = ui::handover;

// Between tries at a folder that is locked while nobody listens.
constexpr std::chrono::milliseconds kRetry{50};

// Every request handed over in order: Delivered, NoListener as soon as one found nobody, or the error.
base::Result<handover::Sent> send_all(const std::string& socket, const std::vector<std::string>& urls) {
  for (const handover::Request& request : handover::requests_for(urls)) {
    base::Result<handover::Sent> sent = handover::send(socket, request);
    if (!sent || *sent == handover::Sent::NoListener) return sent;
  }
  return handover::Sent::Delivered;
}

StartTurn end_with(int status) {
  StartTurn turn;
  turn.exit_status = status;
  return turn;
}

// Runs without the lock: there is no folder to lock, and nothing else could be written there either.
StartTurn unguarded(std::string warning) {
  StartTurn turn;
  turn.warning = std::move(warning);
  return turn;
}

}  // namespace

StartTurn hand_over_or_claim(const std::optional<std::string>& support, const std::vector<std::string>& paths,
                             std::ostream& err, std::chrono::milliseconds patience) {
  if (!support) return {};
  std::vector<std::string> urls, missing;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      missing.push_back(path);
    } else {
      urls.push_back(file_url_of_path(base::fs::absolute(path)));
    }
  }
  auto report_missing = [&] {
    for (const std::string& path : missing) err << "pennet: " << path << " isn't there\n";
  };
  if (!paths.empty() && urls.empty()) {
    report_missing();
    StartTurn turn = end_with(1);
    for (const std::string& path : missing) turn.nothing_opened.push_back(path + " isn't there");
    return turn;
  }

  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    // No folder, no program running on it: the socket is only looked for where it could be.
    if (base::fs::is_dir(*support)) {
      if (base::Result<std::string> socket = handover::socket_path(*support)) {
        base::Result<handover::Sent> sent = send_all(*socket, urls);
        if (!sent) {
          err << "pennet: " << sent.error().to_string() << "\n";
          return end_with(1);
        }
        if (*sent == handover::Sent::Delivered) {
          report_missing();
          return end_with(0);
        }
      }
    }
    if (base::Result<void> made = base::fs::create_dirs(*support); !made)
      return unguarded("no support folder: " + made.error().to_string());
    base::Result<std::optional<base::FileLock>> lock = base::FileLock::try_take(base::fs::join(*support, kLockName));
    if (!lock) return unguarded("the support folder cannot be locked: " + lock.error().to_string());
    if (*lock) {
      SupportClaim claim{std::move(**lock), {}};
      StartTurn turn;
      if (base::Result<std::string> socket = handover::socket_path(*support)) {
        claim.socket = std::move(*socket);
      } else {
        turn.warning = "files cannot be handed over to this program: " + socket.error().to_string();
      }
      turn.claim = std::move(claim);
      return turn;
    }
    if (std::chrono::steady_clock::now() >= give_up) {
      err << "pennet: another Pennet is using " << *support << "\n";
      return end_with(1);
    }
    std::this_thread::sleep_for(kRetry);
  }
}

}  // namespace pennet
