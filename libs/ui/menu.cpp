/*
 * Builds a window's Qt menu bar from menu descriptions, and the texts that name keystrokes and
 * clicks. The bar is filled recursively, submenu by submenu, and an item's shortcut is looked up
 * in the App's keymap by action name. Key hints start from the same lookup and the same conversion
 * to a Qt key sequence, which keeps them in step with the menu. An action is built anew from its
 * name when its item is triggered, and goes to the window the bar was built for.
 */
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <cctype>
#include <unordered_map>

#include "base/log.h"
#include "ui/menu_qt.h"
#include "ui/window.h"

namespace ui::detail {

namespace {

// Labels are shown as written: '&' makes no mnemonic.
QString plain_label(const std::string& label) { return QString::fromStdString(label).replace('&', "&&"); }

// The first binding of the named action: the shortcut its menu item shows and its key hint.
const Keystroke* first_binding(const App& app, std::string_view action) {
  for (const KeyBinding& b : app.keymap().bindings())
    if (b.action.name() == action) return &b.keystroke;
  return nullptr;
}

// Only the first binding is tried: if Qt has no code for its key, the item gets no shortcut even
// when a later binding could be shown.
std::optional<QKeySequence> shortcut_of(const App& app, const std::string& action) {
  if (const Keystroke* k = first_binding(app, action)) return key_sequence(*k);
  return std::nullopt;
}

void add_items(QMenu& menu, Window& window, const std::vector<MenuItem>& items) {
  // Looks at what was really added, not at the previous entry, and counts an empty menu as ending
  // in a separator. So item, separator, services, separator, item comes out as item, separator,
  // item.
  auto last_is_separator = [&] { return menu.actions().isEmpty() || menu.actions().back()->isSeparator(); };
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::Kind::Separator:
        // No separator opens a menu or follows another (as around a services entry left out).
        if (!last_is_separator()) menu.addSeparator()->setMenuRole(QAction::NoRole);
        break;
      case MenuItem::Kind::Services: break;  // the services submenu is the macOS menu bar's own
      case MenuItem::Kind::Submenu: {
        QMenu* sub = menu.addMenu(plain_label(item.label));
        sub->menuAction()->setMenuRole(QAction::NoRole);
        add_items(*sub, window, item.items);
        break;
      }
      case MenuItem::Kind::Action: {
        QAction* a = menu.addAction(plain_label(item.label));
        a->setMenuRole(QAction::NoRole);  // no item moves to a system menu
        a->setCheckable(false);
        if (auto keys = shortcut_of(window.app(), item.action)) a->setShortcut(*keys);
        // Built only to test that the name is registered; the result is dropped. An unknown name
        // leaves a visible, disabled item with no handler.
        if (!actions::build(item.action)) {
          base::log::get("ui")->error("menu item \"{}\" names the unknown action `{}`", item.label, item.action);
          a->setEnabled(false);
          break;
        }
        // The handler keeps the window's id, not a reference, and looks it up when triggered, so
        // an item outliving its window does nothing. The App is held by plain pointer and must
        // outlive the bar.
        uint64_t id = window.id();
        App* app = &window.app();
        std::string name = item.action;
        QObject::connect(a, &QAction::triggered, a, [app, id, name] {
          Window* w = app->window(id);
          auto action = actions::build(name);
          if (w && action) w->dispatch_action(std::move(*action));
        });
        break;
      }
    }
  }
  // The loop never adds two separators in a row, so removing one is enough.
  if (!menu.actions().isEmpty() && menu.actions().back()->isSeparator()) menu.removeAction(menu.actions().back());
}

}  // namespace

QMenuBar* build_menu_bar(Window& window, const std::vector<Menu>& menus) {
  auto* bar = new QMenuBar();
  for (const Menu& m : menus) {
    QMenu* menu = bar->addMenu(plain_label(m.title));
    add_items(*menu, window, m.items);
  }
  return bar;
}

std::optional<QKeySequence> key_sequence(const Keystroke& k) {
  static const std::unordered_map<std::string, int> kNamed = {{"left", Qt::Key_Left},
                                                              {"right", Qt::Key_Right},
                                                              {"up", Qt::Key_Up},
                                                              {"down", Qt::Key_Down},
                                                              {"home", Qt::Key_Home},
                                                              {"end", Qt::Key_End},
                                                              {"pageup", Qt::Key_PageUp},
                                                              {"pagedown", Qt::Key_PageDown},
                                                              {"enter", Qt::Key_Return},
                                                              {"tab", Qt::Key_Tab},
                                                              {"space", Qt::Key_Space},
                                                              {"escape", Qt::Key_Escape},
                                                              {"backspace", Qt::Key_Backspace},
                                                              {"delete", Qt::Key_Delete},
                                                              {"insert", Qt::Key_Insert}};
  int key = 0;
  if (auto it = kNamed.find(k.key); it != kNamed.end()) {
    key = it->second;
  } else if (k.key.size() >= 2 && k.key[0] == 'f' && std::isdigit(static_cast<unsigned char>(k.key[1]))) {
    // Counts on Qt's function key codes being consecutive: "f5" gives Key_F1 + 5 - 1, which is
    // Key_F5. A lone "f" is too short for this branch and is taken as a letter.
    key = Qt::Key_F1 + std::stoi(k.key.substr(1)) - 1;
  } else if (k.key.size() == 1) {
    // Qt's codes of printable keys are their upper-case characters.
    key = std::toupper(static_cast<unsigned char>(k.key[0]));
  } else {
    // Reached by an empty key, an unlisted name, or a character of several UTF-8 bytes.
    return std::nullopt;
  }
  int mods = 0;
  // Qt's ControlModifier is the Command key on macOS and Ctrl elsewhere, MetaModifier the Control
  // key on macOS. So "cmd-z" shows as Ctrl+Z on Linux.
  if (k.modifiers.command) mods |= Qt::ControlModifier;
  if (k.modifiers.control) mods |= Qt::MetaModifier;
  if (k.modifiers.alt) mods |= Qt::AltModifier;
  if (k.modifiers.shift) mods |= Qt::ShiftModifier;
  return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(mods), Qt::Key(key)));
}

}  // namespace ui::detail

namespace ui {

std::string key_text(const Keystroke& keystroke) {
  if (auto keys = detail::key_sequence(keystroke)) return keys->toString(QKeySequence::NativeText).toStdString();
  return keystroke.to_string();
}

std::optional<std::string> key_hint(const App& app, std::string_view action) {
  // Unlike a menu shortcut, a bound key that Qt has no code for still gives a hint, through
  // key_text's fallback.
  if (const Keystroke* k = detail::first_binding(app, action)) return key_text(*k);
  return std::nullopt;
}

std::string click_text(const Modifiers& modifiers) {
  // The modifiers' names as a key hint writes them, taken from a hint of theirs with a stand-in key.
  Keystroke with_key;
  with_key.modifiers = modifiers;
  with_key.key = "a";
  std::string names = key_text(with_key);
  names.pop_back();
#ifdef __APPLE__
  return names + "-click";  // "⌥-click"
#else
  return names + "click";  // "Alt+click"
#endif
}

}  // namespace ui
