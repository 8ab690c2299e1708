// The editor's icons: nine drawn here as SVG text, the rest taken from the kit's assets by name. Every
// drawing is 24 × 24, unfilled and stroked 2 px wide in the caller's colour with round caps and joins.
#include <array>
#include <string>
#include <utility>

#include "kit/icon.h"
#include "pennet_editor/view.h"

namespace pennet_editor::view {

namespace {

#define PENNET_EDITOR_SVG(body)                                                                               \
  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" " \
  "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">" body "</svg>"

// A push pin: a rounded cap, a body widening into a flat base, and the needle below it.
#define PENNET_EDITOR_PIN \
  "<path d=\"M9 3h6a1 1 0 0 1 0 2h-.5v4.5L18 14H6l3.5-4.5V5H9a1 1 0 0 1 0-2z\"/><path d=\"M12 14v7\"/>"

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kBuiltin{{
    {"pin", PENNET_EDITOR_SVG(PENNET_EDITOR_PIN)},
    {"pin-off", PENNET_EDITOR_SVG(PENNET_EDITOR_PIN "<path d=\"M2 2l20 20\"/>")},
    {"code", PENNET_EDITOR_SVG("<path d=\"M8 6l-6 6 6 6\"/><path d=\"M16 6l6 6-6 6\"/>")},
    // Two rounded links crossing each other along the rising diagonal.
    {"link",
     PENNET_EDITOR_SVG("<rect x=\"2.5\" y=\"12\" width=\"11\" height=\"6\" rx=\"3\" transform=\"rotate(-45 8 15)\"/>"
                       "<rect x=\"10.5\" y=\"6\" width=\"11\" height=\"6\" rx=\"3\" transform=\"rotate(-45 16 9)\"/>")},
    {"list", PENNET_EDITOR_SVG("<path d=\"M4 5h.01M4 12h.01M4 19h.01\"/><path d=\"M9 5h12M9 12h12M9 19h12\"/>")},
    {"list-ordered", PENNET_EDITOR_SVG("<path d=\"M11 5h10M11 12h10M11 19h10\"/><path d=\"M3.5 4.5L5 3v6\"/>"
                                       "<path d=\"M3 15.5a1.75 1.75 0 0 1 3.5 0c0 1.5-3.5 2.5-3.5 4.5h3.5\"/>")},
    {"list-todo", PENNET_EDITOR_SVG(
                      "<path d=\"M13 5h8M13 12h8M13 19h8\"/><rect x=\"3\" y=\"2\" width=\"6\" height=\"6\" rx=\"1.5\"/>"
                      "<path d=\"M3 18l2 2 4-4\"/>")},
    {"table", PENNET_EDITOR_SVG(
                  "<rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" rx=\"2\"/><path d=\"M12 3v18M3 9h18M3 15h18\"/>")},
    {"folder", PENNET_EDITOR_SVG("<path d=\"M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 "
                                 "1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z\"/>")},
}};

#undef PENNET_EDITOR_PIN
#undef PENNET_EDITOR_SVG

}  // namespace

std::optional<std::string_view> builtin_icon(std::string_view name) {
  for (const auto& [n, svg] : kBuiltin)
    if (n == name) return svg;
  return std::nullopt;
}

ui::AnyElement icon(std::string_view name, float size, ui::Hsla colour) {
  if (const auto svg = builtin_icon(name)) return kit::icon(std::string(*svg), size, colour);
  return kit::icon("icons/" + std::string(name) + ".svg", size, colour);
}

}  // namespace pennet_editor::view
