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

// Lets the allocator keep the memory a large parse frees for the next one. With the C library's defaults,
// the tens of megabytes that a full parse of a large note writes (its blocks and pieces, the parser's tree)
// go back to the system when they are freed and every page faults in anew on the next parse, which then
// costs a fifth more; a note holding a footnote is parsed whole on every keystroke. The program calls this
// once at startup, before it starts threads. Does nothing where the allocator offers no such setting.
void keep_freed_memory();

}  // namespace base
