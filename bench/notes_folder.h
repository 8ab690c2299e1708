// A generated notes folder for the folder benchmarks: 5,000 notes in 200 folders, each note with front
// matter, a title, a first paragraph and a few sections. Made once per run and removed at exit.
#pragma once

#include <string>

#include "base/temp_dir.h"

namespace bench_notes {

constexpr int kFolders = 200;
constexpr int kNotesPerFolder = 25;

inline std::string note_text(int folder, int note) {
  std::string id = std::to_string(folder) + "." + std::to_string(note);
  std::string text = "---\ntags: [bench]\n---\n# Note " + id + "\n\nThe first paragraph of note " + id +
                     " says what the note is about, in a line or two of *plain* words.\n\n";
  for (int section = 0; section < 8; ++section) {
    text += "## Section " + std::to_string(section) + "\n\n- a point\n- another point with `code`\n\n";
    text += "Some more text that nobody reads during a scan, because the scan stops early.\n\n";
  }
  return text;
}

inline const base::TempDir& notes_folder() {
  static const base::TempDir dir;
  static const bool filled = [] {
    for (int f = 0; f < kFolders; ++f)
      for (int n = 0; n < kNotesPerFolder; ++n)
        dir.write("folder " + std::to_string(f) + "/note " + std::to_string(n) + ".md", note_text(f, n));
    return true;
  }();
  (void)filled;
  return dir;
}

}  // namespace bench_notes
