/*
 * Runs real programs through run() and checks how their end is reported. A small shell script
 * serves as the probe: its first argument picks its exit status, and the file it writes beside
 * itself shows what arguments arrived.
 */
#include "base/process.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "base/temp_dir.h"

namespace base::process {
namespace {

// A script that exits with the status given as its first argument and records its arguments, so a test
// sees that they reach the program untouched (no shell splits or expands them).
std::string make_script(const TempDir& dir) {
  std::string path = dir.write("bin/probe",
                               "#!/bin/sh\n"
                               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                               "echo noise\n"
                               "exit \"$1\"\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(ProcessRun, ReturnsTheExitStatus) {
  TempDir dir;
  make_script(dir);
  // The script's folder comes first so the bare name is found there; the system folders stay
  // because the script itself calls dirname.
  ScopedEnv env({{"PATH", dir.file("bin") + ":/usr/bin:/bin"}});
  for (int code : {0, 1, 3}) {
    auto r = run({"probe", std::to_string(code)});
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->code, code);
    EXPECT_EQ(r->success(), code == 0);
  }
}

TEST(ProcessRun, PassesArgumentsWithoutAShell) {
  TempDir dir;
  std::string probe = make_script(dir);
  // A shell would run the substitution, split at the semicolon and expand the star. The path holds
  // a '/', so PATH is not searched.
  auto r = run({probe, "0", "$(touch pwned)", "a b;c", "*"});
  ASSERT_TRUE(r) << r.error().to_string();
  auto args = dir.file("bin/args");
  FILE* f = std::fopen(args.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  // One line per argument, the status "0" included, since the script records everything after its
  // own name.
  EXPECT_EQ(std::string(buf, n), "0\n$(touch pwned)\na b;c\n*\n");
}

TEST(ProcessRun, MissingProgramIsAnError) {
  TempDir dir;
  // PATH holds only an empty temporary folder, so the lookup must fail.
  ScopedEnv env({{"PATH", dir.path()}});
  auto r = run({"no-such-program-here"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
  EXPECT_FALSE(run({}));
}

TEST(ProcessRun, ReportsADeathBySignal) {
  // The shell signals itself: $$ is its own process id, and TERM is signal 15.
  auto r = run({"/bin/sh", "-c", "kill -TERM $$"});
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->signal, 15);
  EXPECT_FALSE(r->success());
}

}  // namespace
}  // namespace base::process
