// Start-up of the executable: the log file away from a terminal, its banner and cut, crash records,
// argument dispatch and exit statuses.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/temp_dir.h"
#include "run.h"

namespace {

using e2e::read;
using e2e::run;

constexpr const char* kUsage =
    "usage: pennet sheet <file.md>\n"
    "       pennet sheet set <file.md> <id!A1> <value>\n";

const std::regex kBanner("--- Pennet 0\\.1\\.0-alpha\\.1 started [0-9]{13}\n");

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The support folder is made with its parents; the log begins with the banner before usage is printed.
TEST(Startup, MalformedSheetCommandPrintsUsageAndLogsTheStart) {
  base::TempDir t;
  const std::string home = t.file("not/yet/there");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"a.md", "b.md"}, {"set", "a.md", "x"}, {"get", "a.md", "S!A1", "1"}, {"set", "a", "b", "c", "d"}}) {
    std::vector<std::string> argv = {PENNET_BIN, "sheet"};
    argv.insert(argv.end(), args.begin(), args.end());
    const e2e::Outcome o = run(argv, {{"PENNET_HOME", home}, {"HOME", t.path()}});
    EXPECT_EQ(o.status, 2) << args.size();
    EXPECT_EQ(o.err, kUsage);
    EXPECT_EQ(o.out, "");
  }
  const std::string log = read(home + "/pennet.log");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(log, m, kBanner));
  EXPECT_EQ(m.position(0), 0);
  // One banner per start, appended.
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), kBanner), std::sregex_iterator()), 5);
}

// A log of exactly 1 MiB is appended to; one byte more and it is cut at start.
TEST(Startup, LogIsCutOnlyWhenLargerThanOneMebibyte) {
  for (const size_t size : {size_t{1048576}, size_t{1048577}}) {
    base::TempDir t;
    const std::string old(size, 'x');
    e2e::write(t.file("pennet.log"), old);
    const e2e::Outcome o = run({PENNET_BIN, "sheet"}, {{"PENNET_HOME", t.path()}});
    EXPECT_EQ(o.status, 2);
    const std::string log = read(t.file("pennet.log"));
    const bool cut = size > 1048576;
    const std::string banner = cut ? log : log.substr(std::min(size, log.size()));
    EXPECT_TRUE(std::regex_match(banner, kBanner)) << size;
    if (!cut) {
      EXPECT_EQ(log.substr(0, size), old);
    }
  }
}

// Only a regular file takes the log. A FIFO (with or without a reader) or a device named pennet.log is
// left alone without blocking, and the log goes to standard error as when no file can be opened.
TEST(Startup, LogThatIsNoRegularFileIsPassedOver) {
  for (const std::string kind : {"fifo without reader", "fifo with reader", "device"}) {
    base::TempDir t;
    const std::string log = t.file("pennet.log");
    int reader = -1;
    if (kind == "device") {
      ASSERT_EQ(::symlink("/dev/null", log.c_str()), 0);
    } else {
      ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
      if (kind == "fifo with reader") reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK);
    }
    const std::string note = t.write("n.md", "```sheet id=S\na\n```\n");
    const e2e::Outcome o =
        run({PENNET_BIN, "sheet", "set", note, "S!A1", "b"}, {{"PENNET_HOME", t.path()}, {"PENNET_LOG", "info"}});
    EXPECT_EQ(o.status, 0) << kind << ": " << o.err;
    EXPECT_THAT(o.err, testing::HasSubstr("set S!A1 in ")) << kind;
    if (reader >= 0) {
      char buf[256];
      EXPECT_LE(::read(reader, buf, sizeof buf), 0) << kind;  // nothing was written into the pipe
      ::close(reader);
    }
  }
}

TEST(Startup, FromATerminalNoLogFileIsMade) {
  base::TempDir t;
  const e2e::Outcome o = run({PENNET_BIN, "sheet"}, {{"PENNET_HOME", t.path()}}, true);
  EXPECT_EQ(o.status, 2);
  EXPECT_THAT(o.err, testing::HasSubstr("usage: pennet sheet <file.md>"));
  EXPECT_FALSE(exists(t.file("pennet.log")));
}

// The style variable is compared exactly: only "always" and "never" force colour on or off, and any other
// spelling ("Never") leaves it to whether the output is a terminal.
TEST(Startup, LogStyleIsComparedExactly) {
  struct Case {
    std::optional<std::string> style;
    bool colour;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true}, {"always", true}, {"never", false}, {"Never", true}, {"NEVER", true}};
  for (const Case& c : cases) {
    base::TempDir t;
    const std::string note = t.write("n.md", "```sheet id=S\na\n```\n");
    e2e::Env env{{"PENNET_HOME", t.file("home")}, {"PENNET_LOG", "info"}, {"TERM", "xterm"}};
    if (c.style) env["PENNET_LOG_STYLE"] = *c.style;
    const e2e::Outcome o = run({PENNET_BIN, "sheet", "set", note, "S!A1", "b"}, env, true);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_THAT(o.err, testing::HasSubstr("set S!A1 in ")) << c.style.value_or("unset");
    EXPECT_EQ(o.err.find('\x1b') != std::string::npos, c.colour) << c.style.value_or("unset");
  }
}

// A fatal failure appends "CRASH: " with its description and a backtrace, then is reported as usual.
TEST(Crash, RecordIsAppendedToTheLog) {
  struct Case {
    std::string how;
    std::string description;
  };
  const std::vector<Case> cases = {
      {"abort", "CRASH: SIGABRT (aborted)\n"},
      {"throw", "CRASH: uncaught exception: the probe gave up\n"},
      {"segv", "CRASH: SIGSEGV (invalid memory access)\n"},
      // The handler runs on a stack of its own, so running out of stack is recorded too.
      {"recurse", "CRASH: SIGSEGV (invalid memory access)\n"},
  };
  for (const Case& c : cases) {
    base::TempDir t;
    const std::string log = t.file("pennet.log");
    e2e::write(log, "--- earlier\n");
    const e2e::Outcome o = run({CRASH_PROBE_BIN, log, c.how});
    EXPECT_NE(o.status, 0) << c.how;  // a signal, or the sanitizer's own report and exit
    const std::string text = read(log);
    ASSERT_TRUE(text.starts_with("--- earlier\n" + c.description)) << text;
    // Only one record, even though an uncaught exception ends in an abort.
    EXPECT_EQ(text.find("CRASH:"), text.rfind("CRASH:")) << text;
    const std::string trace = text.substr(12 + c.description.size());
    EXPECT_GE(std::count(trace.begin(), trace.end(), '\n'), 3) << trace;
    EXPECT_THAT(trace, testing::HasSubstr("crash_probe")) << trace;
  }
}

// The hook never creates the log: a file deleted meanwhile gets no record.
TEST(Crash, MissingLogIsNotCreated) {
  base::TempDir t;
  const e2e::Outcome o = run({CRASH_PROBE_BIN, t.file("pennet.log"), "abort"});
  EXPECT_GE(o.status, 128);
  EXPECT_FALSE(exists(t.file("pennet.log")));
}

// A FIFO put in the log's place does not hold the failing process: the failure is reported as usual.
TEST(Crash, LogReplacedByAFifoHoldsNothing) {
  base::TempDir t;
  ASSERT_EQ(::mkfifo(t.file("pennet.log").c_str(), 0600), 0);
  const e2e::Outcome o = run({CRASH_PROBE_BIN, t.file("pennet.log"), "abort"});
  EXPECT_EQ(o.status, 128 + SIGABRT);
}

}  // namespace
