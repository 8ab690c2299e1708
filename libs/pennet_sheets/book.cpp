/*
 * Turns the sheet blocks of a note, and the CSV files their formulas name, into one evaluated
 * engine workbook. Book::build works in passes: it names a sheet per block, splits the bodies into
 * field texts, collects bracketed file names from the formulas, loads those files as further
 * sheets, then sends the non-empty texts through engine_input and evaluates once. The passes can't
 * be swapped, because a formula is rewritten with the finished map from file names to sheet ids.
 * One index means the same sheet in the engine, in book.sheets and in the local cell texts, so the
 * three must grow in step.
 */
#include "pennet_sheets/book.h"

#include <cstring>
#include <limits>
#include <unordered_set>

#include "base/ascii.h"
#include "base/fs.h"
#include "base/gcc_warnings.h"
#include "base/utf8.h"
#include "pennet_doc/sheet.h"
#include "pennet_sheets/csv.h"

namespace pennet_sheets {
namespace {

using FileMap = std::vector<std::pair<std::string, std::string>>;

using base::ascii::is_digit;

// One to three letters and then only digits: "ab12" matches, "ABCD1" has a letter too many and
// "row" has no digits.
bool looks_like_a1(std::string_view id) {
  size_t letters = 0;
  while (letters < id.size() && base::ascii::is_alpha(id[letters])) ++letters;
  if (letters == 0 || letters > 3 || letters == id.size()) return false;
  for (size_t i = letters; i < id.size(); ++i) {
    if (!is_digit(id[i])) return false;
  }
  return true;
}

// Wider than real R1C1 syntax: an "r", then only digits and "c" with at least one "c". So "rc" and
// "rc1c2" match, while "rca" does not. "r1" has no "c" and is caught by looks_like_a1 instead.
bool looks_like_r1c1(std::string_view id) {
  const std::string s = base::ascii::lower(id);
  if (s.empty() || s[0] != 'r') return false;
  const std::string_view rest = std::string_view(s).substr(1);
  if (rest.find('c') == std::string_view::npos) return false;
  for (char c : rest) {
    if (c != 'c' && !is_digit(c)) return false;
  }
  return true;
}

// Walks a formula (without its "="), calling `on_ref(name, bracket_offset, bang_offset)` for each
// "[name]!" outside string literals and `on_char(offset)` for every other character.
template <class OnRef, class OnChar>
void scan_formula(std::string_view f, OnRef on_ref, OnChar on_char) {
  bool in_string = false;
  for (size_t i = 0; i < f.size();) {
    const char c = f[i];
    if (c == '"') {
      // A doubled quote inside a literal flips this twice, which leaves the state as it was.
      in_string = !in_string;
    } else if (c == '[' && !in_string) {
      const size_t close = f.find(']', i + 1);
      // The first "]" decides, so "[a[b]!A1" yields the name "a[b". Without a "!" right behind it
      // the "[" is passed on as a plain character, and the text after it is still scanned.
      if (close != std::string_view::npos && close + 1 < f.size() && f[close + 1] == '!') {
        on_ref(f.substr(i + 1, close - i - 1));
        i = close + 1;  // scanning goes on at the "!"
        continue;
      }
    }
    on_char(i);
    ++i;
  }
}

// A 64-bit float as typed: sign, digits with an optional point, optional exponent; or inf, infinity, nan.
bool reads_as_number(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string word = base::ascii::lower(s.substr(i));
  if (word == "inf" || word == "infinity" || word == "nan") return true;
  size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  // Digits on either side of the point count together, so "-.5" and "-1." pass but "-." does not.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == s.size();
}

std::string system_text(const base::Error& e) { return e.system_cause().to_string(); }

// The records of a referenced CSV file, or why it cannot be used.
base::Result<std::vector<std::vector<std::string>>> load_csv(const std::string& folder, const std::string& name) {
  const std::string path = base::fs::join(folder, name);
  // A link in the folder may lead anywhere; only files that really lie in the note's folder are read.
  auto resolved = base::fs::canonical(path);
  if (!resolved) return base::fail(system_text(resolved.error()));
  auto root = base::fs::canonical(folder);
  if (!root) return base::fail(system_text(root.error()));
  // Both paths are canonical here, so links and ".." are already resolved when they are compared.
  // The second test refuses the folder itself.
  if (!base::fs::starts_with(*resolved, *root) || *resolved == *root) {
    return base::fail("the file lies outside the document's folder");
  }
  auto text = base::fs::read_file(*resolved, kCsvLimit);
  if (!text) {
    // The text repeats the value of kCsvLimit and has to change with it.
    if (text.error().kind() == base::ErrorKind::TooLarge) return base::fail("the file is larger than 8 MiB");
    return base::fail(system_text(text.error()));
  }
  if (!base::utf8::is_valid(*text)) return base::fail("the file is not UTF-8 text");
  return read_csv(*text);
}

// Judges the name alone, before the disk is touched. The length test also keeps the subtraction in
// substr from wrapping on names under four characters.
bool csv_name_allowed(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string_view::npos) return false;
  return name.size() >= 4 && base::ascii::lower(name.substr(name.size() - 4)) == ".csv";
}

// Index 0 takes over the sheet the new workbook starts with; later ones are appended, which keeps
// the engine's order equal to that of Book::sheets.
void add_engine_sheet(calc::Workbook& workbook, size_t index, const std::string& name) {
  // The names are valid and unique by construction, so the engine accepts them.
  if (index == 0) {
    (void)workbook.rename_sheet(0, name);
  } else {
    (void)workbook.insert_sheet(workbook.sheet_count(), name);
  }
}

}  // namespace

bool valid_id(std::string_view id) {
  // Demanding a letter first also keeps written ids apart from the generated "_sheetN", "_fileN"
  // and "_missing".
  if (id.empty() || id.size() > 31 || !base::ascii::is_alpha(id[0])) return false;
  for (char c : id) {
    if (!base::ascii::is_alpha(c) && !is_digit(c) && c != '_') return false;
  }
  const std::string l = base::ascii::lower(id);
  if (l == "true" || l == "false") return false;
  return !looks_like_a1(id) && !looks_like_r1c1(id);
}

// Repeated names are kept, in their written letter case; Book::build removes the duplicates.
std::vector<std::string> csv_references(std::string_view formula) {
  std::vector<std::string> names;
  scan_formula(
      formula, [&](std::string_view name) { names.emplace_back(name); }, [](size_t) {});
  return names;
}

std::string rewrite_formula(std::string_view formula, const FileMap& files) {
  std::string out;
  scan_formula(
      formula,
      [&](std::string_view name) {
        // No sheet gets this name, so a reference to an unusable file ends as an error value in
        // its cell. File names are compared with letter case.
        std::string sheet = "_missing";
        for (const auto& [file, id] : files) {
          if (file == name) {
            sheet = id;
            break;
          }
        }
        out += sheet;
      },
      [&](size_t i) { out += formula[i]; });
  return out;
}

std::string engine_input(std::string_view text, bool from_block, const FileMap& files) {
  PENNET_GCC12_FALSE_RESTRICT_BEGIN
  if (text.starts_with("=")) {
    // CSV content is data: "=x" from a file becomes "'=x" and is not run as a formula.
    if (!from_block) return "'" + std::string(text);
    return "=" + rewrite_formula(text.substr(1), files);
  }
  // In a block, "'=x" is already the way to write the text "=x", so it passes unchanged. This test
  // has to come before the next one, which would add a second apostrophe.
  if (text.starts_with("'=") && from_block) return std::string(text);
  // Here the apostrophe belongs to the text, so it is doubled: "'abc" becomes "''abc".
  if (text.starts_with("'")) return "'" + std::string(text);
  if (text.starts_with("-") || text.starts_with("+")) {
    return reads_as_number(text) ? std::string(text) : "'" + std::string(text);
  }
  PENNET_GCC12_FALSE_RESTRICT_END
  return std::string(text);
}

std::optional<std::pair<uint64_t, uint64_t>> parse_address(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (c != '$') s += c;
  }
  size_t digit = 0;
  while (digit < s.size() && !is_digit(s[digit])) ++digit;
  // Before the first digit there must be one to three characters; the loop below checks that they
  // are letters.
  if (digit == s.size() || digit == 0 || digit > 3) return std::nullopt;
  uint64_t column = 0;
  for (size_t i = 0; i < digit; ++i) {
    if (!base::ascii::is_alpha(s[i])) return std::nullopt;
    // Letters are digits from 1 to 26 with no zero: "AA" gives 1 * 26 + 1 = 27, returned as column
    // 26.
    column = column * 26 + static_cast<uint64_t>(base::ascii::lower(s[i]) - 'a' + 1);
  }
  uint64_t row = 0;
  for (size_t i = digit; i < s.size(); ++i) {
    if (!is_digit(s[i])) return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(s[i] - '0');
    // Tested before multiplying, so the sum can't wrap: 18446744073709551615 is still accepted and
    // one more is refused.
    if (row > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    row = row * 10 + d;
  }
  // Written rows start at 1; row 0 would wrap around in the subtraction below.
  if (row == 0) return std::nullopt;
  return std::make_pair(row - 1, column - 1);
}

std::string address(uint64_t row, uint64_t column) {
  std::string letters;
  // Inverse of the loop in parse_address. Taking 1 off at each step makes up for the missing zero
  // digit: column 26 starts as n = 27, gives "A", leaves n = 1 and gives "A" again, so "AA".
  for (uint64_t n = column + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return letters + std::to_string(row + 1);
}

std::optional<size_t> Book::sheet(std::string_view id) const {
  const std::string wanted = base::ascii::lower(id);
  for (size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].id.size() == id.size() && base::ascii::lower(sheets[i].id) == wanted) return i;
  }
  return std::nullopt;
}

Book Book::build(std::span<const BlockInput> blocks, const std::optional<std::string>& folder) {
  Book book{calc::Workbook("pennet", "en", "UTC", "en"), {}, {}};

  std::unordered_set<std::string> taken;  // the names given so far, in lower case
  for (size_t k = 0; k < blocks.size(); ++k) {
    // The number is the block's place, not a running count, so a third block without a usable id
    // is "_sheet3" even if the first two have ids.
    std::string name = "_sheet" + std::to_string(k + 1);
    if (const auto& id = blocks[k].id) {
      if (!valid_id(*id)) {
        book.warnings.push_back("sheet id `" + *id +
                                "` must be a letter then letters, digits or _ (at most 31), and not look like a cell");
      } else if (taken.contains(base::ascii::lower(*id))) {
        book.warnings.push_back("sheet id `" + *id + "` is used twice; the second is ignored");
      } else {
        name = *id;
      }
    }
    taken.insert(base::ascii::lower(name));
    book.sheets.push_back({name, SheetSource::from_block(k), 0, 0});
  }
  for (size_t i = 0; i < book.sheets.size(); ++i) add_engine_sheet(book.workbook, i, book.sheets[i].id);

  std::vector<std::vector<std::vector<std::string>>> cells;  // per sheet, rows of field texts
  for (const BlockInput& b : blocks) {
    std::vector<std::vector<std::string>> rows;
    for (const pennet_doc::Row& r : pennet_doc::sheet::rows(b.body)) {
      std::vector<std::string> texts;
      for (const pennet_doc::Field& f : r.fields) texts.push_back(f.text);
      rows.push_back(std::move(texts));
    }
    cells.push_back(std::move(rows));
  }

  std::vector<std::string> names;  // in order of first reference
  std::unordered_set<std::string> named;
  for (const auto& rows : cells) {
    for (const auto& row : rows) {
      for (const std::string& text : row) {
        // Only block texts are in `cells` at this point, so a formula-like text inside a CSV file
        // can't cause another file to load.
        if (!text.starts_with("=")) continue;
        for (std::string& name : csv_references(std::string_view(text).substr(1))) {
          if (named.insert(name).second) names.push_back(std::move(name));
        }
      }
    }
  }

  FileMap files;
  for (const std::string& name : names) {
    auto warn = [&](const std::string& why) { book.warnings.push_back("[" + name + "]: " + why); };
    // A file skipped in this loop gets no entry in `files`, which is what makes rewrite_formula
    // fall back to "_missing".
    if (!folder) {
      warn("the document has no folder");
      continue;
    }
    if (!csv_name_allowed(name)) {
      warn("only .csv files in the document's folder can be referenced");
      continue;
    }
    auto records = load_csv(*folder, name);
    if (!records) {
      warn(records.error().to_string());
      continue;
    }
    // Counts loaded files only; a failed one uses up no number.
    const std::string id = "_file" + std::to_string(files.size() + 1);
    add_engine_sheet(book.workbook, book.sheets.size(), id);
    files.emplace_back(name, id);
    book.sheets.push_back({id, SheetSource::from_file(name), 0, 0});
    cells.push_back(std::move(*records));
  }

  for (size_t s = 0; s < book.sheets.size(); ++s) {
    Sheet& sheet = book.sheets[s];
    const bool from_block = sheet.source.kind == SheetSource::Kind::Block;
    sheet.rows = cells[s].size();
    for (size_t r = 0; r < cells[s].size(); ++r) {
      // Empty fields count towards the width although they are not sent to the engine below.
      sheet.width = std::max<uint64_t>(sheet.width, cells[s][r].size());
      for (size_t c = 0; c < cells[s][r].size(); ++c) {
        const std::string& text = cells[s][r][c];
        if (text.empty()) continue;
        // The engine counts rows and columns from 1 but sheets from 0.
        auto set = book.workbook.set_input(s, r + 1, c + 1, engine_input(text, from_block, files));
        if (!set) book.warnings.push_back(sheet.id + "!" + address(r, c) + ": " + set.error().to_string());
      }
    }
  }
  // Runs after the last input, so a formula may refer to a sheet that comes later.
  book.workbook.evaluate();
  return book;
}

}  // namespace pennet_sheets
