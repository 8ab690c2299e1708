// The styled runs of a row's display text, the agent marks drawn over them, and the marker labels shown in
// place of list and heading markup (view/runs.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pennet_doc/block.h"
#include "pennet_doc/display.h"
#include "pennet_editor/state.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view/agents.h"
#include "pennet_editor/view/rows.h"
#include "ui/text.h"

namespace pennet_editor::view {

// What styles a row's runs besides the segment.
struct RowFacts {
  bool code_like = false;
  bool heading = false;
  bool done_task = false;
  const Tokens* tokens = nullptr;
  std::string mono;  // the monospace family (Tokens::mono)
};

// An agent mark of a row, clipped to the block and mapped to display offsets.
struct DisplayMark {
  Offset start = 0;
  Offset end = 0;
  uint64_t agent = 0;
  MarkKind kind = MarkKind::Written;
};

// Agent n's colour: entry n mod len of agents.colors; transparent when the list is empty.
ui::Hsla agent_color(const Tokens& tokens, uint64_t agent);
// A mark's colouring of a run that lies wholly inside it.
void apply_mark(ui::TextRun& run, const DisplayMark& mark, const Tokens& tokens);
// The run of a display segment: family, weight, colour and decorations from the theme.
ui::TextRun segment_run(const pennet_doc::SegmentKind& kind, const RowFacts& facts);
// The runs of one table cell (lengths within the cell's text), agent marks and header styling included.
std::vector<ui::TextRun> cell_runs(const pennet_doc::Projection& projection, pennet_doc::CellRange cell, bool header,
                                   const RowFacts& facts, const std::vector<DisplayMark>& marks);
// The agent marks that overlap the block, as display ranges of its projection.
std::vector<DisplayMark> display_marks(const Agents& agents, const pennet_doc::Block& block,
                                       const pennet_doc::Projection& projection);

// A checked task drawn muted and struck through: the theme asks for it and the caret is outside the block.
bool is_done_task(const Tokens& tokens, const pennet_doc::Block& block, Offset caret);

struct MarkerLabel {
  std::string text;
  bool source = false;  // the marker's own source text, drawn muted and faded
  bool gutter = false;  // drawn in the monospace family at gutter.mono
  friend bool operator==(const MarkerLabel&, const MarkerLabel&) = default;
};
std::optional<MarkerLabel> marker_label(std::string_view text, const pennet_doc::Block& block, bool revealed);

// What a block shows of its markup for a selection: active, with the caret and the anchor, while the
// selection's head lies in it (content start to end, both included).
pennet_doc::Reveal reveal_for(const pennet_doc::Block& block, state::Selection selection);

}  // namespace pennet_editor::view
