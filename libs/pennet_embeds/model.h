// A glTF 2.0 model (JSON glTF with its buffers, or GLB) turned into a flat list of triangle meshes, each
// placed in the scene by its world matrix and laid out for the GPU as it is, with the model's bounds.
// Only geometry and the base material factors are taken; textures, skins, animations and the rest are not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "base/error.h"

namespace pennet_embeds::model {

// One vertex as the vertex buffer holds it: position then normal, 24 bytes, tightly packed.
struct Vertex {
  glm::vec3 position;
  glm::vec3 normal;
};
static_assert(sizeof(Vertex) == 24, "the vertex list is uploaded to the GPU byte for byte");

// One triangle primitive reached in the scene walk.
struct Mesh {
  glm::mat4 world{1.0f};  // column-major, primitive positions to world space
  glm::vec4 base_color{1.0f};
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle; every one is smaller than vertices.size()
  float metallic = 1.0f;
  float roughness = 1.0f;
};

// The whole file's bytes and those of its buffer files together may not pass this.
inline constexpr uint64_t kMaxModelBytes = 256ull << 20;
// The meshes of one model together hold at most this many bytes of vertices and indices: a small file
// can name one large mesh from many nodes.
inline constexpr uint64_t kMaxMeshBytes = 1ull << 30;

struct Model {
  std::vector<Mesh> meshes;  // never empty
  glm::vec3 bounds_min{0.0f};
  glm::vec3 bounds_max{0.0f};

  // Reads the file and builds the model with the path's folder as base folder. A missing file gives
  // "file not found"; a file past kMaxModelBytes is refused from its size, unread; other read failures
  // are the system's error.
  static base::Result<Model> load(std::string_view path);

  // Builds a model from the bytes of a glTF or GLB file. Buffers named by relative URIs are read from
  // `base_folder` ("" is the current folder); a URI that leaves it (an absolute path, "..", a scheme) or
  // names a link that resolves outside it is refused, with the reason. Only GLB containers of version 2
  // are read. A primitive whose data does not fit together is skipped, or falls back where glTF allows
  // (indices in order, face normals), and the rest is drawn; a node with several parents is drawn under
  // each, and a child link that closes a cycle is not followed.
  static base::Result<Model> from_slice(std::string_view bytes, std::string_view base_folder);
};

}  // namespace pennet_embeds::model
