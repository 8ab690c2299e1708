/*
 * Works out why each given path opened nothing and shows the reasons in a modal box when standard
 * error has no reader. The decision takes its inputs as a value, so it can be checked without the
 * real process. A start that has no application yet makes the checks that need none first, then
 * creates one and asks the full question.
 */
#include "app/failure_box.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <iostream>

#include "base/env.h"
#include "pennet_doc/file.h"

namespace pennet {
namespace {

bool set(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

bool shows_failure_box(const Surroundings& s) {
  // Without a display there is nowhere to show a box; with a terminal the reason has been read there.
  if (s.platform.empty() || s.platform == "offscreen" || s.platform == "minimal") return false;
  return !s.stderr_is_terminal && !set(s.no_prompts) && !set(s.ci);
}

Surroundings this_process() {
  return {QGuiApplication::platformName().toStdString(), ::isatty(STDERR_FILENO) != 0, base::env("PENNET_NO_PROMPTS"),
          base::env("CI")};
}

std::vector<std::string> explain_nothing_opened(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      out.push_back(path + " isn't there");
    } else if (!S_ISDIR(st.st_mode)) {
      // The note is read for its error alone. One that reads without an error adds no reason, nor
      // does an existing folder, so the result can be shorter than the input.
      if (auto note = pennet_doc::file::read(path); !note) {
        out.push_back("could not open " + path + ": " + note.error().to_string());
        std::cerr << "pennet: " << out.back() << "\n";
      }
    }
  }
  return out;
}

void show_failure_box(const std::vector<std::string>& reasons) {
  QString detail;
  for (const std::string& r : reasons) detail += QString::fromStdString(r) + "\n";
  QMessageBox box(QMessageBox::Critical, "Pennet", "Pennet could not open what it was given.", QMessageBox::Ok);
  // Trimming drops the line break left after the last reason.
  box.setInformativeText(detail.trimmed());
  box.exec();
}

void show_failure_box_before_app(const std::vector<std::string>& reasons, int argc, char** argv) {
  if (reasons.empty() || ::isatty(STDERR_FILENO) != 0) return;
  if (set(base::env("PENNET_NO_PROMPTS")) || set(base::env("CI"))) return;
#ifndef __APPLE__
  // Without a display named, making the application would end the process instead of showing anything.
  if (!set(base::env("DISPLAY")) && !set(base::env("WAYLAND_DISPLAY"))) return;
#endif
  QApplication app(argc, argv);
  // The platform name is known once the application exists, so this second check still rules out
  // "offscreen" and "minimal".
  if (shows_failure_box(this_process())) show_failure_box(reasons);
}

}  // namespace pennet
