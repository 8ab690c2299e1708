// What the page header keeps between frames: the window title last set, the section heading over the top
// of the page with the place it was looked up for, and what it last worked out from the note (its title,
// whether the text matches the file's) with what that was worked out from, so that a frame of an unchanged
// large note neither walks its blocks for the title nor compares it with the file's text. The header itself
// is drawn each frame by Editor::render_page (view/header.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "pennet_doc/outline.h"
#include "pennet_editor/state.h"
#include "pennet_editor/sync.h"
#include "pennet_editor/view/rows.h"

namespace pennet_editor::view {

class PageHeader {
 public:
  // The top row's offset and the revision a section lookup was made for.
  using SectionKey = std::pair<Offset, uint64_t>;

  const std::string& window_title() const { return window_title_; }
  // Keeps the window title wanted now; true when it differs from the one set before, for the caller to set.
  bool retitle(std::string wanted);

  // The heading of the section at the top of the page; none above the first heading.
  const std::optional<pennet_doc::OutlineItem>& section() const { return section_; }
  SectionKey section_key() const { return section_key_; }
  // Keeps what a lookup for `key` found; true when the section shown changed.
  bool show_section(SectionKey key, std::optional<pennet_doc::OutlineItem> found);

  // The note's title at `revision` and `path`, asking `work_out` only when either changed.
  const std::string& title(uint64_t revision, const std::optional<std::string>& path,
                           const std::function<std::string()>& work_out);
  // Whether the note's text equals the file's base, compared again only when the text or the base changed.
  bool matches_base(const state::Document& doc, const sync::FileSync& file);

  // Forgets the section and what was worked out, for another note; the window title stays.
  void reset();

 private:
  std::string window_title_;
  std::optional<pennet_doc::OutlineItem> section_;
  SectionKey section_key_{~Offset{0}, ~uint64_t{0}};
  std::optional<std::pair<uint64_t, std::optional<std::string>>> title_from_;  // revision, path
  std::string title_;
  std::optional<std::tuple<uint64_t, uint64_t, const char*, size_t>> base_from_;  // revision, base version, base
  bool matches_base_ = false;
};

}  // namespace pennet_editor::view
