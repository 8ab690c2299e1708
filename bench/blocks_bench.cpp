// Note blocks: full parse throughput, the cost of one keystroke through the incremental reparse (and through
// the full-parse fallback), of line edits in a long list, and the memory the blocks take per byte of note.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/utf8.h"
#include "edited_notes.h"
#include "markdown/parser.h"
#include "md4c_html.h"
#include "pennet_doc/block.h"
#include "pennet_doc/note_text.h"

namespace {

using pennet_doc::Block;
using pennet_doc::Blocks;
namespace block = pennet_doc::block;

// A note of about `size` bytes holding every kind of block: headings, paragraphs with inline markup, nested
// lists and tasks, quotes, fenced code, tables, rules. It holds neither a footnote nor a link reference
// definition; `ending` 1 adds a footnote reference without a definition at the very end, 2 a paragraph with
// a footnote reference and a link reference followed by their definitions.
std::string note(std::size_t size, int ending) {
  std::uint32_t seed = 2024;
  const auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffff;
  };
  const char* words[] = {"plan", "garden", "river", "lamp", "Ärger", "café", "draft", "window", "orbit", "note"};
  const auto line = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
      if (i) s += ' ';
      const std::string w = words[next() % 10];
      switch (next() % 16) {
        case 0: s += "*" + w + "*"; break;
        case 1: s += "**" + w + "**"; break;
        case 2: s += "`" + w + "`"; break;
        case 3: s += "[" + w + "](https://example.org/" + w + ")"; break;
        case 4: s += "~~" + w + "~~"; break;
        default: s += w;
      }
    }
    return s;
  };
  std::string out = "# Journal\n\n";
  for (int part = 1; out.size() < size; ++part) {
    out += "## Part " + std::to_string(part) + "\n\n";
    out += line(14) + "\n" + line(11) + ".\n\n";
    out += line(9) + "\n\n";
    out += "- " + line(4) + "\n  - " + line(3) + "\n- [ ] " + line(3) + "\n- [x] " + line(2) + "\n\n";
    out += "1. " + line(4) + "\n2. " + line(5) + "\n\n";
    out += "> " + line(7) + "\n> " + line(5) + "\n\n";
    out += line(12) + "\n\n";
    if (part % 3 == 0) out += "```python\nfor i in range(3):\n    print(i)\n```\n\n";
    if (part % 4 == 0) out += "| Day | Hours |\n|-----|------:|\n| Mon | 3 |\n| Tue | 5 |\n\n";
    if (part % 5 == 0) out += "---\n\n";
  }
  if (ending == 1) out += "The end.[^1]\n";
  if (ending == 2) out += "The end.[^1] See [home].\n\n[^1]: A footnote.\n\n[home]: https://example.org\n";
  return out;
}

void BM_ParseBlocks(benchmark::State& state) {
  const std::string text = note(static_cast<std::size_t>(state.range(0)), 0);
  std::size_t count = 0;
  for (auto _ : state) {
    const Blocks blocks = block::parse_blocks(text, true);
    count = blocks.blocks.size();
    benchmark::DoNotOptimize(count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["blocks"] = static_cast<double>(count);
}

BENCHMARK(BM_ParseBlocks)->Arg(64 << 10)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// The full parse beside md4c parsing the same note and rendering it to HTML, alternating in every iteration;
// `share_of_md4c` is the parse's time over md4c's.
void BM_ParseBlocksBesideMd4c(benchmark::State& state) {
  const std::string text = note(static_cast<std::size_t>(state.range(0)), 0);
  double ours = 0, theirs = 0;
  std::size_t html = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const Blocks blocks = block::parse_blocks(text, true);
    benchmark::DoNotOptimize(blocks.blocks.data());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ours += s;
    theirs += md4c_html_seconds(text.data(), text.size(), &html);
    state.SetIterationTime(s);
  }
  if (html == 0) state.SkipWithError("md4c failed");
  state.counters["md4c_ms"] = theirs * 1e3 / static_cast<double>(state.iterations());
  state.counters["share_of_md4c"] = ours / theirs;
}

BENCHMARK(BM_ParseBlocksBesideMd4c)->Arg(1 << 20)->Arg(8 << 20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The event parser's share of a full parse: the same notes, events pulled and dropped.
void BM_EventsOnly(benchmark::State& state) {
  const std::string text = note(static_cast<std::size_t>(state.range(0)), 0);
  for (auto _ : state) {
    markdown::Parser parser(text);
    std::uint64_t n = 0;
    while (parser.next() != nullptr) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_EventsOnly)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// One byte typed at the start, the middle or the end (range(0): 0, 1, 2) of an 8 MiB note, each keystroke
// timed on its own; the byte is deleted again (untimed) before the next one. range(1) is the note's ending
// (see note): none, a footnote reference, or a footnote and a link with their definitions.
void BM_Keystroke(benchmark::State& state) {
  std::string text = note(8 << 20, static_cast<int>(state.range(1)));
  Blocks blocks = block::parse_blocks(text, true);
  const std::uint64_t places[] = {1, base::utf8::floor_boundary(text, text.size() / 2), text.size()};
  const std::uint64_t at = places[state.range(0)];
  std::vector<double> micros;
  for (auto _ : state) {
    text.insert(at, 1, 'x');
    const auto t0 = std::chrono::steady_clock::now();
    block::reparse(blocks.blocks, blocks.definitions, text, at, {}, 1);
    const auto t1 = std::chrono::steady_clock::now();
    const std::chrono::duration<double> took = t1 - t0;
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
    text.erase(at, 1);
    block::reparse(blocks.blocks, blocks.definitions, text, at, "x", 0);
  }
  std::sort(micros.begin(), micros.end());
  const auto pick = [&](double q) {
    return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
  };
  state.counters["p50_us"] = pick(0.50);
  state.counters["p99_us"] = pick(0.99);
  state.SetLabel(std::string(state.range(0) == 0   ? "start"
                             : state.range(0) == 1 ? "middle"
                                                   : "end") +
                 (state.range(1) == 1   ? ", footnote reference"
                  : state.range(1) == 2 ? ", definitions"
                                        : ""));
}

BENCHMARK(BM_Keystroke)
    ->ArgsProduct({{0, 1, 2}, {0}})
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Keystroke)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);

// Edits among the items of the 50,000-item list of an 8 MiB note (bench_notes' "list" shape), made
// (range(0)) loose, with nested sub-lists, ordered or left tight, over a block list and a gap buffer as the
// editor keeps them. Each iteration, at the list's middle item: Enter with the next item's marker, a letter
// on the new line, and the new item removed again (a backspace over it); in the tight list also a blank
// line made (Shift-Enter) and removed. Each edit is timed on its own; p50/p99 per kind of edit.
void BM_ListEdit(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  bench_notes::Generator gen(7);
  const auto shaped = gen.shaped_note("list", 8 << 20);
  const std::string& base = shaped->text;
  // The list's lines: the run of item lines around its middle place.
  const std::uint64_t middle = shaped->places[1];
  std::uint64_t list_start = block::line_start(base, middle);
  while (list_start > 0 && base.compare(block::line_start(base, list_start - 1), 2, "- ") == 0)
    list_start = block::line_start(base, list_start - 1);
  std::uint64_t list_end = middle + 1;
  while (base.compare(list_end, 2, "- ") == 0) list_end = base.find('\n', list_end) + 1;
  std::string list;
  std::uint64_t at = 0;  // the end of the middle item's line in the remade list
  std::string marker = "- ";
  for (std::uint64_t line = list_start, i = 0; line < list_end; ++i) {
    const std::uint64_t lf = base.find('\n', line);
    const std::string text = base.substr(line + 2, lf - line - 2);
    std::string item = "- ";
    if (shape == 1 && i % 4 != 0) item = "  - ";
    if (shape == 2) item = std::to_string(i + 1) + ". ";
    list += item + text;
    if (line <= middle && middle <= lf) {
      at = list_start + list.size();
      marker = item;
    }
    list += shape == 0 ? "\n\n" : "\n";
    line = lf + 1;
  }
  const std::string original = base.substr(0, list_start) + list + base.substr(list_end);
  pennet_doc::NoteText text(original);
  Blocks parsed = block::parse_blocks(original, true);
  pennet_doc::BlockList blocks(std::move(parsed.blocks));
  pennet_doc::Definitions& definitions = parsed.definitions;
  const auto edit = [&](std::uint64_t pos, std::uint64_t removed, const std::string& inserted) {
    const std::string gone = text.substr(pos, removed);
    text.replace(pos, removed, inserted);
    const auto t0 = std::chrono::steady_clock::now();
    block::reparse(blocks, definitions, text, pos, gone, inserted.size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e6;
  };
  const std::string enter = "\n" + marker;
  std::vector<double> enters, letters, removals, blanks, unblanks;
  for (auto _ : state) {
    double took = edit(at, 0, enter);
    enters.push_back(took);
    took += letters.emplace_back(edit(at + enter.size(), 0, "x"));
    took += removals.emplace_back(edit(at, enter.size() + 1, ""));
    if (shape == 3) {
      took += blanks.emplace_back(edit(at, 0, "\n  "));
      took += unblanks.emplace_back(edit(at, 3, ""));
    }
    state.SetIterationTime(took / 1e6);
  }
  const auto report = [&](std::vector<double>& micros, const std::string& name) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const auto pick = [&](double q) {
      return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
    };
    state.counters[name + "_p50_us"] = pick(0.50);
    state.counters[name + "_p99_us"] = pick(0.99);
  };
  report(enters, "enter");
  report(letters, "letter");
  report(removals, "remove");
  report(blanks, "blank");
  report(unblanks, "unblank");
  if (text.str() != original) state.SkipWithError("the edits did not undo each other");
  const char* names[] = {"loose", "nested", "ordered", "tight"};
  state.SetLabel(names[shape]);
}

BENCHMARK(BM_ListEdit)->DenseRange(0, 3)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

// Bytes the blocks of an 8 MiB note take (the list, each block and its pieces) per byte of note.
void BM_BlocksMemory(benchmark::State& state) {
  const std::string text = note(8 << 20, 0);
  std::size_t bytes = 0;
  std::size_t pieces = 0;
  for (auto _ : state) {
    const Blocks blocks = block::parse_blocks(text, true);
    bytes = blocks.blocks.capacity() * sizeof(Block);
    pieces = 0;
    for (const Block& b : blocks.blocks) {
      bytes += b.pieces.capacity() * sizeof(pennet_doc::Piece);
      pieces += b.pieces.size();
    }
  }
  state.counters["bytes_per_note_byte"] = static_cast<double>(bytes) / static_cast<double>(text.size());
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["piece_bytes"] = static_cast<double>(sizeof(pennet_doc::Piece));
}

BENCHMARK(BM_BlocksMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The allocator set up as the program sets it up at startup.
int main(int argc, char** argv) {
  base::keep_freed_memory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
