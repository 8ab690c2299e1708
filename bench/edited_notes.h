// Generated note texts and edited copies of them, for the diff, merge and editor benchmarks (and the bench
// mode's end-to-end test). Deterministic: the same seed gives the same texts on every machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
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

  // A note of about `bytes` bytes around one long block of the given shape, with mixed blocks before and
  // after it, and three places inside the long block where typing goes: near its start, in its middle and
  // near its end, each at the end of a line's text (inside the last cell of a table row). The long block
  // is sized for an 8 MiB note and scaled with `bytes`:
  //   code   one fenced code block of 7/8 of the note (a pasted log)
  //   refs   a mixed note whose paragraphs cite footnotes and link definitions spread over it (the
  //          places are paragraphs at 1/16, 1/2 and 15/16 of it)
  //   table  a pipe table of 20,000 rows, not aligned
  //   widen  an aligned pipe table of 2,000 rows; the places lie at the end of the widest text of its
  //          last column, so every typed character widens that column (not scaled)
  //   para   one paragraph of 2 MiB of long lines joined by soft line breaks
  //   list   a list of 50,000 short items
  //   quote  a block quote of 4 MiB: paragraphs of quoted lines, a quoted blank line between them
  // None for another shape name.
  struct Shaped {
    std::string text;
    std::vector<uint64_t> places;  // start, middle, end
  };
  std::optional<Shaped> shaped_note(const std::string& shape, size_t bytes) {
    constexpr double kFull = 8.0 * 1024 * 1024;
    const double scale = static_cast<double>(bytes) / kFull;
    Shaped out;
    std::string& t = out.text;
    t = "# " + words(3) + "\n\n";
    while (t.size() < bytes / 32) t += mixed_block() + "\n";
    std::vector<uint64_t> line_ends;  // the typing places the long block offers, in order
    if (shape == "code") {
      const size_t size = bytes * 7 / 8;
      const size_t start = t.size();
      t += "```log\n";
      for (uint64_t n = 0; t.size() - start < size; ++n) {
        t += std::string("2024-05-0") + std::to_string(1 + n % 9) + std::string(" 12:") + std::to_string(10 + n % 50) +
             " INFO " + words(4 + rng_() % 10);
        line_ends.push_back(t.size());
        t += "\n";
      }
      t += "```\n\n";
    } else if (shape == "refs") {
      const size_t target = bytes * 15 / 16;
      uint64_t notes = 0;
      while (t.size() < target) {
        std::string b = marked_words(12 + rng_() % 40);
        const uint64_t n = rng_() % (notes + 1);
        b += rng_() % 2 ? std::string(" [^") + std::to_string(n) + "]"
                        : " see [" + vocabulary_[n % vocabulary_.size()] + std::string("][r") + std::to_string(n) + "]";
        t += b;
        line_ends.push_back(t.size());
        t += "\n\n";
        if (rng_() % 6 == 0) {
          t += std::string("[^") + std::to_string(notes) + "]: " + words(6) + "\n\n";
          t += std::string("[r") + std::to_string(notes) + "]: https://example.com/" + words(1) + " \"" + words(2) +
               "\"\n\n";
          ++notes;
        }
        if (rng_() % 4 == 0) t += mixed_block() + "\n";
      }
    } else if (shape == "table" || shape == "widen") {
      const bool widen = shape == "widen";
      const uint64_t rows = widen ? 2000 : static_cast<uint64_t>(20000 * scale);
      // Cell widths fill the note's share for the table; the widened table keeps them short.
      const size_t row_bytes = widen ? 40 : std::max<size_t>(24, bytes * 7 / 8 / (rows + 1));
      std::vector<std::vector<std::string>> cells;
      cells.push_back({words(1), words(1), words(1), words(1)});
      for (uint64_t r = 0; r < rows; ++r) {
        std::string last = words(1);
        while (last.size() + 30 < row_bytes) {
          last += ' ';
          last += words(1);
        }
        cells.push_back({words(1), std::to_string(rng_() % 100000), words(1), last});
      }
      std::vector<size_t> width(4, 3);
      for (const auto& row : cells)
        for (size_t c = 0; c < 4; ++c) width[c] = std::max(width[c], row[c].size());
      size_t widest = 1;
      for (size_t r = 1; r < cells.size(); ++r)
        if (cells[r][3].size() > cells[widest][3].size()) widest = r;
      const auto pad = [&](const std::string& s, size_t c) {
        return widen ? s + std::string(width[c] - s.size(), ' ') : s;
      };
      for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t c = 0; c < 4; ++c) {
          t += "| " + pad(cells[r][c], c) + " ";
          if (c == 3 && (!widen || r == widest)) line_ends.push_back(t.size() - 1);
        }
        t += "|\n";
        if (r == 0) {
          for (size_t c = 0; c < 4; ++c) t += "| " + std::string(widen ? width[c] : 3, '-') + " ";
          t += "|\n";
        }
      }
      // In the widened table the last column's widest text ends its padded cell.
      if (widen) line_ends.assign(3, line_ends.front());
      t += "\n";
    } else if (shape == "para") {
      const size_t size = static_cast<size_t>(2.0 * 1024 * 1024 * scale);
      const size_t start = t.size();
      while (t.size() - start < size) {
        t += marked_words(40 + rng_() % 60);
        line_ends.push_back(t.size());
        t += "\n";
      }
      t += "\n";
    } else if (shape == "list") {
      const uint64_t items = static_cast<uint64_t>(50000 * scale);
      for (uint64_t i = 0; i < items; ++i) {
        t += "- " + words(2 + rng_() % 5);
        line_ends.push_back(t.size());
        t += "\n";
      }
      t += "\n";
    } else if (shape == "quote") {
      const size_t size = static_cast<size_t>(4.0 * 1024 * 1024 * scale);
      const size_t start = t.size();
      while (t.size() - start < size) {
        for (int i = 1 + static_cast<int>(rng_() % 6); i > 0; --i) {
          t += "> " + marked_words(8 + rng_() % 12);
          line_ends.push_back(t.size());
          t += "\n";
        }
        t += ">\n";
      }
      t += "\n";
    } else {
      return std::nullopt;
    }
    for (;;) {
      std::string block = mixed_block();
      if (t.size() + block.size() + 1 > bytes) break;
      t += block;
      t += '\n';
    }
    if (line_ends.empty()) line_ends.push_back(t.size());
    const size_t n = line_ends.size();
    out.places = {line_ends[n / 16], line_ends[n / 2], line_ends[n - 1 - n / 16]};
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
