// Generated note texts and edited copies of them, for the diff, merge and editor benchmarks (and the bench
// mode's end-to-end test). Deterministic: the same seed gives the same texts on every machine.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bench_notes {

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {
    for (int i = 0; i < 4000; ++i) {
      std::string w;
      for (int n = 2 + static_cast<int>(rng_() % 8); n > 0; --n) w += static_cast<char>('a' + rng_() % 26);
      vocabulary_.push_back(std::move(w));
    }
  }

  // Lines of a note of about `bytes` bytes: paragraphs of prose separated by blank lines, with headings and
  // list items; every line ends with a line feed.
  std::vector<std::string> note(size_t bytes) {
    std::vector<std::string> lines;
    size_t size = 0;
    while (size < bytes) {
      std::string line;
      const uint32_t kind = rng_() % 20;
      if (kind == 0) {
        line = "## " + words(2 + rng_() % 4);
      } else if (kind < 4) {
        line = "";
      } else if (kind < 7) {
        line = "- " + words(2 + rng_() % 6);
      } else {
        line = words(3 + rng_() % 6);
      }
      line += '\n';
      size += line.size();
      lines.push_back(std::move(line));
    }
    return lines;
  }

  // A note of at most `bytes` bytes mixing what notes hold: headings, paragraphs with inline marks and
  // links, lists, tasks, quotes, fenced code and tables, one block after another with a blank line
  // between. `top` (a model's image link, say) is the second block, near the top.
  std::string mixed_note(size_t bytes, const std::string& top = {}) {
    std::string out = "# " + words(3) + "\n\n";
    if (!top.empty()) out += top + "\n\n";
    for (;;) {
      std::string block = mixed_block();
      if (out.size() + block.size() + 1 > bytes) break;
      out += block;
      out += '\n';
    }
    return out;
  }

  // Changes one word of the line (or writes a new line over a blank one), marked by `side`.
  void edit_line(std::string& line, const std::string& side) {
    const size_t space = line.find(' ', rng_() % (line.size() + 1));
    if (space == std::string::npos) {
      line = side + " " + words(3) + "\n";
    } else {
      line.insert(space, " " + side + std::to_string(rng_() % 1000));
    }
  }

  // `count` distinct line indices below `size`.
  std::vector<size_t> pick_lines(size_t size, size_t count) {
    std::vector<size_t> picked;
    std::vector<char> taken(size, 0);
    while (picked.size() < count && picked.size() < size) {
      const size_t i = rng_() % size;
      if (!taken[i]) {
        taken[i] = 1;
        picked.push_back(i);
      }
    }
    return picked;
  }

 private:
  // One block of a mixed note, ending with a line feed.
  std::string mixed_block() {
    const uint32_t kind = rng_() % 20;
    std::string b;
    if (kind == 0) {
      b = std::string(2 + rng_() % 2, '#') + " " + words(2 + rng_() % 4) + "\n";
    } else if (kind < 3) {
      for (int i = 2 + static_cast<int>(rng_() % 4); i > 0; --i) b += "- " + marked_words(2 + rng_() % 8) + "\n";
    } else if (kind < 5) {
      for (int i = 1 + static_cast<int>(rng_() % 4); i > 0; --i)
        b += std::string(rng_() % 2 ? "- [x] " : "- [ ] ") + words(2 + rng_() % 6) + "\n";
    } else if (kind < 6) {
      for (int i = 1 + static_cast<int>(rng_() % 3); i > 0; --i) b += "> " + marked_words(4 + rng_() % 10) + "\n";
    } else if (kind < 7) {
      b = "```\n";
      for (int i = 2 + static_cast<int>(rng_() % 8); i > 0; --i) b += "let " + words(1) + " = " + words(2) + ";\n";
      b += "```\n";
    } else if (kind < 8) {
      b = "| " + words(1) + " | " + words(1) + " | " + words(1) + " |\n| --- | --- | ---: |\n";
      for (int i = 2 + static_cast<int>(rng_() % 6); i > 0; --i)
        b += "| " + words(1) + " | " + words(2) + " | " + std::to_string(rng_() % 10000) + " |\n";
    } else {
      b = marked_words(12 + rng_() % 50) + "\n";
    }
    return b;
  }

  // Words with now and then a bold, emphasised, code or linked one.
  std::string marked_words(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      const std::string& w = vocabulary_[rng_() % vocabulary_.size()];
      switch (rng_() % 24) {
        case 0: out += "**" + w + "**"; break;
        case 1: out += "*" + w + "*"; break;
        case 2: out += "`" + w + "`"; break;
        case 3: out += "[" + w + "](" + w + ".md)"; break;
        case 4: out += "~~" + w + "~~"; break;
        default: out += w;
      }
    }
    return out;
  }

  std::string words(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      if (i > 0) out += ' ';
      out += vocabulary_[rng_() % vocabulary_.size()];
    }
    return out;
  }

  std::mt19937 rng_;
  std::vector<std::string> vocabulary_;
};

inline std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line;
  return out;
}

// Base, ours and theirs of a merge.
struct Merge3 {
  std::string base, ours, theirs;
};

// A note of about `bytes` bytes; ours edits `ours_edits` lines and theirs `theirs_edits` lines, and
// `shared` of the lines edited by theirs are edited by ours too (other words), so that both sides meet.
inline Merge3 make_merge(uint32_t seed, size_t bytes, size_t ours_edits, size_t theirs_edits, size_t shared) {
  Generator gen(seed);
  const std::vector<std::string> base = gen.note(bytes);
  std::vector<std::string> ours = base, theirs = base;
  const std::vector<size_t> picked = gen.pick_lines(base.size(), ours_edits + theirs_edits);
  for (size_t k = 0; k < theirs_edits && k < picked.size(); ++k) gen.edit_line(theirs[picked[k]], "theirs");
  for (size_t k = 0; k < ours_edits; ++k) {
    const size_t index = k < shared ? k : theirs_edits + k;
    if (index < picked.size()) gen.edit_line(ours[picked[index]], "ours");
  }
  return {join(base), join(ours), join(theirs)};
}

}  // namespace bench_notes
