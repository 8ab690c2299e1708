// Reading back what a test wrote to disk. For tests and tools.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/fs.h"

namespace base::test_files {

// The file's bytes (up to 16 MiB), or "<unreadable>" when it cannot be read.
inline std::string contents(const std::string& path) {
  auto data = fs::read_file(path, 1 << 24);
  return data ? *data : "<unreadable>";
}

// The names of a folder's entries, sorted; empty when it cannot be listed.
inline std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> out;
  if (auto entries = fs::list_dir(folder))
    for (const auto& e : *entries) out.push_back(e.name);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace base::test_files
