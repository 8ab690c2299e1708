// The `pennet` executable. Only the parts that exist so far are wired in.
#include <cstdio>

int main(int, char**) {
  std::fprintf(stderr, "pennet: the editor window is not part of this build yet\n");
  return 1;
}
