// Display projection, table projection, UTF-16 offsets and find on large generated notes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/gcc_warnings.h"
#include "pennet_doc/block.h"
#include "pennet_doc/display.h"
#include "pennet_doc/outline.h"
#include "pennet_doc/table.h"
#include "pennet_doc/utf16.h"

namespace {

using namespace pennet_doc;

constexpr std::size_t kMiB = 1 << 20;

std::uint32_t next(std::uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// One paragraph of about `size` bytes: words, some emphasised, strong or code, soft line breaks.
std::string paragraph(std::size_t size) {
  const char* words[] = {"alpha", "beta", "*gamma*", "delta", "**notes**", "`code()`", "editor", "[link](u)", "über"};
  std::string out;
  std::uint32_t seed = 1;
  while (out.size() < size) {
    out += words[next(seed) % 9];
    out += next(seed) % 12 == 0 ? '\n' : ' ';
  }
  return out;
}

// A fenced code block of about `size` bytes.
std::string code_block(std::size_t size) {
  std::string out = "```cpp\n";
  int n = 0;
  while (out.size() < size) out += "  int value_" + std::to_string(n++) + " = compute(value, 42);  // note\n";
  return out + "```\n";
}

std::string table_text(int rows, int columns) {
  std::string out;
  auto row = [&](auto cell) {
    out += '|';
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    for (int c = 0; c < columns; ++c) out += " " + cell(c) + " |";
    PENNET_GCC12_FALSE_RESTRICT_END
    out += '\n';
  };
  row([](int c) { return "Column " + std::to_string(c); });
  row([](int) { return std::string("---"); });
  for (int r = 0; r < rows; ++r) {
    row([&](int c) { return c % 3 == 1 ? "**" + std::to_string(r * c) + "**" : "cell " + std::to_string(r); });
  }
  return out;
}

const Block& first_block(const Blocks& parsed) { return parsed.blocks.front(); }

void BM_ProjectParagraph(benchmark::State& state) {
  const std::string text = paragraph(kMiB);
  const Blocks parsed = block::parse_blocks(text, true);
  const Reveal reveal = state.range(0) ? Reveal{text.size() / 2, std::nullopt, true} : Reveal{};
  std::size_t segments = 0;
  for (auto _ : state) {
    Projection p = display::project(text, first_block(parsed), reveal);
    segments = p.segments.size();
    benchmark::DoNotOptimize(p);
  }
  state.counters["segments"] = static_cast<double>(segments);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectParagraph)->Arg(0)->Arg(1)->ArgName("active")->Unit(benchmark::kMillisecond);

void BM_ProjectCodeBlock(benchmark::State& state) {
  const std::string text = code_block(kMiB);
  const Blocks parsed = block::parse_blocks(text, true);
  std::size_t segments = 0;
  for (auto _ : state) {
    Projection p = display::project(text, first_block(parsed), Reveal{});
    segments = p.segments.size();
    benchmark::DoNotOptimize(p);
  }
  // The code text comes in one piece: the projection is one copy.
  state.counters["segments"] = static_cast<double>(segments);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectCodeBlock)->Unit(benchmark::kMillisecond);

void BM_ProjectTable(benchmark::State& state) {
  const std::string text = table_text(1000, 6);
  const Blocks parsed = block::parse_blocks(text, true);
  const Block& b = first_block(parsed);
  // Active: the caret in the middle of the table, which also reads the table's lines and cells.
  const Reveal reveal = state.range(0) ? Reveal{text.size() / 2, std::nullopt, true} : Reveal{};
  for (auto _ : state) benchmark::DoNotOptimize(table::project(text, b, reveal));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ProjectTable)->Arg(0)->Arg(1)->ArgName("active")->Unit(benchmark::kMillisecond);

// 8 MiB of one kind of text: 0 ASCII, 1 mixed (ASCII, accents, CJK, emoji), 2 emoji only.
std::string big_text(int kind) {
  const char* mixed[] = {"plain words ", "é", "中文", "\U0001F600", "naïve ", "\n"};
  std::string out;
  out.reserve(8 * kMiB + 64);
  std::uint32_t seed = 5;
  while (out.size() < 8 * kMiB) {
    if (kind == 0) out += "the quick brown fox jumps over the lazy dog\n";
    if (kind == 1) out += mixed[next(seed) % 6];
    if (kind == 2) out += "\U0001F600";
  }
  return out;
}

void BM_Utf16ToUtf8NearEnd(benchmark::State& state) {
  const std::string text = big_text(static_cast<int>(state.range(0)));
  std::uint64_t units = 0;
  for (unsigned char c : text) units += ((c & 0xC0) != 0x80) + (c >= 0xF0);
  for (auto _ : state) benchmark::DoNotOptimize(utf16::to_utf8(text, units - 10));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf16ToUtf8NearEnd)->Arg(0)->Arg(1)->Arg(2)->ArgName("ascii_mixed_emoji")->Unit(benchmark::kMillisecond);

// Find on 8 MiB of prose with accented words: 0 an ASCII query, 1 a non-ASCII query, 2 a query that hits
// the limit of 10,000.
void BM_FindAll(benchmark::State& state) {
  const char* words[] = {"alpha ", "beta ", "Gamma ", "delta ", "über ", "Straße ", "naïve ", "\n"};
  std::string text;
  std::uint32_t seed = 9;
  while (text.size() < 8 * kMiB) text += words[next(seed) % 8];
  text += "needle needlé";
  // The first two occur once, at the end, so that the whole text is read.
  const char* queries[] = {"needle", "NEEDLÉ", "gamma"};
  const char* query = queries[state.range(0)];
  std::size_t hits = 0;
  for (auto _ : state) {
    auto found = outline::find_all(text, query, 10000);
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FindAll)->Arg(0)->Arg(1)->Arg(2)->ArgName("ascii_nonascii_limit")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
