/*
 * Puts path prompts, reveals, opens and trash moves behind one replaceable object kept in the
 * App's globals, backed by Qt and D-Bus or by lists that a test reads. A prompt remembers its
 * window by id, and both implementations deliver through answer_window, which looks that id up
 * again when the answer arrives. Paths go to the file manager and the URL opener as encoded file
 * URLs. A failed trash move is returned to the caller, while a failed reveal or open is logged
 * here.
 */
#include "ui/desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QUrl>

#include <cstdlib>
#include <system_error>

#include "base/log.h"
#include "ui/window.h"

namespace ui {

namespace {

// The App's desktop, by App global.
struct DesktopSlot {
  std::shared_ptr<Desktop> desktop;
};

QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

std::string file_url(const std::filesystem::path& p) {
  return QUrl::fromLocalFile(qpath(p)).toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace

Desktop& Desktop::get() {
  auto& slot = App::get().default_global<DesktopSlot>();
  if (!slot.desktop) slot.desktop = std::make_shared<SystemDesktop>();
  return *slot.desktop;
}

void Desktop::install(std::shared_ptr<Desktop> desktop) {
  App::get().default_global<DesktopSlot>().desktop = std::move(desktop);
}

void Desktop::answer_window(uint64_t window_id, const PathsFn& on_answer, PathAnswer answer) {
  // The App or the window may be gone by the time an answer arrives, so both are looked up now and
  // the answer is dropped if either is missing.
  App* app = App::try_get();
  Window* w = app ? app->window(window_id) : nullptr;
  if (!w || !on_answer) return;
  app->update([&](App&) { on_answer(std::move(answer), *w); });
}

// ---- System

SystemDesktop::SystemDesktop(UrlOpener open_url) : open_url_(std::move(open_url)) {
  // Filling in the default here lets reveal and open call open_url_ without checking it for null.
  if (!open_url_) {
    open_url_ = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
  }
}

void SystemDesktop::prompt_for_paths(Window& window, const PathPrompt& options, PathsFn on_answer) {
  uint64_t id = window.id();
  if (!options.files && !options.directories) {
    // Still answered later, as a prompt would be.
    window.app()
        .spawn([id, on_answer] {
          // Only the id is captured, since the window may close before this task runs.
          answer_window(id, on_answer,
                        base::fail("could not ask for a path: the prompt allows neither files nor folders"));
        })
        .detach();
    return;
  }
  // The Qt window is the dialog's parent, so destroying it destroys a dialog that is still open.
  auto* dialog = new QFileDialog(window.qt_window());
#ifndef __APPLE__
  // The portal and GTK dialogs may drop the confirming button's text ("Move Here").
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
#endif
  if (options.directories && !options.files) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
  } else {
    dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (!options.prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(options.prompt));
  if (options.start_in) dialog->setDirectory(qpath(*options.start_in));
  // finished fires for accepting and rejecting alike, so this one handler answers both and
  // disposes of the dialog.
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog, id, on_answer = std::move(on_answer)](int result) {
    dialog->deleteLater();
    // Stays empty on a cancel, which makes the answer a success without paths rather than an
    // error.
    std::optional<std::vector<std::filesystem::path>> paths;
    if (result == QDialog::Accepted) {
      paths.emplace();
      for (const QString& f : dialog->selectedFiles()) paths->emplace_back(f.toStdString());
    }
    answer_window(id, on_answer, std::move(paths));
  });
  // open() returns at once, where exec() would block here in a nested event loop.
  dialog->open();
}

void SystemDesktop::reveal(const std::filesystem::path& path) {
  // A bare name such as "a.md" has an empty parent path, so "." stands in for it.
  std::string folder = file_url(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  // The bus may reply after this object is gone, so the fallback owns copies of the opener and the
  // folder instead of capturing this.
  UrlOpener open_folder = open_url_;
  auto fallback = [open_folder, folder](const QString& why) {
    base::log::get("ui")->info("could not show the file in the file manager ({}); opening its folder",
                               why.toStdString());
    open_folder(folder);
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    fallback("no session bus");
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QString::fromStdString(file_url(path))} << QString();
  // Asynchronous: a file manager started by the bus takes a while, and the window keeps drawing meanwhile.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
  // Any error reply, such as no service owning the name, leads to the folder. The watcher is still
  // emitting here, hence deleteLater.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [fallback](QDBusPendingCallWatcher* w) {
    if (w->isError()) fallback(w->error().message());
    w->deleteLater();
  });
}

void SystemDesktop::open(const std::filesystem::path& path) {
  if (!open_url_(file_url(path))) base::log::get("ui")->error("could not open {}", path.string());
}

base::Result<void> SystemDesktop::trash(const std::filesystem::path& path) {
  // Qt takes the home trash from the XDG data folder; when that folder is missing it picks another trash
  // (or none), so it is made first.
  std::filesystem::path data;
  // An empty variable counts as unset. With HOME=/home/u and no XDG_DATA_HOME this gives
  // /home/u/.local/share; with neither, data stays empty and no folder is made.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) data = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home)
    data = std::filesystem::path(home) / ".local" / "share";
  if (!data.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    if (ec) return base::fail(base::Error("could not make the data folder " + data.string()).caused_by(ec.message()));
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as there
  // and can be trashed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
    return base::fail("could not move " + path.string() + " to the trash: it is not there", base::ErrorKind::NotFound);
  if (!QFile::moveToTrash(qpath(path))) return base::fail("could not move " + path.string() + " to the trash");
  return {};
}

// ---- Fake

void FakeDesktop::prompt_for_paths(Window& window, const PathPrompt& options, PathsFn on_answer) {
  prompts.push_back(Prompt{window.id(), options, std::move(on_answer)});
}

base::Result<void> FakeDesktop::trash(const std::filesystem::path& path) {
  if (!trash_result) return trash_result;
  trashed.push_back(path);
  return {};
}

void FakeDesktop::answer(size_t i, PathAnswer answer) {
  if (i >= prompts.size() || !prompts[i].on_answer) return;
  // Taken out before the call, so a callback that answers the same prompt again finds nothing, and
  // one that adds prompts cannot move the function while it runs.
  PathsFn fn = std::exchange(prompts[i].on_answer, nullptr);
  answer_window(prompts[i].window, fn, std::move(answer));
}

}  // namespace ui
