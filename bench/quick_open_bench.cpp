// Quick open over 5,000 generated candidates (ASCII, accented and CJK names): one keystroke of 1–5
// characters (one query matching nothing) with the kept lowered forms and lowering anew, heading mode over
// 20,000 headings, opening (gathering and lowering the candidates of a scanned folder), and the heading
// read of 2,000 notes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/gcc_warnings.h"
#include "base/temp_dir.h"
#include "pennet_doc/tree.h"
#include "pennet_editor/view/quick.h"

namespace {

using namespace pennet_editor::view::quick;

// Three words picked by index and then the number itself, so names are repeatable and no two are
// equal: 0 gives "Meeting Roadmap ideas 0", 3 gives "Quarterly q3 café 3".
std::string name_of(int i) {
  static const char* const words[] = {"Meeting",  "notes",     "Plan",   "Überblick", "café",  "Roadmap", "日本語",
                                      "会議メモ", "Quarterly", "review", "ideas",     "Ärger", "budget",  "q3"};
  std::string s;
  // There are 14 words, so `i * 7` alone would start at word 0 or 7 only and give just two word
  // triples; `i / 3` shifts the start to vary them.
  for (int k = 0; k < 3; ++k) s += std::string(k ? " " : "") + words[(i * 7 + k * 5 + i / 3) % std::size(words)];
  return s + " " + std::to_string(i);
}

// Built on the first call and shared by the keystroke benchmarks, which call it before their
// loops, so generation is not timed.
const std::vector<Doc>& docs() {
  static const std::vector<Doc> d = [] {
    std::vector<Doc> out;
    for (int i = 0; i < 5000; ++i) {
      Doc doc;
      doc.path = "/home/u/Notes/folder " + std::to_string(i % 50) + "/" + name_of(i) + ".md";
      doc.name = name_of(i);
      doc.folder = "folder " + std::to_string(i % 50);
      // Each candidate is newer than the one before, so no two tie on time.
      doc.modified = pennet_doc::FileTime{1700000000 + i, 0};
      // Every hundredth candidate is marked recent: 50 of them, numbered 0 to 49.
      if (i % 100 == 0) doc.recent = uint64_t(i / 100);
      out.push_back(std::move(doc));
    }
    return out;
  }();
  return d;
}

// The DenseRange(0, 5) of both keystroke benchmarks indexes this array, so a query added or
// removed here needs the ranges changed too.
const char* const kQueries[] = {"n", "pl", "café", "日本", "revie", "zqxwv"};

// A fixed text, so that formatting dates adds nothing to the ranking time.
std::string label(pennet_doc::FileTime) { return "Monday"; }

void BM_KeystrokeKeptForms(benchmark::State& state) {
  Kept kept;
  // Done once before the loop, so an iteration measures the ranking alone.
  kept.keep_docs(docs());
  const char* q = kQueries[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(rank(docs(), std::nullopt, kept, q, std::nullopt, "Notes", label));
  state.SetLabel(q);
}
BENCHMARK(BM_KeystrokeKeptForms)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// The same keystroke lowering every name and file name again, as a panel without kept forms would.
void BM_KeystrokeLoweringAnew(benchmark::State& state) {
  const char* q = kQueries[state.range(0)];
  for (auto _ : state) {
    // Made inside the loop, so each iteration also pays for keep_docs. The difference from
    // BM_KeystrokeKeptForms for the same query is the cost of the lowering.
    Kept kept;
    kept.keep_docs(docs());
    benchmark::DoNotOptimize(rank(docs(), std::nullopt, kept, q, std::nullopt, "Notes", label));
  }
  state.SetLabel(q);
}
BENCHMARK(BM_KeystrokeLoweringAnew)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void BM_HeadingMode(benchmark::State& state) {
  std::vector<Head> heads;
  for (int i = 0; i < 20000; ++i)
    heads.push_back(Head{"/n/" + std::to_string(i / 10) + ".md", "Section " + name_of(i), "note", "", uint64_t(i)});
  Kept kept;
  // Has to come before the move below, which leaves `heads` empty.
  kept.keep_heads(heads);
  const std::optional<std::vector<Head>> h = std::move(heads);
  // Ten headings share a path, so "/n/3.md" is the note of headings 30 to 39.
  for (auto _ : state) benchmark::DoNotOptimize(rank({}, h, kept, "#revi", "/n/3.md", "Notes", label));
}
BENCHMARK(BM_HeadingMode)->Unit(benchmark::kMillisecond);

// A folder of 2,000 notes (5,000 take the scan's limit) of a few sections each.
const base::TempDir& folder() {
  static const base::TempDir dir;
  // The static's initializer runs once, so later calls reuse the files. Each note gets a title and
  // six sections, seven headings in all, or 14,000 in the folder.
  static const bool filled = [] {
    for (int i = 0; i < 2000; ++i) {
      std::string text = "# " + name_of(i) + "\n\nFirst paragraph of the note.\n\n";
      for (int s = 0; s < 6; ++s) text += "## Section " + std::to_string(s) + "\n\nSome *text* here.\n\n";
      PENNET_GCC12_FALSE_RESTRICT_BEGIN
      dir.write("f" + std::to_string(i % 40) + "/n" + std::to_string(i) + ".md", text);
      PENNET_GCC12_FALSE_RESTRICT_END
    }
    return true;
  }();
  (void)filled;
  return dir;
}

void BM_Opening(benchmark::State& state) {
  const auto tree = pennet_doc::tree::scan(folder().path());
  std::vector<std::string> recent;
  // The numbers are multiples of 40 because folder() puts note i in "f" + i % 40: only those are
  // in f0, so these paths exist, up to n760.
  for (int i = 0; i < 20; ++i) recent.push_back(folder().path() + "/f0/n" + std::to_string(i * 40) + ".md");
  for (auto _ : state) {
    // The scan was done above, so only gathering and lowering are timed.
    auto d = gather(Listed{tree->root, &*tree, "Notes"}, recent, [](std::string_view p) { return std::string(p); });
    Kept kept;
    kept.keep_docs(d);
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_Opening)->Unit(benchmark::kMillisecond);

void BM_HeadingRead2000(benchmark::State& state) {
  const auto tree = pennet_doc::tree::scan(folder().path());
  const auto d = gather(Listed{tree->root, &*tree, "Notes"}, {}, [](std::string_view p) { return std::string(p); });
  const ReadList list = read_list(d, tree->root, std::nullopt);
  // Stays false throughout, so no read is cut short by it.
  std::atomic<bool> stop = false;
  size_t n = 0;
  for (auto _ : state) n = read_headings(list, stop).size();
  state.counters["headings"] = double(n);
  state.counters["notes"] = double(list.notes.size());
}
BENCHMARK(BM_HeadingRead2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
