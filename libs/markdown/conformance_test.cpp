// The CommonMark and GFM example suites, rendered through the test HTML renderer and compared byte for byte
// with the expected HTML. The pass count of each section is printed.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "markdown/html.h"

namespace {

// Renders each example of a JSON suite and counts exact matches per section. Both tests go through
// run_suite, giving it a file and the key to group by; it prints the tallies first, then reports
// the mismatches as test failures.
struct Tally {
  int passed = 0;
  int total = 0;
};

void run_suite(const std::string& file, const char* section_key) {
  std::ifstream in(std::string(PENNET_TESTDATA) + "/markdown/" + file);
  // A fatal assertion returns from the enclosing function, which therefore has to return void.
  ASSERT_TRUE(in) << "missing " << file;
  nlohmann::json examples = nlohmann::json::parse(in);
  std::map<std::string, Tally> sections;
  std::vector<std::string> failures;
  int passed = 0;
  for (const auto& ex : examples) {
    // An example without section_key is grouped under its "section", or under "?" if it lacks that
    // too.
    std::string section = ex.value(section_key, ex.value("section", std::string("?")));
    std::string markdown = ex.at("markdown").get<std::string>();
    std::string expected = ex.at("html").get<std::string>();
    std::string got = markdown::render_html(markdown);
    // The first lookup of a section inserts a zeroed Tally.
    Tally& t = sections[section];
    ++t.total;
    if (got == expected) {
      ++t.passed;
      ++passed;
    } else {
      std::ostringstream msg;
      msg << "example " << ex.value("example", 0) << " (" << section << ")\n--- markdown\n"
          << markdown << "--- expected\n"
          << expected << "--- got\n"
          << got;
      failures.push_back(msg.str());
    }
  }
  std::cout << file << ": " << passed << "/" << examples.size() << " (byte for byte)\n";
  for (const auto& [name, t] : sections) std::cout << "  " << name << ": " << t.passed << "/" << t.total << "\n";
  // Only the first 30 mismatches are printed in full; with 40, the comparison below still shows
  // the true count.
  for (std::size_t i = 0; i < failures.size() && i < 30; ++i) ADD_FAILURE() << failures[i];
  EXPECT_EQ(passed, static_cast<int>(examples.size()));
}

TEST(Conformance, CommonMarkExamples) { run_suite("commonmark-0.31.2.json", "section"); }

TEST(Conformance, GfmExtensionExamples) { run_suite("gfm-0.29-extensions.json", "extension"); }

}  // namespace
