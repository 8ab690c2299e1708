// Stable hashes of bytes, for names derived from paths that must not change between runs or builds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// 64-bit FNV-1a with the published offset basis and prime.
constexpr uint64_t fnv1a(std::string_view bytes, uint64_t h = 14695981039346656037ull) {
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// 16 lowercase hexadecimal digits with leading zeros.
inline std::string hex16(uint64_t v) {
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<size_t>(i)] = "0123456789abcdef"[v & 15];
  return out;
}

}  // namespace base
