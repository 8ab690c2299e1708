/*
 * Turns formula text, without its leading "=", into a token list that closes with an End token, or
 * into an error that says where reading stopped. lex_formula walks the text once and tries the
 * possible readings in a fixed order: strings, error values, sheet prefixes, references, names,
 * numbers, operators. The order matters because the same characters can begin several of these, as
 * in "A1", "A1!B2" and "1:3". The scan helpers take a position and give back the end of what they
 * matched, so after a failed attempt the next reading starts from the same place.
 */
#include "calc/workbook/lexer.h"

#include <optional>

#include "base/ascii.h"
#include "calc/workbook/input.h"

namespace calc::detail {
namespace {

using base::ascii::is_digit;
// Bytes from 0x80 up count as name characters, so UTF-8 names pass whole without being decoded.
// The cast is needed where char is signed, since such bytes would compare as negative.
bool is_ident_start(char c) {
  return base::ascii::is_alpha(c) || c == '_' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c) || c == '.'; }

// What a scan helper matched: row and column counted from 1, with 0 for the one it did not read,
// and the position just past the match.
struct Part {
  uint32_t row = 0, col = 0;
  size_t end = 0;
};

std::optional<Part> scan_col(std::string_view s, size_t p) {
  if (p < s.size() && s[p] == '$') ++p;
  uint32_t col = 0;
  size_t start = p;
  // Letters are digits 1 to 26 in base 26 with no zero: "AB" gives 1 * 26 + 2 = 28. A fourth
  // letter is read so that the check below can tell a longer word from a column.
  while (p < s.size() && base::ascii::is_alpha(s[p]) && p - start < 4)
    col = col * 26 + uint32_t(base::ascii::upper(s[p++]) - 'A' + 1);
  if (p == start || p - start > 3 || col > kMaxCols) return std::nullopt;
  return Part{0, col, p};
}

std::optional<Part> scan_row(std::string_view s, size_t p) {
  if (p < s.size() && s[p] == '$') ++p;
  uint64_t row = 0;
  size_t start = p;
  while (p < s.size() && is_digit(s[p]) && p - start < 8) row = row * 10 + uint64_t(s[p++] - '0');
  // At most eight digits are read, so the sum cannot overflow. A ninth is left unread, and the
  // caller's test of the next character then refuses the match.
  if (p == start || row == 0 || row > kMaxRows) return std::nullopt;
  return Part{uint32_t(row), 0, p};
}

std::optional<Part> scan_cell(std::string_view s, size_t p) {
  auto c = scan_col(s, p);
  if (!c) return std::nullopt;
  auto r = scan_row(s, c->end);
  if (!r) return std::nullopt;
  return Part{r->row, c->col, r->end};
}

// Whether a reference may end at `p`: not inside a longer name, not a function name.
bool ends_ref(std::string_view s, size_t p) {
  // Thus "LOG10(2)" does not read as a cell, and "A1.x" stays one name.
  return p >= s.size() || !(is_ident_char(s[p]) || s[p] == '(' || s[p] == '!' || s[p] == '$');
}

// A cell, area, column range or row range at `p`; fills the token and gives its end.
std::optional<size_t> scan_ref(std::string_view s, size_t p, Token& t) {
  // The longest reading comes first, so "A1:B2" is one area and not a cell with a stray colon
  // after it. The token is written only once a reading has succeeded, so the caller can go on
  // using it after a failure.
  if (auto a = scan_cell(s, p)) {
    if (a->end < s.size() && s[a->end] == ':') {
      if (auto b = scan_cell(s, a->end + 1); b && ends_ref(s, b->end)) {
        t.shape = RefShape::Area;
        // The corners may come in any order: "B3:A1" gives rows 1 to 3 and columns 1 to 2.
        t.row1 = std::min(a->row, b->row), t.row2 = std::max(a->row, b->row);
        t.col1 = std::min(a->col, b->col), t.col2 = std::max(a->col, b->col);
        return b->end;
      }
    }
    if (ends_ref(s, a->end)) {
      t.shape = RefShape::Cell;
      t.row1 = t.row2 = a->row;
      t.col1 = t.col2 = a->col;
      return a->end;
    }
  }
  // Rows stay 0 for a column range, and columns stay 0 for the row range below; the shape tells
  // which fields count.
  if (auto a = scan_col(s, p); a && a->end < s.size() && s[a->end] == ':') {
    if (auto b = scan_col(s, a->end + 1); b && ends_ref(s, b->end)) {
      t.shape = RefShape::Columns;
      t.col1 = std::min(a->col, b->col), t.col2 = std::max(a->col, b->col);
      return b->end;
    }
  }
  if (auto a = scan_row(s, p); a && a->end < s.size() && s[a->end] == ':') {
    if (auto b = scan_row(s, a->end + 1); b && ends_ref(s, b->end)) {
      t.shape = RefShape::Rows;
      t.row1 = std::min(a->row, b->row), t.row2 = std::max(a->row, b->row);
      return b->end;
    }
  }
  return std::nullopt;
}

// Upper case, because the lexer raises the input before comparing. None is the start of another,
// so their order is free.
const std::pair<std::string_view, ErrorCode> kErrorLiterals[] = {
    {"#DIV/0!", ErrorCode::Div0}, {"#VALUE!", ErrorCode::Value}, {"#REF!", ErrorCode::Ref},
    {"#NAME?", ErrorCode::Name},  {"#N/A", ErrorCode::NA},       {"#NUM!", ErrorCode::Num},
};

}  // namespace

base::Error formula_error(std::string_view text, size_t pos, std::string_view what) {
  if (pos >= text.size())
    return base::Error("invalid formula: " + std::string(what) + " at the end", base::ErrorKind::InvalidInput);
  size_t chars = 2;  // the "=" and counting from 1
  // UTF-8 continuation bytes are not counted: in "é*" the "*" sits at byte 2 but is reported as
  // character 3.
  for (size_t i = 0; i < pos; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  return base::Error("invalid formula: " + std::string(what) + " at character " + std::to_string(chars),
                     base::ErrorKind::InvalidInput);
}

base::Result<std::vector<Token>> lex_formula(std::string_view s) {
  std::vector<Token> out;
  size_t p = 0;
  while (true) {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
    Token t;
    t.pos = p;
    if (p >= s.size()) {
      // End sits at the size of the text, which is why formula_error says "at the end" for it.
      out.push_back(t);
      return out;
    }
    char c = s[p];
    if (c == '"') {
      size_t q = p + 1;
      while (true) {
        if (q >= s.size()) return base::fail(formula_error(s, p, "text without its closing `\"`"));
        if (s[q] == '"') {
          // A doubled quote stands for one quote inside the text; a single one closes it.
          if (q + 1 < s.size() && s[q + 1] == '"') {
            t.text += '"';
            q += 2;
            continue;
          }
          break;
        }
        t.text += s[q++];
      }
      t.kind = Token::Kind::String;
      out.push_back(std::move(t));
      p = q + 1;
      continue;
    }
    if (c == '#') {
      bool found = false;
      for (auto& [name, code] : kErrorLiterals) {
        // p is inside the text here, so the subtraction cannot wrap.
        if (s.size() - p < name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < name.size(); ++k) same = same && base::ascii::upper(s[p + k]) == name[k];
        if (!same) continue;
        t.kind = Token::Kind::Error;
        t.error = code;
        p += name.size();
        found = true;
        break;
      }
      if (!found) return base::fail(formula_error(s, p, "unknown error value"));
      out.push_back(std::move(t));
      continue;
    }
    // A sheet prefix: a name or a quoted name, then "!".
    std::optional<size_t> ref_start;
    if (c == '\'') {
      size_t q = p + 1;
      std::string name;
      while (true) {
        if (q >= s.size()) return base::fail(formula_error(s, p, "sheet name without its closing `'`"));
        if (s[q] == '\'') {
          if (q + 1 < s.size() && s[q + 1] == '\'') {
            name += '\'';
            q += 2;
            continue;
          }
          break;
        }
        name += s[q++];
      }
      if (q + 1 >= s.size() || s[q + 1] != '!')
        return base::fail(formula_error(s, p, "expected `!` after a quoted sheet name"));
      t.text = std::move(name);
      ref_start = q + 2;
    } else if (is_ident_start(c)) {
      size_t q = p;
      while (q < s.size() && is_ident_char(s[q])) ++q;
      // Tested before plain references, so a sheet may be named like a cell: "A1!B2" is B2 on
      // sheet A1. Without the "!" nothing is kept, and the name is read again further down.
      if (q < s.size() && s[q] == '!') {
        t.text = std::string(s.substr(p, q - p));
        ref_start = q + 1;
      }
    }
    if (ref_start) {
      t.has_sheet = true;
      auto end = scan_ref(s, *ref_start, t);
      if (!end) return base::fail(formula_error(s, *ref_start, "expected a cell reference after the sheet name"));
      t.kind = Token::Kind::Ref;
      out.push_back(std::move(t));
      p = *end;
      continue;
    }
    // Digits are tried here for the sake of row ranges: "1:3" is a reference, while a lone "1"
    // falls through to the number branch.
    if (base::ascii::is_alpha(c) || c == '$' || is_digit(c)) {
      if (auto end = scan_ref(s, p, t)) {
        t.kind = Token::Kind::Ref;
        out.push_back(std::move(t));
        p = *end;
        continue;
      }
    }
    if (is_ident_start(c)) {
      size_t q = p;
      while (q < s.size() && is_ident_char(s[q])) ++q;
      t.text = std::string(s.substr(p, q - p));
      // The parenthesis must touch the name: "SUM (1)" gives an Ident. The parser relies on an
      // LParen coming directly after a Func.
      t.kind = q < s.size() && s[q] == '(' ? Token::Kind::Func : Token::Kind::Ident;
      out.push_back(std::move(t));
      p = q;
      continue;
    }
    if (is_digit(c) || (c == '.' && p + 1 < s.size() && is_digit(s[p + 1]))) {
      size_t q = p;
      while (q < s.size() && is_digit(s[q])) ++q;
      if (q < s.size() && s[q] == '.') {
        ++q;
        while (q < s.size() && is_digit(s[q])) ++q;
      }
      // The exponent is taken only if it has a digit, so "2e" gives the number 2 and then the name
      // "e".
      if (q < s.size() && (s[q] == 'e' || s[q] == 'E')) {
        size_t e = q + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        if (e < s.size() && is_digit(s[e])) {
          q = e;
          while (q < s.size() && is_digit(s[q])) ++q;
        }
      }
      auto n = parse_plain_number(s.substr(p, q - p));
      // The loops above have settled the shape, so only overflow fails, as with 1e400; 1e-400
      // reads as 0.
      if (!n) return base::fail(formula_error(s, p, "number out of range"));
      t.kind = Token::Kind::Number;
      t.number = *n;
      out.push_back(std::move(t));
      p = q;
      continue;
    }
    auto single = [&](Token::Kind k) {
      t.kind = k;
      t.text = std::string(1, c);
      out.push_back(t);
      ++p;
    };
    // In these cases "continue" moves on to the next token, and only the default reaches the error
    // below. Bytes from 0x80 up were already taken as names, so the character quoted there is a
    // whole one.
    switch (c) {
      case '(': single(Token::Kind::LParen); continue;
      case ')': single(Token::Kind::RParen); continue;
      case ',': single(Token::Kind::Comma); continue;
      case ';': single(Token::Kind::Semicolon); continue;
      case '{': single(Token::Kind::LBrace); continue;
      case '}': single(Token::Kind::RBrace); continue;
      case '+':
      case '-':
      case '*':
      case '/':
      case '^':
      case '&':
      case '%':
      case '=': single(Token::Kind::Op); continue;
      case '<':
      case '>': {
        t.kind = Token::Kind::Op;
        if (p + 1 < s.size() && (s[p + 1] == '=' || (c == '<' && s[p + 1] == '>'))) {
          t.text = std::string(s.substr(p, 2));
          p += 2;
        } else {
          t.text = std::string(1, c);
          ++p;
        }
        out.push_back(std::move(t));
        continue;
      }
      default: break;
    }
    return base::fail(formula_error(s, p, "unexpected `" + std::string(1, c) + "`"));
  }
}

}  // namespace calc::detail
