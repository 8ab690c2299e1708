/*
 * Wraps text in double quotes, escaping quotes, backslashes and control characters so the result
 * stays on one line; bytes from 0x80 up pass through unchanged.
 */
#include "base/quote.h"

#include <cstdio>

namespace base {

std::string quoted(std::string_view text, ControlEscape controls) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (controls == ControlEscape::Braced && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)) {
          char braced[16];
          std::snprintf(braced, sizeof braced, "\\u{%x}", static_cast<unsigned>(c));
          out += braced;
        } else if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(c));
          out += hex;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace base
