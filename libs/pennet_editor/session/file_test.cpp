#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/log_capture.h"
#include "base/temp_dir.h"
#include "pennet_editor/session.h"

namespace pennet_editor {
namespace {

using base::TempDir;

std::string contents(const std::string& path) {
  auto data = base::fs::read_file(path, 1 << 20);
  return data ? *data : "<unreadable>";
}

Session load_text(const std::string& text) {
  TempDir dir;
  return Session::load(dir.write("session.json", text));
}

// The default session is six keys in order, each on its own line, and no final line feed.
TEST(SessionFile, DefaultBytes) {
  TempDir dir;
  const std::string path = dir.file("support/session.json");
  ASSERT_TRUE(Session{}.save(path));
  EXPECT_EQ(contents(path),
            "{\n"
            "  \"recent_files\": [],\n"
            "  \"recent_folders\": [],\n"
            "  \"places\": {},\n"
            "  \"windows\": [],\n"
            "  \"notes\": null,\n"
            "  \"format_pinned\": false\n"
            "}");
  EXPECT_EQ(Session::load(path), Session{});
  auto meta = base::fs::metadata(path);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->mode, 0600u);
}

// Every field populated; a path holding a quote, a backslash, a tab and another control character is
// escaped, and the file reads back equal.
TEST(SessionFile, PopulatedBytesReadBack) {
  Session s;
  s.recent_files = {"/n/a \"q\".md", "/n/b.md"};
  s.recent_folders = {"/n"};
  s.places.emplace("/n/back\\slash\ttab\x01.md", Place{12, 4, 17.25f, 1'700'000'000'123});
  s.windows = {WindowState{"/n", std::nullopt, true}, WindowState{std::nullopt, "/n/b.md", false}};
  s.notes = "/home/u/Notes";
  s.format_pinned = true;

  TempDir dir;
  const std::string path = dir.file("session.json");
  ASSERT_TRUE(s.save(path));
  EXPECT_EQ(contents(path),
            "{\n"
            "  \"recent_files\": [\n"
            "    \"/n/a \\\"q\\\".md\",\n"
            "    \"/n/b.md\"\n"
            "  ],\n"
            "  \"recent_folders\": [\n"
            "    \"/n\"\n"
            "  ],\n"
            "  \"places\": {\n"
            "    \"/n/back\\\\slash\\ttab\\u0001.md\": {\n"
            "      \"caret\": 12,\n"
            "      \"top\": 4,\n"
            "      \"dy\": 17.25,\n"
            "      \"seen\": 1700000000123\n"
            "    }\n"
            "  },\n"
            "  \"windows\": [\n"
            "    {\n"
            "      \"folder\": \"/n\",\n"
            "      \"file\": null,\n"
            "      \"sidebar\": true\n"
            "    },\n"
            "    {\n"
            "      \"folder\": null,\n"
            "      \"file\": \"/n/b.md\",\n"
            "      \"sidebar\": false\n"
            "    }\n"
            "  ],\n"
            "  \"notes\": \"/home/u/Notes\",\n"
            "  \"format_pinned\": true\n"
            "}");
  EXPECT_EQ(Session::load(path), s);
}

// `dy` is written with the shortest digits that read back as the same float: plain for decimal exponents
// −6…12, else with an exponent. Values that are not finite are written 0.0 so the file stays readable.
TEST(SessionFile, DyDigits) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float dy;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{
           {17.25f, "17.25"},
           {0.0f, "0.0"},
           {-0.0f, "0.0"},
           {3.0f, "3.0"},
           {-1.5f, "-1.5"},
           {0.1f, "0.1"},
           {2e-6f, "0.000002"},
           {1e-7f, "1e-7"},
           {1.25e-7f, "1.25e-7"},
           {1e12f, "1000000000000.0"},
           {1e13f, "1e+13"},
           {3.4028235e38f, "3.4028235e+38"},
           {std::nanf(""), "0.0"},
           {inf, "0.0"},
           {-inf, "0.0"},
       }) {
    Session s;
    s.places.emplace("/a.md", Place{0, 0, c.dy, 0});
    auto bytes = s.serialize();
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find("\"dy\": " + c.text + ",\n"), std::string::npos) << c.text << " in " << *bytes;
    const Session back = load_text(*bytes);
    ASSERT_EQ(back.places.size(), 1u) << c.text;
    const float want = std::isfinite(c.dy) ? c.dy : 0.0f;
    EXPECT_EQ(back.places.begin()->second.dy, want) << c.text;
  }
}

// Reading: anything outside the format gives the whole default session; foreign keys are skipped.
TEST(SessionFile, ReaderTable) {
  Session two_lists;
  two_lists.recent_files = {"/a.md"};
  two_lists.recent_folders = {"/n"};

  Session one_place;
  one_place.places.emplace("/n/a.md", Place{1, 2, 3.0f, 4});

  Session big;
  big.places.emplace("/n/a.md", Place{18446744073709551615ull, 0, 0.0f, 0});

  Session bare_window;
  bare_window.windows = {WindowState{std::nullopt, std::nullopt, true}};

  const std::string place = R"({"caret": 1, "top": 2, "dy": 3, "seen": 4})";
  auto with_place = [](const std::string& p) { return R"({"places": {"/n/a.md": )" + p + "}}"; };

  struct Case {
    std::string name;
    std::string text;
    Session want;
  };
  for (const Case& c : std::vector<Case>{
           {"empty file", "", {}},
           {"null", "null", {}},
           {"empty object", "{}", {}},
           {"surrounded by white space", " \t\r\n{}\n ", {}},
           {"trailing garbage", R"({"recent_files": ["/a.md"]} x)", {}},
           {"two documents", "{} {}", {}},
           {"foreign key skipped", R"({"notes": null, "other": [[1, {"a": null}], "x"]})", {}},
           {"repeated foreign key skipped", R"({"x": 1, "x": {"y": 2}, "places": {"/n/a.md": )" + place + "}}",
            one_place},
           {"repeated field", R"({"recent_files": [], "recent_files": ["/a.md"]})", {}},
           {"array of two values", R"([["/a.md"], ["/n"]])", two_lists},
           {"array of seven values", R"([[], [], {}, [], null, false, 1])", {}},
           {"place", with_place(place), one_place},
           {"place as array", with_place("[1, 2, 3.0, 4]"), one_place},
           {"place array of three", with_place("[1, 2, 3.0]"), {}},
           {"place array of five", with_place("[1, 2, 3.0, 4, 5]"), {}},
           {"place foreign key", with_place(R"({"caret": 1, "top": 2, "z": [], "dy": 3, "seen": 4})"), one_place},
           {"place without seen", with_place(R"({"caret": 1, "top": 2, "dy": 3})"), {}},
           {"place repeated key", with_place(R"({"caret": 1, "caret": 1, "top": 2, "dy": 3, "seen": 4})"), {}},
           {"caret 12.0", with_place(R"({"caret": 12.0, "top": 2, "dy": 3, "seen": 4})"), {}},
           {"caret -1", with_place(R"({"caret": -1, "top": 2, "dy": 3, "seen": 4})"), {}},
           {"caret 1e3", with_place(R"({"caret": 1e3, "top": 2, "dy": 3, "seen": 4})"), {}},
           {"caret 2^64", with_place(R"({"caret": 18446744073709551616, "top": 2, "dy": 3, "seen": 4})"), {}},
           {"caret u64 max", with_place(R"({"caret": 18446744073709551615, "top": 0, "dy": 0, "seen": 0})"), big},
           {"seen as string", with_place(R"({"caret": 1, "top": 2, "dy": 3, "seen": "4"})"), {}},
           {"dy null", with_place(R"({"caret": 1, "top": 2, "dy": null, "seen": 4})"), {}},
           {"dy true", with_place(R"({"caret": 1, "top": 2, "dy": true, "seen": 4})"), {}},
           {"window without sidebar", R"({"windows": [{"folder": "/n", "file": null}]})", {}},
           {"window with only sidebar", R"({"windows": [{"sidebar": true}]})", bare_window},
           {"window as array", R"({"windows": [[null, null, true]]})", bare_window},
           {"window array of two", R"({"windows": [[null, true]]})", {}},
           {"window sidebar as number", R"({"windows": [{"sidebar": 1}]})", {}},
           {"recent file as number", R"({"recent_files": [1]})", {}},
           {"notes as number", R"({"notes": 1})", {}},
           {"format_pinned null", R"({"format_pinned": null})", {}},
           {"places as array", R"({"places": []})", {}},
           {"not JSON", "{\"recent_files\": [", {}},
       }) {
    EXPECT_EQ(load_text(c.text), c.want) << c.name;
  }
}

// A dy beyond the float range cannot be converted; it reads as 0.0 instead of failing or misbehaving.
// (A number beyond the double range, such as 1e400, is not valid JSON for the parser: the file fails.)
TEST(SessionFile, DyBeyondFloatRange) {
  for (const std::string dy : {"1e39", "-1e39", "3.4028236e38"}) {
    Session s = load_text(R"({"places": {"/a.md": {"caret": 0, "top": 0, "dy": )" + dy + R"(, "seen": 0}}})");
    ASSERT_EQ(s.places.size(), 1u) << dy;
    EXPECT_EQ(s.places.begin()->second.dy, 0.0f) << dy;
  }
}

// Keys naming the same path are applied in file order: the later entry replaces the earlier one, even
// when an equal key of other spelling lies between them.
TEST(SessionFile, PlacesInFileOrder) {
  Session s = load_text(R"({"places": {)"
                        R"("/n/a.md": [1, 0, 0, 0], "/n//a.md": [2, 0, 0, 0], "/n/b.md": [3, 0, 0, 0],)"
                        R"("/n/a.md/": [4, 0, 0, 0]}})");
  ASSERT_EQ(s.places.size(), 2u);
  auto it = s.places.find("/n/a.md");
  ASSERT_NE(it, s.places.end());
  EXPECT_EQ(it->first, "/n/a.md/");
  EXPECT_EQ(it->second.caret, 4u);
}

// More recent files than the cap are read whole; the cap applies when the next note is remembered.
TEST(SessionFile, LongRecentListReadWhole) {
  Session s;
  for (int i = 0; i < 70; ++i) s.recent_files.push_back("/n/" + std::to_string(i) + ".md");
  auto bytes = s.serialize();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(load_text(*bytes).recent_files.size(), 70u);
}

// An entry whose path is not UTF-8 cannot be stored: the save leaves it out with a warning and writes the
// rest, instead of failing whole and keeping the last run's session.
TEST(SessionFile, PathsThatAreNotUtf8AreLeftOut) {
  TempDir dir;
  const std::string path = dir.file("session.json");
  Session s;
  s.recent_files = {"/n/bad\xffname.md", "/n/a.md"};
  s.recent_folders = {"/n/\xfe", "/n"};
  s.places["/n/bad\xffname.md"].caret = 3;
  s.places["/n/a.md"].caret = 4;
  s.windows = {{"/n", "/n/bad\xffname.md", true}, {"/n", "/n/a.md", false}};
  s.notes = "/n/\xff";
  base::log::Capture log("pennet_editor::session");
  ASSERT_TRUE(s.save(path));
  Session expected;
  expected.recent_files = {"/n/a.md"};
  expected.recent_folders = {"/n"};
  expected.places["/n/a.md"].caret = 4;
  expected.windows = {{"/n", "/n/a.md", false}};
  EXPECT_EQ(Session::load(path), expected);
  EXPECT_EQ(log.count("is not valid UTF-8"), 5u) << log.text();
}

// A failed save leaves the old file byte for byte and no temporary file.
TEST(SessionFile, FailedSaveKeepsOldFile) {
  TempDir dir;
  const std::string old = "{\"recent_files\": [\"/old.md\"]}";
  const std::string path = dir.write("support/session.json", old);

  Session failing;
  failing.recent_files = {"/n/a.md"};
  for (const auto stage : {base::fs::WriteStage::Create, base::fs::WriteStage::Write, base::fs::WriteStage::Rename}) {
    auto r = failing.save(path, [&](base::fs::WriteStage s) { return s == stage; });
    ASSERT_FALSE(r);
    EXPECT_EQ(contents(path), old);
  }

  // The parent folder cannot be made: a file stands where it would be.
  dir.write("blocked", "x");
  EXPECT_FALSE(Session{}.save(dir.file("blocked/session.json")));
  EXPECT_EQ(contents(dir.file("blocked")), "x");

  auto entries = base::fs::list_dir(dir.file("support"));
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "session.json");
}

TEST(SessionFile, MissingOrOversizedFileReadsDefault) {
  TempDir dir;
  EXPECT_EQ(Session::load(dir.file("none.json")), Session{});
  const std::string big = "[[\"/a.md\"]" + std::string(65 << 20, ' ') + "]";
  EXPECT_EQ(Session::load(dir.write("big.json", big)), Session{});
}

}  // namespace
}  // namespace pennet_editor
