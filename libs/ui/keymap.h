// Actions by name, keystrokes, key-context predicates and the keymap that turns a keystroke into the
// actions to try, innermost context first.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/error.h"
#include "ui/input.h"

namespace ui {

// An owned, type-erased action value. Action types are plain copyable structs with `==`; the type is the
// action's identity and its registered qualified name ("editor::MoveUp") what menus and logs show.
class Action {
 public:
  template <class A>
  static Action of(A value) {
    return Action(std::make_shared<Model<A>>(std::move(value)));
  }

  std::type_index type() const { return box_ ? box_->type() : std::type_index(typeid(void)); }
  // The registered qualified name; the C++ type name for an unregistered type.
  std::string name() const;
  Action clone() const { return box_ ? Action(box_->clone()) : Action(); }
  template <class A>
  const A* as() const {
    return type() == std::type_index(typeid(A)) ? static_cast<const A*>(box_->value()) : nullptr;
  }
  explicit operator bool() const { return box_ != nullptr; }
  friend bool operator==(const Action& a, const Action& b) {
    if (!a.box_ || !b.box_) return !a.box_ && !b.box_;
    return a.type() == b.type() && a.box_->equals(*b.box_);
  }

  Action() = default;

 private:
  // The type-erased action value.
  struct Box {
    virtual ~Box() = default;
    virtual std::type_index type() const = 0;
    virtual std::shared_ptr<Box> clone() const = 0;
    virtual bool equals(const Box& other) const = 0;  // same type already checked
    virtual const void* value() const = 0;
  };
  // The box of an action of type A.
  template <class A>
  struct Model final : Box {
    explicit Model(A v) : v(std::move(v)) {}
    std::type_index type() const override { return typeid(A); }
    std::shared_ptr<Box> clone() const override { return std::make_shared<Model>(v); }
    bool equals(const Box& o) const override { return v == static_cast<const Model&>(o).v; }
    const void* value() const override { return &v; }
    A v;
  };
  explicit Action(std::shared_ptr<Box> box) : box_(std::move(box)) {}
  std::shared_ptr<const Box> box_;
};

// The process-wide action registry. Registration is explicit (static registrars would be dropped by the
// linker) and idempotent; a name registered for another type is refused.
namespace actions {
base::Result<void> register_type(std::type_index type, std::string name, Action (*make)());
// A fresh default value of the action registered under the name.
std::optional<Action> build(std::string_view name);
// The names, in registration order.
std::vector<std::string> names();
}  // namespace actions

template <class A>
base::Result<void> register_action(std::string name) {
  return actions::register_type(typeid(A), std::move(name), [] { return Action::of(A{}); });
}

// One keystroke: modifiers and a key name ("a", "7", "left", "enter", "\\"). Typed keystrokes may also carry
// the US-layout key under a shifted symbol (X11 reports Ctrl+Shift+7 as '&'), so "cmd-shift-7" matches it.
struct Keystroke {
  Modifiers modifiers;
  std::string key;
  std::string base_key;  // typed only: the key under the symbol with Shift, when it differs

  // "cmd-shift-7": modifiers among cmd, alt, shift and ctrl, each once in any order, then the key. The
  // error names the text.
  static base::Result<Keystroke> parse(std::string_view text);
  // From a Qt key code and Qt::KeyboardModifiers; nothing for a modifier key alone or an unknown key.
  static std::optional<Keystroke> from_qt(int qt_key, int qt_modifiers, std::string_view text);
  std::string to_string() const;
  // This binding keystroke matches a typed one.
  bool matches(const Keystroke& typed) const;
};

// Where a binding applies: "A" holds in an element with context A; "A > B" in an element with context B
// inside one with context A (B innermost).
class KeyContextPredicate {
 public:
  static base::Result<KeyContextPredicate> parse(std::string_view text);
  // Holds for a stack of contexts, outermost first, whose last one is the element's.
  bool eval(const std::vector<std::string>& stack, size_t depth) const;
  std::string to_string() const;

 private:
  std::vector<std::string> chain_;  // outermost first
};

// A context name as an element carries it: letters, digits and '_'; the error names the text.
base::Result<std::string> parse_key_context(std::string_view text);

// A keystroke bound to an action, in a context or everywhere.
struct KeyBinding {
  Keystroke keystroke;
  Action action;
  std::optional<KeyContextPredicate> predicate;

  static base::Result<KeyBinding> make(std::string_view keystroke, Action action,
                                       std::optional<std::string_view> context = std::nullopt);
};

// The application's bindings, in the order they were added.
class Keymap {
 public:
  void add(std::vector<KeyBinding> bindings);
  const std::vector<KeyBinding>& bindings() const { return bindings_; }
  // The bindings a typed keystroke may dispatch, in the order to try them: the one matching at the
  // deepest context first, the later binding first on a tie; a binding without a context matches at the
  // root. `stack` holds the contexts from the root to the focused element, outermost first.
  std::vector<const KeyBinding*> resolve(const Keystroke& typed, const std::vector<std::string>& stack) const;

 private:
  std::vector<KeyBinding> bindings_;
};

}  // namespace ui
