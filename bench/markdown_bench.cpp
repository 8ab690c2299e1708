// Markdown event parser throughput on generated mixed notes: every event is pulled and touched.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "markdown/parser.h"

namespace {

// A note of about `size` bytes mixing the constructs a real note holds.
std::string mixed_note(std::size_t size) {
  std::string out;
  std::uint32_t seed = 12345;
  auto next = [&seed]() {
    // The arithmetic wraps modulo 2^32, and the low bits of such a sequence repeat quickly, so
    // callers get the value without its lowest eight bits. The fixed seed starts every call of
    // mixed_note on the same sequence.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Two of the words hold non-ASCII letters, so byte offsets and character counts differ in the
  // text.
  const char* words[] = {"alpha", "beta", "gamma", "delta", "notes", "editor", "file", "text", "über", "naïve"};
  auto sentence = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      std::string w = words[next() % 10];
      // Eight of the 24 outcomes add markup and the other sixteen leave the word plain, so about a
      // third of the words carry an inline construct.
      switch (next() % 24) {
        case 0: s += "*" + w + "*"; break;
        case 1: s += "**" + w + "**"; break;
        case 2: s += "`" + w + "()`"; break;
        case 3: s += "[" + w + "](https://example.com/" + w + " \"" + w + "\")"; break;
        case 4: s += "~~" + w + "~~"; break;
        case 5: s += "[" + w + "][ref]"; break;
        case 6: s += w + "[^1]"; break;
        case 7: s += w + " &amp; <" + w + "@example.com>"; break;
        default: s += w;
      }
    }
    return s;
  };
  int section = 0;
  // The `[word][ref]` links made by sentence() need this definition to resolve; it is written
  // once, ahead of the sections.
  out += "[ref]: https://example.com/ref \"Reference\"\n\n";
  // The size is checked only between sections, so the note ends on a whole section and can run
  // past `size` by up to one section.
  while (out.size() < size) {
    out += "## Section " + std::to_string(++section) + "\n\n";
    out += sentence(12) + "\n" + sentence(10) + ".\n\n";
    out += "- " + sentence(5) + "\n  - " + sentence(4) + "\n  - [x] " + sentence(3) + "\n- " + sentence(6) + "\n\n";
    out += "1. " + sentence(4) + "\n2. " + sentence(4) + "\n\n";
    out += "> " + sentence(8) + "\n> " + sentence(6) + "\n\n";
    out += "```cpp\nint main() {\n  return 0;  // " + std::string(words[next() % 10]) + "\n}\n```\n\n";
    out += "| Name | Value | Note |\n|:-----|------:|:----:|\n";
    for (int r = 0; r < 4; ++r)
      out += "| " + sentence(1) + " | " + std::to_string(next() % 1000) + " | " + sentence(2) + " |\n";
    // Each section defines the same footnote label again, so duplicate definitions grow with the
    // note.
    out += "\n[^1]: " + sentence(6) + "\n\n";
  }
  return out;
}

void BM_ParseMixedNote(benchmark::State& state) {
  std::string text = mixed_note(static_cast<std::size_t>(state.range(0)));
  std::uint64_t events = 0;
  for (auto _ : state) {
    // A new parser per iteration puts its construction inside the measured time.
    markdown::Parser parser(text);
    std::uint64_t sum = 0;
    while (const markdown::Event* e = parser.next()) {
      // Adding the span and text length reads each event's fields, and the sum handed to
      // DoNotOptimize keeps those reads from being removed.
      sum += e->end - e->start + e->text.size();
      ++events;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  // `events` adds up over all iterations, so the division gives the events of one pass.
  state.counters["events/iter"] =
      benchmark::Counter(static_cast<double>(events) / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_ParseMixedNote)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// Plain prose: paragraphs of words with no markup, the floor of the cost per byte.
void BM_ParseProse(benchmark::State& state) {
  std::string text;
  const char* words[] = {"alpha", "beta", "gamma", "delta", "notes", "editor", "file", "text", "über", "naïve"};
  std::uint32_t seed = 7;
  while (text.size() < static_cast<std::size_t>(state.range(0))) {
    for (int i = 0; i < 12; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += words[(seed >> 8) % 10];
      text += i == 11 ? "\n" : " ";
    }
    // About one line in four is followed by a blank line, which ends the paragraph; otherwise the
    // next twelve words continue it.
    if ((seed >> 4) % 4 == 0) text += "\n";
  }
  for (auto _ : state) {
    markdown::Parser parser(text);
    std::uint64_t sum = 0;
    while (const markdown::Event* e = parser.next()) sum += e->end - e->start;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_ParseProse)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The block structure alone (what a caller pays before the first event).
void BM_BlockStructure(benchmark::State& state) {
  std::string text = mixed_note(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    markdown::Parser parser(text);
    // No event is pulled here: the time covers construction and this query.
    benchmark::DoNotOptimize(parser.has_link_reference_definitions());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_BlockStructure)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
