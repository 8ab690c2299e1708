// md-html [FILE]: prints the HTML of a note (standard input when no file is given).

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "base/fs.h"
#include "markdown/html.h"

int main(int argc, char** argv) {
  std::string text;
  if (argc > 2) {
    std::fprintf(stderr, "usage: md-html [FILE]\n");
    return 2;
  }
  if (argc == 2) {
    auto read = base::fs::read_file(argv[1], std::uint64_t{1} << 31);
    if (!read) {
      std::fprintf(stderr, "md-html: %s\n", read.error().to_string().c_str());
      return 1;
    }
    text = std::move(*read);
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::string html = markdown::render_html(text);
  std::fwrite(html.data(), 1, html.size(), stdout);
  return 0;
}
