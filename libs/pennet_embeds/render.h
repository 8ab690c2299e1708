// The scene renderer: the process's GPU slot, the GPU objects of one model (`Scene`) and of one viewport
// size (`Target`), and the orbit camera that frames a model. A frame is drawn 4× multisampled with depth
// and resolved into a single-sample RGBA8 texture that the frame delivery reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "base/error.h"
#include "gpu/gpu.h"
#include "pennet_embeds/model.h"

namespace pennet_embeds::render {

// The orbit camera of a viewport: yaw and pitch in radians, and a zoom factor (1: the model's bounding
// sphere just fills the view's height; smaller comes closer).
struct Camera {
  float yaw = 0.6f;
  float pitch = 0.45f;
  float zoom = 0.8f;
};

// The per-frame uniform block, std140, binding 0.
struct Globals {
  glm::mat4 view_proj;  // projection × view
  glm::vec4 eye;        // camera position, w = 1
  glm::vec4 light;      // unit direction towards the key light, w = 0
};
static_assert(sizeof(Globals) == 96);
static_assert(offsetof(Globals, view_proj) == 0 && offsetof(Globals, eye) == 64 && offsetof(Globals, light) == 80);

// The per-mesh uniform block, std140, binding 1; written once when the scene is built.
struct Draw {
  glm::mat4 model;   // the mesh's world matrix
  glm::mat4 normal;  // inverse-transpose of the world matrix (see normal_matrix)
  glm::vec4 color;   // base colour factor
  glm::vec4 pbr;     // metallic, roughness, 0, 0
};
static_assert(sizeof(Draw) == 160);
static_assert(offsetof(Draw, model) == 0 && offsetof(Draw, normal) == 64 && offsetof(Draw, color) == 128 &&
              offsetof(Draw, pbr) == 144);

// The sphere the camera frames: the middle of the bounds and half their diagonal, at least 0.001.
struct Sphere {
  glm::vec3 centre{0.0f};
  float radius = 0.001f;
};
Sphere bounding_sphere(glm::vec3 bounds_min, glm::vec3 bounds_max);

// Where the camera of one frame stands and what it sees.
struct View {
  glm::mat4 projection{1.0f};  // right-handed, 35° vertical field of view, depth 0 at near and 1 at far
  glm::mat4 view{1.0f};        // look-at from the eye to the centre, world up +Y
  glm::vec3 eye{0.0f};
  glm::vec3 light{0.0f, 1.0f, 0.0f};
  float distance = 0.0f;
  float near = 0.0f;
  float far = 0.0f;
};
View view_for(const Sphere& sphere, float aspect, const Camera& camera);
Globals globals_for(const View& view);

// The transpose of the inverse of `world`; for a singular matrix (a zero scale), whose inverse does not
// exist, its cofactor matrix, which is finite and points normals the same way wherever the inverse does.
glm::mat4 normal_matrix(const glm::mat4& world);

// Opens the GPU and logs the outcome under pennet_embeds::render: "3D on {}" with the adapter's name
// quoted (info), or "3D disabled: {:#}" (error). Nothing when it fails.
std::unique_ptr<gpu::Gpu> init_gpu();
// The logging half of init_gpu, for a device already asked for.
std::unique_ptr<gpu::Gpu> report_gpu(base::Result<std::unique_ptr<gpu::Gpu>> device);

// The process's GPU slot: made by init_gpu on the first call, the same outcome on every later one; a
// failure is never retried. Lives until the process ends.
gpu::Gpu* shared_gpu();

// The textures one viewport renders into at its size in device pixels: a 4× multisampled RGBA8 colour
// and 32-bit float depth renderbuffer, and the single-sample RGBA8 texture they are resolved into.
class Target {
 public:
  // A size of 0 is taken as 1: GL has no empty renderbuffers.
  Target(gpu::Gpu& gpu, uint32_t width, uint32_t height);
  ~Target() { gpu_->make_current(); }  // the objects go from the context that made them
  Target(Target&&) = default;
  Target& operator=(Target&&) = default;

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // The finished frame: a texture, and a framebuffer that reads it.
  GLuint resolve_texture() const { return resolve_.get(); }
  GLuint resolve_framebuffer() const { return resolve_fbo_.get(); }

  // The finished frame's bytes in B, G, R, A order, rows top first (GL gives them bottom first).
  std::vector<uint8_t> read_bgra(gpu::Gpu& gpu) const;

 private:
  friend class Scene;
  gpu::Gpu* gpu_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  gpu::Texture resolve_;
  gpu::Framebuffer resolve_fbo_;
  gpu::Renderbuffer color_;
  gpu::Renderbuffer depth_;
  gpu::Framebuffer msaa_fbo_;
};

// The GPU objects of one model: per mesh a vertex array, vertex and index buffers and its `Draw` block;
// one `Globals` block rewritten each frame; the shader program is shared by every scene of the device.
class Scene {
 public:
  // Uploads the model. Meshes without vertices or indices are left out, since there is nothing to draw.
  Scene(gpu::Gpu& gpu, const model::Model& model);
  ~Scene() { gpu_->make_current(); }  // the objects go from the context that made them
  Scene(Scene&&) = default;
  Scene& operator=(Scene&&) = default;

  // Draws one frame of the model, seen by `camera`, into the target and resolves it. The GL commands are
  // queued, not waited for: whoever reads the frame synchronises with the read.
  void encode(gpu::Gpu& gpu, Target& target, const Camera& camera);

  const Sphere& sphere() const { return sphere_; }
  uint64_t triangles() const { return triangles_; }
  size_t mesh_count() const { return meshes_.size(); }

 private:
  struct MeshObjects {
    gpu::VertexArray vao;
    gpu::Buffer vertices;
    gpu::Buffer indices;
    gpu::Buffer draw;
    GLsizei index_count = 0;
  };
  gpu::Gpu* gpu_;
  GLuint program_ = 0;  // owned by the device's cache
  gpu::Buffer globals_;
  std::vector<MeshObjects> meshes_;
  Sphere sphere_;
  uint64_t triangles_ = 0;
};

}  // namespace pennet_embeds::render
