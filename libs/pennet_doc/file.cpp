#include "pennet_doc/file.h"

#include "base/utf8.h"

namespace pennet_doc::file {

namespace {

constexpr const char* kTooLarge = "Pennet opens documents up to 8 MiB.";

base::Error not_utf8(std::string_view data) {
  return base::Error(
      "the data is not valid UTF-8 (first bad byte at offset " + std::to_string(base::utf8::valid_up_to(data)) + ")",
      base::ErrorKind::InvalidInput);
}

// Whether the file at `path` holds exactly `base`. Reads at most one byte more than `base`: a longer
// file differs whatever follows, so a save never reads an unbounded file.
base::Result<bool> holds(const std::string& path, std::string_view base) {
  auto data = base::fs::read_file(path, base.size());
  if (!data) {
    if (data.error().kind() == base::ErrorKind::TooLarge) return false;
    return base::fail(std::move(data).error());
  }
  if (*data == base) return true;
  if (!base::utf8::is_valid(*data)) return base::fail(not_utf8(*data));
  return false;
}

}  // namespace

base::Result<Note> read(std::string_view path) {
  auto canonical = base::fs::canonical(path);
  if (!canonical) return base::fail(canonical.error().system_cause().wrap("Cannot locate this file"));
  auto meta = base::fs::metadata(*canonical);
  if (!meta) return base::fail(std::move(meta).error());
  if (meta->size > kOpenLimit) return base::fail(kTooLarge, base::ErrorKind::TooLarge);
  auto text = base::fs::read_file(*canonical, kOpenLimit);
  if (!text) {
    // The file grew between the size check and the read.
    if (text.error().kind() == base::ErrorKind::TooLarge) return base::fail(kTooLarge, base::ErrorKind::TooLarge);
    return base::fail(text.error().system_cause().wrap("Could not read this UTF-8 document"));
  }
  if (!base::utf8::is_valid(*text)) {
    return base::fail(
        base::Error("Could not read this UTF-8 document", base::ErrorKind::InvalidInput).caused_by(not_utf8(*text)));
  }
  return Note{std::move(*canonical), std::move(*text)};
}

base::Result<base::fs::Metadata> save(std::string_view path, std::string_view base, std::string_view text,
                                      const std::function<bool(base::fs::WriteStage)>& fail_at) {
  std::string note(path);
  auto same = holds(note, base);
  if (!same) return base::fail(std::move(same).error());
  if (!*same) return base::fail("The file changed on disk. Your edits are still here.");
  // The rename replaces the name itself: a link there becomes a regular file and its target is not written.
  if (!base::fs::normal_name(note)) return base::fail("File has no parent directory");

  constexpr const char* kChanged = "The file changed while saving. Your edits have not been written.";
  bool compared = false;
  base::fs::Metadata written;
  base::fs::AtomicOptions options;
  options.copy_permissions = true;
  options.full_flush = true;
  options.fail_at = fail_at;
  options.before_rename = [&](const std::string& tmp) -> base::Result<void> {
    auto still = holds(note, base);
    if (!still) return base::fail(std::move(still).error());
    if (!*still) return base::fail(kChanged);
    auto meta = base::fs::metadata(tmp);
    if (!meta) return base::fail(std::move(meta).error());
    written = *meta;
    compared = true;
    return {};
  };
  // What was swapped out must still be `base`: anything else was written after the last comparison.
  options.displaced = [&](const std::string& old) -> base::Result<void> {
    auto held = holds(old, base);
    if (!held) return base::fail(std::move(held).error());
    if (!*held) return base::fail(kChanged);
    return {};
  };
  auto replaced = base::fs::atomic_write(note, text, options);
  if (replaced) return written;
  base::Error error = std::move(replaced).error();
  // After the last comparison only the swap or rename itself can fail; that leaves the old note in place
  // and says so.
  if (compared && error.message().rfind("Cannot replace ", 0) == 0) {
    base::Error replace("Could not replace the document", error.kind());
    replace.caused_by("failed to persist temporary file: " + error.causes_string());
    return base::fail(std::move(replace));
  }
  return base::fail(std::move(error));
}

}  // namespace pennet_doc::file
