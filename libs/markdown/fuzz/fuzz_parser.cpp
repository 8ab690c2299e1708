// Any input parses to an end, with ranges inside the text and on character boundaries, and events that
// nest; the HTML renderer runs over the same events.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "markdown/html.h"
#include "markdown/internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Far more events than bytes would mean the parser runs away.
  std::string fault = markdown::detail::check_events(text, 16 * size + 64);
  if (!fault.empty()) {
    std::fprintf(stderr, "%s\n", fault.c_str());
    std::abort();
  }
  (void)markdown::render_html(text);
  return 0;
}
