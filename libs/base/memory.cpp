#include "base/memory.h"

#include <charconv>

#include <fcntl.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach/mach.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

std::optional<uint64_t> statm_resident(std::string_view statm, uint64_t page_size) {
  // "size resident shared text lib data dt": skip the first field.
  const size_t space = statm.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view rest = statm.substr(space + 1);
  uint64_t pages = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pages);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  if (end != rest.data() + rest.size() && *end != ' ' && *end != '\n') return std::nullopt;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(pages, page_size, &bytes)) return std::nullopt;
  return bytes;
}

uint64_t footprint() {
#if defined(__APPLE__)
  task_vm_info_data_t info{};
  mach_msg_type_number_t count = TASK_VM_INFO_COUNT;
  if (task_info(mach_task_self(), TASK_VM_INFO, reinterpret_cast<task_info_t>(&info), &count) != KERN_SUCCESS) return 0;
  return info.phys_footprint;
#else
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[256];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (n <= 0 || page <= 0) return 0;
  return statm_resident(std::string_view(buffer, static_cast<size_t>(n)), static_cast<uint64_t>(page)).value_or(0);
#endif
}

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Free memory at the top of the heap is kept up to this much rather than handed back.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Large blocks come from the heap too instead of mappings of their own, which are unmapped when freed:
  // the largest block of a parse, the parser's tree of a large note, is then reused as well.
  mallopt(M_MMAP_MAX, 0);
#endif
}

}  // namespace base
