// The process's memory as the operating system counts it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

// The physical memory the process uses now, in bytes; 0 when it cannot be read. On Linux this is the
// resident set (shared libraries included, so compare readings rather than trusting one); on macOS the
// task's physical footprint. Cheap enough to read inside a frame.
uint64_t footprint();

// The resident bytes of a /proc/<pid>/statm text: its second field in pages times the page size; none
// when the field is missing, not a number, or the product does not fit.
std::optional<uint64_t> statm_resident(std::string_view statm, uint64_t page_size);

}  // namespace base
