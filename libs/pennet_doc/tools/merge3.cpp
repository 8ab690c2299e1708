// merge3 BASE OURS THEIRS: merges the changes from BASE to THEIRS into OURS and prints the merged text on
// standard output and one line per conflict on standard error. Exits 0 without conflicts, 1 with, 2 when
// a file cannot be read.
#include <cstdio>
#include <string>
#include <string_view>

#include "base/fs.h"
#include "pennet_doc/merge.h"

namespace {

constexpr uint64_t kMaxFileSize = uint64_t{1} << 30;

// The text in double quotes with its line breaks, quotes and control characters escaped, on one line.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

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
                 static_cast<unsigned long long>(conflict.end), quoted(conflict.theirs).c_str(),
                 quoted(conflict.base).c_str());
  }
  return out.conflicts.empty() ? 0 : 1;
}
