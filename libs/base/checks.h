// Checks for the programs a test runs whole (real windows on a virtual display, driven from outside): each
// check prints "ok: …" or "FAILED: …" on its own line and counts the failures, which the program turns into
// its exit status.
#pragma once

#include <cstdio>
#include <string>

namespace base::checks {

// The failed checks so far.
inline int failures = 0;

// Prints the check's outcome and counts it when it failed.
inline void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

}  // namespace base::checks
