/*
 * Opens the GPU device and draws a model with OpenGL into an offscreen target. `Target` allocates
 * the framebuffers for one size, and `Scene` uploads a model's meshes once, when it is built. For
 * each frame `Scene::encode` rewrites the camera block, draws into the target's multisampled
 * framebuffer and resolves the colour into its single-sample texture. `Target::read_bgra`, or a
 * readback through the resolve framebuffer, then takes the pixels from there.
 */
#include "pennet_embeds/render.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/quote.h"
#include "pennet_embeds/render/shader.h"

namespace pennet_embeds::render {

namespace {

constexpr const char* kTarget = "pennet_embeds::render";
// An upper limit: `Target` goes lower when the driver supports fewer samples.
constexpr GLsizei kSamples = 4;

// Leaves the new framebuffer bound, and the attachment calls that follow in `Target` depend on
// that.
gpu::Framebuffer framebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  glBindFramebuffer(GL_FRAMEBUFFER, id);
  return gpu::Framebuffer(id);
}

}  // namespace

std::unique_ptr<gpu::Gpu> init_gpu() { return report_gpu(gpu::Gpu::create()); }

// Hands the device on to the caller, or turns an error into a null pointer after logging it, so
// callers test for null and see no error value.
std::unique_ptr<gpu::Gpu> report_gpu(base::Result<std::unique_ptr<gpu::Gpu>> device) {
  auto log = base::log::get(kTarget);
  if (!device) {
    log->error("3D disabled: {}", device.error().to_string());
    return nullptr;
  }
  // The level is checked first so that the name is not fetched and quoted for a message nobody
  // will see.
  if (log->should_log(spdlog::level::info)) log->info("3D on {}", base::quoted((*device)->name()));
  return std::move(*device);
}

// The static is initialised once even when several threads make the first call together. A failed
// start stores null, which every later call gets back.
gpu::Gpu* shared_gpu() {
  // Never destroyed: the device lives until the process ends, past every static that might use it.
  static gpu::Gpu* const slot = init_gpu().release();
  return slot;
}

Target::Target(gpu::Gpu& gpu, uint32_t width, uint32_t height)
    : gpu_(&gpu), width_(std::max(width, 1u)), height_(std::max(height, 1u)) {
  gpu.make_current();
  GLint max_samples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
  // A driver limit of 8 gives 4 samples, a limit of 2 gives 2, and a reported 0 is raised to 1.
  const GLsizei samples = std::min<GLsizei>(kSamples, std::max(max_samples, 1));

  resolve_ = gpu::make_texture(GL_RGBA8, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE);
  // GL's default minifying filter expects mipmaps, and a texture with only its base level cannot
  // be sampled through it. The call acts on the bound texture, so it must come before the unbind
  // below.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  resolve_fbo_ = framebuffer();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolve_.get(), 0);

  // Colour and depth share one sample count, without which the framebuffer would be incomplete.
  // The colour format and size match the resolve texture for the blit in `Scene::encode`.
  color_ = gpu::make_renderbuffer(GL_RGBA8, samples, width_, height_);
  depth_ = gpu::make_renderbuffer(GL_DEPTH_COMPONENT32F, samples, width_, height_);
  msaa_fbo_ = framebuffer();
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_.get());
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_.get());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
}

// Reads straight into client memory, so it blocks until the queued drawing of the frame is done.
// It expects no pixel-pack buffer to be bound and a pack row length of 0.
std::vector<uint8_t> Target::read_bgra(gpu::Gpu& gpu) const {
  gpu.make_current();
  const size_t row = size_t{width_} * 4;
  std::vector<uint8_t> bottom_up(row * height_);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, resolve_fbo_.get());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA, GL_UNSIGNED_BYTE,
               bottom_up.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  std::vector<uint8_t> top_down(bottom_up.size());
  for (uint32_t y = 0; y < height_; ++y) {
    // Turns the image over: with a height of 40, row 0 of the result is row 39 as GL gave it.
    std::memcpy(top_down.data() + row * y, bottom_up.data() + row * (height_ - 1 - y), row);
  }
  return top_down;
}

Scene::Scene(gpu::Gpu& gpu, const model::Model& model) : gpu_(&gpu) {
  gpu.make_current();
  program_ = detail::pbr_lite_program(gpu);
  // Only reserves the space; `encode` fills it before each draw.
  globals_ = gpu::make_buffer(GL_UNIFORM_BUFFER, nullptr, sizeof(Globals), GL_DYNAMIC_DRAW);
  for (const model::Mesh& mesh : model.meshes) {
    if (mesh.vertices.empty() || mesh.indices.empty()) continue;
    MeshObjects objects;
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    objects.vao = gpu::VertexArray(vao);
    // Bound before the attribute and index setup, because the vertex array records those calls.
    glBindVertexArray(vao);
    objects.vertices = gpu::make_buffer(GL_ARRAY_BUFFER, mesh.vertices.data(),
                                        mesh.vertices.size() * sizeof(model::Vertex), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // Also records which array buffer is bound at this moment, so the vertex buffer has to be made
    // first.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(model::Vertex),
                          reinterpret_cast<const void*>(offsetof(model::Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(model::Vertex),
                          reinterpret_cast<const void*>(offsetof(model::Vertex, normal)));
    // Bound while the vertex array is, so the array keeps it.
    objects.indices = gpu::make_buffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.data(),
                                       mesh.indices.size() * sizeof(uint32_t), GL_STATIC_DRAW);
    // Unbound before the next mesh, whose index buffer would otherwise replace the one recorded
    // here.
    glBindVertexArray(0);

    const Draw draw{mesh.world, normal_matrix(mesh.world), mesh.base_color,
                    glm::vec4(mesh.metallic, mesh.roughness, 0.0f, 0.0f)};
    objects.draw = gpu::make_buffer(GL_UNIFORM_BUFFER, &draw, sizeof draw, GL_STATIC_DRAW);
    objects.index_count = static_cast<GLsizei>(mesh.indices.size());
    // Whole triangles only: 7 indices count as 2, just as GL_TRIANGLES ignores an incomplete last
    // one.
    triangles_ += mesh.indices.size() / 3;
    meshes_.push_back(std::move(objects));
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  sphere_ = bounding_sphere(model.bounds_min, model.bounds_max);
}

void Scene::encode(gpu::Gpu& gpu, Target& target, const Camera& camera) {
  gpu.make_current();
  // `Target` raises both sides to at least 1, so this never divides by zero.
  const float aspect = static_cast<float>(target.width_) / static_cast<float>(target.height_);
  const Globals globals = globals_for(view_for(sphere_, aspect, camera));
  glBindBuffer(GL_UNIFORM_BUFFER, globals_.get());
  // GL keeps command order, so draws already queued for an earlier frame still see the earlier
  // camera.
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof globals, &globals);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);

  const auto w = static_cast<GLint>(target.width_);
  const auto h = static_cast<GLint>(target.height_);
  const gpu::DebugGroup pass(gpu, "pennet-3d");
  glBindFramebuffer(GL_FRAMEBUFFER, target.msaa_fbo_.get());
  glViewport(0, 0, w, h);
  // The context's state may have been changed by other code, so all that the pass depends on is
  // set here. The scissor test and the colour and depth masks also limit glClear, and therefore
  // come before it.
  glDisable(GL_CULL_FACE);  // back faces are drawn, lit as facing the viewer
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(240.0f / 255.0f, 240.0f / 255.0f, 233.0f / 255.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Without a program the meshes are skipped, but the cleared background is still resolved, so the
  // target holds a plain frame and not an old one.
  if (program_ != 0) {
    glUseProgram(program_);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, globals_.get());
    for (const MeshObjects& mesh : meshes_) {
      glBindBufferBase(GL_UNIFORM_BUFFER, 1, mesh.draw.get());
      glBindVertexArray(mesh.vao.get());
      // The null pointer is offset 0 in the index buffer that the vertex array recorded.
      glDrawElements(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    glUseProgram(0);
  }

  // Only the resolved image is kept: the multisampled colour and depth are discarded once resolved.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.msaa_fbo_.get());
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.resolve_fbo_.get());
  // Blitting from a multisampled to a single-sample framebuffer averages the samples, and GL
  // requires both rectangles to have the same size for it.
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Has to follow the blit, which still reads the colour samples; the multisampled framebuffer is
  // the one bound for reading here.
  gpu::discard(gpu, GL_READ_FRAMEBUFFER, {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT});
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace pennet_embeds::render
