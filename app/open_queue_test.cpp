// The pending-open queue: file URLs turned into paths, the task that opens them, and reopening.
#include "app/open_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "ui/app.h"

namespace pennet {
namespace {

// Each URL handed over and what it puts on the queue (none: skipped).
TEST(QueueOpenUrls, FileUrlsBecomePathsAndOthersAreSkipped) {
  struct Case {
    std::string url;
    std::optional<std::string> queued;
  };
  const std::vector<Case> cases = {
      {"file:///Users/me/My%20Notes/a.md", "/Users/me/My Notes/a.md"},
      {"file:///Users/me/100%.md", "/Users/me/100%.md"},
      {"file:///Users/me/%4.md", "/Users/me/%4.md"},  // one hexadecimal digit only
      {"file:///Users/me/%zz.md", "/Users/me/%zz.md"},
      {"file:///tmp/%C3%A9.md", "/tmp/\xC3\xA9.md"},
      {"file:///tmp/%c3%a9.md", "/tmp/\xC3\xA9.md"},   // lower-case digits
      {"file:///tmp/%FF.md", "/tmp/\xEF\xBF\xBD.md"},  // a lone byte that is no UTF-8: U+FFFD
      {"file:///tmp/%2F.md", "/tmp//.md"},             // an escaped '/' is a byte like any other
      {"file://", ""},                                 // its opening fails and is logged
      {"file://localhost/x.md", "/x.md"},              // the host is no part of the path
      {"file://LocalHost/Notes/x.md", "/Notes/x.md"},
      {"file://localhost", ""},
      {"file://server/share/x.md", std::nullopt},  // another host's file
      {"https://example.com/a.md", std::nullopt},
      {"FILE:///tmp/a.md", std::nullopt},
      {"/tmp/a.md", std::nullopt},
  };
  for (const Case& c : cases) {
    const OpenQueue queue = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"/earlier.md"});
    queue_open_urls(queue, {c.url});
    std::vector<std::string> expected{"/earlier.md"};
    if (c.queued) expected.push_back(*c.queued);
    EXPECT_EQ(*queue, expected) << c.url;
  }
}

TEST(QueueOpenUrls, KeepsTheOrderOfArrival) {
  const OpenQueue queue = std::make_shared<std::vector<std::string>>();
  queue_open_urls(queue, {"file:///b.md", "mailto:x@y", "file:///a.md"});
  queue_open_urls(queue, {"file:///c.md"});
  EXPECT_EQ(*queue, (std::vector<std::string>{"/b.md", "/a.md", "/c.md"}));
}

// A path sent as a URL comes back as the same path, whatever bytes it holds.
TEST(FileUrlOfPath, ReadsBackAsThePath) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/me/Notes/a.md", "file:///home/me/Notes/a.md"},
      {"/home/me/My Notes/100%.md", "file:///home/me/My%20Notes/100%25.md"},
      {"/tmp/\xC3\xA9 #?&;\n.md", "file:///tmp/%C3%A9%20%23%3F%26%3B%0A.md"},
      {"/a-b_c.d~e", "file:///a-b_c.d~e"},
  };
  for (const auto& [path, url] : cases) {
    EXPECT_EQ(file_url_of_path(path), url);
    EXPECT_EQ(path_of_file_url(url), path);
  }
}

class DrainTest : public ::testing::Test {
 protected:
  DrainTest() { app.use_manual_executor(clock); }
  void advance(int ms) {
    clock.advance(ms * base::kMillisecond);
    app.run_due();
  }

  base::FakeClock clock;
  ui::App app;
  OpenQueue queue = std::make_shared<std::vector<std::string>>();
  std::vector<std::string> opened;
  OpenFn record = [this](const std::string& path, ui::App& a) {
    EXPECT_TRUE(a.updating());
    opened.push_back(path);
  };
};

// What waited before the task started opens on its first pass, without waiting a period; later arrivals
// every 150 ms, each batch in the order queued and taken off the queue.
TEST_F(DrainTest, FirstPassAtOnceThenEveryPeriodInOrder) {
  queue_open_urls(queue, {"file:///launch.md", "file:///second.md"});
  ui::Task task = drain_open_queue(queue, app, record);
  app.run_due();
  EXPECT_EQ(opened, (std::vector<std::string>{"/launch.md", "/second.md"}));
  EXPECT_TRUE(queue->empty());

  queue_open_urls(queue, {"file:///c.md", "file:///d.md"});
  advance(149);
  EXPECT_EQ(opened.size(), 2u);
  advance(1);
  EXPECT_EQ(opened, (std::vector<std::string>{"/launch.md", "/second.md", "/c.md", "/d.md"}));
  EXPECT_TRUE(queue->empty());

  // An empty queue opens nothing, and the task goes on.
  advance(150);
  EXPECT_EQ(opened.size(), 4u);
  queue_open_urls(queue, {"file:///e.md"});
  advance(150);
  EXPECT_EQ(opened.back(), "/e.md");
}

}  // namespace
}  // namespace pennet
