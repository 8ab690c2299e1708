// The page header's memory: the window title, the section heading and the title and save state worked out.
#include "pennet_editor/view/page_header.h"

namespace pennet_editor::view {

bool PageHeader::retitle(std::string wanted) {
  if (wanted == window_title_) return false;
  window_title_ = std::move(wanted);
  return true;
}

bool PageHeader::show_section(SectionKey key, std::optional<pennet_doc::OutlineItem> found) {
  section_key_ = key;
  if (found == section_) return false;
  section_ = std::move(found);
  return true;
}

const std::string& PageHeader::title(uint64_t revision, const std::optional<std::string>& path,
                                     const std::function<std::string()>& work_out) {
  auto from = std::pair(revision, path);
  if (title_from_ != from) {
    title_ = work_out();
    title_from_ = std::move(from);
  }
  return title_;
}

bool PageHeader::matches_base(const state::Document& doc, const sync::FileSync& file) {
  const std::tuple from{doc.revision(), file.base_version, file.base.data(), file.base.size()};
  if (base_from_ != from) {
    // std::string's equality looks at the lengths before the bytes.
    matches_base_ = doc.text_equals(file.base);
    base_from_ = from;
  }
  return matches_base_;
}

void PageHeader::reset() {
  section_.reset();
  section_key_ = {~Offset{0}, ~uint64_t{0}};
  title_from_.reset();
  title_.clear();
  base_from_.reset();
  matches_base_ = false;
}

}  // namespace pennet_editor::view
