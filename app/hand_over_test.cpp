// A start meets the program running on its support folder: it hands its paths over, claims the folder,
// or is refused.
#include "app/hand_over.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/open_queue.h"
#include "base/hang_guard.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "ui/app.h"
#include "ui/handover.h"

namespace pennet {
namespace {

class HandOverTest : public ::testing::Test {
 protected:
  HandOverTest() { ::mkdir(runtime.c_str(), 0700); }

  base::TempDir tmp;
  std::string runtime = tmp.file("runtime");
  base::ScopedEnv env{{"XDG_RUNTIME_DIR", runtime}};
  std::string support = tmp.file("support");
  std::ostringstream err;
};

TEST_F(HandOverTest, WithoutASupportFolderTheStartRunsUnguarded) {
  const StartTurn turn = hand_over_or_claim(std::nullopt, {}, err);
  EXPECT_FALSE(turn.exit_status);
  EXPECT_FALSE(turn.claim);
}

// Paths none of which is there end the start as a first start would, without touching the support folder.
TEST_F(HandOverTest, NothingThereEndsWithoutTouchingTheFolder) {
  const StartTurn turn = hand_over_or_claim(support, {tmp.file("gone.md"), "also-gone.md"}, err);
  EXPECT_EQ(turn.exit_status, 1);
  EXPECT_EQ(err.str(), "pennet: " + tmp.file("gone.md") + " isn't there\npennet: also-gone.md isn't there\n");
  EXPECT_FALSE(std::filesystem::exists(support));
}

// The first start claims the folder; another, with nobody listening on it, is refused once its patience is
// out; after the first has gone the folder is free again.
TEST_F(HandOverTest, ALockedFolderWithNobodyListeningRefusesTheStart) {
  std::optional<StartTurn> first = hand_over_or_claim(support, {}, err);
  ASSERT_FALSE(first->exit_status);
  ASSERT_TRUE(first->claim);
  EXPECT_TRUE(first->claim->lock.held());
  EXPECT_EQ(first->claim->socket, ui::handover::socket_path(support).value());
  EXPECT_TRUE(std::filesystem::is_regular_file(support + "/pennet.lock"));

  const StartTurn second = hand_over_or_claim(support, {}, err, std::chrono::milliseconds(0));
  EXPECT_EQ(second.exit_status, 1);
  EXPECT_EQ(err.str(), "pennet: another Pennet is using " + support + "\n");

  first.reset();
  EXPECT_TRUE(hand_over_or_claim(support, {}, err).claim);
}

// With the program listening, relative paths go over as absolute file URLs, those not there are reported
// by the start, and the start ends with status 0; without paths it hands over a reopen.
TEST_F(HandOverTest, PathsAreHandedOverAsAbsoluteUrls) {
  ui::App app;
  StartTurn running = hand_over_or_claim(support, {}, err);
  ASSERT_TRUE(running.claim);
  std::vector<ui::handover::Request> got;
  auto listener = ui::handover::Listener::listen(running.claim->socket,
                                                 [&](ui::handover::Request r) { got.push_back(std::move(r)); });
  ASSERT_TRUE(listener) << listener.error().to_string();

  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  const std::string here = std::filesystem::current_path();
  tmp.write("My Notes/a.md", "# A\n");
  auto start = [&](std::vector<std::string> paths) {
    std::atomic<bool> done = false;
    StartTurn turn;
    std::thread t([&] {
      turn = hand_over_or_claim(support, paths, err);
      done = true;
    });
    EXPECT_TRUE(app.run_until([&] { return done.load(); }, base::kHangGuardMs));
    t.join();
    return turn;
  };
  StartTurn sender = start({"My Notes/a.md", "missing.md"});
  EXPECT_EQ(sender.exit_status, 0);
  EXPECT_FALSE(sender.claim);
  EXPECT_EQ(err.str(), "pennet: missing.md isn't there\n");
  EXPECT_EQ(start({}).exit_status, 0);
  std::filesystem::current_path(cwd);

  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[0].urls.size(), 1u);
  EXPECT_EQ(path_of_file_url(got[0].urls[0]), here + "/My Notes/a.md");
  EXPECT_TRUE(got[1].urls.empty()) << "a reopen";
}

}  // namespace
}  // namespace pennet
