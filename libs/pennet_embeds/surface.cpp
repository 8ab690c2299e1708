/*
 * Converts the rendered RGB frame to two-plane NV12 on the GPU and passes finished frames on
 * through a fixed ring of buffers. Surfaces::submit() draws both planes into one slot's buffer and
 * gives the ring a completion flag; Surfaces::poll() later picks the newest finished frame. A slot
 * goes from Free to InFlight, Shown, Retired and back to Free, skipping Shown when its frame
 * failed or was overtaken. Planes offers the two planes as ordinary GL textures that can be read
 * back.
 */
#include "pennet_embeds/surface.h"

#include <algorithm>
#include <string>

#include "base/log.h"

namespace pennet_embeds::surface {

// Clears the lowest bit of each side, since one chroma sample covers a 2×2 block: 641×481 becomes
// 640×480. A side of 1 becomes 0, and convert() then draws nothing.
Nv12Size nv12_size(uint32_t target_width, uint32_t target_height) { return {target_width & ~1u, target_height & ~1u}; }

namespace {

// The positions come from gl_VertexID alone, so no vertex buffer is bound. In clip space the
// corners are (-1, -1), (3, -1) and (-1, 3), and the viewport cuts the triangle down to the plane.
constexpr const char* kVertex = R"(#version 330 core
// One triangle that covers the whole target: (0, 0), (2, 0), (0, 2) in texture units.
void main() {
  vec2 u = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(u * 2.0 - 1.0, 0.0, 1.0);
}
)";

// What both fragment passes declare: the frame texture (unit 0), their output and the BT.601 luma weights.
constexpr const char* kFragmentHeader = R"(#version 330 core
uniform sampler2D frame;
out vec4 out_color;
const vec3 LUMA = vec3(0.299, 0.587, 0.114);
)";

// Reads the texel at the fragment's own position, unfiltered, so luma maps one to one onto the
// frame. When the target has an odd side, its last row or column is never read.
constexpr const char* kLuma = R"(
void main() {
  vec3 rgb = texelFetch(frame, ivec2(gl_FragCoord.xy), 0).rgb;
  out_color = vec4(dot(rgb, LUMA), 0.0, 0.0, 1.0);
}
)";

// Averages the 2×2 block under each chroma pixel: pixel (3, 1) reads texels 6 to 7 across and 2 to
// 3 up. The divisors scale each difference to ±0.5 at full range: pure blue has y = 0.114, so Cb
// is 0.886 / 1.772 + 0.5 = 1, while any grey gives 0.5 for both.
constexpr const char* kChroma = R"(
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy) * 2;
  vec3 c = (texelFetch(frame, p, 0).rgb + texelFetch(frame, p + ivec2(1, 0), 0).rgb +
            texelFetch(frame, p + ivec2(0, 1), 0).rgb + texelFetch(frame, p + ivec2(1, 1), 0).rgb) * 0.25;
  float y = dot(c, LUMA);
  out_color = vec4((c.b - y) / 1.772 + 0.5, (c.r - y) / 1.402 + 0.5, 0.0, 1.0);
}
)";

// The two programs and the empty vertex array a core context needs to draw without vertex buffers.
struct Passes {
  gpu::Program luma;
  gpu::Program chroma;
  gpu::VertexArray vao;
};

// Sets both programs or neither, so convert() needs to test only luma.
Passes build_passes() {
  Passes p;
  auto luma = gpu::make_program(kVertex, std::string(kFragmentHeader) + kLuma);
  auto chroma = gpu::make_program(kVertex, std::string(kFragmentHeader) + kChroma);
  if (!luma || !chroma) {
    base::log::get("pennet_embeds::surface")
        ->error("could not build the NV12 conversion: {}", (!luma ? luma.error() : chroma.error()).to_string());
    return p;
  }
  p.luma = std::move(*luma);
  p.chroma = std::move(*chroma);
  GLuint vao = 0;
  glGenVertexArrays(1, &vao);
  p.vao = gpu::VertexArray(vao);
  return p;
}

gpu::Texture plane_texture(const gpu::Gpu& gpu, GLenum format, GLenum layout, uint32_t width, uint32_t height) {
  gpu::Texture texture = gpu::make_texture(format, width, height, layout, GL_UNSIGNED_BYTE);
  gpu::label(gpu, GL_TEXTURE, texture.get(), "pennet-3d nv12 plane");
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

gpu::Framebuffer framebuffer_over(GLuint texture) {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  glBindFramebuffer(GL_FRAMEBUFFER, id);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return gpu::Framebuffer(id);
}

// Reads one plane as tightly packed bytes, in GL's row order, bottom row first.
std::vector<uint8_t> read_plane(GLuint framebuffer, GLenum layout, size_t channels, uint32_t width, uint32_t height) {
  std::vector<uint8_t> bytes(size_t{width} * height * channels);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // With GL's default alignment of 4, a luma row 6 pixels wide would be padded to 8 bytes and the
  // read would run past the end of the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), layout, GL_UNSIGNED_BYTE, bytes.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return bytes;
}

// Draws one plane. The frame texture and the vertex array must already be bound, as convert() does
// once for both passes.
void pass(const gpu::Gpu& gpu, GLuint program, GLuint framebuffer, uint32_t width, uint32_t height) {
  const gpu::DebugGroup group(gpu, "pennet-3d nv12");
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace

Planes::Planes(gpu::Gpu& gpu, Nv12Size size) : gpu_(&gpu), size_(size) {
  // GL objects are created in the current context, so this device's must be current first.
  gpu.make_current();
  luma_ = plane_texture(gpu, GL_R8, GL_RED, size.width, size.height);
  chroma_ = plane_texture(gpu, GL_RG8, GL_RG, size.chroma_width(), size.chroma_height());
  luma_fbo_ = framebuffer_over(luma_.get());
  chroma_fbo_ = framebuffer_over(chroma_.get());
}

std::vector<uint8_t> Planes::read_luma() const {
  gpu_->make_current();
  return read_plane(luma_fbo_.get(), GL_RED, 1, size_.width, size_.height);
}

std::vector<uint8_t> Planes::read_chroma() const {
  gpu_->make_current();
  return read_plane(chroma_fbo_.get(), GL_RG, 2, size_.chroma_width(), size_.chroma_height());
}

// Fills both planes of the image from the target's resolved texture. It only issues the GL
// commands and does not wait for them; the caller needs a completion to know when the planes are
// ready.
void convert(gpu::Gpu& gpu, const render::Target& target, const PixelBuffer& image) {
  const Passes& passes = gpu.cached<Passes>("pennet_embeds::surface::nv12", [&] {
    Passes made = build_passes();
    gpu::label(gpu, GL_PROGRAM, made.luma.get(), "luma");
    gpu::label(gpu, GL_PROGRAM, made.chroma.get(), "chroma");
    return made;
  });
  // Without programs, or with a size rounded down to nothing, the image is left untouched.
  if (!passes.luma || image.size().width == 0 || image.size().height == 0) return;
  gpu.make_current();
  // State left on by earlier drawing could reject, blend or mask fragments, and the planes must
  // receive every value exactly as the shader computed it.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, target.resolve_texture());
  glBindVertexArray(passes.vao.get());
  const Nv12Size size = image.size();
  pass(gpu, passes.luma.get(), image.luma_framebuffer(), size.width, size.height);
  pass(gpu, passes.chroma.get(), image.chroma_framebuffer(), size.chroma_width(), size.chroma_height());
  glUseProgram(0);
  glBindVertexArray(0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

std::optional<size_t> SlotRing::first_free() const {
  for (size_t i = 0; i < kSlots; ++i) {
    if (slots_[i].state == State::Free) return i;
  }
  return std::nullopt;
}

// Tells whether further polls can still change a slot: one in flight may finish, and a retired one
// needs the next poll to become Free. A slot on show does not count.
bool SlotRing::busy() const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [](const Slot& s) { return s.state == State::InFlight || s.state == State::Retired; });
}

// The sequence number rises with each submission, so poll() can order frames by age whichever
// slots they occupy.
void SlotRing::submitted(size_t index, CompletionFlag flag) {
  Slot& slot = slots_[index];
  slot.flag = std::move(flag);
  slot.sequence = ++submitted_;
  slot.state = State::InFlight;
  slot.submitted = clock_->now();
}

SlotRing::Polled SlotRing::poll() {
  // Only slots retired by an earlier call are freed here, before any are retired below. A buffer
  // just taken off show is thus not reused until at least the next poll.
  for (Slot& slot : slots_) {
    if (slot.state == State::Retired) slot.state = State::Free;
  }
  const base::Instant now = clock_->now();
  Polled out;
  std::optional<size_t> newest;
  // Finds the newest ready frame that is later than the one on show. If 3 is on show and 4 and 5
  // are both ready, 5 is chosen and 4 is retired further down.
  for (size_t i = 0; i < kSlots; ++i) {
    const Slot& s = slots_[i];
    if (s.state != State::InFlight || s.flag->status() != Completion::Status::Ready || s.sequence <= shown_) continue;
    if (!newest || s.sequence > slots_[*newest].sequence) newest = i;
  }
  if (newest) {
    // The old frame must leave Shown before the new one enters it, so that at most one slot is on
    // show.
    for (Slot& slot : slots_) {
      if (slot.state == State::Shown) slot.state = State::Retired;
    }
    Slot& found = slots_[*newest];
    found.state = State::Shown;
    found.flag.reset();
    // Must be updated before the loop below, which uses it to recognise overtaken frames.
    shown_ = found.sequence;
    out.fresh = true;
    // Measured up to this poll, not to the moment the GPU finished, so it includes the wait
    // between polls.
    out.latency = latency_ms(found.submitted, now);
  }
  // A finished frame that is not newer than the one on show will never be shown, and one whose work
  // failed has nothing to show: both are retired now. Left in flight they would hold their slots for
  // good, and with every slot held so the viewport would stall.
  for (Slot& slot : slots_) {
    if (slot.state != State::InFlight || !slot.flag->finished()) continue;
    if (slot.sequence <= shown_ || slot.flag->status() == Completion::Status::Failed) {
      slot.state = State::Retired;
      slot.flag.reset();
    }
  }
  // The slot on show is reported even when nothing new arrived; fresh tells the two cases apart.
  for (size_t i = 0; i < kSlots; ++i) {
    if (slots_[i].state == State::Shown) out.shown = i;
  }
  return out;
}

base::Result<std::unique_ptr<PixelBufferPort>> platform_port(gpu::Gpu&) {
  // The pixel buffers are CoreVideo/IOSurface objects that the window composites; this build has neither.
  return base::fail("not a Metal device");
}

// Keeps pointers to the device and the target, so both must outlive this object. Without
// completions from the caller it uses the GL ones.
Surfaces::Surfaces(gpu::Gpu& gpu, const render::Target& target, std::unique_ptr<PixelBufferPort> port,
                   std::unique_ptr<Completions> completions, Nv12Size size, const base::Clock& clock)
    : gpu_(&gpu),
      target_(&target),
      port_(std::move(port)),
      completions_(completions ? std::move(completions) : gl_completions(gpu)),
      size_(size),
      ring_(clock) {}

// Uses the platform's own port and passes its error on; the overload below takes a port from the
// caller.
base::Result<std::unique_ptr<Surfaces>> Surfaces::create(gpu::Gpu& gpu, const render::Target& target) {
  auto port = platform_port(gpu);
  if (!port) return base::fail(port.error());
  return create(gpu, target, std::move(*port));
}

base::Result<std::unique_ptr<Surfaces>> Surfaces::create(gpu::Gpu& gpu, const render::Target& target,
                                                         std::unique_ptr<PixelBufferPort> port,
                                                         std::unique_ptr<Completions> completions,
                                                         const base::Clock& clock) {
  const Nv12Size size = nv12_size(target.width(), target.height());
  std::unique_ptr<Surfaces> surfaces(new Surfaces(gpu, target, std::move(port), std::move(completions), size, clock));
  for (PixelBufferRef& buffer : surfaces->buffers_) {
    auto made = surfaces->port_->make(size);
    if (!made) return base::fail(made.error());  // the buffers made so far go with `surfaces`
    buffer = std::move(*made);
  }
  return surfaces;
}

// The slot should be Free, because the conversion draws straight into its buffer. The completion
// is submitted after the conversion so that it covers those commands.
void Surfaces::submit(size_t slot) {
  convert(*gpu_, *target_, *buffers_[slot]);
  ring_.submitted(slot, completions_->submit());
}

Surfaces::Polled Surfaces::poll() {
  // Completions are polled first, so that the ring reads their latest status.
  completions_->poll(false);
  const SlotRing::Polled polled = ring_.poll();
  Polled out;
  if (polled.shown) out.on_show = buffers_[*polled.shown];
  out.fresh = polled.fresh;
  out.latency = polled.latency;
  return out;
}

}  // namespace pennet_embeds::surface
