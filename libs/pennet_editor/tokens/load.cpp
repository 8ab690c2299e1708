// The current theme of the application and the polling reload of an outside theme file.
#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "base/env.h"
#include "base/fs.h"
#include "base/utf8.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "ui/app.h"

namespace pennet_editor {
namespace tokens {
namespace {

constexpr const char* kLogger = "pennet_editor::tokens";

std::shared_ptr<spdlog::logger> logger() {
  if (auto log = spdlog::get(kLogger)) return log;
  auto log = spdlog::default_logger()->clone(kLogger);
  spdlog::register_logger(log);
  return log;
}

}  // namespace

base::Result<std::string> read_theme_file(std::string_view path) {
  auto text = base::fs::read_file(path, kMaxFileBytes);
  if (!text) return base::fail(text.error().system_cause().wrap("Cannot read this theme"));
  if (uint64_t valid = base::utf8::valid_up_to(*text); valid != text->size()) {
    base::Error error("Cannot read this theme", base::ErrorKind::InvalidInput);
    error.caused_by("The file is not UTF-8 text (invalid byte at offset " + std::to_string(valid) + ")");
    return base::fail(std::move(error));
  }
  return std::move(*text);
}

Check check(Loaded& loaded) {
  if (!loaded.path) return Check::Unchanged;
  // A missing file or one without a usable time costs nothing more: it is picked up once it appears.
  auto meta = base::fs::metadata(*loaded.path);
  if (!meta || meta->mtime_nsec > 999'999'999) return Check::Unchanged;
  FileTime time{meta->mtime_sec, meta->mtime_nsec};
  if (loaded.modified == time) return Check::Unchanged;

  auto text = read_theme_file(*loaded.path);
  auto tokens = text ? Tokens::parse(*text) : base::Result<Tokens>(tl::unexpected(std::move(text.error())));
  // Kept whatever the outcome, so a bad file is read once, not on every poll.
  loaded.modified = time;
  if (!tokens) {
    loaded.error = tokens.error().to_string();
    logger()->warn("could not load the theme: {}", *loaded.error);
    return Check::Failed;
  }
  loaded.tokens = std::make_shared<const Tokens>(std::move(*tokens));
  loaded.error.reset();
  return Check::Loaded;
}

void init(ui::App& app) {
  auto builtin = Tokens::parse(kBuiltin);
  if (!builtin) {
    // Only a fault of the program itself gets here: there is no other theme to start with.
    std::fprintf(stderr, "the built-in theme is valid: %s\n", builtin.error().to_string().c_str());
    std::abort();
  }
  Loaded loaded;
  loaded.tokens = std::make_shared<const Tokens>(std::move(*builtin));
  app.set_global(std::move(loaded));
  sync_kit_theme(app);
  if (auto path = base::env("PENNET_THEME")) watch(std::move(*path), app);
}

void watch(std::string path, ui::App& app) {
  Loaded& loaded = app.global<Loaded>();
  loaded.path = std::move(path);
  loaded.modified.reset();
  bool was_watching = loaded.watching;
  loaded.watching = true;
  // At once, so that the file is in effect before the first window is drawn.
  reload(app);
  if (!was_watching) watch_loop(app).detach();
}

void reload(ui::App& app) {
  app.update([](ui::App& app) {
    Loaded* loaded = app.try_global<Loaded>();
    if (!loaded) return;
    Check outcome = check(*loaded);
    if (outcome == Check::Unchanged) return;
    if (outcome == Check::Loaded) sync_kit_theme(app);
    app.defer([](ui::App& app) { app.refresh_windows(); });
  });
}

ui::Task watch_loop(ui::App& app) {
  return app.every(kPollMs, [&app] { reload(app); });
}

void sync_kit_theme(ui::App& app) {
  std::shared_ptr<const Tokens> tokens = current(app);
  kit::theme(app);  // made with its defaults if the kit was not set up first
  app.update_global<kit::Theme>([&](kit::Theme& theme, ui::App&) {
    theme.text = tokens->color.text;
    theme.muted = tokens->color.muted;
    theme.accent = tokens->color.accent;
    theme.hover = tokens->color.hover;
    theme.pressed = tokens->color.line;
    theme.disabled = tokens->color.line;
    theme.background = tokens->color.background;
  });
}

std::shared_ptr<const Tokens> current(ui::App& app) { return app.global<Loaded>().tokens; }

}  // namespace tokens

std::string Tokens::mono(ui::App& app) const {
  if (!font.mono.empty()) return font.mono;
  return kit::theme(app).mono_family;
}

}  // namespace pennet_editor
