// Builds a model from the input, as a JSON document or, when the input starts with 0xFF, as a GLB
// container whose JSON and BIN chunks are the rest cut at its first 0xFE byte (so that the container's
// framing is right and the fuzzer spends its time on what is inside). Checks what every model promises:
// at least one mesh, every index inside its mesh's vertices, and nothing read from outside the model's
// folder, which holds a buffer file, a link to a file outside it and a link to a folder outside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/temp_dir.h"
#include "pennet_embeds/model.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

void put(std::string& out, uint32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  out.append(b, 4);
}

std::string glb(std::string_view json, std::string_view bin) {
  std::string out = "glTF";
  put(out, 2);
  put(out, static_cast<uint32_t>(12 + 8 + json.size() + (bin.empty() ? 0 : 8 + bin.size())));
  put(out, static_cast<uint32_t>(json.size()));
  put(out, 0x4E4F534Au);
  out += json;
  if (!bin.empty()) {
    put(out, static_cast<uint32_t>(bin.size()));
    put(out, 0x004E4942u);
    out += bin;
  }
  return out;
}

// 42 bytes a buffer: a triangle's three float positions, then three 16-bit indices and two of padding.
std::string triangle_bin(float x) {
  const float xyz[9] = {x, 0, 0, x + 1, 0, 0, x, 1, 0};
  const uint16_t idx[4] = {0, 1, 2, 0};
  std::string out(reinterpret_cast<const char*>(xyz), sizeof xyz);
  out.append(reinterpret_cast<const char*>(idx), 6);
  return out;
}

// The triangle outside the model's folder sits at this x; no model may ever show it.
constexpr float kOutsideX = 1234.5f;

// model/inside.bin, outside/outside.bin, model/link.bin -> ../outside/outside.bin, model/linked ->
// ../outside.
const std::string& model_folder() {
  static const base::TempDir root;
  static const std::string folder = [] {
    root.write("model/inside.bin", triangle_bin(0));
    root.write("outside/outside.bin", triangle_bin(kOutsideX));
    require(symlink("../outside/outside.bin", root.file("model/link.bin").c_str()) == 0);
    require(symlink("../outside", root.file("model/linked").c_str()) == 0);
    return root.file("model");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes(input);
  if (!input.empty() && input.front() == '\xff') {
    input.remove_prefix(1);
    const size_t cut = std::min(input.find('\xfe'), input.size());
    bytes = glb(input.substr(0, cut), cut < input.size() ? input.substr(cut + 1) : std::string_view());
  }
  auto model = pennet_embeds::model::Model::from_slice(bytes, model_folder());
  if (!model) return 0;
  require(!model->meshes.empty());
  for (const auto& mesh : model->meshes) {
    for (uint32_t index : mesh.indices) require(index < mesh.vertices.size());
    for (const auto& vertex : mesh.vertices) require(vertex.position.x != kOutsideX);
  }
  return 0;
}
