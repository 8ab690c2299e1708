#include "pennet_embeds/model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/temp_dir.h"
#include "pennet_embeds/testing/gltf_builder.h"

namespace pennet_embeds::model {
namespace {

using testing::GltfBuilder;
using json = nlohmann::json;

const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

Model load_ok(const std::string& bytes, const std::string& base = "") {
  auto model = Model::from_slice(bytes, base);
  EXPECT_TRUE(model) << model.error().to_string();
  return model ? std::move(*model) : Model{};
}

std::string load_error(const std::string& bytes, const std::string& base = "") {
  auto model = Model::from_slice(bytes, base);
  EXPECT_FALSE(model) << "loaded, but should not have";
  return model ? "" : model.error().to_string();
}

void expect_vec(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The three ways a buffer reaches the reader: a data: URI, a file beside the document (by absolute path),
// and the BIN chunk of a GLB. Each gives the same triangle with glTF's default material.
TEST(ModelLoad, ReadsBuffersFromDataUriFileAndGlb) {
  GltfBuilder b;
  b.triangles(kTriangle, {0, 1, 2});
  base::TempDir dir;
  b.bin();  // the .bin file holds the builder's buffer as it is
  dir.write("tri.bin", b.bin());
  const std::string gltf_path = dir.write("tri.gltf", b.json_file_uri("tri.bin"));
  const std::string glb_path = dir.write("tri.glb", b.glb());

  std::vector<Model> models;
  models.push_back(load_ok(b.json_data_uri()));
  auto by_path = Model::load(gltf_path);
  ASSERT_TRUE(by_path) << by_path.error().to_string();
  models.push_back(std::move(*by_path));
  auto glb = Model::load(glb_path);
  ASSERT_TRUE(glb) << glb.error().to_string();
  models.push_back(std::move(*glb));

  for (const Model& m : models) {
    ASSERT_EQ(m.meshes.size(), 1u);
    const Mesh& mesh = m.meshes[0];
    EXPECT_THAT(mesh.indices, ::testing::ElementsAre(0u, 1u, 2u));
    ASSERT_EQ(mesh.vertices.size(), 3u);
    expect_vec(mesh.vertices[1].position, {1, 0, 0});
    expect_vec(mesh.vertices[0].normal, {0, 0, 1});  // counter-clockwise seen from +Z
    EXPECT_EQ(mesh.base_color, glm::vec4(1.0f));
    EXPECT_EQ(mesh.metallic, 1.0f);
    EXPECT_EQ(mesh.roughness, 1.0f);
    expect_vec(m.bounds_min, {0, 0, 0});
    expect_vec(m.bounds_max, {1, 1, 0});
  }
}

// A bare file name has the current folder as its base folder: its buffer file is found there.
TEST(ModelLoad, BareFileNameReadsBuffersFromTheCurrentFolder) {
  GltfBuilder b;
  b.triangles(kTriangle, {});
  base::TempDir dir;
  dir.write("tri.bin", b.bin());
  dir.write("tri.gltf", b.json_file_uri("tri.bin"));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  auto model = Model::load("tri.gltf");
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_TRUE(model) << model.error().to_string();
  EXPECT_EQ(model->meshes[0].vertices.size(), 3u);
}

TEST(ModelLoad, MissingFileAndEmptyResults) {
  base::TempDir dir;
  EXPECT_EQ(Model::load(dir.file("nothing.glb")).error().to_string(), "file not found");

  GltfBuilder no_scene;
  no_scene.positions(kTriangle);
  EXPECT_EQ(load_error(no_scene.json_data_uri()), "no scene");

  // Lines and triangle strips are skipped, not converted.
  GltfBuilder lines;
  int p = lines.positions(kTriangle);
  int line_mesh = lines.mesh({{"attributes", {{"POSITION", p}}}, {"mode", 1}});
  int strip_mesh = lines.mesh({{"attributes", {{"POSITION", p}}}, {"mode", 5}});
  lines.scene({lines.node({{"mesh", line_mesh}}), lines.node({{"mesh", strip_mesh}})});
  EXPECT_EQ(load_error(lines.json_data_uri()), "no triangle meshes");
}

// A primitive without indices draws its vertices in order; a trailing one or two indices are kept.
TEST(ModelLoad, IndicesDefaultAndRemainderKept) {
  GltfBuilder plain;
  plain.triangles(kTriangle, {});
  EXPECT_THAT(load_ok(plain.json_data_uri()).meshes[0].indices, ::testing::ElementsAre(0u, 1u, 2u));

  GltfBuilder ragged;
  std::vector<uint16_t> idx = {0, 1, 2, 2};
  int p = ragged.positions(kTriangle);
  ragged.scene(
      {ragged.node({{"mesh", ragged.mesh({{"attributes", {{"POSITION", p}}}, {"indices", ragged.indices16(idx)}})}})});
  Model m = load_ok(ragged.glb());
  EXPECT_THAT(m.meshes[0].indices, ::testing::ElementsAre(0u, 1u, 2u, 2u));
  expect_vec(m.meshes[0].vertices[2].normal, {0, 0, 1});
}

// Face normals of a cube of 8 shared vertices: every face is split along the diagonal through corner 0
// (−1, −1, −1) or corner 7 (1, 1, 1), so those two corners lie in both triangles of each of their three
// faces and get the normalised diagonal. A ninth vertex that no triangle uses gets (0, 1, 0).
TEST(ModelLoad, CubeFaceNormals) {
  std::vector<float> xyz;
  for (int i = 0; i < 8; ++i) {
    xyz.insert(xyz.end(), {i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
  }
  xyz.insert(xyz.end(), {5, 5, 5});
  auto corner = [&](uint32_t i) { return glm::vec3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]); };
  std::vector<uint32_t> idx;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      const uint32_t c = side ? 7 : 0;  // the corner the diagonal runs through
      const uint32_t bit = 1u << axis;
      const uint32_t others = 7u & ~bit;
      const uint32_t d = c ^ others;                    // opposite corner of the face
      const uint32_t e = c ^ (others & (others - 1));   // flip the higher other axis
      const uint32_t f = c ^ (others & ~(others - 1));  // flip the lower other axis
      const glm::vec3 outward = corner(c) * glm::vec3(axis == 0, axis == 1, axis == 2);
      for (auto [u, v] : {std::pair{e, d}, std::pair{d, f}}) {
        if (glm::dot(glm::cross(corner(u) - corner(c), corner(v) - corner(c)), outward) < 0) std::swap(u, v);
        idx.insert(idx.end(), {c, u, v});
      }
    }
  }
  GltfBuilder b;
  b.triangles(xyz, idx);
  Model m = load_ok(b.json_data_uri());
  const auto& v = m.meshes[0].vertices;
  ASSERT_EQ(v.size(), 9u);
  const float k = 1.0f / std::sqrt(3.0f);
  expect_vec(v[0].normal, {-k, -k, -k});
  expect_vec(v[7].normal, {k, k, k});
  for (uint32_t i = 1; i < 7; ++i) {
    EXPECT_NEAR(glm::length(v[i].normal), 1.0f, 1e-5f);
    for (int a = 0; a < 3; ++a) EXPECT_GT(v[i].normal[a] * corner(i)[a], 0.0f) << "corner " << i;
  }
  expect_vec(v[8].normal, {0, 1, 0});
}

// Stored normals are taken as they are, interleaved with positions by byteStride; the vertex count is the
// smaller of the two counts.
TEST(ModelLoad, InterleavedNormalsWithStride) {
  std::vector<float> interleaved = {0, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 2};
  GltfBuilder b;
  int view = b.view(interleaved.data(), interleaved.size() * 4, 24);
  int p = b.accessor(view, 5126, 3, "VEC3");
  int n = b.accessor(view, 5126, 3, "VEC3", {{"byteOffset", 12}});
  b.scene({b.node({{"mesh", b.mesh({{"attributes", {{"POSITION", p}, {"NORMAL", n}}}})}})});
  Model m = load_ok(b.json_data_uri());
  ASSERT_EQ(m.meshes[0].vertices.size(), 3u);
  expect_vec(m.meshes[0].vertices[2].position, {0, 1, 0});
  expect_vec(m.meshes[0].vertices[2].normal, {0, 0, 2});  // not normalised again
}

// Integer components: normalised ones are scaled to −1..1 (the most negative value clamped to −1), others
// taken as they are; 8-bit indices are widened.
TEST(ModelLoad, IntegerComponentsAndSmallIndices) {
  GltfBuilder b;
  // Padded to 4 bytes per element, as glTF aligns vertex attributes.
  std::vector<int16_t> shorts = {-32768, 0, 0, 0, 32767, 0, 0, 0, 0, 16384, 0, 0};
  std::vector<uint8_t> bytes = {0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0};
  std::vector<uint8_t> idx = {0, 1, 2};
  int sv = b.view(shorts.data(), shorts.size() * 2, 8);
  int bv = b.view(bytes.data(), bytes.size(), 4);
  int iv = b.view(idx.data(), idx.size());
  int p = b.accessor(sv, 5122, 3, "VEC3", {{"normalized", true}});
  int q = b.accessor(bv, 5121, 3, "VEC3");
  int i = b.accessor(iv, 5121, 3, "SCALAR");
  int m1 = b.mesh({{"attributes", {{"POSITION", p}}}, {"indices", i}});
  int m2 = b.mesh({{"attributes", {{"POSITION", q}}}, {"indices", i}});
  b.scene({b.node({{"mesh", m2}}), b.node({{"mesh", m1}})});
  Model m = load_ok(b.json_data_uri());
  ASSERT_EQ(m.meshes.size(), 2u);
  expect_vec(m.meshes[0].vertices[0].position, {-1, 0, 0});
  expect_vec(m.meshes[0].vertices[1].position, {1, 0, 0});
  expect_vec(m.meshes[0].vertices[2].position, {0, 16384.0f / 32767.0f, 0});
  expect_vec(m.meshes[1].vertices[1].position, {2, 0, 0});
  expect_vec(m.meshes[1].vertices[2].position, {0, 0, 3});
  EXPECT_THAT(m.meshes[1].indices, ::testing::ElementsAre(0u, 1u, 2u));
}

// Sparse accessors: substituted values over a buffer view, and over zeros when there is no view.
TEST(ModelLoad, SparseAccessors) {
  GltfBuilder b;
  int base = b.view(kTriangle.data(), kTriangle.size() * 4);
  std::vector<uint16_t> which = {2};
  std::vector<float> value = {0, 3, 0};
  int which_view = b.view(which.data(), 2);
  int value_view = b.view(value.data(), 12);
  json sparse = {{"sparse",
                  {{"count", 1},
                   {"indices", {{"bufferView", which_view}, {"componentType", 5123}}},
                   {"values", {{"bufferView", value_view}}}}}};
  int over_view = b.accessor(base, 5126, 3, "VEC3", sparse);
  int over_zero = b.accessor(-1, 5126, 3, "VEC3", sparse);
  int m1 = b.mesh({{"attributes", {{"POSITION", over_view}}}});
  int m2 = b.mesh({{"attributes", {{"POSITION", over_zero}}}});
  b.scene({b.node({{"mesh", m1}}), b.node({{"mesh", m2}})});
  Model m = load_ok(b.glb());
  ASSERT_EQ(m.meshes.size(), 2u);
  // The last root is walked first.
  expect_vec(m.meshes[0].vertices[0].position, {0, 0, 0});
  expect_vec(m.meshes[0].vertices[2].position, {0, 3, 0});
  expect_vec(m.meshes[1].vertices[1].position, {1, 0, 0});
  expect_vec(m.meshes[1].vertices[2].position, {0, 3, 0});
}

// Nodes: parent × local, the node's meshes before its children's, last root first, a shared mesh emitted
// once per node, and the default scene chosen over the first.
TEST(ModelLoad, SceneWalkAndBounds) {
  GltfBuilder b;
  b.doc()["materials"] =
      json::array({{{"pbrMetallicRoughness",
                     {{"baseColorFactor", {1, 0, 0, 1}}, {"metallicFactor", 0.25}, {"roughnessFactor", 0.5}}}}});
  int p = b.positions(kTriangle);
  int mesh = b.mesh({{"attributes", {{"POSITION", p}}}, {"material", 0}});
  int child = b.node({{"mesh", mesh}, {"translation", {0, 5, 0}}});
  int parent = b.node({{"mesh", mesh}, {"translation", {10, 0, 0}}, {"children", {child}}});
  int scaled = b.node({{"mesh", mesh}, {"scale", {2, 2, 2}}});
  b.scene({scaled});
  b.scene({parent});
  b.doc()["scene"] = 1;
  Model m = load_ok(b.json_data_uri());
  ASSERT_EQ(m.meshes.size(), 2u);
  EXPECT_EQ(m.meshes[0].world[3], glm::vec4(10, 0, 0, 1));
  EXPECT_EQ(m.meshes[1].world[3], glm::vec4(10, 5, 0, 1));
  EXPECT_EQ(m.meshes[0].base_color, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(m.meshes[0].metallic, 0.25f);
  EXPECT_EQ(m.meshes[0].roughness, 0.5f);
  expect_vec(m.bounds_min, {10, 0, 0});
  expect_vec(m.bounds_max, {11, 6, 0});

  b.doc().erase("scene");  // no default: the first scene
  Model first = load_ok(b.json_data_uri());
  ASSERT_EQ(first.meshes.size(), 1u);
  expect_vec(first.bounds_max, {2, 2, 0});
}

// The translations of a model's meshes, in the order emitted.
std::vector<glm::vec3> places(const Model& m) {
  std::vector<glm::vec3> out;
  for (const auto& mesh : m.meshes) out.emplace_back(mesh.world[3]);
  return out;
}

// A broken primitive is skipped, or falls back where glTF's rules allow (unreadable indices: the vertices
// in order; unreadable normals: face normals), and the rest of the model is drawn. Each case breaks the
// triangle of node 0 (at the origin); a sound triangle at x = 5 sits beside it.
TEST(ModelLoad, PartialModelsDrawWhatIsSound) {
  struct Case {
    const char* name;
    std::function<void(GltfBuilder&)> edit;
    bool broken_drawn;  // the broken primitive is drawn through a fallback rather than skipped
  };
  const std::vector<Case> cases = {
      {"positions past their view", [](GltfBuilder& b) { b.doc()["accessors"][0]["count"] = 4; }, false},
      {"positions offset past their view", [](GltfBuilder& b) { b.doc()["accessors"][0]["byteOffset"] = 4; }, false},
      {"view past its buffer", [](GltfBuilder& b) { b.doc()["bufferViews"][0]["byteLength"] = 4000; }, false},
      {"stride shorter than an element", [](GltfBuilder& b) { b.doc()["bufferViews"][0]["byteStride"] = 4; }, false},
      {"sparse index past the count",
       [](GltfBuilder& b) {
         std::vector<uint16_t> which = {3};
         int wv = b.view(which.data(), 2);
         int vv = b.view(kTriangle.data(), 12);
         b.doc()["accessors"][0]["sparse"] = {{"count", 1},
                                              {"indices", {{"bufferView", wv}, {"componentType", 5123}}},
                                              {"values", {{"bufferView", vv}}}};
       },
       false},
      {"index past the vertices",
       [](GltfBuilder& b) {
         b.doc()["meshes"][0]["primitives"][0]["indices"] = b.indices({0, 1, 3});
       },
       false},
      {"index past the normals",
       [](GltfBuilder& b) {
         std::vector<float> two = {0, 0, 1, 0, 0, 1};
         b.doc()["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = b.positions(two);
         b.doc()["meshes"][0]["primitives"][0]["indices"] = b.indices({0, 1, 2});
       },
       false},
      {"indices past their view",
       [](GltfBuilder& b) {
         const int i = b.indices({0, 1, 2});
         b.doc()["accessors"][static_cast<size_t>(i)]["count"] = 300;
         b.doc()["meshes"][0]["primitives"][0]["indices"] = i;
       },
       true},
      {"normals past their view",
       [](GltfBuilder& b) {
         const int n = b.positions(kTriangle);
         b.doc()["accessors"][static_cast<size_t>(n)]["byteOffset"] = 8;
         b.doc()["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = n;
       },
       true},
      {"zero-filled normals too many",
       [](GltfBuilder& b) {
         b.doc()["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = b.accessor(-1, 5126, 4000000000u, "VEC3");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GltfBuilder b;
    b.triangles(kTriangle, {});
    c.edit(b);
    const int sound = b.mesh({{"attributes", {{"POSITION", b.positions(kTriangle)}}}});
    b.doc()["scenes"][0]["nodes"].push_back(b.node({{"mesh", sound}, {"translation", {5, 0, 0}}}));
    Model m = load_ok(b.json_data_uri());
    if (c.broken_drawn) {
      ASSERT_EQ(m.meshes.size(), 2u);
      EXPECT_THAT(m.meshes[1].indices, ::testing::ElementsAre(0u, 1u, 2u));
      expect_vec(m.meshes[1].vertices[0].normal, {0, 0, 1});  // from the face
      expect_vec(m.bounds_min, {0, 0, 0});
    } else {
      ASSERT_EQ(m.meshes.size(), 1u);
      expect_vec(m.bounds_min, {5, 0, 0});
    }
    expect_vec(m.meshes[0].world[3], {5, 0, 0});
    expect_vec(m.bounds_max, {6, 1, 0});
  }
}

// Broken node references: a node with two parents is drawn under each, as a shared mesh is; a child link
// that closes a cycle is not followed; nodes and meshes that do not exist are passed over.
TEST(ModelLoad, PartialHierarchies) {
  struct Case {
    const char* name;
    std::function<void(GltfBuilder&)> edit;
    std::vector<glm::vec3> places;  // of the meshes, in the order emitted
  };
  const std::vector<Case> cases = {
      {"node with two parents",
       [](GltfBuilder& b) {
         b.doc()["scenes"][0]["nodes"] = {b.node({{"children", {0}}, {"translation", {10, 0, 0}}}),
                                          b.node({{"children", {0}}, {"translation", {20, 0, 0}}})};
       },
       {{20, 0, 0}, {10, 0, 0}}},
      {"node that is its own child", [](GltfBuilder& b) { b.doc()["nodes"][0]["children"] = {0}; }, {{0, 0, 0}}},
      {"cycle through a second node",
       [](GltfBuilder& b) {
         const int other = b.node({{"children", {0}}, {"mesh", 0}, {"translation", {0, 3, 0}}});
         b.doc()["nodes"][0]["children"] = {other};
       },
       {{0, 0, 0}, {0, 3, 0}}},
      {"child past the end", [](GltfBuilder& b) { b.doc()["nodes"][0]["children"] = {7}; }, {{0, 0, 0}}},
      {"root past the end", [](GltfBuilder& b) { b.doc()["scenes"][0]["nodes"].push_back(9); }, {{0, 0, 0}}},
      {"mesh past the end",
       [](GltfBuilder& b) {
         b.doc()["scenes"][0]["nodes"].push_back(b.node({{"mesh", 4}}));
       },
       {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GltfBuilder b;
    b.triangles(kTriangle, {});
    c.edit(b);
    Model m = load_ok(b.json_data_uri());
    const std::vector<glm::vec3> got = places(m);
    ASSERT_EQ(got.size(), c.places.size());
    for (size_t i = 0; i < got.size(); ++i) expect_vec(got[i], c.places[i]);
  }
}

// What cannot be drawn at all is refused, each with its message: a model whose only primitive is broken
// says why it was skipped.
TEST(ModelLoad, RefusesWhatCannotBeDrawn) {
  struct Case {
    const char* name;
    std::function<void(GltfBuilder&)> edit;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"only primitive past its view", [](GltfBuilder& b) { b.doc()["accessors"][0]["count"] = 4; },
       "no triangle meshes: accessor out of range"},
      {"only primitive with an index past the vertices",
       [](GltfBuilder& b) {
         b.doc()["meshes"][0]["primitives"][0]["indices"] = b.indices({0, 1, 3});
       },
       "no triangle meshes: index out of range"},
      {"only node a dangling root", [](GltfBuilder& b) { b.doc()["scenes"][0]["nodes"] = {3}; }, "no triangle meshes"},
      {"one large mesh named by many nodes",
       [](GltfBuilder& b) {
         // 1M zero vertices (28 MB drawn) in a file of a few hundred bytes, 40 times over.
         b.doc()["accessors"][0].erase("bufferView");
         b.doc()["accessors"][0]["count"] = 1000000;
         for (int i = 0; i < 40; ++i) b.doc()["scenes"][0]["nodes"].push_back(b.node({{"mesh", 0}}));
       },
       "model too large"},
      {"zero-filled positions too many",
       [](GltfBuilder& b) {
         b.doc()["accessors"][0].erase("bufferView");
         b.doc()["accessors"][0]["count"] = 4000000000u;
       },
       "model too large"},
      {"nodes with two parents, forty deep",
       [](GltfBuilder& b) {
         // Each level holds two nodes that both name the two of the level below: 2^40 visits.
         int below_a = 0, below_b = 0;
         for (int level = 0; level < 40; ++level) {
           const int a = b.node({{"children", {below_a, below_b}}});
           const int c = b.node({{"children", {below_a, below_b}}});
           below_a = a;
           below_b = c;
         }
         b.doc()["meshes"][0]["primitives"][0]["mode"] = 1;  // nothing to estimate: only the visits count
         b.doc()["scenes"][0]["nodes"] = {below_a};
       },
       "model too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GltfBuilder b;
    b.triangles(kTriangle, {});
    c.edit(b);
    EXPECT_EQ(load_error(b.json_data_uri()), c.error);
  }
}

// Buffer files are read only from inside the model's folder, whatever the URI says, and never from a FIFO.
// A refused URI is reported as refused, with the reason, even when the file it names exists; a missing
// file inside the folder is still reported missing.
TEST(ModelLoad, BufferUrisStayInsideTheFolder) {
  base::TempDir dir;
  GltfBuilder b;
  b.triangles(kTriangle, {});
  const std::string outside = dir.write("outside.bin", b.bin());
  dir.write("model/inside.bin", b.bin());
  dir.write("model/sub/deeper.bin", b.bin());
  const std::string folder = dir.file("model");
  ASSERT_EQ(mkfifo(dir.file("model/pipe.bin").c_str(), 0600), 0);

  EXPECT_TRUE(Model::from_slice(b.json_file_uri("inside.bin"), folder));
  EXPECT_TRUE(Model::from_slice(b.json_file_uri("sub/deeper.bin"), folder));
  const std::string parent = R"(" is refused: ".." leads out of the model's folder)";
  // ".." is refused even where it would come back inside.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {outside, "the buffer \"" + outside + "\" is refused: absolute paths are not followed"},
      {"../outside.bin", "the buffer \"../outside.bin" + parent},
      {"%2E%2E/outside.bin", "the buffer \"%2E%2E/outside.bin" + parent},
      {"sub/../../outside.bin", "the buffer \"sub/../../outside.bin" + parent},
      {"sub/../inside.bin", "the buffer \"sub/../inside.bin" + parent},
      {"http://127.0.0.1:9/x.bin",
       R"(the buffer "http://127.0.0.1:9/x.bin" is refused: network addresses are not followed)"},
      {"file://" + outside, "the buffer \"file://" + outside + "\" is refused: file: URIs are not followed"},
      {"pipe.bin", "It is not a regular file"},
      {"absent.bin", "File not found"},
  };
  for (const auto& [uri, message] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_THAT(load_error(b.json_file_uri(uri), folder), ::testing::HasSubstr(message));
  }
  // A buffer file longer than its declared length is not taken.
  dir.write("model/long.bin", b.bin() + "tail");
  EXPECT_FALSE(Model::from_slice(b.json_file_uri("long.bin"), folder));
}

// A buffer file that is a symbolic link is followed only while it stays inside the model's folder, as
// the sheet reader does with its CSV files.
TEST(ModelLoad, LinksLeadingOutOfTheFolderAreRefused) {
  base::TempDir dir;
  GltfBuilder b;
  b.triangles(kTriangle, {});
  dir.write("elsewhere/outside.bin", b.bin());
  dir.write("model/data/inside.bin", b.bin());
  const std::string folder = dir.file("model");
  ASSERT_EQ(symlink("../elsewhere/outside.bin", dir.file("model/buf.bin").c_str()), 0);
  ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("model/linked").c_str()), 0);
  ASSERT_EQ(symlink("data/inside.bin", dir.file("model/near.bin").c_str()), 0);
  ASSERT_EQ(symlink(".", dir.file("model/self").c_str()), 0);

  EXPECT_EQ(load_error(b.json_file_uri("buf.bin"), folder),
            R"(the buffer "buf.bin" is refused: the file lies outside the model's folder)");
  EXPECT_EQ(load_error(b.json_file_uri("linked/outside.bin"), folder),
            R"(the buffer "linked/outside.bin" is refused: the file lies outside the model's folder)");
  // Links that stay inside are followed.
  EXPECT_EQ(load_ok(b.json_file_uri("near.bin"), folder).meshes.size(), 1u);
  EXPECT_EQ(load_ok(b.json_file_uri("self/data/inside.bin"), folder).meshes.size(), 1u);
  // A model file opened through a linked folder reads its buffers beside it.
  dir.write("model/tri.gltf", b.json_file_uri("data/inside.bin"));
  ASSERT_EQ(symlink(folder.c_str(), dir.file("alias").c_str()), 0);
  EXPECT_TRUE(Model::load(dir.file("alias/tri.gltf")));
}

// A GLB container whose header names another version is refused, whatever it holds.
TEST(ModelLoad, RefusesOtherContainerVersions) {
  GltfBuilder b;
  b.triangles(kTriangle, {});
  std::string glb = b.glb();
  EXPECT_TRUE(Model::from_slice(glb, ""));
  for (uint32_t version : {1u, 3u}) {
    std::memcpy(glb.data() + 4, &version, 4);
    EXPECT_EQ(load_error(glb), "the GLB container is version " + std::to_string(version) + "; only version 2 is read");
  }
}

// A model file past the size limit is refused from its metadata, with the loader's own message, before
// any of it is read (the sparse file would read as 256 MiB of zeros).
TEST(ModelLoad, OversizedFileRefusedBeforeReading) {
  base::TempDir dir;
  const std::string path = dir.write("huge.glb", "glTF");
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxModelBytes + 1)), 0);
  auto model = Model::load(path);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.error().to_string(), "the model's files are larger than 256 MiB");
  EXPECT_EQ(model.error().kind(), base::ErrorKind::TooLarge);
}

// Every model of the shared glTF collection does what its index says: loads, fails, or either, and never
// reads outside its data (the sanitizers watch).
TEST(ModelLoad, SharedCollection) {
  const std::string root = std::string(PENNET_TESTDATA) + "/gltf/";
  std::ifstream index(root + "index.tsv");
  ASSERT_TRUE(index) << "missing " << root << "index.tsv";
  std::string line;
  std::getline(index, line);  // header
  int checked = 0;
  while (std::getline(index, line)) {
    std::istringstream fields(line);
    std::string path, spec, expect;
    std::getline(fields, path, '\t');
    std::getline(fields, spec, '\t');
    std::getline(fields, expect, '\t');
    if (expect != "load" && expect != "error" && expect != "either") continue;
    SCOPED_TRACE(path);
    auto model = Model::load(root + path);
    if (expect == "load") {
      ASSERT_TRUE(model) << model.error().to_string();
      EXPECT_FALSE(model->meshes.empty());
      for (const auto& mesh : model->meshes) {
        for (uint32_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
      }
    } else if (expect == "error") {
      EXPECT_FALSE(model);
    }
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace pennet_embeds::model
