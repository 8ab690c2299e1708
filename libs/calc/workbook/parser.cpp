/*
 * Builds the tree of a formula from the lexer's tokens, and gathers the references in a finished
 * tree. parse_formula lexes the text and hands the tokens to a Parser, whose methods call one
 * another from the loosest operator level down to single values; parentheses and call arguments
 * lead back to the loosest level. They share one position in the token list, left just after
 * whatever was read. Two limits apply: depth_ bounds the parser's own recursion, and measured()
 * bounds trees that grow tall through long chains. The first error ends the parse.
 */
#include <algorithm>
#include <string>

#include "base/ascii.h"
#include "calc/workbook/ast.h"
#include "calc/workbook/functions.h"
#include "calc/workbook/lexer.h"

namespace calc::detail {
namespace {

// Parentheses and function calls deeper than this are refused, to keep evaluation off the stack's edge.
constexpr int kMaxDepth = 100;
// Evaluation also descends once per operation, and a chain such as 1+1+...+1 nests without parentheses:
// formulas taller than this are refused too.
constexpr uint32_t kMaxHeight = 2000;

using NodePtr = std::unique_ptr<Node>;

NodePtr make(Node::Kind kind) {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  return n;
}

NodePtr constant(Value v) {
  auto n = make(Node::Kind::Constant);
  n->constant = std::move(v);
  return n;
}

std::string count_text(size_t n) { return n == 1 ? "1 argument" : std::to_string(n) + " arguments"; }

// Recursive descent over the operator levels, loosest first:
//   comparison  = concat (("=" | "<>" | "<" | "<=" | ">" | ">=") concat)*
//   concat      = additive ("&" additive)*
//   additive    = term (("+" | "-") term)*
//   term        = power (("*" | "/") power)*
//   power       = postfix ("^" postfix)*        left to right: 2^3^2 is 64
//   postfix     = unary "%"*
//   unary       = ("-" | "+") unary | primary    so -2^2 is 4
class Parser {
 public:
  // The text is only viewed, for error messages, so it must outlive the parser. The tokens must
  // close with End, because peek() and next() check no bounds.
  Parser(std::string_view text, std::vector<Token> tokens) : text_(text), toks_(std::move(tokens)) {}

  base::Result<NodePtr> formula() {
    // Checked first, to give an empty formula its own message in place of "expected a value".
    if (peek().kind == Token::Kind::End)
      return base::fail("invalid formula: the formula is empty", base::ErrorKind::InvalidInput);
    auto n = comparison();
    if (!n) return n;
    // comparison() stops at the first token it cannot use, so anything left over is an error: "1
    // 2" is refused at the 2.
    if (peek().kind != Token::Kind::End) return unexpected();
    return n;
  }

 private:
  const Token& peek() const { return toks_[i_]; }
  const Token& next() {
    // End is never passed, so i_ stays in range and reading on keeps giving End. The reference
    // outlasts later calls because the token list does not change during the parse.
    const Token& t = toks_[i_];
    if (t.kind != Token::Kind::End) ++i_;
    return t;
  }
  bool at_op(std::string_view op) const { return peek().kind == Token::Kind::Op && peek().text == op; }

  tl::unexpected<base::Error> unexpected() const {
    const Token& t = peek();
    // End goes first because the code below looks at the token after this one, and End is the only
    // token without a successor.
    if (t.kind == Token::Kind::End) return base::fail(formula_error(text_, t.pos, "expected a value"));
    // The token's text runs up to the next token, less the blanks between them.
    std::string_view what = text_.substr(t.pos, toks_[i_ + 1].pos - t.pos);
    while (!what.empty() && (what.back() == ' ' || what.back() == '\t' || what.back() == '\n' || what.back() == '\r'))
      what.remove_suffix(1);
    if (what.size() > 20) what = what.substr(0, 20);
    return base::fail(formula_error(text_, t.pos, "unexpected `" + std::string(what) + "`"));
  }

  // Reads one operator level and makes the result so far the left child of each new operator:
  // "8-3-2" becomes (8-3)-2. The loop keeps the parser's stack flat on long chains, but the tree
  // grows one level with each operator, so measured() has to run at every step.
  template <class Next>
  base::Result<NodePtr> left_assoc(Next next_level, std::initializer_list<std::pair<std::string_view, BinaryOp>> ops) {
    auto left = (this->*next_level)();
    if (!left) return left;
    while (true) {
      const std::pair<std::string_view, BinaryOp>* found = nullptr;
      // at_op compares whole operators, so "<" does not match a "<=" token and the order of the
      // list is free.
      for (auto& op : ops)
        if (at_op(op.first)) found = &op;
      if (!found) return left;
      next();
      auto right = (this->*next_level)();
      if (!right) return right;
      auto n = make(Node::Kind::Binary);
      n->op = found->second;
      n->children.push_back(std::move(*left));
      n->children.push_back(std::move(*right));
      left = measured(std::move(n));
      if (!left) return left;
    }
  }

  base::Result<NodePtr> comparison() {
    return left_assoc(&Parser::concat, {{"=", BinaryOp::Eq},
                                        {"<>", BinaryOp::Ne},
                                        {"<", BinaryOp::Lt},
                                        {"<=", BinaryOp::Le},
                                        {">", BinaryOp::Gt},
                                        {">=", BinaryOp::Ge}});
  }
  base::Result<NodePtr> concat() { return left_assoc(&Parser::additive, {{"&", BinaryOp::Concat}}); }
  base::Result<NodePtr> additive() { return left_assoc(&Parser::term, {{"+", BinaryOp::Add}, {"-", BinaryOp::Sub}}); }
  base::Result<NodePtr> term() { return left_assoc(&Parser::power, {{"*", BinaryOp::Mul}, {"/", BinaryOp::Div}}); }
  base::Result<NodePtr> power() { return left_assoc(&Parser::postfix, {{"^", BinaryOp::Pow}}); }

  base::Result<NodePtr> postfix() {
    auto n = unary();
    if (!n) return n;
    // Each sign wraps the node again, so "50%%" is a Percent of a Percent. The minus has been read
    // by then: "-5%" is the Percent of a Negate.
    while (at_op("%")) {
      next();
      auto p = make(Node::Kind::Percent);
      p->children.push_back(std::move(*n));
      n = measured(std::move(p));
      if (!n) return n;
    }
    return n;
  }

  base::Result<NodePtr> unary() {
    if (at_op("-") || at_op("+")) {
      bool negate = next().text == "-";
      // Signs recurse without any parenthesis, so a run such as "---1" counts against the same
      // limit. Returning with depth_ still raised does not matter, since an error abandons the
      // parse.
      if (++depth_ > kMaxDepth) return too_deep();
      auto operand = unary();
      --depth_;
      // A plus adds no node: "+A1" yields the bare reference.
      if (!operand || !negate) return operand;
      auto n = make(Node::Kind::Negate);
      n->children.push_back(std::move(*operand));
      return measured(std::move(n));
    }
    return primary();
  }

  // The node with its height set from its children's; refused when too tall.
  static base::Result<NodePtr> measured(NodePtr n) {
    // Children are complete by now, so looking one level down is enough: in "1+2+3" the inner sum
    // is one taller than its constants and the outer sum one taller again.
    for (const auto& child : n->children) n->height = std::max(n->height, child->height);
    if (++n->height > kMaxHeight)
      return base::fail("invalid formula: it chains more than " + std::to_string(kMaxHeight) + " operations",
                        base::ErrorKind::InvalidInput);
    return n;
  }

  tl::unexpected<base::Error> too_deep() const {
    return base::fail("invalid formula: it nests more than " + std::to_string(kMaxDepth) + " levels deep",
                      base::ErrorKind::InvalidInput);
  }

  base::Result<NodePtr> primary() {
    const Token& t = peek();
    switch (t.kind) {
      case Token::Kind::Number: next(); return constant(Value::of(t.number));
      case Token::Kind::String: next(); return constant(Value::of_text(t.text));
      case Token::Kind::Error: next(); return constant(Value::of_error(t.error));
      case Token::Kind::Ref: {
        next();
        auto n = make(Node::Kind::Ref);
        n->has_sheet = t.has_sheet;
        // For a reference the token's text holds the sheet name; has_sheet tells whether one was
        // written.
        n->sheet = t.text;
        n->shape = t.shape;
        n->row1 = t.row1, n->row2 = t.row2, n->col1 = t.col1, n->col2 = t.col2;
        return n;
      }
      case Token::Kind::Ident: {
        next();
        std::string up = base::ascii::upper(t.text);
        // The lexer passes booleans on as plain names, so they are picked out here, in any case.
        // Other names keep their spelling.
        if (up == "TRUE" || up == "FALSE") return constant(Value::of_bool(up == "TRUE"));
        auto n = make(Node::Kind::Name);
        n->name = t.text;
        return n;
      }
      case Token::Kind::Func: return call();
      case Token::Kind::LParen: {
        next();
        // The inner node is returned as it is, so parentheses show only in the shape of the tree
        // and the height does not count them. Only depth_ limits them.
        if (++depth_ > kMaxDepth) return too_deep();
        auto n = comparison();
        --depth_;
        if (!n) return n;
        if (peek().kind != Token::Kind::RParen) return missing_close();
        next();
        return n;
      }
      case Token::Kind::LBrace: return array();
      default: return unexpected();
    }
  }

  tl::unexpected<base::Error> missing_close() const {
    return base::fail(formula_error(text_, peek().pos, "expected `)`"));
  }

  base::Result<NodePtr> call() {
    const Token& name = next();
    next();  // "("
    if (++depth_ > kMaxDepth) return too_deep();
    auto n = make(Node::Kind::Call);
    n->name = name.text;
    // A null result is no error here: the node keeps its name, and the argument count goes
    // unchecked.
    n->function = find_function(name.text);
    if (peek().kind != Token::Kind::RParen) {
      while (true) {
        // An empty slot gets a Missing node so that the other arguments keep their places: "F(,2)"
        // and "F(1,)" both have two children, while "F()" has none.
        if (peek().kind == Token::Kind::Comma || peek().kind == Token::Kind::RParen) {
          n->children.push_back(make(Node::Kind::Missing));
        } else {
          auto arg = comparison();
          if (!arg) return arg;
          n->children.push_back(std::move(*arg));
        }
        if (peek().kind == Token::Kind::Comma) {
          next();
          continue;
        }
        if (peek().kind != Token::Kind::RParen) return missing_close();
        break;
      }
    }
    next();  // ")"
    --depth_;
    if (const FunctionSpec* f = n->function) {
      size_t count = n->children.size();
      // Missing arguments count as given. The wanted number reads "at least 1 argument" with no
      // upper bound, "1 argument" when the bounds are equal, and otherwise like "2 to 3
      // arguments".
      if (count < f->min_args || (f->max_args != kAnyCount && count > f->max_args)) {
        std::string want = f->max_args == kAnyCount ? "at least " + count_text(f->min_args)
                           : f->min_args == f->max_args
                               ? count_text(f->min_args)
                               : std::to_string(f->min_args) + " to " + count_text(f->max_args);
        return base::fail(
            "invalid formula: " + std::string(f->name) + " takes " + want + ", not " + std::to_string(count),
            base::ErrorKind::InvalidInput);
      }
    }
    return measured(std::move(n));
  }

  // "{1,2;3,4}": constants only, rows separated by ";".
  base::Result<NodePtr> array() {
    // Kept for the error about uneven rows, which points at the opening brace.
    size_t open = peek().pos;
    next();
    auto n = make(Node::Kind::Array);
    uint32_t cols = 0, in_row = 0, rows = 1;
    while (true) {
      const Token& t = peek();
      bool negative = false;
      // The lexer makes a sign a token of its own, so it is folded into the constant here and no
      // Negate node appears in an array.
      if (t.kind == Token::Kind::Op && (t.text == "-" || t.text == "+")) {
        negative = t.text == "-";
        next();
      }
      const Token& v = peek();
      if (v.kind == Token::Kind::Number) n->children.push_back(constant(Value::of(negative ? -v.number : v.number)));
      else if (negative) return base::fail(formula_error(text_, v.pos, "expected a number in the array"));
      else if (v.kind == Token::Kind::String) n->children.push_back(constant(Value::of_text(v.text)));
      else if (v.kind == Token::Kind::Error) n->children.push_back(constant(Value::of_error(v.error)));
      else if (v.kind == Token::Kind::Ident &&
               (base::ascii::upper(v.text) == "TRUE" || base::ascii::upper(v.text) == "FALSE"))
        n->children.push_back(constant(Value::of_bool(base::ascii::upper(v.text) == "TRUE")));
      else return base::fail(formula_error(text_, v.pos, "expected a constant in the array"));
      next();
      ++in_row;
      // If the tokens run out, this gives End without moving, so an array cut short ends in an
      // error below and the loop cannot run on.
      const Token& sep = next();
      if (sep.kind == Token::Kind::Comma) continue;
      // The first row sets the width once its separator shows that it is over. "{1,2;3,4}" ends
      // with 2 columns and 2 rows; "{1,2;3}" fails because the second row has in_row 1 against
      // cols 2.
      if (rows == 1) cols = in_row;
      if (in_row != cols) return base::fail(formula_error(text_, open, "array rows of different lengths"));
      if (sep.kind == Token::Kind::Semicolon) {
        ++rows;
        in_row = 0;
        continue;
      }
      if (sep.kind == Token::Kind::RBrace) break;
      return base::fail(formula_error(text_, sep.pos, "expected `}`"));
    }
    // The children lie row by row: the element at row r and column c, both from 0, is child r *
    // cols + c.
    n->rows = rows, n->cols = cols;
    return n;
  }

  std::string_view text_;
  std::vector<Token> toks_;
  size_t i_ = 0;
  int depth_ = 0;
};

}  // namespace

// Lexing finishes before parsing starts, so a bad character late in the text is reported ahead of
// a misplaced token before it.
base::Result<std::unique_ptr<Node>> parse_formula(std::string_view text) {
  auto tokens = lex_formula(text);
  if (!tokens) return base::fail(tokens.error());
  return Parser(text, std::move(*tokens)).formula();
}

// Appends references in the order they are written. The pointers lead into the tree and hold only
// while its nodes live.
void collect_refs(Node& node, std::vector<Node*>& out) {
  if (node.kind == Node::Kind::Ref) out.push_back(&node);
  // Only direct arguments are marked: when F is position-only, "F(A1)" marks A1, but in "F(A1+1)"
  // the reference sits under the sum and stays unmarked.
  bool position_only = node.kind == Node::Kind::Call && node.function && node.function->position_only;
  for (auto& child : node.children) {
    // Sheet names still resolve for such references; they just add no dependency.
    if (position_only && child->kind == Node::Kind::Ref) child->position_only = true;
    collect_refs(*child, out);
  }
}

}  // namespace calc::detail
