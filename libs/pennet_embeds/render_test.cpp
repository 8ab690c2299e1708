#include "pennet_embeds/render.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <glm/gtc/matrix_transform.hpp>

#include "base/log.h"
#include "pennet_embeds/render/shader.h"
#include "pennet_embeds/testing/gl_calls.h"
#include "pennet_embeds/testing/gltf_builder.h"
#include "pennet_embeds/testing/gpu_test.h"

namespace pennet_embeds::render {
namespace {

constexpr float kPi = 3.14159265358979f;

float degrees(float radians) { return radians * 180.0f / kPi; }

// The angle between the view's axis and the bounding sphere's silhouette, seen from the eye.
float angular_radius(const Sphere& s, const View& v) { return degrees(std::asin(s.radius / v.distance)); }

glm::vec3 clip_to_ndc(const glm::vec4& c) { return glm::vec3(c) / c.w; }

TEST(Camera, PointModelGetsTheSmallestRadius) {
  Sphere s = bounding_sphere({1, 2, 3}, {1, 2, 3});
  EXPECT_EQ(s.radius, 0.001f);
  EXPECT_EQ(s.centre, glm::vec3(1, 2, 3));
  View v = view_for(s, 1.0f, Camera{0.0f, 0.0f, 0.8f});
  EXPECT_NEAR(v.distance, 0.001f / 0.30070579f * 0.8f, 1e-9f);
  EXPECT_GT(v.near, 0.0f);
  EXPECT_LT(v.near, v.far);
}

// At zoom 1 the bounding sphere fills the 35° view from top to bottom; at the initial zoom 0.8 its
// angular radius is about 22.1°, so it overfills the view.
TEST(Camera, ZoomFramesTheBoundingSphere) {
  const Sphere s{{0.5f, -1.0f, 2.0f}, 3.0f};
  View one = view_for(s, 1.5f, Camera{0.3f, 0.2f, 1.0f});
  EXPECT_NEAR(angular_radius(s, one), 17.5f, 1e-3f);
  // The silhouette's top: the tangent from the eye meets the plane through the centre at d·tan θ above it.
  const glm::vec3 up(glm::inverse(one.view) * glm::vec4(0, 1, 0, 0));
  const float height = one.distance * std::tan(std::asin(s.radius / one.distance));
  const glm::mat4 vp = globals_for(one).view_proj;
  EXPECT_NEAR(clip_to_ndc(vp * glm::vec4(s.centre + up * height, 1)).y, 1.0f, 1e-4f);
  EXPECT_NEAR(clip_to_ndc(vp * glm::vec4(s.centre - up * height, 1)).y, -1.0f, 1e-4f);
  // The centre lies in the middle of the view, between near and far (depth 0..1).
  const glm::vec3 centre = clip_to_ndc(vp * glm::vec4(s.centre, 1));
  EXPECT_NEAR(centre.x, 0.0f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.0f, 1e-5f);
  EXPECT_GT(centre.z, 0.0f);
  EXPECT_LT(centre.z, 1.0f);

  View initial = view_for(s, 1.5f, Camera{});
  EXPECT_NEAR(angular_radius(s, initial), 22.08f, 0.05f);
}

TEST(Camera, YawAndPitchOrbitTheCentre) {
  const Sphere s{{0, 0, 0}, 1.0f};
  View front = view_for(s, 1.0f, Camera{0.0f, 0.0f, 1.0f});
  // Looking along −Z with +Y up: the eye on +Z, a point above the centre lands above it on screen.
  EXPECT_NEAR(front.eye.x, 0.0f, 1e-6f);
  EXPECT_GT(front.eye.z, 0.0f);
  const glm::mat4 vp = globals_for(front).view_proj;
  EXPECT_GT(clip_to_ndc(vp * glm::vec4(0, 0.5f, 0, 1)).y, 0.0f);
  EXPECT_GT(clip_to_ndc(vp * glm::vec4(0.5f, 0, 0, 1)).x, 0.0f);  // +X to the right

  View down = view_for(s, 1.0f, Camera{0.0f, 1.5f, 1.0f});
  const glm::vec3 forward = glm::normalize(s.centre - down.eye);
  EXPECT_LT(forward.y, -0.99f);
  EXPECT_NEAR(glm::length(down.light), 1.0f, 1e-6f);
  EXPECT_GT(down.light.y, 0.0f);

  // Bounds left at ±FLT_MAX (every coordinate NaN) give an infinite radius; distance − 1.5 r is then NaN
  // and near takes the other operand.
  const float big = std::numeric_limits<float>::max();
  const Sphere huge = bounding_sphere(glm::vec3(big), glm::vec3(-big));
  EXPECT_TRUE(std::isinf(huge.radius));
  View far_away = view_for(huge, 1.0f, Camera{});
  EXPECT_TRUE(std::isinf(far_away.near));
}

TEST(Camera, UniformBlockBytes) {
  View v = view_for(Sphere{{1, 2, 3}, 2.0f}, 2.0f, Camera{});
  Globals g = globals_for(v);
  unsigned char bytes[sizeof(Globals)];
  std::memcpy(bytes, &g, sizeof g);
  float at64[4], at80[4], at0[16];
  std::memcpy(at0, bytes, 64);
  std::memcpy(at64, bytes + 64, 16);
  std::memcpy(at80, bytes + 80, 16);
  const glm::mat4 vp = v.projection * v.view;
  EXPECT_EQ(at0[1], vp[0][1]);   // column-major: column 0, row 1
  EXPECT_EQ(at0[14], vp[3][2]);  // column 3 holds the translation
  EXPECT_EQ(at64[0], v.eye.x);
  EXPECT_EQ(at64[3], 1.0f);
  EXPECT_EQ(at80[1], v.light.y);
  EXPECT_EQ(at80[3], 0.0f);
  // The projection maps near to depth 0 and far to depth 1.
  const float zn = v.projection[2][2] * -v.near + v.projection[3][2];
  const float zf = v.projection[2][2] * -v.far + v.projection[3][2];
  EXPECT_NEAR(zn / v.near, 0.0f, 1e-5f);
  EXPECT_NEAR(zf / v.far, 1.0f, 1e-5f);
}

// The normal matrix is the inverse-transpose; a singular world matrix gets its cofactor matrix, finite and
// pointing the normals the same way.
TEST(Camera, NormalMatrix) {
  glm::mat4 world = glm::rotate(glm::scale(glm::translate(glm::mat4(1), {1, 2, 3}), {2, 3, 4}), 0.7f, {0, 1, 1});
  glm::mat4 n = normal_matrix(world);
  glm::mat4 expected = glm::transpose(glm::inverse(world));
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(n[c][r], expected[c][r], 1e-5f);
  }

  glm::mat4 flat = glm::scale(glm::mat4(1), {2, 0, 1});
  glm::mat4 nf = normal_matrix(flat);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(nf[c][r]));
  }
  const glm::vec3 up(nf * glm::vec4(0, 1, 0, 0));
  EXPECT_GT(up.y, 0.0f);
  EXPECT_NEAR(up.x, 0.0f, 1e-6f);
  EXPECT_NEAR(up.z, 0.0f, 1e-6f);
}

class Render : public testing::GpuTest {
 protected:
  static model::Model load(const testing::GltfBuilder& b) {
    auto m = model::Model::from_slice(b.glb(), "");
    EXPECT_TRUE(m) << m.error().to_string();
    return m ? std::move(*m) : model::Model{};
  }

  // Renders and reads back; every GL call of the frame must have been accepted.
  std::vector<uint8_t> render(const model::Model& m, uint32_t w, uint32_t h, Camera camera) {
    Scene scene(*gpu_, m);
    Target target(*gpu_, w, h);
    scene.encode(*gpu_, target, camera);
    auto bytes = target.read_bgra(*gpu_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return bytes;
  }

  static std::array<uint8_t, 4> pixel(const std::vector<uint8_t>& bgra, uint32_t w, uint32_t x, uint32_t y) {
    const size_t at = (size_t{y} * w + x) * 4;
    return {bgra[at], bgra[at + 1], bgra[at + 2], bgra[at + 3]};
  }
};

const std::array<uint8_t, 4> kClear = {233, 240, 240, 255};  // B, G, R, A of (240, 240, 233)

testing::GltfBuilder unit_cube() {
  std::vector<float> xyz;
  for (int i = 0; i < 8; ++i) {
    xyz.insert(xyz.end(), {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  }
  testing::GltfBuilder b;
  b.triangles(xyz, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                    2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5});
  return b;
}

TEST_F(Render, TinyTargetAndClearColour) {
  testing::GltfBuilder b;
  b.triangles({0, 0, 0, 0.1f, 0, 0, 0, 0.1f, 0}, {});
  auto tiny = render(load(b), 2, 2, Camera{});
  EXPECT_EQ(tiny.size(), 16u);

  // A small triangle in the middle of a larger view leaves the corners at the clear colour.
  auto big = render(load(b), 32, 24, Camera{0, 0, 4.0f});
  EXPECT_EQ(pixel(big, 32, 0, 0), kClear);
  EXPECT_EQ(pixel(big, 32, 31, 23), kClear);
}

TEST_F(Render, CubeFromTheFrontIsCentredAndSymmetric) {
  const uint32_t w = 64, h = 48;
  auto image = render(load(unit_cube()), w, h, Camera{0, 0, 1.0f});
  const auto centre = pixel(image, w, w / 2, h / 2);
  EXPECT_NE(centre, kClear);
  EXPECT_EQ(centre[3], 255);
  int covered = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w / 2; ++x) {
      const auto left = pixel(image, w, x, y);
      const auto right = pixel(image, w, w - 1 - x, y);
      // The same pixels are covered on both sides (the light, off to one side, shades them apart).
      ASSERT_EQ(left == kClear, right == kClear) << x << "," << y;
      covered += left != kClear;
    }
  }
  EXPECT_GT(covered, 100);
}

// A triangle seen from its back is lit as if its normal pointed at the viewer: it looks like the same
// triangle seen from the front.
TEST_F(Render, BackFacesAreLitTowardsTheViewer) {
  auto triangle = [](bool facing) {
    // Counter-clockwise from +Z when facing, with the normal that winding gives; reversed otherwise.
    std::vector<float> xyz = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    std::vector<uint32_t> idx = facing ? std::vector<uint32_t>{0, 1, 2} : std::vector<uint32_t>{0, 2, 1};
    testing::GltfBuilder b;
    b.triangles(xyz, idx);
    return b;
  };
  auto front = render(load(triangle(true)), 16, 16, Camera{0, 0, 1.0f});
  auto back = render(load(triangle(false)), 16, 16, Camera{0, 0, 1.0f});
  const auto f = pixel(front, 16, 8, 8);
  const auto k = pixel(back, 16, 8, 8);
  EXPECT_NE(f, kClear);
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(f[c], k[c], 1);
}

TEST_F(Render, SceneCountsAndSkipsEmptyMeshes) {
  auto m = load(unit_cube());
  m.meshes.push_back(model::Mesh{});  // nothing to bind
  Scene scene(*gpu_, m);
  EXPECT_EQ(scene.mesh_count(), 1u);
  EXPECT_EQ(scene.triangles(), 12u);
  EXPECT_NEAR(scene.sphere().radius, std::sqrt(3.0f) / 2, 1e-6f);
  Target target(*gpu_, 8, 8);
  scene.encode(*gpu_, target, Camera{});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The scene's program carries the label "pennet-3d" as the driver keeps it; each frame's pass is one debug
// group "pennet-3d", and the multisampled colour and depth are discarded after they are resolved, inside
// it, while the resolved frame keeps the picture.
TEST_F(Render, PassIsLabelledAndDiscardsItsMultisampledAttachments) {
  if (!gpu_->has_debug_labels() || !gpu_->can_invalidate()) GTEST_SKIP() << "the driver has no KHR_debug";
  GLchar text[64] = {};
  GLsizei length = 0;
  glGetObjectLabel(GL_PROGRAM, detail::pbr_lite_program(*gpu_), sizeof text, &length, text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "pennet-3d");

  Scene scene(*gpu_, load(unit_cube()));
  Target target(*gpu_, 32, 32);
  std::vector<std::string> calls;
  {
    testing::GlCalls recorder;
    scene.encode(*gpu_, target, Camera{0, 0, 1.0f});
    calls = recorder.calls;
  }
  const std::string discard = "invalidate " + std::to_string(GL_READ_FRAMEBUFFER) + " " +
                              std::to_string(GL_COLOR_ATTACHMENT0) + " " + std::to_string(GL_DEPTH_ATTACHMENT);
  EXPECT_EQ(calls, (std::vector<std::string>{"push pennet-3d", discard, "pop"}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto frame = target.read_bgra(*gpu_);
  EXPECT_NE(pixel(frame, 32, 16, 16), kClear) << "the resolved frame survives the discard";
}

// The slot opens the GPU once and logs it once; a failure is logged with its causes.
TEST(GpuSlot, OpensOnceAndLogs) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_pattern("%v");
  base::log::install(base::log::Filter::parse("warn,pennet_embeds::render=info"), sink);
  std::unique_ptr<gpu::Gpu> fresh = init_gpu();
  if (fresh == nullptr && out.str().find("libEGL.so.1 is not installed") != std::string::npos) {
    GTEST_SKIP() << out.str();
  }
  ASSERT_NE(fresh, nullptr) << out.str();
  EXPECT_EQ(out.str(), "3D on \"" + fresh->name() + "\"\n");
  EXPECT_EQ(shared_gpu(), shared_gpu());

  out.str("");
  base::Error failure("no GPU adapter");
  failure.caused_by("eglInitialize failed with EGL_NOT_INITIALIZED");
  EXPECT_EQ(report_gpu(base::fail(failure)), nullptr);
  EXPECT_EQ(out.str(), "3D disabled: no GPU adapter: eglInitialize failed with EGL_NOT_INITIALIZED\n");

  // Success is news only when information is let through.
  base::log::install(base::log::Filter::parse("warn"), sink);
  out.str("");
  EXPECT_NE(report_gpu(std::move(fresh)), nullptr);
  EXPECT_EQ(out.str(), "");
  // The stream goes with this test: later log lines go to standard error again.
  base::log::install(base::log::Filter::parse("warn"), std::make_shared<spdlog::sinks::stderr_sink_mt>());
}

}  // namespace
}  // namespace pennet_embeds::render
