// The editor's key-binding table and its registration.
#include "pennet_editor/view/keys.h"

#include <cstdlib>
#include <string>

#include "base/log.h"
#include "pennet_editor/view/actions.h"
#include "ui/app.h"

namespace pennet_editor::view {

namespace {

// Wraps a default-constructed A as a ui::Action. It takes no arguments, so the address of an
// instantiation fits the plain function pointer in KeyRow. That keeps the table constexpr: no
// action object exists until a row's pointer is called.
template <class A>
ui::Action make() {
  return ui::Action::of(A{});
}

// Contexts keep equal keystrokes apart: "up" is MoveUp under E and QuickUp under Q. A repeat
// inside one context fails NoKeystrokeHeldTwice.
constexpr std::string_view E = kEditorContext;
constexpr std::string_view W = kWindowContext;
constexpr std::string_view Q = kQuickInputContext;

// cmd is Ctrl and ctrl is Super on Linux, a one-to-one mapping, so no context holds a Linux keystroke
// twice. "cmd-shift-7" to "-9" arrive from X11 as Ctrl+Shift+&, * and (; the framework matches them by
// the key under the symbol. "ctrl-cmd-space" is often taken by the desktop, and the character palette
// is a macOS service anyway.
constexpr KeyRow kRows[] = {
    {"left", &make<MoveLeft>, E},
    {"right", &make<MoveRight>, E},
    {"up", &make<MoveUp>, E},
    {"down", &make<MoveDown>, E},
    {"shift-left", &make<SelectLeft>, E},
    {"shift-right", &make<SelectRight>, E},
    {"shift-up", &make<SelectUp>, E},
    {"shift-down", &make<SelectDown>, E},
    {"alt-left", &make<WordLeft>, E},
    {"alt-right", &make<WordRight>, E},
    {"alt-shift-left", &make<SelectWordLeft>, E},
    {"alt-shift-right", &make<SelectWordRight>, E},
    {"home", &make<LineStart>, E},
    {"end", &make<LineEnd>, E},
    {"shift-home", &make<SelectLineStart>, E},
    {"shift-end", &make<SelectLineEnd>, E},
    {"cmd-home", &make<DocStart>, E},
    {"cmd-end", &make<DocEnd>, E},
    {"backspace", &make<Backspace>, E},
    {"shift-backspace", &make<Backspace>, E},
    {"alt-backspace", &make<BackspaceWord>, E},
    {"delete", &make<Delete>, E},
    {"alt-delete", &make<DeleteWord>, E},
    {"enter", &make<Enter>, E},
    {"shift-enter", &make<LineBreak>, E},
    {"tab", &make<Indent>, E},
    {"shift-tab", &make<Outdent>, E},
    {"cmd-a", &make<SelectAll>, E},
    {"cmd-c", &make<Copy>, E},
    {"cmd-x", &make<Cut>, E},
    {"cmd-v", &make<Paste>, E},
    {"cmd-z", &make<Undo>, E},
    {"cmd-shift-z", &make<Redo>, E},
    {"cmd-s", &make<Save>, E},
    {"cmd-b", &make<Bold>, E},
    {"cmd-i", &make<Italic>, E},
    {"cmd-\\", &make<ToggleSidebar>, W},
    {"cmd-1", &make<ShowFiles>, W},
    {"cmd-2", &make<ShowOutline>, W},
    {"cmd-o", &make<Open>, W},
    {"cmd-shift-o", &make<OpenFolder>, W},
    {"cmd-f", &make<Find>, W},
    {"cmd-g", &make<FindNext>, W},
    {"cmd-shift-g", &make<FindPrevious>, W},
    {"escape", &make<Dismiss>, W},
    {"cmd-n", &make<NewNote>, W},
    {"cmd-p", &make<pennet_editor::QuickOpen>, W},
    {"cmd-[", &make<GoBack>, W},
    {"cmd-]", &make<GoForward>, W},
    {"cmd-alt-0", &make<StyleText>, E},
    {"cmd-alt-1", &make<StyleHeading1>, E},
    {"cmd-alt-2", &make<StyleHeading2>, E},
    {"cmd-alt-3", &make<StyleHeading3>, E},
    {"cmd-shift-7", &make<NumberedList>, E},
    {"cmd-shift-8", &make<BulletList>, E},
    {"cmd-shift-9", &make<TaskList>, E},
    {"cmd-k", &make<Link>, E},
    {"up", &make<QuickUp>, Q},
    {"down", &make<QuickDown>, Q},
    // Appended after the rows above: line and document edges by cmd, and the character palette.
    {"cmd-backspace", &make<BackspaceLine>, E},
    {"cmd-delete", &make<DeleteLine>, E},
    {"cmd-left", &make<LineStart>, E},
    {"cmd-right", &make<LineEnd>, E},
    {"cmd-shift-left", &make<SelectLineStart>, E},
    {"cmd-shift-right", &make<SelectLineEnd>, E},
    {"cmd-up", &make<DocStart>, E},
    {"cmd-down", &make<DocEnd>, E},
    {"cmd-shift-up", &make<SelectDocStart>, E},
    {"cmd-shift-down", &make<SelectDocEnd>, E},
    {"ctrl-cmd-space", &make<ShowCharacterPalette>, E},
};

}  // namespace

// The span views a static array, so it stays valid for the life of the program. Row positions
// matter, because the tests look rows up by index (57 is QuickUp) and the keymap receives them in
// this order. A row inserted in the middle shifts those indexes.
std::span<const KeyRow> bindings() { return kRows; }

// All or nothing: the first bad row ends the loop and the bindings built so far are dropped, so a
// caller never sees a partial table.
base::Result<std::vector<ui::KeyBinding>> parse_bindings(std::span<const KeyRow> rows) {
  std::vector<ui::KeyBinding> out;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const KeyRow& row = rows[i];
    // The action is built here, one fresh value per binding. Both strings are parsed in this call,
    // so a bad context such as "Quick Open" fails the same way as a bad keystroke.
    auto binding = ui::KeyBinding::make(row.keystroke, row.action(), row.context);
    if (!binding) {
      // The views are copied into std::string so that they can be joined with +. A bad second row
      // gives: key binding 2 ("cmd-nothing" in "PennetEditor"), followed by the parser's own
      // error.
      return base::fail(std::move(binding.error())
                            .wrap("key binding " + std::to_string(i + 1) + " (\"" + std::string(row.keystroke) +
                                  "\" in \"" + std::string(row.context) + "\")"));
    }
    out.push_back(std::move(*binding));
  }
  return out;
}

void bind_keys(ui::App& app) {
  // Registering again leaves the set of action names unchanged, so an earlier call elsewhere does
  // no harm.
  register_actions();
  auto parsed = parse_bindings(bindings());
  if (!parsed) {
    // The rows are compile-time constants, so no user input or setting can lead here.
    base::log::get("pennet_editor::view")->critical("could not bind the editor's keys: {}", parsed.error().to_string());
    std::abort();
  }
  // Bindings already in the keymap keep their places: with one there before, the table takes
  // positions 1 to 70.
  app.bind_keys(std::move(*parsed));
}

}  // namespace pennet_editor::view
