// A wrapped line shaped again after an edit takes over the sub-lines before the edit from the line it
// was: the result must be the line a text system with no history shapes from the same text.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/scene.h"
#include "ui/text.h"

namespace ui {
namespace {

const char* kSans = "DejaVu Sans";
constexpr float kSize = 16, kLineHeight = 22;

// About 400 characters of words of different lengths.
const std::string kParagraph =
    "When a person types at the end of a long paragraph, the words before the edit stay where they were: "
    "each line breaks after the last word that fits, so a line moves only when its own words or the first "
    "word of the line after it change. The text here is long enough to wrap into several lines at the "
    "widths used below, with short and long words, commas, full stops, and a few numbers like 42 or 1999.";

TextRun run(uint64_t len) {
  TextRun r;
  r.len = len;
  r.font.family = kSans;
  return r;
}

// Plain text with a bold stretch, an underlined one, a coloured one with a background and an italic tail.
std::vector<TextRun> styled(const std::string& text) {
  std::vector<TextRun> runs;
  uint64_t pos = 0;
  const auto add = [&](uint64_t end, const std::function<void(TextRun&)>& style) {
    end = std::max(pos, std::min<uint64_t>(end, text.size()));
    TextRun r = run(end - pos);
    style(r);
    runs.push_back(r);
    pos = end;
  };
  add(20, [](TextRun&) {});
  add(35, [](TextRun& r) { r.font.weight = 700; });
  add(75, [](TextRun&) {});
  add(87, [](TextRun& r) { r.underline = UnderlineStyle{rgb(0xff0000), 1.5f, false}; });
  add(117, [](TextRun& r) { r.color = rgb(0x2060c0), r.background = rgb(0xffe080); });
  add(217, [](TextRun&) {});
  add(text.size(), [](TextRun& r) { r.font.italic = true, r.strikethrough = StrikethroughStyle{}; });
  return runs;
}

// One run, underlined, coloured and with a background.
std::vector<TextRun> plain(const std::string& text) {
  TextRun r = run(text.size());
  r.color = rgb(0x2060c0), r.background = rgb(0xffe080);
  r.underline = UnderlineStyle{rgb(0xff0000), 1.5f, true};
  return {r};
}

Image render(const ShapedLinePtr& line, float wrap, float scale) {
  Scene scene;
  scene.text(TextCmd{line, {4, 3}, kLineHeight, true});
  scene.text(TextCmd{line, {4, 3}, kLineHeight, false});
  return scene.render({wrap + 40, float(line->sub_line_count()) * kLineHeight + 10}, scale, rgb(0xffffff));
}

// Everything a caller can see of a shaped line, and its pixels at two scales, compared.
void expect_same(const ShapedLinePtr& got, const ShapedLinePtr& want, float wrap, const std::string& what) {
  ASSERT_EQ(got->text(), want->text()) << what;
  ASSERT_EQ(got->wrap_boundaries(), want->wrap_boundaries()) << what;
  EXPECT_EQ(got->width(), want->width()) << what;
  EXPECT_EQ(got->text_height(), want->text_height()) << what;
  for (size_t k = 0; k < want->sub_line_count(); ++k) {
    EXPECT_EQ(got->sub_line_width(k), want->sub_line_width(k)) << what << ", sub-line " << k;
    // The key covers the sub-line's text, runs, width, ascent and descent.
    EXPECT_EQ(got->sub_line_key(k), want->sub_line_key(k)) << what << ", sub-line " << k;
  }
  for (uint64_t i = 0; i <= want->len(); ++i) {
    EXPECT_EQ(got->x_for_index(i), want->x_for_index(i)) << what << ", at " << i;
    EXPECT_EQ(got->position_for_index(i, kLineHeight), want->position_for_index(i, kLineHeight)) << what;
  }
  for (size_t k = 0; k < want->sub_line_count(); ++k) {
    for (float x = -4; x < wrap + 8; x += 1.25f) {
      Point p{x, (float(k) + 0.5f) * kLineHeight};
      ASSERT_EQ(got->closest_index_for_position(p, kLineHeight), want->closest_index_for_position(p, kLineHeight))
          << what << ", at " << x << " on sub-line " << k;
    }
  }
  for (float scale : {1.f, 2.f}) {
    Image a = render(got, wrap, scale), b = render(want, wrap, scale);
    ASSERT_EQ(a.width(), b.width());
    int differ = 0;
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differ, 0) << what << ": pixels that differ at scale " << scale;
  }
}

ShapedLinePtr shape(TextSystem& ts, const std::string& text, const std::vector<TextRun>& runs, float wrap) {
  auto lines = ts.shape_text(text, kSize, runs, wrap);
  EXPECT_TRUE(lines && lines->size() == 1);
  return lines && !lines->empty() ? lines->front() : nullptr;
}

class TextEditTest : public ::testing::Test {
 protected:
  App app;
};

// The start of sub-line k of a line.
uint64_t sub_start(const ShapedLinePtr& line, size_t k) { return k == 0 ? 0 : line->wrap_boundaries()[k - 1]; }

TEST_F(TextEditTest, AnEditedLineIsTheLineShapedAfresh) {
  const std::string tabbed = [] {
    std::string t = kParagraph;
    for (uint64_t at : {250u, 120u, 31u, 0u}) t.insert(at, "\t");
    return t;
  }();
  std::string ideographs;
  for (int i = 0; i < 40; ++i) ideographs += "\xE6\xBC\xA2\xE5\xAD\x97\xE6\x96\x87";  // 漢字文
  struct Case {
    std::string name;
    std::string before;
    float wrap = 300;
    // The text and runs after the edit, from the line before it.
    std::function<std::string(const ShapedLinePtr&)> edit;
    std::function<std::vector<TextRun>(const std::string&)> runs_after = {};  // plain when empty
    float wrap_after = 300;
    bool reuses = true;
    bool styled_before = false;
  } cases[] = {
      {"a letter at the end", kParagraph, 300, [](const ShapedLinePtr& l) { return l->text() + "s"; }},
      {"a space at the end", kParagraph, 300, [](const ShapedLinePtr& l) { return l->text() + " "; }},
      {"a letter inside the last sub-line", kParagraph, 300,
       [](const ShapedLinePtr& l) {
         std::string t = l->text();
         return t.insert(l->wrap_boundaries().back() + 3, "x");
       }},
      {"a word that does not fit on the sub-line before", kParagraph, 300,
       [](const ShapedLinePtr& l) {
         std::string t = l->text();
         return t.insert(sub_start(l, 3) + 2, "longlonglonglong ");
       }},
      {"a letter in the first sub-line",
       kParagraph,
       300,
       [](const ShapedLinePtr& l) { return std::string(l->text()).insert(3, "x"); },
       {},
       300,
       false},
      {"the first word of a sub-line deleted, words move up", kParagraph, 300,
       [](const ShapedLinePtr& l) {
         std::string t = l->text();
         uint64_t at = sub_start(l, 2);
         return t.erase(at, t.find(' ', at) + 1 - at);
       }},
      {"the last sub-line deleted", kParagraph, 300,
       [](const ShapedLinePtr& l) { return l->text().substr(0, l->wrap_boundaries().back()); }},
      // Lines of several runs are laid out again from the start of the run of the first sub-line not kept.
      {"a second run in the last sub-line", kParagraph, 300, [](const ShapedLinePtr& l) { return l->text(); },
       [](const std::string& t) {
         auto runs = plain(t);
         runs[0].len -= 20, runs.push_back(run(20));
         return runs;
       },
       300, false},
      {"a style changed", kParagraph, 300, [](const ShapedLinePtr& l) { return l->text() + "s"; },
       [](const std::string& t) {
         auto runs = plain(t);
         runs[0].font.weight = 600;
         return runs;
       },
       300, false},
      {"a run split in two alike", kParagraph, 300, [](const ShapedLinePtr& l) { return l->text() + "s"; },
       [](const std::string& t) {
         auto runs = plain(t);
         runs[0].len -= 6, runs.push_back(runs[0]), runs[1].len = 6;
         return runs;
       },
       300, false},
      {"several runs", kParagraph, 300, [](const ShapedLinePtr& l) { return l->text() + "s"; },
       [](const std::string& t) { return styled(t); }, 300, true, true},
      {"several runs, a letter inside the sub-line after a run's start", kParagraph, 300,
       [](const ShapedLinePtr& l) { return std::string(l->text()).insert(225, "x"); },
       [](const std::string& t) { return styled(t); }, 300, true, true},
      {"several runs and a tab falls back", kParagraph + "\tx", 300,
       [](const ShapedLinePtr& l) { return l->text() + "s"; }, [](const std::string& t) { return styled(t); }, 300,
       false, true},
      {"a Greek word falls back",
       kParagraph + " \xCE\xB1\xCE\xB2\xCE\xB3",
       300,
       [](const ShapedLinePtr& l) { return l->text() + "s"; },
       {},
       300,
       false},
      {"another wrap width", kParagraph, 300, [](const ShapedLinePtr& l) { return l->text() + "s"; }, {}, 310, false},
      {"tabs", tabbed, 300, [](const ShapedLinePtr& l) { return l->text() + "\tx"; }},
      {"tabs in the sub-line laid out again", tabbed, 300,
       [](const ShapedLinePtr& l) {
         std::string t = l->text();
         return t.insert(l->wrap_boundaries().back(), "\tab\t");
       }},
      {"narrow, words broken anywhere", kParagraph, 40, [](const ShapedLinePtr& l) { return l->text() + "s"; }, {}, 40},
      {"CJK, broken between ideographs", ideographs, 300,
       [](const ShapedLinePtr& l) { return l->text() + "\xE6\xBC\xA2"; }},
      {"right-to-left text falls back",
       kParagraph + " \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D end",
       300,
       [](const ShapedLinePtr& l) { return l->text() + "s"; },
       {},
       300,
       false},
      {"an emoji falls back",
       "\xF0\x9F\x8E\x89 " + kParagraph,
       300,
       [](const ShapedLinePtr& l) { return l->text() + "s"; },
       {},
       300,
       false},
      {"a combining mark falls back",
       kParagraph,
       300,
       [](const ShapedLinePtr& l) { return l->text() + "e\xCC\x81"; },
       {},
       300,
       false},
  };
  for (const Case& c : cases) {
    TextSystem ts;
    ShapedLinePtr before = shape(ts, c.before, c.styled_before ? styled(c.before) : plain(c.before), c.wrap);
    ASSERT_GE(before->sub_line_count(), 4u) << c.name;
    const std::string after = c.edit(before);
    const auto runs = c.runs_after ? c.runs_after(after) : plain(after);
    const auto stats = ts.stats();
    ShapedLinePtr edited = shape(ts, after, runs, c.wrap_after);
    TextSystem fresh;
    expect_same(edited, shape(fresh, after, runs, c.wrap_after), c.wrap_after, c.name);
    EXPECT_EQ(ts.stats().reused_sub_lines > stats.reused_sub_lines, c.reuses) << c.name;
    if (c.reuses) {
      EXPECT_LT(ts.stats().shaped_units - stats.shaped_units, edited->utf16_len()) << c.name;
    }
  }
}

// Typing on at the end of a paragraph whose last style runs over several sub-lines lays out its last
// sub-lines and a word before them, not all of that run.
TEST_F(TextEditTest, TypingOnInALongLastRunLaysOutTheLastSubLines) {
  TextSystem ts;
  // The last run starts at 217 and runs on for some 600 characters.
  std::string text = kParagraph + " " + kParagraph;
  ShapedLinePtr line = shape(ts, text, styled(text), 300);
  for (const char typed : std::string(", and more words typed on to the end")) {
    text += typed;
    const auto stats = ts.stats();
    line = shape(ts, text, styled(text), 300);
    // The last two sub-lines at most (the one before the last moves when the last one's first word is typed),
    // and the word before them; ASCII, so bytes are units.
    const uint64_t tail = line->len() - sub_start(line, line->sub_line_count() - 2);
    EXPECT_LE(ts.stats().shaped_units - stats.shaped_units, tail + 32) << "after " << text.size();
    TextSystem fresh;
    expect_same(line, shape(fresh, text, styled(text), 300), 300, "typed on to " + std::to_string(text.size()));
  }
}

// Successive single edits, mostly near the end as typing goes, each compared with a line shaped afresh:
// in one run, and in several runs.
TEST_F(TextEditTest, RandomEditsGiveTheLinesShapedAfresh) {
  for (bool one_run : {true, false}) {
    std::mt19937 random(20261218);
    const auto below = [&](uint64_t n) { return n == 0 ? 0 : uint64_t(random() % n); };
    const std::string letters = "abcdefghijklmnopqrstuvwxyz      .,-\t";
    std::string text = kParagraph;
    TextSystem ts;
    const float wrap = 280;
    shape(ts, text, one_run ? plain(text) : styled(text), wrap);
    const auto start = ts.stats();
    uint64_t units = 0;
    for (int step = 0; step < (one_run ? 200 : 100); ++step) {
      const uint64_t len = text.size();
      // Where: anywhere, or in the last quarter.
      const uint64_t at = random() % 3 == 0 ? below(len + 1) : len - below(len / 4 + 1);
      switch (random() % 6) {
        case 0: text.erase(std::min(at, len - 1), 1); break;
        case 1: text.erase(at, below(12)); break;
        case 2: text.insert(at, "word "); break;
        default: text.insert(at, 1, letters[below(letters.size())]); break;
      }
      if (text.size() < 200) text += " " + kParagraph.substr(0, 200);
      const auto runs = one_run ? plain(text) : styled(text);
      ShapedLinePtr edited = shape(ts, text, runs, wrap);
      units += edited->utf16_len();
      TextSystem fresh;
      expect_same(edited, shape(fresh, text, runs, wrap), wrap,
                  (one_run ? "one run, step " : "runs, step ") + std::to_string(step));
      if (HasFailure()) return;
    }
    EXPECT_GT(ts.stats().reused_sub_lines - start.reused_sub_lines, 100u) << one_run;
    // Most edits are near the end: far fewer units laid out than the lines hold.
    if (one_run) {
      EXPECT_LT(ts.stats().shaped_units - start.shaped_units, units / 2);
    }
  }
}

}  // namespace
}  // namespace ui
