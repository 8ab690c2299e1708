// md-blocks FILE: prints a note's top-level blocks and their pieces, each piece with its source text.
// md-blocks --count FILE: only parses and prints the number of blocks.

#include <cstdio>
#include <string>
#include <string_view>

#include "base/fs.h"
#include "base/gcc_warnings.h"
#include "base/quote.h"
#include "pennet_doc/block.h"

int main(int argc, char** argv) {
  // The flag counts only with a file after it, so a lone "--count" is read as the file name. In
  // both accepted forms FILE is the last argument, argv[argc - 1].
  const bool count = argc == 3 && std::string_view(argv[1]) == "--count";
  if (argc != 2 && !count) {
    std::fprintf(stderr, "usage: md-blocks [--count] FILE\n");
    return 2;
  }
  auto text = base::fs::read_file(argv[argc - 1], std::uint64_t{1} << 31);
  if (!text) {
    std::fprintf(stderr, "md-blocks: %s\n", text.error().to_string().c_str());
    return 1;
  }
  const pennet_doc::Blocks blocks = pennet_doc::block::parse_blocks(*text, true);
  if (count) {
    std::printf("%zu\n", blocks.blocks.size());
    return 0;
  }
  std::string out;
  for (std::size_t i = 0; i < blocks.blocks.size(); ++i) {
    const pennet_doc::Block& b = blocks.blocks[i];
    // The block's own line is made from a copy without pieces, as each piece gets its own line
    // below; b stays whole for that loop and for coverage_fault.
    pennet_doc::Block head = b;
    head.pieces.clear();
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    out += "#" + std::to_string(i) + " " + pennet_doc::block::describe(head) + "\n";
    PENNET_GCC12_FALSE_RESTRICT_END
    for (const pennet_doc::Piece& p : b.pieces) {
      // start and end are byte offsets into the text, end excluded: 4 and 9 give the 5 bytes 4 to
      // 8.
      out += "    " + pennet_doc::block::describe(p) + " " +
             base::quoted(std::string_view(*text).substr(p.start, p.end - p.start)) + "\n";
    }
    // A fault is only printed; the exit status stays 0.
    const std::string fault = pennet_doc::block::coverage_fault(b, *text);
    if (!fault.empty()) out += "    FAULT: " + fault + "\n";
  }
  for (const markdown::Label& d : blocks.definitions) {
    out += (d.footnote ? "footnote " : "link ") + base::quoted(d.label) + " at " + std::to_string(d.at) + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
