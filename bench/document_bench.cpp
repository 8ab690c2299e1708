// The editor document under the work a window gives it: one typed character in a large note, the undo of a
// large change, and the row queries the view makes for every visible row of every frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "edited_notes.h"
#include "pennet_editor/state.h"

namespace {

using pennet_editor::state::Document;
using pennet_editor::state::Offset;

// The generated note of `mib` MiB (1 or 8), made once; with `definitions`, it ends in a paragraph holding a
// footnote reference and a link reference, followed by their definitions.
const std::string& note_of(std::int64_t mib, bool definitions = false) {
  static std::string notes[2][9];
  std::string& note = notes[definitions ? 1 : 0][mib];
  if (note.empty()) {
    bench_notes::Generator gen(42);
    note = bench_notes::join(gen.note(static_cast<std::size_t>(mib) << 20));
    if (definitions) note += "\n\nThe end.[^1] See [home].\n\n[^1]: A footnote.\n\n[home]: https://example.org\n";
  }
  return note;
}

// Reports the median and the 99th percentile of the timed iterations, in microseconds.
void report_percentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

template <typename F>
double timed(F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Where to type: 0 the first block's content start, 1 a block in the middle, 2 the last block's end.
Offset typing_place(const Document& doc, int where) {
  if (where == 0) return doc.blocks().front().content_start;
  if (where == 2) return doc.blocks().back().end;
  return doc.blocks()[doc.blocks().size() / 2].end;
}

// range(0): where to type; range(1): the note's size in MiB; range(2): 1 for the note ending in definitions.
void BM_TypeOneCharacter(benchmark::State& state) {
  Document doc(note_of(state.range(1), state.range(2) != 0));
  doc.place_caret(typing_place(doc, static_cast<int>(state.range(0))));
  std::vector<double> micros;
  for (auto _ : state) {
    const double s = timed([&] { doc.insert("a"); });
    state.SetIterationTime(s);
    micros.push_back(s * 1e6);
  }
  report_percentiles(state, micros);
  state.counters["blocks"] = static_cast<double>(doc.blocks().size());
  state.counters["blank_rows"] = static_cast<double>(doc.blanks().size());
}
BENCHMARK(BM_TypeOneCharacter)
    ->ArgNames({"start0_middle1_end2", "MiB", "definitions"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}, {0}})
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypeOneCharacter)
    ->ArgNames({"start0_middle1_end2", "MiB", "definitions"})
    ->ArgsProduct({{0, 1, 2}, {8}, {1}})
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

// Backspace over the character typed just before it (untimed), where the note is typed into.
void BM_BackspaceAfterTyping(benchmark::State& state) {
  Document doc(note_of(state.range(1)));
  doc.place_caret(typing_place(doc, static_cast<int>(state.range(0))));
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    doc.insert("a");
    state.ResumeTiming();
    const double s = timed([&] { doc.backspace(pennet_editor::state::Unit::Grapheme); });
    state.SetIterationTime(s);
    micros.push_back(s * 1e6);
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_BackspaceAfterTyping)
    ->ArgNames({"start0_middle1_end2", "MiB"})
    ->ArgsProduct({{0, 1, 2}, {1, 8}})
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

// One command replaces 500 lines in the middle of the note (range(0) MiB); only the undo is timed.
void BM_UndoFiveHundredLines(benchmark::State& state) {
  Document doc(note_of(state.range(0)));
  Offset start = doc.blocks()[doc.blocks().size() / 2].line_start;
  Offset end = start;
  for (int line = 0; line < 500; ++line) end = doc.text().find('\n', end) + 1;
  std::string replacement;
  for (int line = 0; line < 500; ++line) replacement += "- changed line " + std::to_string(line) + "\n";
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    doc.splice(start, end, replacement);
    state.ResumeTiming();
    const double s = timed([&] { doc.undo(); });
    state.SetIterationTime(s);
    micros.push_back(s * 1e6);
  }
  report_percentiles(state, micros);
}
BENCHMARK(BM_UndoFiveHundredLines)
    ->ArgName("MiB")
    ->Arg(1)
    ->Arg(8)
    ->UseManualTime()
    ->Iterations(50)
    ->Unit(benchmark::kMicrosecond);

// A note whose paragraphs are separated by three empty lines: one blank row between each pair.
void BM_RowWithManyBlankRows(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "paragraph " + std::to_string(i) + "\n\n\n\n";
  text += "last";
  Document doc(text);
  doc.place_caret(text.size());
  const std::uint64_t rows = doc.blocks().size() + doc.blanks().size();
  std::uint64_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(doc.row(i));
    i = (i + 7919) % rows;
  }
  state.counters["blank_rows"] = static_cast<double>(doc.blanks().size());
}
BENCHMARK(BM_RowWithManyBlankRows)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
