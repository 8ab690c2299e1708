/*
 * Sets up the application's shared services and interface, opens the first windows, then lets
 * queued files in. Paths from the command line take the place of restoring the session. If paths
 * were given and no window results, the process ends with status 1 before the queue is drained.
 */
#include "app/init.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include <spdlog/spdlog.h>

#include "app/actions.h"
#include "app/failure_box.h"
#include "app/menus.h"
#include "app/model_views.h"
#include "kit/theme.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/files.h"
#include "pennet_editor/view/keys.h"
#include "pennet_editor/view/nav.h"
#include "pennet_editor/view/quick.h"
#include "pennet_editor/view/services.h"
#include "pennet_editor/view/store.h"
#include "ui/app.h"

namespace pennet {
namespace {

namespace view = pennet_editor::view;

}  // namespace

void install_services(ui::App& app) {
  view::Services services;
  services.clock = &base::system_clock();
  // The workspace is built on the clock, so the clock has to be set before this line.
  services.workspace = view::make_workspace(*services.clock);
  services.sidebar = view::files::make_sidebar();
  services.quick = view::quick::make_port();
  services.models = model_views();
  app.set_global(std::move(services));
}

void init_ui(ui::App& app) {
  // Actions first: the keymap and the menus name them.
  register_actions();
  kit::init(app);
  pennet_editor::tokens::init(app);
  install_services(app);
  view::store::init(app);
  view::bind_keys(app);
  install(app);
  app.set_menus(menu_bar(this_platform()));
}

bool open_first_windows(const std::vector<std::string>& paths, const OpenQueue& queue, ui::App& app) {
  if (paths.empty()) {
    // A file waiting on the queue is what the application was started for: no notes folder then.
    if (view::nav::restore(app) == 0 && queue->empty()) view::nav::open_notes(app);
    // True even if no window came up: a start without paths doesn't take the failure exit.
    return true;
  }
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      std::cerr << "pennet: " << path << " isn't there\n";
      continue;
    }
    view::nav::open_path(path, app);
  }
  // One window is enough: with one path missing and another opened, the start goes on.
  return !app.windows().empty();
}

void init_app(const std::vector<std::string>& paths, const OpenQueue& queue, ui::App& app) {
  init_ui(app);
  const bool opened = app.update([&](ui::App& a) { return open_first_windows(paths, queue, a); });
  if (!opened) {
    // Nothing to show for what was asked: end at once, without the quit observers saving anything.
    const std::vector<std::string> reasons = explain_nothing_opened(paths);
    if (shows_failure_box(this_process())) show_failure_box(reasons);
    // _exit runs no destructors or exit handlers, so log lines still buffered would be lost
    // without this flush.
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
    std::cerr.flush();
    ::_exit(1);
  }
  // Draining starts after the first windows are settled, because that step asks whether the queue
  // is empty; a queue drained earlier could bring up the notes folder too.
  drain_open_queue(queue, app, view::nav::open_path).detach();
}

}  // namespace pennet
