// merge3 BASE OURS THEIRS: merges the changes from BASE to THEIRS into OURS and prints the merged text on
// standard output and one line per conflict on standard error. Exits 0 without conflicts, 1 with, 2 when
// a file cannot be read.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/fs.h"
#include "base/quote.h"
#include "pennet_doc/merge.h"

namespace {

constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: merge3 BASE OURS THEIRS\n");
    return 2;
  }
  std::string texts[3];
  for (int i = 0; i < 3; ++i) {
    auto text = base::fs::read_file(argv[i + 1], kMaxFileSize);
    if (!text) {
      std::fprintf(stderr, "merge3: %s\n",
                   text.error().wrap(std::string("could not read ") + argv[i + 1]).to_string().c_str());
      return 2;
    }
    texts[i] = std::move(*text);
  }
  const pennet_doc::MergeOutput out = pennet_doc::merge::merge(texts[0], texts[1], texts[2]);
  std::fwrite(out.text.data(), 1, out.text.size(), stdout);
  for (const pennet_doc::Conflict& conflict : out.conflicts) {
    std::fprintf(stderr, "conflict %llu..%llu: theirs %s base %s\n", static_cast<unsigned long long>(conflict.start),
                 static_cast<unsigned long long>(conflict.end), base::quoted(conflict.theirs).c_str(),
                 base::quoted(conflict.base).c_str());
  }
  return out.conflicts.empty() ? 0 : 1;
}
