// Note files: reading a note within its size limit and saving it safely against the text last seen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fs.h"

namespace pennet_doc::file {

// Notes are opened up to 8 MiB; saving has no limit.
inline constexpr uint64_t kOpenLimit = 8 * 1024 * 1024;

// A note as read from disk: its canonical path and its whole text.
struct Note {
  std::string path;
  std::string text;
};

// Resolves `path` (absolute or relative) to its canonical form and reads the note's UTF-8 text.
// Only regular files are read, and never more than the limit plus one byte.
base::Result<Note> read(std::string_view path);

// Replaces the note's content with `text`, but only while the file still holds `base`: through a
// temporary file in the note's folder that takes the note's permission bits, is flushed to the device,
// compared with `base` once more and swapped with the note in one step; the text swapped out is compared
// too, and a write that landed after the last comparison is put back and the save refused. The folder is
// flushed afterwards, and a failure of that flush is only a warning: the note already holds the text. A
// note path that is a symbolic link is replaced by a regular file; the link's target is left as it is.
// Never creates a note. After a failure the note is unchanged and no temporary file remains. Gives the
// metadata of the file written, taken before it became the note, so a write that replaces it shows.
// `fail_at` is a test seam that makes one stage of the replace fail; it is called at every stage.
base::Result<base::fs::Metadata> save(std::string_view path, std::string_view base, std::string_view text,
                                      const std::function<bool(base::fs::WriteStage)>& fail_at = {});

}  // namespace pennet_doc::file
