#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/hang_guard.h"
#include "base/log_capture.h"
#include "base/temp_dir.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "ui/app.h"
#include "ui/canvas.h"
#include "ui/window.h"

namespace pennet_editor::tokens {
namespace {

// The built-in text with another text colour.
std::string theme_with_text(const std::string& hex) {
  std::string text(kBuiltin);
  const std::string line = "text = \"#111111\"";
  text.replace(text.find(line), line.size(), "text = \"" + hex + "\"");
  return text;
}

Hsla colour(const std::string& hex) { return parse_hex(hex).value(); }

void set_time(const std::string& path, int64_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Writes the file and gives it a modification time of its own, so that two writes within the file
// system's time granularity still differ.
void write(const std::string& path, const std::string& text, int64_t seconds) {
  ASSERT_TRUE(base::fs::atomic_write(path, text).has_value());
  set_time(path, seconds);
}

Loaded builtin_loaded(std::string path) {
  Loaded loaded;
  loaded.tokens = std::make_shared<const Tokens>(Tokens::parse(kBuiltin).value());
  loaded.path = std::move(path);
  return loaded;
}

// The file is read again only when its modification time moves; a failed read keeps the tokens, stores the
// error and logs it once; a deleted file changes nothing.
TEST(ThemeCheck, FollowsTheFileByItsModificationTime) {
  base::log::Capture log("pennet_editor::tokens");
  base::TempDir dir;
  const std::string path = dir.file("theme.toml");
  Loaded loaded = builtin_loaded(path);
  const auto builtin = loaded.tokens;

  EXPECT_EQ(check(loaded), Check::Unchanged) << "no file yet";
  EXPECT_EQ(loaded.tokens, builtin);

  write(path, theme_with_text("#222222"), 1000);
  EXPECT_EQ(check(loaded), Check::Loaded);
  EXPECT_EQ(loaded.tokens->color.text, colour("#222222"));
  EXPECT_EQ(loaded.modified, (FileTime{1000, 0}));
  const auto first = loaded.tokens;

  // Same time, other contents: not looked at.
  write(path, "broken = = 1\n", 1000);
  EXPECT_EQ(check(loaded), Check::Unchanged);
  EXPECT_EQ(loaded.tokens, first);
  EXPECT_FALSE(loaded.error);

  set_time(path, 1001);
  EXPECT_EQ(check(loaded), Check::Failed);
  EXPECT_EQ(loaded.tokens, first);
  ASSERT_TRUE(loaded.error);
  EXPECT_EQ(loaded.error->rfind("TOML parse error at line 1, column", 0), 0u) << *loaded.error;
  for (int poll = 0; poll < 3; ++poll) EXPECT_EQ(check(loaded), Check::Unchanged);
  EXPECT_EQ(log.count("could not load the theme: TOML parse error at line 1"), 1u);

  write(path, theme_with_text("#333333"), 1002);
  EXPECT_EQ(check(loaded), Check::Loaded);
  EXPECT_EQ(loaded.tokens->color.text, colour("#333333"));
  EXPECT_FALSE(loaded.error);
  const auto second = loaded.tokens;

  ASSERT_TRUE(base::fs::remove_file(path).has_value());
  EXPECT_EQ(check(loaded), Check::Unchanged);
  EXPECT_EQ(loaded.tokens, second);

  write(path, theme_with_text("#444444"), 1003);
  EXPECT_EQ(check(loaded), Check::Loaded);
  EXPECT_EQ(loaded.tokens->color.text, colour("#444444"));
}

// What cannot be read as a theme file is refused without blocking and without reading it whole: the
// error names the reason and the last good tokens stay.
TEST(ThemeCheck, RefusesWhatIsNoReadableThemeFile) {
  base::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string large = dir.write("large.toml", std::string(kBuiltin) + std::string(kMaxFileBytes, '#'));
  const std::string latin1 = dir.write("latin1.toml", std::string(kBuiltin) + "# caf\xe9\n");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {fifo, "Cannot read this theme: It is not a regular file"},
      {"/dev/zero", "Cannot read this theme: It is not a regular file"},
      {dir.path(), "Cannot read this theme: Is a directory"},
      {large, "Cannot read this theme: The file is larger than 1048576 bytes"},
      {latin1, "Cannot read this theme: The file is not UTF-8 text (invalid byte at offset " +
                   std::to_string(kBuiltin.size() + 5) + ")"},
  };
  // Reading names the system's own error as the cause.
  const std::string missing = dir.file("missing.toml");
  auto read = read_theme_file(missing);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().to_string(), "Cannot read this theme: No such file or directory");
  for (const Case& c : cases) {
    Loaded loaded = builtin_loaded(c.path);
    const auto before = loaded.tokens;
    EXPECT_EQ(check(loaded), Check::Failed) << c.path;
    EXPECT_EQ(loaded.error, c.error);
    EXPECT_EQ(loaded.tokens, before);
  }
}

// Sets PENNET_THEME for one test and restores the environment after it.
class ThemeEnv {
 public:
  explicit ThemeEnv(const char* value) {
    if (value) ::setenv("PENNET_THEME", value, 1);
    else ::unsetenv("PENNET_THEME");
  }
  ~ThemeEnv() { ::unsetenv("PENNET_THEME"); }
};

TEST(ThemeWatch, WithoutTheVariableTheBuiltInThemeStays) {
  ThemeEnv env(nullptr);
  ui::App app;
  kit::init(app);
  init(app);
  const Loaded& loaded = app.global<Loaded>();
  EXPECT_FALSE(loaded.path);
  EXPECT_FALSE(loaded.watching);
  EXPECT_EQ(*current(app), Tokens::parse(kBuiltin).value());
  const kit::Theme& kit = kit::theme(app);
  EXPECT_EQ(kit.text, colour("#111111"));
  EXPECT_EQ(kit.muted, colour("#6b6b6b"));
  EXPECT_EQ(kit.accent, colour("#111111"));
  EXPECT_EQ(current(app)->mono(app), kit.mono_family);
}

TEST(ThemeWatch, AnEmptyValueWatchesNothingLoadable) {
  ThemeEnv env("");
  ui::App app;
  init(app);
  const auto builtin = current(app);
  app.run_for(2 * static_cast<int>(kPollMs));
  const Loaded& loaded = app.global<Loaded>();
  EXPECT_EQ(loaded.path, "");
  EXPECT_TRUE(loaded.watching);
  EXPECT_FALSE(loaded.error);
  EXPECT_EQ(current(app), builtin);
}

// The named file is in effect as soon as init returns; the polling task picks up each change, keeps the
// last good theme through a bad file and hands the colours to the kit.
TEST(ThemeWatch, PollingPicksUpChangesAndKeepsTheLastGoodTheme) {
  base::TempDir dir;
  const std::string path = dir.file("theme.toml");
  write(path, theme_with_text("#222222"), 2000);
  ThemeEnv env(path.c_str());
  ui::App app;
  kit::init(app);
  init(app);
  EXPECT_EQ(current(app)->color.text, colour("#222222"));
  EXPECT_EQ(kit::theme(app).text, colour("#222222"));

  std::string mono = theme_with_text("#333333");
  mono.replace(mono.find("mono = \"\""), 9, "mono = \"Iosevka\"");
  write(path, mono, 2001);
  ASSERT_TRUE(app.run_until([&] { return current(app)->color.text == colour("#333333"); }, base::kHangGuardMs));
  EXPECT_EQ(kit::theme(app).text, colour("#333333"));
  EXPECT_EQ(current(app)->mono(app), "Iosevka");

  write(path, theme_with_text("#zzzzzz"), 2002);
  ASSERT_TRUE(app.run_until([&] { return app.global<Loaded>().error.has_value(); }, base::kHangGuardMs));
  EXPECT_EQ(app.global<Loaded>().error->substr(app.global<Loaded>().error->rfind('\n') + 1),
            "`#zzzzzz` is not a colour: use #rrggbb or #rrggbbaa");
  EXPECT_EQ(current(app)->color.text, colour("#333333"));
  EXPECT_EQ(kit::theme(app).text, colour("#333333"));

  write(path, theme_with_text("#444444"), 2003);
  ASSERT_TRUE(app.run_until([&] { return current(app)->color.text == colour("#444444"); }, base::kHangGuardMs));
  EXPECT_FALSE(app.global<Loaded>().error);

  // Deleting the file keeps the theme of the last good read.
  const auto last = current(app);
  ASSERT_TRUE(base::fs::remove_file(path).has_value());
  app.run_for(3 * static_cast<int>(kPollMs));
  EXPECT_EQ(current(app), last);
  EXPECT_FALSE(app.global<Loaded>().error);
}

// A FIFO named as the theme neither blocks start-up nor replaces the built-in theme.
TEST(ThemeWatch, AFifoDoesNotBlockStartUp) {
  base::TempDir dir;
  const std::string fifo = dir.file("theme.toml");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ThemeEnv env(fifo.c_str());
  ui::App app;
  init(app);
  EXPECT_EQ(app.global<Loaded>().error, "Cannot read this theme: It is not a regular file");
  EXPECT_EQ(*current(app), Tokens::parse(kBuiltin).value());
}

// A root view that draws with the current tokens and counts its renders.
struct Swatch {
  int renders = 0;
  ui::AnyElement render(ui::Window& window, ui::Context<Swatch>&) {
    ++renders;
    std::shared_ptr<const Tokens> tokens = current(window.app());
    return ui::canvas([tokens](ui::Bounds b, ui::Window& w) { w.paint_quad(ui::fill(b, tokens->color.text)); });
  }
};

// Every read of the file, good or bad, redraws the windows (a touched file is read again even with the
// same text); an unchanged file asks for nothing.
TEST(ThemeWatch, EveryReadRedrawsTheWindows) {
  base::TempDir dir;
  const std::string path = dir.file("theme.toml");
  write(path, theme_with_text("#222222"), 3000);
  ThemeEnv env(path.c_str());
  ui::App app;
  init(app);
  ui::WindowOptions options;
  options.size = {100, 60};
  options.show = false;
  ui::Window& window =
      ui::Window::open<Swatch>(app, options, [](ui::Window&, ui::Context<Swatch>&) { return Swatch{}; });
  ASSERT_TRUE(app.run_until([&] { return window.frame_count() > 0; }, base::kHangGuardMs));
  auto renders = [&] { return window.root<Swatch>()->read().renders; };
  const int first = renders();
  app.run_for(3 * static_cast<int>(kPollMs));
  EXPECT_EQ(renders(), first);

  const auto before = current(app);
  set_time(path, 3001);
  ASSERT_TRUE(app.run_until([&] { return renders() > first; }, base::kHangGuardMs));
  EXPECT_NE(current(app), before);
  EXPECT_EQ(*current(app), *before);

  const int second = renders();
  write(path, "[color]\n", 3002);
  ASSERT_TRUE(app.run_until([&] { return renders() > second; }, base::kHangGuardMs));
  EXPECT_EQ(app.global<Loaded>().error->substr(app.global<Loaded>().error->rfind('\n') + 1),
            "missing field `background`");
}

}  // namespace
}  // namespace pennet_editor::tokens
