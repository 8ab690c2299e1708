#include "pennet_embeds/model.h"

#include <cmath>
#include <limits>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "base/fs.h"
#include "pennet_embeds/model/reader.h"

namespace pennet_embeds::model {

namespace {

using detail::Fault;

constexpr const char* kOutOfRange = "accessor out of range";
constexpr const char* kBadHierarchy = "invalid node hierarchy";

// The node's local matrix: its `matrix`, else translation × rotation × scale with glTF's defaults.
glm::mat4 local_matrix(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    glm::mat4 m;
    for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
    return m;
  }
  glm::vec3 t(0.0f);
  glm::quat r(1.0f, 0.0f, 0.0f, 0.0f);  // (w, x, y, z)
  glm::vec3 s(1.0f);
  const auto& T = node.translation;
  const auto& R = node.rotation;
  const auto& S = node.scale;
  if (T.size() == 3) t = glm::vec3(T[0], T[1], T[2]);
  if (R.size() == 4)
    r = glm::quat(static_cast<float>(R[3]), static_cast<float>(R[0]), static_cast<float>(R[1]),
                  static_cast<float>(R[2]));
  if (S.size() == 3) s = glm::vec3(S[0], S[1], S[2]);
  return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

// Normals from the faces: each triangle adds its unnormalised normal to its three corners; corners left at
// zero (or not finite) get (0, 1, 0). Every index is already known to be below positions.size().
std::vector<glm::vec3> face_normals(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices) {
  std::vector<glm::vec3> normals(positions.size(), glm::vec3(0.0f));
  for (size_t t = 0; t + 3 <= indices.size(); t += 3) {
    const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    const glm::vec3 n = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += n;
    normals[b] += n;
    normals[c] += n;
  }
  for (auto& n : normals) {
    const float factor = 1.0f / glm::length(n);
    n = std::isfinite(factor) && factor > 0.0f ? n * factor : glm::vec3(0.0f, 1.0f, 0.0f);
  }
  return normals;
}

// One primitive as a mesh, nothing when it is skipped (not triangles, no usable positions), or the error
// that refuses the model.
base::Result<std::optional<Mesh>> primitive_mesh(const tinygltf::Model& gltf, const tinygltf::Primitive& primitive,
                                                 const glm::mat4& world) {
  if (primitive.mode != TINYGLTF_MODE_TRIANGLES) return std::nullopt;
  auto position_attr = primitive.attributes.find("POSITION");
  if (position_attr == primitive.attributes.end()) return std::nullopt;
  auto positions = detail::read_vec3(gltf, position_attr->second);
  if (!positions) {
    if (positions.error() == Fault::OutOfRange) return base::fail(kOutOfRange);
    return std::nullopt;
  }
  const size_t n = positions->size();

  std::vector<uint32_t> indices;
  auto read_indices = primitive.indices >= 0 ? detail::read_indices(gltf, primitive.indices)
                                             : detail::Read<uint32_t>(tl::unexpected(Fault::Unreadable));
  if (read_indices) {
    indices = std::move(*read_indices);
  } else if (read_indices.error() == Fault::OutOfRange) {
    return base::fail(kOutOfRange);
  } else {
    indices.resize(n);
    for (size_t i = 0; i < n; ++i) indices[i] = static_cast<uint32_t>(i);
  }

  std::optional<std::vector<glm::vec3>> normals;
  auto normal_attr = primitive.attributes.find("NORMAL");
  if (normal_attr != primitive.attributes.end()) {
    auto read = detail::read_vec3(gltf, normal_attr->second);
    if (read) {
      normals = std::move(*read);
    } else if (read.error() == Fault::OutOfRange) {
      return base::fail(kOutOfRange);
    }
  }
  // An index past the vertices would be read outside them, by the face normals here and by the draw later.
  const size_t vertex_count = normals ? std::min(n, normals->size()) : n;
  for (uint32_t index : indices) {
    if (index >= vertex_count) return base::fail("index out of range");
  }
  if (!normals) normals = face_normals(*positions, indices);

  Mesh mesh;
  mesh.world = world;
  mesh.vertices.resize(vertex_count);
  for (size_t i = 0; i < vertex_count; ++i) mesh.vertices[i] = {(*positions)[i], (*normals)[i]};
  mesh.indices = std::move(indices);

  // The primitive's material, or glTF's default material (also for a material that does not exist).
  if (primitive.material >= 0 && static_cast<size_t>(primitive.material) < gltf.materials.size()) {
    const auto& pbr = gltf.materials[static_cast<size_t>(primitive.material)].pbrMetallicRoughness;
    if (pbr.baseColorFactor.size() == 4) {
      mesh.base_color =
          glm::vec4(pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2], pbr.baseColorFactor[3]);
    }
    mesh.metallic = static_cast<float>(pbr.metallicFactor);
    mesh.roughness = static_cast<float>(pbr.roughnessFactor);
  }
  return std::optional<Mesh>(std::move(mesh));
}

// The bytes a primitive's mesh would hold, from its accessors' counts alone (nothing is read), capped just
// past the limit so that sums cannot overflow.
uint64_t estimated_bytes(const tinygltf::Model& gltf, const tinygltf::Primitive& primitive) {
  constexpr uint64_t kCap = kMaxMeshBytes + 1;
  if (primitive.mode != TINYGLTF_MODE_TRIANGLES) return 0;
  auto count = [&](int accessor) -> uint64_t {
    if (accessor < 0 || static_cast<size_t>(accessor) >= gltf.accessors.size()) return 0;
    return std::min<uint64_t>(gltf.accessors[static_cast<size_t>(accessor)].count, kCap);
  };
  auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) return 0;
  const uint64_t n = count(position->second);
  const uint64_t indices = std::max(count(primitive.indices), n);
  return std::min(n * sizeof(Vertex) + indices * sizeof(uint32_t), kCap);
}

bool valid_node(const tinygltf::Model& gltf, int index) {
  return index >= 0 && static_cast<size_t>(index) < gltf.nodes.size();
}

}  // namespace

base::Result<Model> Model::load(std::string_view path) {
  auto bytes = base::fs::read_file(path, kMaxModelBytes);
  if (!bytes) {
    if (bytes.error().kind() == base::ErrorKind::NotFound)
      return base::fail("file not found", base::ErrorKind::NotFound);
    return base::fail(bytes.error());
  }
  std::string folder;
  const size_t slash = path.rfind('/');
  if (path.empty() || path.find_first_not_of('/') == std::string_view::npos) {
    folder = ".";  // a root or an empty path has no parent
  } else if (slash != std::string_view::npos) {
    folder = std::string(path.substr(0, slash == 0 ? 1 : slash));
  }
  return from_slice(*bytes, folder);
}

base::Result<Model> Model::from_slice(std::string_view bytes, std::string_view base_folder) {
  if (bytes.size() > kMaxModelBytes) {
    return base::fail("the model's files are larger than 256 MiB", base::ErrorKind::TooLarge);
  }
  tinygltf::Model gltf;
  if (auto parsed = detail::parse(bytes, base_folder, kMaxModelBytes - bytes.size(), gltf); !parsed) {
    return base::fail(parsed.error());
  }

  if (gltf.scenes.empty()) return base::fail("no scene");
  size_t scene_index = 0;
  if (gltf.defaultScene >= 0) {
    if (static_cast<size_t>(gltf.defaultScene) >= gltf.scenes.size()) return base::fail("no scene");
    scene_index = static_cast<size_t>(gltf.defaultScene);
  }
  const auto& scene = gltf.scenes[scene_index];

  // Depth first, last root first, a node's meshes before its children's. A node reached twice would be
  // a cycle (the walk would not end) or a node with two parents; either is refused. The walk only lists
  // what to emit: a mesh shared by many nodes is emitted once for each, so the total is known (and
  // refused when too large) before any data is read.
  std::vector<std::pair<const tinygltf::Primitive*, glm::mat4>> emits;
  uint64_t estimate = 0;
  std::vector<bool> reached(gltf.nodes.size(), false);
  std::vector<std::pair<int, glm::mat4>> stack;
  for (int root : scene.nodes) {
    if (!valid_node(gltf, root)) return base::fail(kBadHierarchy);
    stack.emplace_back(root, glm::mat4(1.0f));
  }
  while (!stack.empty()) {
    auto [index, parent] = stack.back();
    stack.pop_back();
    if (reached[static_cast<size_t>(index)]) return base::fail(kBadHierarchy);
    reached[static_cast<size_t>(index)] = true;
    const auto& node = gltf.nodes[static_cast<size_t>(index)];
    const glm::mat4 world = parent * local_matrix(node);
    if (node.mesh >= 0) {
      if (static_cast<size_t>(node.mesh) >= gltf.meshes.size()) return base::fail(kBadHierarchy);
      for (const auto& primitive : gltf.meshes[static_cast<size_t>(node.mesh)].primitives) {
        estimate = std::min(estimate + estimated_bytes(gltf, primitive), kMaxMeshBytes + 1);
        if (estimate > kMaxMeshBytes) return base::fail("model too large", base::ErrorKind::TooLarge);
        emits.emplace_back(&primitive, world);
      }
    }
    for (int child : node.children) {
      if (!valid_node(gltf, child)) return base::fail(kBadHierarchy);
      stack.emplace_back(child, world);
    }
  }

  Model model;
  for (const auto& [primitive, world] : emits) {
    auto mesh = primitive_mesh(gltf, *primitive, world);
    if (!mesh) return base::fail(mesh.error());
    if (*mesh) model.meshes.push_back(std::move(**mesh));
  }
  if (model.meshes.empty()) return base::fail("no triangle meshes");

  // A NaN coordinate fails both comparisons and leaves the bound as it was.
  constexpr float kMax = std::numeric_limits<float>::max();
  model.bounds_min = glm::vec3(kMax);
  model.bounds_max = glm::vec3(-kMax);
  for (const auto& mesh : model.meshes) {
    for (const auto& vertex : mesh.vertices) {
      const glm::vec4 p = mesh.world * glm::vec4(vertex.position, 1.0f);
      for (int i = 0; i < 3; ++i) {
        if (p[i] < model.bounds_min[i]) model.bounds_min[i] = p[i];
        if (p[i] > model.bounds_max[i]) model.bounds_max[i] = p[i];
      }
    }
  }
  return model;
}

}  // namespace pennet_embeds::model
