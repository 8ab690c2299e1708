#pragma once
// The editable note behind an editor window: text, line ending, blocks, the rows the view lays out, the
// selection, the IME marked range, undo and redo, and a revision counter.
//
// Every change of the text goes through Document::apply, which applies byte-range edits, records them as
// Changes, reparses the touched blocks, recomputes the blank rows, places the caret and extends the last undo
// step or starts a new one. Typing, composition and the editing commands are thin layers over it.
//
// UI-free: the view owns a Document and calls into it on the UI thread. Offsets are UTF-8 byte offsets into
// the text, on character boundaries.

// The module's headers, one concept each:
//   state/selection.h  offsets, selections, edits and map_offset
//   state/history.h    undo steps, their grouping rule and the saved point
//   state/rows.h       blank rows and the rows the view lays out
//   state/document.h   the Document and its editing commands
//   state/format.h     block styles and the line markers they write

#include "pennet_editor/state/document.h"
#include "pennet_editor/state/format.h"
#include "pennet_editor/state/history.h"
#include "pennet_editor/state/rows.h"
#include "pennet_editor/state/selection.h"
