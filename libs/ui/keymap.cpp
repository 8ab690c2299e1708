/*
 * Turns key names and Qt key events into keystrokes that can be compared, and finds the bindings
 * for a typed one. A binding's text is parsed once when it is made; a key event goes through
 * from_qt; Keymap::resolve matches the two and ranks the hits by how deep in the stack of key
 * contexts each predicate holds. A separate process-wide registry ties each action type to one
 * unique name and a function that builds it. Malformed text comes back as an error that quotes the
 * input.
 */
#include "ui/keymap.h"

#include <Qt>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "base/ascii.h"
#include "base/gcc_warnings.h"

namespace ui {

// ---- Modifiers

Modifiers Modifiers::from_qt(int m) {
  Modifiers out;
  out.shift = (m & Qt::ShiftModifier) != 0;
  out.alt = (m & Qt::AltModifier) != 0;
  // The names cross over here: reading them straight would make "cmd-s" stop answering to Ctrl+S
  // on Linux.
  out.command = (m & Qt::ControlModifier) != 0;
  out.control = (m & Qt::MetaModifier) != 0;
  return out;
}

// ---- Action registry

namespace {

// Entries stay in registration order and are not removed. `by_type` holds indexes and not
// pointers, because a growing vector moves its entries.
struct Registry {
  struct Entry {
    std::type_index type;
    std::string name;
    Action (*make)();
  };
  std::vector<Entry> entries;
  std::unordered_map<std::type_index, size_t> by_type;
};

Registry& registry() {
  // Built at the first call, so registrations that run during static initialisation find it ready.
  static Registry r;
  return r;
}

}  // namespace

// An empty action has an empty name. An unregistered type falls back on the implementation's type
// name, which may be mangled and which build does not find.
std::string Action::name() const {
  if (!box_) return {};
  const Registry& r = registry();
  if (auto it = r.by_type.find(type()); it != r.by_type.end()) return r.entries[it->second].name;
  return type().name();
}

namespace actions {

// Repeating a registration with the same type and name succeeds and keeps the first `make`. A
// second name for a type, or a name held by another type, fails before anything is stored, so type
// and name stay one to one.
base::Result<void> register_type(std::type_index type, std::string name, Action (*make)()) {
  Registry& r = registry();
  if (auto it = r.by_type.find(type); it != r.by_type.end()) {
    if (r.entries[it->second].name == name) return {};
    return base::fail("action type already registered as `" + r.entries[it->second].name + "`, not `" + name + "`");
  }
  for (const auto& e : r.entries)
    if (e.name == name) return base::fail("action name `" + name + "` is taken by another type");
  // The size is read before the push_back, when it still equals the new entry's index.
  r.by_type.emplace(type, r.entries.size());
  r.entries.push_back({type, std::move(name), make});
  return {};
}

// Names compare exactly, including case. They are unique, so the first hit is the only one.
std::optional<Action> build(std::string_view name) {
  for (const auto& e : registry().entries)
    if (e.name == name) return e.make();
  return std::nullopt;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& e : registry().entries) out.push_back(e.name);
  return out;
}

}  // namespace actions

// ---- Keystrokes

namespace {

// Named keys beside letters, digits and single symbols.
constexpr std::string_view kNamedKeys[] = {"left",     "right", "up",  "down",  "home",   "end",       "pageup",
                                           "pagedown", "enter", "tab", "space", "escape", "backspace", "delete",
                                           "insert",   "f1",    "f2",  "f3",    "f4",     "f5",        "f6",
                                           "f7",       "f8",    "f9",  "f10",   "f11",    "f12"};

// A single character must be printable and not a space, which goes by the name "space". The cast
// matters because isprint is undefined for negative char values. Longer keys must be in the table
// exactly as written.
bool valid_key(std::string_view key) {
  if (key.size() == 1) return std::isprint(static_cast<unsigned char>(key[0])) && key[0] != ' ';
  return std::find(std::begin(kNamedKeys), std::end(kNamedKeys), key) != std::end(kNamedKeys);
}

// The US-layout key under each symbol typed with Shift.
char us_base(char symbol) {
  // The strings run in parallel: "?" is at index 19 and so is "/". A change to one must keep the
  // other in step. Symbols that are not listed give 0.
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  static constexpr std::string_view kBase = "1234567890-=[]\\;',./`";
  size_t at = kShifted.find(symbol);
  return at == std::string_view::npos ? 0 : kBase[at];
}

}  // namespace

// Takes modifiers off the front, one per dash, and treats the rest as the key. "cmd--" sets
// command and leaves "-", where the loop stops because the dash is at index 0. Modifiers may come
// in any order.
base::Result<Keystroke> Keystroke::parse(std::string_view text) {
  Keystroke k;
  std::string_view rest = text;
  auto bad = [&](const std::string& why) { return base::fail("keystroke `" + std::string(text) + "`: " + why); };
  for (;;) {
    size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0) break;  // the last part, or the key "-" itself
    std::string_view part = rest.substr(0, dash);
    bool* flag = part == "cmd"     ? &k.modifiers.command
                 : part == "alt"   ? &k.modifiers.alt
                 : part == "shift" ? &k.modifiers.shift
                 : part == "ctrl"  ? &k.modifiers.control
                                   : nullptr;
    PENNET_GCC12_FALSE_RESTRICT_BEGIN
    if (!flag) return bad("`" + std::string(part) + "` is not a modifier (cmd, alt, shift, ctrl)");
    if (*flag) return bad("the modifier `" + std::string(part) + "` is given twice");
    PENNET_GCC12_FALSE_RESTRICT_END
    *flag = true;
    rest = rest.substr(dash + 1);
  }
  // Reached with nothing left for text such as "cmd-", where a modifier is followed by no key.
  if (rest.empty()) return bad("no key");
  k.key = std::string(rest);
  if (!valid_key(k.key)) return bad("`" + k.key + "` is not a key");
  return k;
}

// Returns nothing for a modifier pressed alone or a key it cannot name. Key codes are tried before
// `text`, which can be a control character while Ctrl is held.
std::optional<Keystroke> Keystroke::from_qt(int qt_key, int qt_modifiers, std::string_view text) {
  Keystroke k;
  k.modifiers = Modifiers::from_qt(qt_modifiers);
  switch (qt_key) {
    case Qt::Key_Left: k.key = "left"; break;
    case Qt::Key_Right: k.key = "right"; break;
    case Qt::Key_Up: k.key = "up"; break;
    case Qt::Key_Down: k.key = "down"; break;
    case Qt::Key_Home: k.key = "home"; break;
    case Qt::Key_End: k.key = "end"; break;
    case Qt::Key_PageUp: k.key = "pageup"; break;
    case Qt::Key_PageDown: k.key = "pagedown"; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: k.key = "enter"; break;  // the keypad's Enter is Enter
    case Qt::Key_Tab: k.key = "tab"; break;
    case Qt::Key_Backtab:  // Shift-Tab as X11 reports it
      k.key = "tab";
      // Set here so that "shift-tab" matches whether or not the event's modifiers include Shift.
      k.modifiers.shift = true;
      break;
    case Qt::Key_Space: k.key = "space"; break;
    case Qt::Key_Escape: k.key = "escape"; break;
    case Qt::Key_Backspace: k.key = "backspace"; break;
    case Qt::Key_Delete: k.key = "delete"; break;
    case Qt::Key_Insert: k.key = "insert"; break;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return std::nullopt;
    default:
      if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) {
        // Qt numbers the function keys in sequence, so Key_F5 - Key_F1 + 1 is 5 and gives "f5".
        k.key = "f" + std::to_string(qt_key - Qt::Key_F1 + 1);
      } else if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) {
        // Letters are lower case even with Shift held; Shift shows only in the modifiers, as in
        // "shift-a".
        k.key = std::string(1, char('a' + (qt_key - Qt::Key_A)));
      } else if (qt_key > 0x20 && qt_key < 0x7f) {
        k.key = std::string(1, char(qt_key));
      } else if (text.size() == 1 && std::isprint(static_cast<unsigned char>(text[0]))) {
        k.key = std::string(text);
      } else {
        return std::nullopt;
      }
  }
  // Shift+1 can arrive as "!": the key stays "!" and the base key becomes "1", so both "shift-!"
  // and "shift-1" match. The table is the US layout, whatever layout is in use.
  if (k.modifiers.shift && k.key.size() == 1) {
    if (char b = us_base(k.key[0])) k.base_key = std::string(1, b);
  }
  return k;
}

// Modifiers come out in a fixed order: "cmd-shift-p" is written as "shift-cmd-p", which parse
// reads as the same keystroke.
std::string Keystroke::to_string() const {
  std::string out;
  if (modifiers.control) out += "ctrl-";
  if (modifiers.alt) out += "alt-";
  if (modifiers.shift) out += "shift-";
  if (modifiers.command) out += "cmd-";
  return out + key;
}

// Call it on the binding's keystroke with the typed one as argument, since only the typed one's
// base key is looked at. Modifiers must be equal, so "cmd-s" does not answer when Shift is held as
// well.
bool Keystroke::matches(const Keystroke& typed) const {
  if (!(modifiers == typed.modifiers)) return false;
  return key == typed.key || (!typed.base_key.empty() && key == typed.base_key);
}

// ---- Contexts

base::Result<std::string> parse_key_context(std::string_view text) {
  // Dropping the outer spaces lets the predicate parser pass the pieces of "A > B" as they are. A
  // space inside the name is an error.
  std::string_view t = text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  bool ok = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return base::ascii::is_alnum(c) || c == '_'; });
  if (!ok) return base::fail("key context `" + std::string(text) + "` is not a name");
  return std::string(t);
}

// Splits at each ">" and keeps the names outermost first. Chains longer than two, such as "A > B >
// C", are accepted too.
base::Result<KeyContextPredicate> KeyContextPredicate::parse(std::string_view text) {
  KeyContextPredicate p;
  std::string_view rest = text;
  for (;;) {
    size_t gt = rest.find('>');
    auto name = parse_key_context(rest.substr(0, gt));
    if (!name) return base::fail("key context predicate `" + std::string(text) + "`: expected `A` or `A > B`");
    p.chain_.push_back(*name);
    if (gt == std::string_view::npos) break;
    rest = rest.substr(gt + 1);
  }
  return p;
}

// `depth` counts from 1 at the outermost context. For the stack A, X, B and the chain "A > B",
// depth 3 holds: B is the element's own name, X is passed over and A is found further out.
bool KeyContextPredicate::eval(const std::vector<std::string>& stack, size_t depth) const {
  // The innermost name must be the element's own context; the outer ones enclose it, in order.
  if (chain_.empty() || depth == 0 || depth > stack.size() || stack[depth - 1] != chain_.back()) return false;
  // The number of outer names still to find. Taking the nearest match for each is enough, as it
  // leaves the most stack for the names further out.
  size_t want = chain_.size() - 1;
  for (size_t i = depth - 1; want > 0 && i > 0; --i)
    if (stack[i - 1] == chain_[want - 1]) --want;
  return want == 0;
}

std::string KeyContextPredicate::to_string() const {
  std::string out;
  for (const auto& c : chain_) out += (out.empty() ? "" : " > ") + c;
  return out;
}

// ---- Bindings

base::Result<KeyBinding> KeyBinding::make(std::string_view keystroke, Action action,
                                          std::optional<std::string_view> context) {
  auto k = Keystroke::parse(keystroke);
  if (!k) return base::fail(k.error());
  KeyBinding b{std::move(*k), std::move(action), std::nullopt};
  // Without a context the predicate stays unset, and resolve ranks the binding below those with
  // one.
  if (context) {
    auto p = KeyContextPredicate::parse(*context);
    if (!p) return base::fail(p.error());
    b.predicate = std::move(*p);
  }
  return b;
}

// The order of addition decides ties in resolve. Appending may move the stored bindings, so
// pointers from an earlier resolve must not be used after this.
void Keymap::add(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings) bindings_.push_back(std::move(b));
}

// Returns every binding that applies, best first, as pointers into this keymap. The result is
// empty when none applies.
std::vector<const KeyBinding*> Keymap::resolve(const Keystroke& typed, const std::vector<std::string>& stack) const {
  struct Candidate {
    size_t depth, index;
  };
  std::vector<Candidate> found;
  for (size_t i = 0; i < bindings_.size(); ++i) {
    const KeyBinding& b = bindings_[i];
    if (!b.keystroke.matches(typed)) continue;
    if (!b.predicate) {
      found.push_back({0, i});
      continue;
    }
    // Searches from the innermost context outwards and stops at the first hit, so a binding counts
    // once, at its deepest place.
    for (size_t d = stack.size(); d > 0; --d) {
      if (b.predicate->eval(stack, d)) {
        found.push_back({d, i});
        break;
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    // For the stack Workspace, Editor, a binding on "Editor" has depth 2, one on "Workspace" 1 and
    // one without a context 0. At equal depth the one added later comes first; indexes differ, so
    // there are no ties left.
    return a.depth != b.depth ? a.depth > b.depth : a.index > b.index;
  });
  std::vector<const KeyBinding*> out;
  for (const auto& c : found) out.push_back(&bindings_[c.index]);
  return out;
}

}  // namespace ui
