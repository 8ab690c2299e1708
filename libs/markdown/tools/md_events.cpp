// md-events FILE: prints a note's events with their byte ranges, one per line.
// md-events --count FILE: only parses and prints the number of events.

#include <cstdio>
#include <iostream>
#include <string>

#include "base/fs.h"
#include "base/quote.h"
#include "markdown/parser.h"

// Reads a file of at most the given size limit, pulls events from the parser until it returns
// null, and prints or counts them. Bad usage exits with 2 and a failed read with 1, both with a
// message on standard error.
int main(int argc, char** argv) {
  bool count = argc == 3 && std::string_view(argv[1]) == "--count";
  if (argc != 2 && !count) {
    std::fprintf(stderr, "usage: md-events [--count] FILE\n");
    return 2;
  }
  auto text = base::fs::read_file(argv[argc - 1], std::uint64_t{1} << 31);
  if (!text) {
    std::fprintf(stderr, "md-events: %s\n", text.error().to_string().c_str());
    return 1;
  }
  markdown::Parser parser(*text);
  std::uint64_t n = 0;
  std::string line;
  while (const markdown::Event* e = parser.next()) {
    ++n;
    // Counting skips all formatting and output, leaving little beyond the parse itself.
    if (count) continue;
    line.clear();
    line += std::to_string(e->start) + ".." + std::to_string(e->end) + " ";
    line += markdown::kind_name(e->kind);
    if (e->kind == markdown::Kind::Start || e->kind == markdown::Kind::End) {
      line += " ";
      line += markdown::tag_name(e->tag);
      if (e->tag == markdown::Tag::Heading) line += " level=" + std::to_string(e->level);
      if (e->tag == markdown::Tag::List && e->ordered) line += " start=" + std::to_string(e->number);
      // The destination is printed even when empty, while a title or other text appears only when
      // there is some.
      if (e->tag == markdown::Tag::Link || e->tag == markdown::Tag::Image) {
        line += " dest=";
        line += base::quoted(e->text);
        if (!e->title.empty()) {
          line += " title=";
          line += base::quoted(e->title);
        }
      } else if (!e->text.empty()) {
        line += " ";
        line += base::quoted(e->text);
      }
    } else if (e->kind == markdown::Kind::TaskListMarker) {
      line += e->checked ? " checked" : " unchecked";
    } else if (!e->text.empty()) {
      line += " ";
      line += base::quoted(e->text);
    }
    line += "\n";
    // Each line is built whole in a reused buffer and written by length, so a zero byte would not
    // cut it short.
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  if (count) std::printf("%llu\n", static_cast<unsigned long long>(n));
  return 0;
}
