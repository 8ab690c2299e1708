// 3D embeds: loading a generated GLB and building its scene (10k and 200k triangles), and one frame of a
// 10k-triangle model into an 800×600 4× multisampled target, beside a bare GL program that issues the same
// draw with the same shaders straight on the context, so the ratio of the two is measured in one run.
// Software rendering (llvmpipe) is slow on few cores; the figures are for comparison, not for tests.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "pennet_embeds/model.h"
#include "pennet_embeds/render.h"
#include "pennet_embeds/render/shader.h"
#include "pennet_embeds/testing/gltf_builder.h"

namespace {

using pennet_embeds::model::Model;
namespace render = pennet_embeds::render;

using pennet_embeds::testing::wavy_grid_glb;

// Ends the process with status 1 when there is no shared GPU, so callers can use the reference
// without a check. Call it before any raw GL call in a benchmark.
gpu::Gpu& device() {
  gpu::Gpu* g = render::shared_gpu();
  if (g == nullptr) {
    std::fprintf(stderr, "model_bench: no GPU\n");
    std::exit(1);
  }
  return *g;
}

void BM_LoadAndBuildScene(benchmark::State& state) {
  // The GLB is generated once, outside the loop, so that only parsing it and building the scene
  // are timed.
  const std::string glb = wavy_grid_glb(static_cast<int>(state.range(0)));
  gpu::Gpu& g = device();
  for (auto _ : state) {
    auto model = Model::from_slice(glb, "");
    render::Scene scene(g, *model);
    // GL calls may only queue work. Waiting here keeps the uploads inside the iteration that
    // issued them.
    glFinish();
    benchmark::DoNotOptimize(scene.triangles());
  }
  state.counters["MB"] = static_cast<double>(glb.size()) / 1e6;
}
BENCHMARK(BM_LoadAndBuildScene)->Arg(10'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// The same frame without our layer: raw buffers, vertex array, framebuffers, uniform blocks and calls.
struct BareFrame {
  // GL object names, 0 until the constructor fills them; the destructor deletes them, so the
  // context must still be current then.
  GLuint program = 0, vao = 0, vbo = 0, ebo = 0, globals = 0, draw = 0;
  GLuint color = 0, depth = 0, msaa = 0, resolve_tex = 0, resolve = 0;
  GLsizei count = 0;
  render::Globals g{};

  // Does all the one-time work, so that frame() issues only what a frame needs. The model must
  // have a mesh at index 0, the only one drawn.
  BareFrame(const Model& model, int w, int h) {
    auto compile = [](GLenum stage, const std::string& src) {
      GLuint s = glCreateShader(stage);
      const char* text = src.c_str();
      glShaderSource(s, 1, &text, nullptr);
      glCompileShader(s);
      return s;
    };
    program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, render::detail::vertex_source()));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, render::detail::fragment_source()));
    glLinkProgram(program);
    // Binding points 0 and 1 must match the indices that frame() passes to glBindBufferBase.
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Globals"), 0);
    glUniformBlockBinding(program, glGetUniformBlockIndex(program, "Draw"), 1);

    const auto& mesh = model.meshes[0];
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // A vertex is 24 bytes: two attributes of three 4-byte floats, the first at offset 0 and the
    // second at offset 12. A change to the vertex layout has to be repeated in the stride and the
    // offset below.
    glBufferData(GL_ARRAY_BUFFER, mesh.vertices.size() * 24, mesh.vertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<void*>(12));
    glGenBuffers(1, &ebo);
    // The vertex array records the element buffer binding, so this bind must come while `vao` is
    // bound. Unbinding `vao` afterwards keeps later element buffer binds from changing it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, mesh.indices.size() * 4, mesh.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    // Counts indices, not triangles: three for each triangle, as glDrawElements expects.
    count = static_cast<GLsizei>(mesh.indices.size());

    // The grid's world matrix is the identity, and so is its normal matrix.
    const render::Draw d{mesh.world, mesh.world, mesh.base_color, {mesh.metallic, mesh.roughness, 0, 0}};
    glGenBuffers(1, &draw);
    glBindBuffer(GL_UNIFORM_BUFFER, draw);
    glBufferData(GL_UNIFORM_BUFFER, sizeof d, &d, GL_STATIC_DRAW);
    glGenBuffers(1, &globals);
    glBindBuffer(GL_UNIFORM_BUFFER, globals);
    // Only reserves the storage; frame() writes `g` into it each time, so that the upload is part
    // of the measured frame.
    glBufferData(GL_UNIFORM_BUFFER, sizeof g, nullptr, GL_DYNAMIC_DRAW);
    // Uses the default camera, as BM_Frame10k does for our scene, so both draw the same view. The
    // cast comes before the division: 800 / 600 gives 1.33, where integers would give 1.
    g = render::globals_for(render::view_for(render::bounding_sphere(model.bounds_min, model.bounds_max),
                                             static_cast<float>(w) / h, render::Camera{}));

    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    // Colour and depth need the same sample count, 4 here, or the framebuffer is incomplete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT32F, w, h);
    glGenFramebuffers(1, &msaa);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // The single-sampled texture that frame() resolves the multisampled colour into.
    glGenTextures(1, &resolve_tex);
    glBindTexture(GL_TEXTURE_2D, resolve_tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &resolve);
    glBindFramebuffer(GL_FRAMEBUFFER, resolve);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolve_tex, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  ~BareFrame() {
    glDeleteFramebuffers(1, &msaa);
    glDeleteFramebuffers(1, &resolve);
    glDeleteTextures(1, &resolve_tex);
    glDeleteRenderbuffers(1, &color);
    glDeleteRenderbuffers(1, &depth);
    GLuint buffers[] = {vbo, ebo, globals, draw};
    glDeleteBuffers(4, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
  }

  // Uploads the globals, draws into the multisampled framebuffer and resolves it. `w` and `h` must
  // be the sizes given to the constructor. It does not wait for the GPU; the caller does that with
  // glFinish.
  void frame(int w, int h) {
    glBindBuffer(GL_UNIFORM_BUFFER, globals);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof g, &g);
    glBindFramebuffer(GL_FRAMEBUFFER, msaa);
    glViewport(0, 0, w, h);
    // Our renderer draws on the same context between two calls, so the state this draw relies on
    // is set again in every frame instead of being assumed.
    glEnable(GL_DEPTH_TEST);
    glClearColor(240 / 255.0f, 240 / 255.0f, 233 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, globals);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, draw);
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msaa);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve);
    // A multisampled source needs source and destination rectangles of the same size. Only colour
    // is resolved, since the depth is not used after the draw.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
};

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Alternates our frame and the bare one, each waited for with glFinish, and reports both and their ratio.
void BM_Frame10k(benchmark::State& state) {
  gpu::Gpu& g = device();
  auto model = Model::from_slice(wavy_grid_glb(10'000), "");
  render::Scene scene(g, *model);
  render::Target target(g, kWidth, kHeight);
  // Declared last, so its GL objects are deleted before the target, the scene and the model go.
  BareFrame bare(*model, kWidth, kHeight);
  using clock = std::chrono::steady_clock;
  double ours = 0, raw = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    scene.encode(g, target, render::Camera{});
    // Without this wait, our unfinished work would be counted in the bare frame's time, which
    // starts at t1.
    glFinish();
    auto t1 = clock::now();
    bare.frame(kWidth, kHeight);
    glFinish();
    auto t2 = clock::now();
    ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
    raw += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["bare_ms"] = raw / n;
  // A ratio of the sums, so the number of iterations cancels out: 30 ms against 20 ms in total
  // gives 1.5. The benchmark's own time covers both frames together; the separate figures are in
  // the counters.
  state.counters["ratio"] = ours / raw;
}
// Runs for at least two seconds, to average the ratio over more frames.
BENCHMARK(BM_Frame10k)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
