// Conformance with the formula cases of a widely used spreadsheet-function library: every case of the
// shared test data gives the expected formatted value, except the few listed below where that library
// departs from common spreadsheets or from this engine's documented choices.
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "calc/workbook.h"

namespace calc {
namespace {

struct Case {
  std::string formula, expected, kind;
};

std::vector<Case> read_cases(const std::string& name) {
  std::ifstream in(std::string(PENNET_TESTDATA) + "/calc/" + name);
  std::vector<Case> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    size_t a = line.find('\t'), b = line.rfind('\t');
    if (a == std::string::npos || a == b) continue;
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

std::string evaluate_one(const std::string& formula) {
  Workbook book("pennet", "en", "UTC", "en");
  auto ok = book.set_input(0, 1, 1, formula);
  if (!ok) return "refused: " + ok.error().to_string();
  book.evaluate();
  return book.formatted_value(0, 1, 1).value_or("<none>");
}

std::optional<double> number(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return v;
}

bool agrees(const Case& c, const std::string& got) {
  if (c.kind.starts_with("approx:")) {
    double tol = std::stod(c.kind.substr(7));
    auto want = number(c.expected), have = number(got);
    return want && have && std::fabs(*want - *have) <= tol * std::max(1.0, std::fabs(*want));
  }
  // Cells show 15 significant digits, so an exact number is compared at that precision.
  auto want = number(c.expected), have = number(got);
  if (c.kind == "exact" && want && have) {
    char shown[40];
    std::snprintf(shown, sizeof shown, "%.14e", *want);
    return std::strtod(shown, nullptr) == *have;
  }
  return got == c.expected;
}

// Cases where this engine gives another answer, with the reason.
const std::map<std::string, std::pair<std::string, std::string>> kExceptions = {
    // Serials count from 1899-12-30, so serial 1 is 1899-12-31. The other convention counts from
    // 1900-01-00 and pretends 1900 was a leap year; both agree from 1900-03-01 on.
    {"=DAY(1)", {"31", "serials count from 1899-12-30"}},
    {"=DAY(\"1\")", {"31", "serials count from 1899-12-30"}},
};

void check_file(const std::string& name, size_t& passed, size_t& total) {
  auto cases = read_cases(name);
  ASSERT_FALSE(cases.empty()) << name;
  for (const Case& c : cases) {
    std::string got = evaluate_one(c.formula);
    ++total;
    if (auto ex = kExceptions.find(c.formula); ex != kExceptions.end()) {
      EXPECT_EQ(got, ex->second.first) << c.formula << " (" << ex->second.second << ")";
      continue;
    }
    if (agrees(c, got)) ++passed;
    else ADD_FAILURE() << c.formula << ": got " << got << ", expected " << c.expected;
  }
}

TEST(Conformance, FunctionCases) {
  size_t passed = 0, total = 0;
  check_file("formulajs-cases.tsv", passed, total);
  std::cout << "function cases: " << passed << " of " << total << " agree, " << kExceptions.size()
            << " documented exceptions\n";
}

TEST(Conformance, ErrorArguments) {
  size_t passed = 0, total = 0;
  check_file("formulajs-error-args.tsv", passed, total);
  std::cout << "error-argument cases: " << passed << " of " << total << " agree\n";
}

}  // namespace
}  // namespace calc
