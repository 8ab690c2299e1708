// The `pennet sheet` command line: print every computed sheet of a note, or set one cell of a sheet block
// in the note's text, save it and print.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "pennet_doc/sheet.h"

namespace pennet_sheets {

// The sheet blocks of a note, in note order.
std::vector<pennet_doc::SheetBlock> sheet_blocks_of(std::string_view text);

// Prints the note's warnings to `err` ("pennet: {}") and each block sheet to `out`: "## id", one line of
// TAB-joined values per row, an empty line.
base::Result<void> print_sheets(std::string_view path, std::ostream& out, std::ostream& err);

// Runs `pennet sheet ...` with the arguments after "sheet"; gives the exit status: 0 done, 1 failed,
// 2 malformed (usage printed).
int sheet_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pennet_sheets
