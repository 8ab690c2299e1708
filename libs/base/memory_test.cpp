#include "base/memory.h"

#include <cstdint>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace base {
namespace {

// The resident set is the second field of statm, in pages.
TEST(Memory, StatmResident) {
  const struct {
    const char* text;
    uint64_t page;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"5000 1234 300 10 0 900 0\n", 4096, 1234u * 4096u},
      {"5000 0 0 0 0 0 0\n", 4096, 0u},
      {"5000 7", 16384, 7u * 16384u},
      {"5000", 4096, std::nullopt},
      {"5000 x 1", 4096, std::nullopt},
      {"5000 12x 1", 4096, std::nullopt},
      {"5000 -3 1", 4096, std::nullopt},
      {"", 4096, std::nullopt},
      {"1 18446744073709551615 0", 4096, std::nullopt},  // does not fit in 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(statm_resident(c.text, c.page), c.bytes) << c.text;
}

// Memory the process touches shows in its footprint.
TEST(Memory, FootprintGrowsWithTouchedMemory) {
  const uint64_t before = footprint();
  ASSERT_GT(before, 0u);
  constexpr size_t kSize = 64 << 20;
  auto block = std::make_unique<unsigned char[]>(kSize);
  for (size_t i = 0; i < kSize; i += 4096) block[i] = static_cast<unsigned char>(i);
  EXPECT_GE(footprint(), before + kSize / 2);
  EXPECT_EQ(block[4096], static_cast<unsigned char>(4096));
}

}  // namespace
}  // namespace base
