// Random deletion and formatting commands on the notes of the corpus: after every command the blocks are
// those of a full parse, the command is at most one undo step that undo and redo take back and restore,
// and undoing everything gives back the note.
#include <gtest/gtest.h>

#include <random>

#include "base/utf8.h"
#include "pennet_editor/state.h"
#include "pennet_editor/state/corpus_notes.h"

namespace pennet_editor::state {
namespace {

using format::BlockStyle;
using testing::check_current;
using testing::random_offset;

const char* const kMarkers[] = {"**", "*", "~~", "`"};
const char* const kTemplates[] = {"| a | b |\n| - | - |\n|  |  |", "---", "```\n\n```", "> ", "- [ ] "};

TEST(CommandsProperty, RandomCommandsKeepTheParseAndUndoRestores) {
  const auto notes = testing::corpus_notes();
  ASSERT_FALSE(notes.empty());
  std::mt19937 rng(71029);
  for (const auto& [name, original] : notes) {
    base::FakeClock clock;
    Document doc(original, clock);
    std::string log = name;
    for (int step = 0; step < 120; ++step) {
      clock.advance(400 * base::kMillisecond);
      const Offset head = random_offset(rng, doc.text());
      doc.select({rng() % 3 == 0 ? random_offset(rng, doc.text()) : head, head});
      log += " @" + std::to_string(doc.anchor()) + "-" + std::to_string(doc.head());
      const std::string before = doc.text();
      const std::size_t steps = doc.history().undo_steps().size();
      const Unit unit = rng() % 2 == 0 ? Unit::Word : Unit::Grapheme;
      switch (rng() % 6) {
        case 0:
          doc.delete_forward(unit);
          log += " delete";
          break;
        case 1:
          doc.backspace(unit);
          log += " backspace";
          break;
        case 2: {
          const char* marker = kMarkers[rng() % std::size(kMarkers)];
          doc.toggle_wrap(marker);
          log += std::string(" wrap") + marker;
          break;
        }
        case 3: {
          const auto style = static_cast<BlockStyle>(rng() % 7);
          const auto level = static_cast<std::uint8_t>(1 + rng() % 3);
          doc.set_block_style(style, level);
          log += " style" + std::to_string(static_cast<int>(style));
          break;
        }
        case 4: {
          const std::string tmpl = kTemplates[rng() % std::size(kTemplates)];
          doc.insert_block(tmpl, rng() % (tmpl.size() + 1));
          log += " block";
          break;
        }
        default:
          doc.link();
          log += " link";
          break;
      }
      check_current(doc, log);
      ASSERT_TRUE(base::utf8::is_boundary(doc.text(), doc.head())) << log;
      ASSERT_TRUE(base::utf8::is_boundary(doc.text(), doc.anchor())) << log;
      // A command that finds nothing to do records nothing; one that replaces text by the same text (a
      // template over an equal line) is still one step.
      if (doc.history().undo_steps().size() == steps) {
        ASSERT_EQ(doc.text(), before) << log;
        continue;
      }
      ASSERT_EQ(doc.history().undo_steps().size(), steps + 1) << log;
      const std::string after = doc.text();
      doc.undo();
      ASSERT_EQ(doc.text(), before) << log;
      doc.redo();
      ASSERT_EQ(doc.text(), after) << log;
      check_current(doc, log + " redo");
    }
    while (!doc.history().undo_steps().empty()) doc.undo();
    EXPECT_EQ(doc.text(), original) << log;
    check_current(doc, log + " undo all");
  }
}

}  // namespace
}  // namespace pennet_editor::state
