/*
 * Runs the sheet command: it reads a note, builds a Book from its sheet blocks and prints the
 * computed values as text. Setting a cell edits the note's own text through the block's edit
 * range, saves it, and then prints by loading the note again, so the output shows what is on disk.
 * Errors travel up as results, and sheet_command turns them into a message and an exit status.
 */
#include "pennet_sheets/command.h"

#include "base/fs.h"
#include "base/log.h"
#include "pennet_doc/block.h"
#include "pennet_doc/file.h"
#include "pennet_sheets/book.h"

namespace pennet_sheets {
namespace {

constexpr std::string_view kUsage =
    "usage: pennet sheet <file.md>\n"
    "       pennet sheet set <file.md> <id!A1> <value>\n";

struct Loaded {
  pennet_doc::file::Note note;
  std::vector<pennet_doc::SheetBlock> blocks;
  Book book;
};

base::Result<Loaded> load(std::string_view path) {
  auto note = pennet_doc::file::read(path);
  if (!note) return base::fail(note.error());
  std::vector<pennet_doc::SheetBlock> blocks = sheet_blocks_of(note->text);
  std::vector<BlockInput> inputs;
  // One input per block in the same order, so a sheet's source.block is also an index into
  // `blocks`.
  for (const pennet_doc::SheetBlock& b : blocks) inputs.push_back({b.body, b.id});
  Book book = Book::build(inputs, base::fs::parent(note->path));
  return Loaded{std::move(*note), std::move(blocks), std::move(book)};
}

base::Result<void> set_cell(const std::string& path, const std::string& target, const std::string& value,
                            std::ostream& out, std::ostream& err) {
  auto loaded = load(path);
  if (!loaded) return base::fail(loaded.error());
  const size_t bang = target.find('!');
  if (bang == std::string::npos) return base::fail("name the sheet: `id!A1`");
  const std::string id = target.substr(0, bang);
  const std::string cell = target.substr(bang + 1);
  const auto at = parse_address(cell);
  if (!at) return base::fail("`" + cell + "` is not a cell");
  const std::optional<size_t> index = loaded->book.sheet(id);
  if (!index) return base::fail("no sheet block `" + id + "`");
  const Sheet& sheet = loaded->book.sheets[*index];
  // A CSV sheet can be found by its generated name, such as "_file1", but it has no block in the
  // note to edit. Its source.block is just 0, so going on would change the wrong block.
  if (sheet.source.kind == SheetSource::Kind::File) return base::fail(sheet.source.file + " is read-only here");

  const pennet_doc::SheetBlock& block = loaded->blocks[sheet.source.block];
  auto edit = block.set_cell(at->first, at->second, value);
  if (!edit) return base::fail(edit.error());
  const std::string& note_path = loaded->note.path;
  // An empty edit means the cell already has this value; nothing is saved, but the sheets are
  // still printed.
  if (!*edit) {
    err << "pennet: " << target << " already holds that\n";
  } else {
    std::string text = loaded->note.text;
    // The range is half-open and counts within the whole note, not within the block.
    text.replace((*edit)->start, (*edit)->end - (*edit)->start, (*edit)->text);
    if (auto saved = pennet_doc::file::save(note_path, loaded->note.text, text); !saved) {
      return base::fail(saved.error());
    }
    base::log::get("pennet_sheets")->info("set {} in {}", target, note_path);
  }
  return print_sheets(note_path, out, err);
}

}  // namespace

std::vector<pennet_doc::SheetBlock> sheet_blocks_of(std::string_view text) {
  std::vector<pennet_doc::SheetBlock> out;
  for (const pennet_doc::Block& b : pennet_doc::block::parse_blocks(text, true).blocks) {
    if (auto sb = pennet_doc::sheet::sheet_block(text, b)) out.push_back(std::move(*sb));
  }
  return out;
}

base::Result<void> print_sheets(std::string_view path, std::ostream& out, std::ostream& err) {
  auto loaded = load(path);
  if (!loaded) return base::fail(loaded.error());
  const Book& book = loaded->book;
  for (const std::string& w : book.warnings) err << "pennet: " << w << "\n";
  // Warnings are pushed out before the first value is written.
  err.flush();
  for (size_t s = 0; s < book.sheets.size(); ++s) {
    const Sheet& sheet = book.sheets[s];
    if (sheet.source.kind != SheetSource::Kind::Block) continue;
    out << "## " << sheet.id << "\n";
    for (uint64_t r = 0; r < sheet.rows; ++r) {
      // Runs to the sheet's width, so shorter rows are filled up with empty fields and each line
      // has the same number of tabs.
      for (uint64_t c = 0; c < sheet.width; ++c) {
        if (c > 0) out << '\t';
        // A value the engine can't give prints as an empty field.
        out << book.workbook.formatted_value(s, r + 1, c + 1).value_or("");
      }
      out << "\n";
    }
    out << "\n";
  }
  return {};
}

int sheet_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  base::Result<void> result;
  // The count is tested before the word "set", so `pennet sheet set` alone prints a note whose
  // path is "set".
  if (args.size() == 1) {
    result = print_sheets(args[0], out, err);
  } else if (args.size() == 4 && args[0] == "set") {
    result = set_cell(args[1], args[2], args[3], out, err);
  } else {
    err << kUsage;
    return 2;
  }
  if (!result) {
    err << "pennet: " << result.error().to_string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace pennet_sheets
