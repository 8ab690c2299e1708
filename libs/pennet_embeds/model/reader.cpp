// The one translation unit that compiles tinygltf, with the file-system callbacks it is given.
#define TINYGLTF_IMPLEMENTATION
#include "pennet_embeds/model/reader.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/fs.h"
#include "base/quote.h"

namespace pennet_embeds::model::detail {

namespace {

// What the callbacks of one parse may read: files below `base`, each no longer than declared for it.
struct FileScope {
  std::string base;
  std::string prefix;                        // `base` as tinygltf joins it to a file name
  std::map<std::string, uint64_t> declared;  // decoded buffer URI → its byteLength
  uint64_t budget = 0;
};

bool has_scheme(std::string_view uri) {
  size_t i = 0;
  while (i < uri.size() && (base::ascii::is_alnum(uri[i]) || uri[i] == '+' || uri[i] == '-' || uri[i] == '.')) ++i;
  return i > 0 && i < uri.size() && uri[i] == ':' && base::ascii::is_alpha(uri[0]);
}

bool has_parent_component(std::string_view name) {
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Why a buffer file name (as the reader decodes it) may not be opened, or nothing when it names a file
// inside the model's folder by a relative path.
std::optional<std::string> refusal(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.find('\0') != std::string_view::npos) return "it holds a NUL byte";
  if (has_scheme(name)) {
    if (base::ascii::lower(name.substr(0, 5)) == "file:") return "file: URIs are not followed";
    return "network addresses are not followed";
  }
  if (name.front() == '/' || name.front() == '\\') return "absolute paths are not followed";
  if (has_parent_component(name)) return "\"..\" leads out of the model's folder";
  if (name.find('\\') != std::string_view::npos) return "backslashes are not followed";
  return std::nullopt;
}

// A buffer file name that stays inside the model's folder: relative, no "..", no scheme, no NUL.
bool stays_inside(std::string_view name) { return !refusal(name); }

// The real path of a file that lies inside the model's folder, links resolved, or nothing.
std::optional<std::string> real_path_inside(const std::string& base, const std::string& path) {
  auto resolved = base::fs::canonical(path);
  auto root = base::fs::canonical(base.empty() ? "." : base);
  if (!resolved || !root || !base::fs::starts_with(*resolved, *root) || *resolved == *root) return std::nullopt;
  return *resolved;
}

// Whether the file a relative name leads to, links resolved, lies inside the model's folder. A file that
// does not exist is not outside: the reader reports it as missing.
bool resolves_inside(const std::string& base, const std::string& path) {
  if (real_path_inside(base, path)) return true;
  auto resolved = base::fs::canonical(path);
  return !resolved && resolved.error().kind() == base::ErrorKind::NotFound;
}

constexpr const char* kOutsideFolder = "the file lies outside the model's folder";

// The buffer file name inside the model's folder that tinygltf joined into `path`, or "" when `path` is
// not such a join (its second try, "./name" from the current folder, is never used).
std::string relative_name(const FileScope& scope, const std::string& path) {
  if (scope.prefix.empty()) return path;
  if (path.size() <= scope.prefix.size() || path.compare(0, scope.prefix.size(), scope.prefix) != 0) return "";
  return path.substr(scope.prefix.size());
}

bool file_exists(const std::string& path, void* user) {
  const auto& scope = *static_cast<const FileScope*>(user);
  std::string name = relative_name(scope, path);
  return stays_inside(name) && scope.declared.count(name) != 0 && base::fs::exists(path);
}

std::string expand_path(const std::string& path, void*) { return path; }  // no "~" or variables

bool read_whole_file(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  auto& scope = *static_cast<FileScope*>(user);
  std::string name = relative_name(scope, path);
  auto declared = scope.declared.find(name);
  // The file read is the one whose real path was checked, so a link changed since cannot lead out.
  const auto real =
      stays_inside(name) && declared != scope.declared.end() ? real_path_inside(scope.base, path) : std::nullopt;
  if (!real) {
    *err = kOutsideFolder;
    return false;
  }
  if (declared->second > scope.budget) {
    *err = "the model's files are larger than 256 MiB";
    return false;
  }
  // One byte past the declared length is enough to see that the file is longer than declared.
  auto bytes = base::fs::read_file(*real, declared->second);
  if (!bytes) {
    *err = bytes.error().to_string();
    return false;
  }
  scope.budget -= bytes->size();
  out->assign(bytes->begin(), bytes->end());
  return true;
}

bool write_whole_file(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  *err = "writing is not supported";
  return false;
}

// Textures are never decoded; images only need to be accepted.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}

// The JSON text of a GLB container's first chunk, or the bytes themselves for a JSON document.
std::string_view json_text(std::string_view bytes) {
  if (bytes.size() < 20 || bytes.substr(0, 4) != "glTF") return bytes;
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  if (length > bytes.size() - 20) return {};
  return bytes.substr(20, length);
}

// The byteLength declared for every buffer file, keyed by its URI decoded as the reader decodes it, or
// why one of the buffer files may not be read: its URI leaves the model's folder, or a link does.
base::Result<std::map<std::string, uint64_t>> declared_lengths(std::string_view bytes, const std::string& base) {
  std::map<std::string, uint64_t> declared;
  std::string_view text = json_text(bytes);
  auto doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return declared;
  auto buffers = doc.find("buffers");
  if (buffers == doc.end() || !buffers->is_array()) return declared;
  for (const auto& buffer : *buffers) {
    if (!buffer.is_object()) continue;
    auto uri = buffer.find("uri");
    if (uri == buffer.end() || !uri->is_string()) continue;
    const std::string written = uri->get<std::string>();
    if (base::ascii::lower(std::string_view(written).substr(0, 5)) == "data:") continue;
    const std::string name = tinygltf::dlib::urldecode(written);
    auto why = refusal(name);
    if (!why && !resolves_inside(base, base.empty() ? name : base::fs::join(base, name))) why = kOutsideFolder;
    if (why) return base::fail("the buffer " + base::quoted(written) + " is refused: " + *why);
    auto length = buffer.find("byteLength");
    if (length == buffer.end() || !length->is_number_unsigned()) continue;
    uint64_t& slot = declared[name];
    slot = std::max(slot, length->get<uint64_t>());
  }
  return declared;
}

// A GLB container of another version than 2 is refused here: the reader would take a version 1 header
// and read its chunks as version 2 ones.
base::Result<void> check_container(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "glTF") return {};
  uint32_t version = 0;
  std::memcpy(&version, bytes.data() + 4, 4);
  if (version != 2) {
    return base::fail("the GLB container is version " + std::to_string(version) + "; only version 2 is read");
  }
  return {};
}

std::string reader_message(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ';';
  }
  return text.empty() ? "the glTF reader failed" : text;
}

}  // namespace

base::Result<void> parse(std::string_view bytes, std::string_view base_folder, uint64_t budget, tinygltf::Model& out) {
  FileScope scope;
  scope.base = std::string(base_folder);
  if (!scope.base.empty()) scope.prefix = scope.base.back() == '/' ? scope.base : scope.base + "/";
  scope.budget = budget;
  if (auto container = check_container(bytes); !container) return container;
  try {
    auto declared = declared_lengths(bytes, scope.base);
    if (!declared) return base::fail(declared.error());
    scope.declared = std::move(*declared);
    tinygltf::TinyGLTF reader;
    reader.SetFsCallbacks({&file_exists, &expand_path, &read_whole_file, &write_whole_file, &scope});
    reader.SetImageLoader(&skip_image, nullptr);
    std::string err;
    std::string warn;
    bool ok = false;
    if (bytes.size() >= 4 && bytes.substr(0, 4) == "glTF") {
      ok = reader.LoadBinaryFromMemory(&out, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<unsigned int>(bytes.size()), scope.base);
    } else {
      ok = reader.LoadASCIIFromString(&out, &err, &warn, bytes.data(), static_cast<unsigned int>(bytes.size()),
                                      scope.base);
    }
    if (!ok) return base::fail(reader_message(err));
  } catch (const std::exception& e) {
    return base::fail(reader_message(e.what()));
  }
  return {};
}

}  // namespace pennet_embeds::model::detail
