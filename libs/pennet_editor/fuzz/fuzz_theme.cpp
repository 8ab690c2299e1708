// Theme files come from outside: any bytes must give tokens or an error display, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pennet_editor/tokens.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tokens = pennet_editor::Tokens::parse(text);
  if (!tokens && tokens.error().message().empty()) __builtin_trap();
  return 0;
}
