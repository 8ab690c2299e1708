// Builds small glTF documents in code, for tests, fuzz seeds and benchmarks: one buffer, views and accessors
// appended to it, then written out as JSON with a data: URI, as JSON naming a .bin file, or as GLB.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pennet_embeds::testing {

class GltfBuilder {
 public:
  using json = nlohmann::json;

  GltfBuilder() {
    doc_ = {{"asset", {{"version", "2.0"}}}, {"bufferViews", json::array()}, {"accessors", json::array()},
            {"meshes", json::array()},       {"nodes", json::array()},       {"scenes", json::array()}};
  }

  json& doc() { return doc_; }
  std::string& bin() { return bin_; }

  // Appends bytes to the buffer (4-aligned) as a new buffer view; answers its index.
  int view(const void* data, size_t size, int stride = 0) {
    while (bin_.size() % 4 != 0) bin_.push_back('\0');
    json v = {{"buffer", 0}, {"byteOffset", bin_.size()}, {"byteLength", size}};
    if (stride != 0) v["byteStride"] = stride;
    bin_.append(static_cast<const char*>(data), size);
    return push("bufferViews", std::move(v));
  }

  int accessor(int view, int component_type, size_t count, const char* type, json extra = json::object()) {
    json a = {{"componentType", component_type}, {"count", count}, {"type", type}};
    if (view >= 0) a["bufferView"] = view;
    a.update(extra);
    return push("accessors", std::move(a));
  }

  int positions(const std::vector<float>& xyz) {
    return accessor(view(xyz.data(), xyz.size() * 4), 5126, xyz.size() / 3, "VEC3");
  }
  int indices(const std::vector<uint32_t>& values) {
    return accessor(view(values.data(), values.size() * 4), 5125, values.size(), "SCALAR");
  }
  int indices16(const std::vector<uint16_t>& values) {
    return accessor(view(values.data(), values.size() * 2), 5123, values.size(), "SCALAR");
  }

  // A mesh with one primitive: {"attributes": {"POSITION": p}, "indices": i, ...}.
  int mesh(json primitive) { return push("meshes", {{"primitives", json::array({std::move(primitive)})}}); }
  int node(json n) { return push("nodes", std::move(n)); }
  int scene(std::vector<int> roots) { return push("scenes", {{"nodes", roots}}); }

  // A triangle list mesh on a node of its own in scene 0: the common case in one call.
  void triangles(const std::vector<float>& xyz, const std::vector<uint32_t>& index_list) {
    json primitive = {{"attributes", {{"POSITION", positions(xyz)}}}};
    if (!index_list.empty()) primitive["indices"] = indices(index_list);
    int n = node({{"mesh", mesh(primitive)}});
    if (doc_["scenes"].empty()) scene({});
    doc_["scenes"][0]["nodes"].push_back(n);
  }

  std::string json_data_uri() const {
    json d = doc_;
    d["buffers"] =
        json::array({{{"byteLength", bin_.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin_)}}});
    return d.dump();
  }

  std::string json_file_uri(const std::string& uri) const {
    json d = doc_;
    d["buffers"] = json::array({{{"byteLength", bin_.size()}, {"uri", uri}}});
    return d.dump();
  }

  std::string glb() const {
    json d = doc_;
    d["buffers"] = json::array({{{"byteLength", bin_.size()}}});
    std::string text = d.dump();
    while (text.size() % 4 != 0) text.push_back(' ');
    std::string data = bin_;
    while (data.size() % 4 != 0) data.push_back('\0');
    std::string out = "glTF";
    put(out, 2);
    put(out, static_cast<uint32_t>(12 + 8 + text.size() + 8 + data.size()));
    put(out, static_cast<uint32_t>(text.size()));
    put(out, 0x4E4F534Au);  // "JSON"
    out += text;
    put(out, static_cast<uint32_t>(data.size()));
    put(out, 0x004E4942u);  // "BIN\0"
    out += data;
    return out;
  }

  static std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
      uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
      for (int s = 18; s >= 0; s -= 6) out.push_back(digits[(v >> s) & 63]);
    }
    if (i < bytes.size()) {
      uint32_t v = uint8_t(bytes[i]) << 16;
      if (i + 1 < bytes.size()) v |= uint8_t(bytes[i + 1]) << 8;
      out.push_back(digits[(v >> 18) & 63]);
      out.push_back(digits[(v >> 12) & 63]);
      out.push_back(i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=');
      out.push_back('=');
    }
    return out;
  }

 private:
  int push(const char* key, json value) {
    doc_[key].push_back(std::move(value));
    return static_cast<int>(doc_[key].size() - 1);
  }
  static void put(std::string& out, uint32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
  }

  json doc_;
  std::string bin_;
};

// A wavy grid of about `triangles` triangles, without normals (the loader computes them), as GLB: the
// benchmarks' model.
inline std::string wavy_grid_glb(int triangles) {
  const int k = static_cast<int>(std::sqrt(triangles / 2.0));
  std::vector<float> xyz;
  for (int y = 0; y <= k; ++y) {
    for (int x = 0; x <= k; ++x) {
      const float u = static_cast<float>(x) / k - 0.5f;
      const float v = static_cast<float>(y) / k - 0.5f;
      xyz.insert(xyz.end(), {u, 0.05f * std::sin(20 * u) * std::cos(20 * v), v});
    }
  }
  std::vector<uint32_t> idx;
  for (int y = 0; y < k; ++y) {
    for (int x = 0; x < k; ++x) {
      const uint32_t a = y * (k + 1) + x, b = a + 1, c = a + k + 1, d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  }
  GltfBuilder builder;
  builder.triangles(xyz, idx);
  return builder.glb();
}

}  // namespace pennet_embeds::testing
