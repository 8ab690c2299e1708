#include "pennet_embeds/model.h"

#include <cmath>
#include <limits>
#include <set>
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
constexpr const char* kIndexOutOfRange = "index out of range";
constexpr const char* kTooLarge = "the model's files are larger than 256 MiB";
// Node visits of one scene walk: a node with several parents is visited once under each, and chains of
// such nodes could otherwise multiply the visits beyond any file's size.
constexpr uint64_t kMaxNodeVisits = 1u << 20;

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

// One primitive as a mesh, or why it is skipped: not triangles, no usable positions, or data that does not
// fit together. A skipped primitive leaves the rest of the model to be drawn.
tl::expected<Mesh, std::string> primitive_mesh(const tinygltf::Model& gltf, const tinygltf::Primitive& primitive,
                                               const glm::mat4& world) {
  if (primitive.mode != TINYGLTF_MODE_TRIANGLES) return tl::unexpected(std::string());
  auto position_attr = primitive.attributes.find("POSITION");
  if (position_attr == primitive.attributes.end()) return tl::unexpected(std::string());
  auto positions = detail::read_vec3(gltf, position_attr->second);
  if (!positions) {
    return tl::unexpected(std::string(positions.error() == Fault::OutOfRange ? kOutOfRange : ""));
  }
  const size_t n = positions->size();

  // Indices that cannot be read (wrong type, or outside their buffer) give the vertices in order.
  std::vector<uint32_t> indices;
  auto read_indices = primitive.indices >= 0 ? detail::read_indices(gltf, primitive.indices)
                                             : detail::Read<uint32_t>(tl::unexpected(Fault::Unreadable));
  if (read_indices) {
    indices = std::move(*read_indices);
  } else {
    indices.resize(n);
    for (size_t i = 0; i < n; ++i) indices[i] = static_cast<uint32_t>(i);
  }

  // Normals that cannot be read are computed from the faces.
  std::optional<std::vector<glm::vec3>> normals;
  auto normal_attr = primitive.attributes.find("NORMAL");
  if (normal_attr != primitive.attributes.end()) {
    if (auto read = detail::read_vec3(gltf, normal_attr->second)) normals = std::move(*read);
  }
  // An index past the vertices would be read outside them, by the face normals here and by the draw later.
  const size_t vertex_count = normals ? std::min(n, normals->size()) : n;
  for (uint32_t index : indices) {
    if (index >= vertex_count) return tl::unexpected(std::string(kIndexOutOfRange));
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
  return mesh;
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

// How the scene walk will go, found by one depth-first pass over the nodes reached from the roots: the
// child links that close a cycle (child position k of node i, as i × 2^32 + k), which the walk leaves out
// so that it ends, and the number of node visits it will make (capped just past kMaxNodeVisits), since a
// node with several parents is visited once under each.
struct WalkPlan {
  std::set<uint64_t> cycle_links;
  uint64_t visits = 0;
};

WalkPlan plan_walk(const tinygltf::Model& gltf, const std::vector<int>& roots) {
  constexpr uint64_t kCap = kMaxNodeVisits + 1;
  enum class Mark : uint8_t { New, Open, Done };
  std::vector<Mark> mark(gltf.nodes.size(), Mark::New);
  std::vector<uint64_t> visits(gltf.nodes.size(), 0);  // of the node's subtree, once it is Done
  WalkPlan plan;
  std::vector<std::pair<size_t, size_t>> stack;  // node, next child position
  for (int root : roots) {
    if (!valid_node(gltf, root)) continue;
    if (mark[static_cast<size_t>(root)] == Mark::New) {
      mark[static_cast<size_t>(root)] = Mark::Open;
      stack.emplace_back(static_cast<size_t>(root), 0);
    }
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      const auto& children = gltf.nodes[node].children;
      if (next == children.size()) {
        // Every child that is followed is done by now: count the subtree.
        uint64_t count = 1;
        for (size_t k = 0; k < children.size(); ++k) {
          if (!valid_node(gltf, children[k]) || plan.cycle_links.count((uint64_t{node} << 32) | k) != 0) continue;
          count = std::min(count + visits[static_cast<size_t>(children[k])], kCap);
        }
        visits[node] = count;
        mark[node] = Mark::Done;
        stack.pop_back();
        continue;
      }
      const size_t k = next++;
      const int child = children[k];
      if (!valid_node(gltf, child)) continue;
      const auto c = static_cast<size_t>(child);
      if (mark[c] == Mark::Open) {
        plan.cycle_links.insert((uint64_t{node} << 32) | k);
      } else if (mark[c] == Mark::New) {
        mark[c] = Mark::Open;
        stack.emplace_back(c, 0);
      }
    }
    plan.visits = std::min(plan.visits + visits[static_cast<size_t>(root)], kCap);
  }
  return plan;
}

}  // namespace

base::Result<Model> Model::load(std::string_view path) {
  // The size is known before anything is read: a file past the limit is refused unread.
  auto meta = base::fs::metadata(path);
  if (!meta && meta.error().kind() == base::ErrorKind::NotFound) {
    return base::fail("file not found", base::ErrorKind::NotFound);
  }
  if (meta && meta->size > kMaxModelBytes) return base::fail(kTooLarge, base::ErrorKind::TooLarge);
  auto bytes = base::fs::read_file(path, kMaxModelBytes);
  if (!bytes) {
    if (bytes.error().kind() == base::ErrorKind::NotFound)
      return base::fail("file not found", base::ErrorKind::NotFound);
    if (bytes.error().kind() == base::ErrorKind::TooLarge) return base::fail(kTooLarge, base::ErrorKind::TooLarge);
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
  if (bytes.size() > kMaxModelBytes) return base::fail(kTooLarge, base::ErrorKind::TooLarge);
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

  // Depth first, last root first, a node's meshes before its children's. A node with two parents is
  // visited under each, like a mesh shared by two nodes; references to nodes or meshes that do not exist
  // are passed over, and a child link that would close a cycle is not followed. The walk only lists what
  // to emit, so the total is known (and refused when too large) before any data is read.
  const WalkPlan plan = plan_walk(gltf, scene.nodes);
  if (plan.visits > kMaxNodeVisits) return base::fail("model too large", base::ErrorKind::TooLarge);
  std::vector<std::pair<const tinygltf::Primitive*, glm::mat4>> emits;
  uint64_t estimate = 0;
  std::vector<std::pair<int, glm::mat4>> stack;
  for (int root : scene.nodes) {
    if (valid_node(gltf, root)) stack.emplace_back(root, glm::mat4(1.0f));
  }
  while (!stack.empty()) {
    auto [index, parent] = stack.back();
    stack.pop_back();
    const auto& node = gltf.nodes[static_cast<size_t>(index)];
    const glm::mat4 world = parent * local_matrix(node);
    if (node.mesh >= 0 && static_cast<size_t>(node.mesh) < gltf.meshes.size()) {
      for (const auto& primitive : gltf.meshes[static_cast<size_t>(node.mesh)].primitives) {
        estimate = std::min(estimate + estimated_bytes(gltf, primitive), kMaxMeshBytes + 1);
        if (estimate > kMaxMeshBytes) return base::fail("model too large", base::ErrorKind::TooLarge);
        emits.emplace_back(&primitive, world);
      }
    }
    for (size_t k = 0; k < node.children.size(); ++k) {
      const int child = node.children[k];
      if (!valid_node(gltf, child) || plan.cycle_links.count((uint64_t(index) << 32) | k) != 0) continue;
      stack.emplace_back(child, world);
    }
  }

  // A model of which nothing can be drawn says why its first broken primitive was skipped.
  Model model;
  std::string skipped;
  for (const auto& [primitive, world] : emits) {
    auto mesh = primitive_mesh(gltf, *primitive, world);
    if (mesh) {
      model.meshes.push_back(std::move(*mesh));
    } else if (skipped.empty()) {
      skipped = mesh.error();
    }
  }
  if (model.meshes.empty()) {
    base::Error error("no triangle meshes");
    if (!skipped.empty()) error.caused_by(skipped);
    return base::fail(std::move(error));
  }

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
