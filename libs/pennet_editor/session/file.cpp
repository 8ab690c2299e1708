// session.json: a hand-written writer, so the bytes are exactly those of the format (key order, layout,
// the shortest float digits), and a SAX reader, so `places` is applied in file order and a repeated field
// is seen, both of which a DOM would hide.
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fs.h"
#include "base/log.h"
#include "base/utf8.h"
#include "pennet_editor/session.h"

namespace pennet_editor {

namespace {

// A session file is small; anything this large is not one of ours.
constexpr uint64_t kReadLimit = uint64_t{64} << 20;

// Writer --------------------------------------------------------------------------------------------

class Writer {
 public:
  std::string out;

  void indent(int level) { out.append(static_cast<size_t>(level) * 2, ' '); }

  // Only UTF-8: the session leaves out what is not.
  void string(std::string_view s) {
    out.push_back('"');
    size_t run = 0;  // start of the bytes not written yet; they need no escape
    for (size_t i = 0; i < s.size(); ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      out.append(s.data() + run, i - run);
      run = i + 1;
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out.push_back("0123456789abcdef"[c >> 4]);
          out.push_back("0123456789abcdef"[c & 15]);
      }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
  }

  void optional_string(const std::optional<std::string>& s) {
    if (s) string(*s);
    else out += "null";
  }

  // A field name: a constant that needs no escape.
  void key(int level, std::string_view name) {
    indent(level);
    out.push_back('"');
    out.append(name);
    out += "\": ";
  }

  void path_key(int level, std::string_view path) {
    indent(level);
    string(path);
    out += ": ";
  }

  void number(uint64_t v) {
    char buf[24];
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
  }

  void list(int level, const std::vector<std::string>& items) {
    if (items.empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < items.size(); ++i) {
      indent(level + 1);
      string(items[i]);
      out += i + 1 < items.size() ? ",\n" : "\n";
    }
    indent(level);
    out += "]";
  }
};

// The shortest digits that read back as the same float: plain for decimal exponents −6…12 with at least
// one digit after the point, else d[.ddd]e±N. Zero of either sign is 0.0. A value that is not finite is
// written 0.0 too: null or inf would make the whole file unreadable at the next start.
std::string format_dy(float v) {
  if (!std::isfinite(v) || v == 0.0f) return "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits.push_back(c);
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);

  if (exp < -6 || exp > 12) {
    std::string s = sign + digits.substr(0, 1);
    if (digits.size() > 1) s += "." + digits.substr(1);
    return s + (exp < 0 ? "e-" : "e+") + std::to_string(std::abs(exp));
  }
  if (exp < 0) return sign + "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  const size_t whole = static_cast<size_t>(exp) + 1;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Whether a path can be stored; one that cannot is left out with a warning.
bool storable(std::string_view path, std::string_view what) {
  if (base::utf8::is_valid(path)) return true;
  base::log::get("pennet_editor::session")
      ->warn("the session leaves out the {} {}: its path is not valid UTF-8", what, base::utf8::decode_lossy(path));
  return false;
}

bool storable_optional(const std::optional<std::string>& path, std::string_view what) {
  return !path || storable(*path, what);
}

// The session without the entries whose paths cannot be stored, or none when every one can.
std::optional<Session> without_unstorable(const Session& s) {
  bool all = true;
  auto valid = [](const std::optional<std::string>& p) { return !p || base::utf8::is_valid(*p); };
  for (const auto* list : {&s.recent_files, &s.recent_folders})
    for (const std::string& p : *list) all = all && valid(p);
  for (const auto& [p, place] : s.places) all = all && valid(p);
  for (const WindowState& w : s.windows) all = all && valid(w.folder) && valid(w.file);
  all = all && valid(s.notes);
  if (all) return std::nullopt;
  Session out = s;
  std::erase_if(out.recent_files, [](const std::string& p) { return !storable(p, "recent file"); });
  std::erase_if(out.recent_folders, [](const std::string& p) { return !storable(p, "recent folder"); });
  std::erase_if(out.places, [](const auto& entry) { return !storable(entry.first, "place of"); });
  std::erase_if(out.windows, [](const WindowState& w) {
    return !storable_optional(w.folder, "window on the folder") || !storable_optional(w.file, "window on");
  });
  if (!storable_optional(out.notes, "notes folder")) out.notes.reset();
  return out;
}

}  // namespace

base::Result<std::string> Session::serialize() const {
  if (auto storable = without_unstorable(*this)) return storable->serialize();
  Writer w;
  // Room for every path and the fixed text around it, so the buffer is not copied while it grows.
  size_t estimate = 256 + places.size() * 128 + windows.size() * 96;
  for (const auto& [path, place] : places) estimate += path.size();
  for (const auto* list : {&recent_files, &recent_folders})
    for (const std::string& path : *list) estimate += path.size() + 8;
  for (const WindowState& w : windows) estimate += w.folder.value_or("").size() + w.file.value_or("").size();
  w.out.reserve(estimate);
  w.out += "{\n";
  w.key(1, "recent_files");
  w.list(1, recent_files);
  w.out += ",\n";
  w.key(1, "recent_folders");
  w.list(1, recent_folders);
  w.out += ",\n";
  w.key(1, "places");
  if (places.empty()) {
    w.out += "{}";
  } else {
    w.out += "{\n";
    size_t i = 0;
    for (const auto& [path, place] : places) {
      w.path_key(2, path);
      w.out += "{\n";
      w.key(3, "caret");
      w.number(place.caret);
      w.out += ",\n";
      w.key(3, "top");
      w.number(place.top);
      w.out += ",\n";
      w.key(3, "dy");
      w.out += format_dy(place.dy);
      w.out += ",\n";
      w.key(3, "seen");
      w.number(place.seen);
      w.out += "\n";
      w.indent(2);
      w.out += ++i < places.size() ? "},\n" : "}\n";
    }
    w.indent(1);
    w.out += "}";
  }
  w.out += ",\n";
  w.key(1, "windows");
  if (windows.empty()) {
    w.out += "[]";
  } else {
    w.out += "[\n";
    for (size_t i = 0; i < windows.size(); ++i) {
      w.indent(2);
      w.out += "{\n";
      w.key(3, "folder");
      w.optional_string(windows[i].folder);
      w.out += ",\n";
      w.key(3, "file");
      w.optional_string(windows[i].file);
      w.out += ",\n";
      w.key(3, "sidebar");
      w.out += windows[i].sidebar ? "true" : "false";
      w.out += "\n";
      w.indent(2);
      w.out += i + 1 < windows.size() ? "},\n" : "}\n";
    }
    w.indent(1);
    w.out += "]";
  }
  w.out += ",\n";
  w.key(1, "notes");
  w.optional_string(notes);
  w.out += ",\n";
  w.key(1, "format_pinned");
  w.out += format_pinned ? "true" : "false";
  w.out += "\n}";
  return std::move(w.out);
}

base::Result<void> Session::save(std::string_view path,
                                 const std::function<bool(base::fs::WriteStage)>& fail_at) const {
  if (auto made = base::fs::create_dirs(base::fs::parent(path)); !made) return made;
  auto bytes = serialize();
  if (!bytes) return base::fail(bytes.error());
  base::fs::AtomicOptions options;
  options.mode = 0600;
  options.fail_at = fail_at;
  return base::fs::atomic_write(path, *bytes, options);
}

// Reader ----------------------------------------------------------------------------------------------

namespace {

using json = nlohmann::json;

// What the next value stands for, decided by the frame it appears in.
enum class Role {
  Session,
  RecentFiles,
  RecentFolders,
  Places,
  Windows,
  Notes,
  FormatPinned,  // the six fields, in file order, so a field index maps onto them
  ListItem,
  Place,
  Caret,
  Top,
  Dy,
  Seen,  // the four Place fields, in order
  Window,
  Folder,
  File,
  Sidebar,  // the three WindowState fields, in order
  Skip,
  Bad,
};

enum class Frame {
  SessionObject,
  SessionArray,
  List,
  PlacesObject,
  PlaceObject,
  PlaceArray,
  WindowsArray,
  WindowObject,
  WindowArray,
  Skip
};

constexpr std::string_view kSessionKeys[] = {"recent_files", "recent_folders", "places",
                                             "windows",      "notes",          "format_pinned"};
constexpr std::string_view kPlaceKeys[] = {"caret", "top", "dy", "seen"};
constexpr std::string_view kWindowKeys[] = {"folder", "file", "sidebar"};

Role offset(Role first, int i) { return static_cast<Role>(static_cast<int>(first) + i); }

template <size_t N>
int index_of(const std::string_view (&keys)[N], std::string_view key) {
  for (size_t i = 0; i < N; ++i)
    if (keys[i] == key) return static_cast<int>(i);
  return -1;
}

// Builds a Session from SAX events, refusing anything outside the format. Any `false` ends the parse and
// the caller falls back to the default Session.
class Reader final : public nlohmann::json_sax<json> {
 public:
  Session session;
  bool done = false;

  // null is allowed where a path is optional, and inside skipped values.
  bool null() override {
    switch (value_role()) {
      case Role::Notes: session.notes.reset(); return true;
      case Role::Folder: window_.folder.reset(); return true;
      case Role::File: window_.file.reset(); return true;
      case Role::Skip: return true;
      default: return false;
    }
  }

  bool boolean(bool v) override {
    switch (value_role()) {
      case Role::FormatPinned: session.format_pinned = v; return true;
      case Role::Sidebar: window_.sidebar = v; return true;
      case Role::Skip: return true;
      default: return false;
    }
  }

  bool number_integer(number_integer_t v) override {
    // Only negative integers arrive here; none is a valid offset or time.
    Role r = value_role();
    if (r == Role::Dy) return set_dy(static_cast<double>(v));
    return r == Role::Skip;
  }

  bool number_unsigned(number_unsigned_t v) override {
    switch (value_role()) {
      case Role::Caret: place_.caret = v; return true;
      case Role::Top: place_.top = v; return true;
      case Role::Seen: place_.seen = v; return true;
      case Role::Dy: return set_dy(static_cast<double>(v));
      case Role::Skip: return true;
      default: return false;
    }
  }

  bool number_float(number_float_t v, const string_t&) override {
    Role r = value_role();
    if (r == Role::Dy) return set_dy(v);
    return r == Role::Skip;
  }

  bool string(string_t& v) override {
    switch (value_role()) {
      case Role::ListItem: list_->push_back(std::move(v)); return true;
      case Role::Notes: session.notes = std::move(v); return true;
      case Role::Folder: window_.folder = std::move(v); return true;
      case Role::File: window_.file = std::move(v); return true;
      case Role::Skip: return true;
      default: return false;
    }
  }

  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    switch (value_role()) {
      case Role::Session: return push(Frame::SessionObject);
      case Role::Places: return push(Frame::PlacesObject);
      case Role::Place: return start_place(Frame::PlaceObject);
      case Role::Window: return start_window(Frame::WindowObject);
      case Role::Skip: return push(Frame::Skip);
      default: return false;
    }
  }

  bool start_array(std::size_t) override {
    switch (value_role()) {
      case Role::Session: return push(Frame::SessionArray);
      case Role::RecentFiles: list_ = &session.recent_files; return push(Frame::List);
      case Role::RecentFolders: list_ = &session.recent_folders; return push(Frame::List);
      case Role::Windows: return push(Frame::WindowsArray);
      case Role::Place: return start_place(Frame::PlaceArray);
      case Role::Window: return start_window(Frame::WindowArray);
      case Role::Skip: return push(Frame::Skip);
      default: return false;
    }
  }

  bool key(string_t& k) override {
    Top& t = stack_.back();
    switch (t.frame) {
      case Frame::SessionObject: return field_key(t, kSessionKeys, k);
      case Frame::PlaceObject: return field_key(t, kPlaceKeys, k);
      case Frame::WindowObject: return field_key(t, kWindowKeys, k);
      case Frame::PlacesObject: place_key_ = std::move(k); return true;
      default: return true;  // inside a skipped value
    }
  }

  bool end_object() override {
    Top t = stack_.back();
    stack_.pop_back();
    if (t.frame == Frame::PlaceObject) return t.seen == 0b1111 && finish_place();
    if (t.frame == Frame::WindowObject) return (t.seen & 0b100) != 0 && finish_window();
    return finish_root();
  }

  bool end_array() override {
    Top t = stack_.back();
    stack_.pop_back();
    if (t.frame == Frame::PlaceArray) return t.index == 4 && finish_place();
    if (t.frame == Frame::WindowArray) return t.index == 3 && finish_window();
    return finish_root();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  struct Top {
    Frame frame;
    int index = 0;      // values read so far (arrays)
    int field = -1;     // the field of the current key (objects); -1 for a key outside the format
    unsigned seen = 0;  // fields met so far (objects)
  };

  std::vector<Top> stack_;
  std::vector<std::string>* list_ = nullptr;
  std::string place_key_;
  Place place_;
  WindowState window_;

  // The role of the value about to be read; array positions advance here.
  Role value_role() {
    if (stack_.empty()) return done ? Role::Bad : Role::Session;
    Top& t = stack_.back();
    switch (t.frame) {
      case Frame::SessionObject: return t.field < 0 ? Role::Skip : offset(Role::RecentFiles, t.field);
      case Frame::SessionArray: return t.index < 6 ? offset(Role::RecentFiles, t.index++) : Role::Bad;
      case Frame::List: return Role::ListItem;
      case Frame::PlacesObject: return Role::Place;
      case Frame::PlaceObject: return t.field < 0 ? Role::Skip : offset(Role::Caret, t.field);
      case Frame::PlaceArray: return t.index < 4 ? offset(Role::Caret, t.index++) : Role::Bad;
      case Frame::WindowsArray: return Role::Window;
      case Frame::WindowObject: return t.field < 0 ? Role::Skip : offset(Role::Folder, t.field);
      case Frame::WindowArray: return t.index < 3 ? offset(Role::Folder, t.index++) : Role::Bad;
      case Frame::Skip: return Role::Skip;
    }
    return Role::Bad;
  }

  bool push(Frame f) {
    stack_.push_back(Top{f});
    return true;
  }

  template <size_t N>
  bool field_key(Top& t, const std::string_view (&keys)[N], const std::string& k) {
    t.field = index_of(keys, k);
    if (t.field < 0) return true;
    const unsigned bit = 1u << t.field;
    if (t.seen & bit) return false;  // a field named twice
    t.seen |= bit;
    return true;
  }

  bool set_dy(double v) {
    // Beyond the float range the conversion would be undefined; such a value was never written by us.
    // Below the midpoint between the largest float and 2^128 a value still rounds to the largest float,
    // which is how its shortest digits ("3.4028235e+38") read back.
    constexpr double kRoundsToFloat = 0x1.ffffffp127;
    place_.dy = std::fabs(v) < kRoundsToFloat ? static_cast<float>(v) : 0.0f;
    return true;
  }

  bool start_place(Frame f) {
    place_ = Place{};
    return push(f);
  }

  bool start_window(Frame f) {
    window_ = WindowState{};
    return push(f);
  }

  bool finish_place() {
    // A later key naming the same path replaces the earlier entry, spelling included.
    session.places.erase(place_key_);
    session.places.emplace(std::move(place_key_), place_);
    place_key_.clear();
    return true;
  }

  bool finish_window() {
    session.windows.push_back(std::move(window_));
    window_ = WindowState{};
    return true;
  }

  bool finish_root() {
    if (stack_.empty()) done = true;
    return true;
  }
};

}  // namespace

Session Session::load(std::string_view path) {
  auto data = base::fs::read_file(path, kReadLimit);
  if (!data) return {};
  Reader reader;
  bool ok = false;
  try {
    ok = json::sax_parse(*data, &reader, json::input_format_t::json, /*strict=*/true);
  } catch (const std::exception&) {
    return {};
  }
  if (!ok || !reader.done) return {};
  return std::move(reader.session);
}

}  // namespace pennet_editor
