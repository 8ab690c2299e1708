// theme-check FILE: reads a theme file as the editor would and prints "ok" or where and why it fails.
#include <cstdio>

#include "base/fs.h"
#include "base/utf8.h"
#include "pennet_editor/tokens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: theme-check FILE\n");
    return 2;
  }
  auto text = pennet_editor::tokens::read_theme_file(argv[1]);
  if (!text) {
    std::printf("%s\n", text.error().to_string().c_str());
    return 1;
  }
  auto tokens = pennet_editor::Tokens::parse(*text);
  if (!tokens) {
    std::printf("%s\n", tokens.error().to_string().c_str());
    return 1;
  }
  std::printf("ok\n");
  return 0;
}
