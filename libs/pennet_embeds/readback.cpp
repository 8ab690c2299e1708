/*
 * Carries rendered frames from the GPU to CPU memory without stalling on each one. `Readback`
 * keeps the bookkeeping (which buffers are in flight, their order and submit times) and reaches
 * the GPU through a `Backend`, which `GlBackend` implements with pixel-pack buffers. A frame goes
 * from `submit`, which queues the copy and stores its flag, to a later `poll`, which lets the
 * backend update the flags, reads out the newest finished frame and frees the finished buffers.
 * Callers choose the index with `first_free` before each `submit`.
 */
#include "pennet_embeds/readback.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/gcc_warnings.h"

namespace pennet_embeds::readback {

uint32_t row_pitch(uint32_t width) {
  // Widened first, since 4 × width no longer fits 32 bits from a width of 2^30 on. A width of 65
  // gives 260 bytes, and (260 + 255) / 256 × 256 = 512.
  const uint64_t bytes = uint64_t{width} * 4;
  const uint64_t pitch = (bytes + 255) / 256 * 256;
  // The cap is the largest multiple of 256 that fits 32 bits, so the cast cannot wrap to a small
  // pitch.
  return static_cast<uint32_t>(std::min<uint64_t>(pitch, std::numeric_limits<uint32_t>::max() / 256 * 256));
}

namespace {

// Keeps the target's framebuffer as a bare GL name and its size as copies, so the target has to
// outlive this object.
class GlBackend final : public Backend {
 public:
  GlBackend(gpu::Gpu& gpu, const render::Target& target)
      : gpu_(&gpu),
        framebuffer_(target.resolve_framebuffer()),
        width_(target.width()),
        height_(target.height()),
        pitch_(row_pitch(target.width())),
        fences_(gl_completions(gpu)) {
    gpu.make_current();
    for (gpu::Buffer& buffer : buffers_) {
      buffer = gpu::make_buffer(GL_PIXEL_PACK_BUFFER, nullptr, size_t{pitch_} * height_, GL_STREAM_READ);
      gpu::label(gpu, GL_BUFFER, buffer.get(), "pennet-3d readback");
    }
    // A pack buffer left bound would make a later glReadPixels, such as the one in
    // `Target::read_bgra`, take its pointer for an offset into that buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  }

  ~GlBackend() override { gpu_->make_current(); }  // the buffers go from the context that made them

  CompletionFlag submit(size_t index) override {
    gpu_->make_current();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[index].get());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL counts the row length in pixels: a pitch of 512 bytes is 128 pixels.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(pitch_ / 4));
    // With a pack buffer bound, the null pointer means offset 0 in it, and the call queues the
    // copy instead of waiting for the pixels.
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // `Target::read_bgra` sets only the alignment and needs a row length of 0 to get tight rows.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Comes after glReadPixels because a fence covers only the commands queued before it.
    return fences_->submit();
  }

  void poll(bool wait) override { fences_->poll(wait); }

  bool read(size_t index, std::span<uint8_t> pixels) override {
    gpu_->make_current();
    const size_t row = size_t{width_} * 4;
    if (pixels.size() < row * height_) return false;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[index].get());
    const auto* mapped = static_cast<const uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(size_t{pitch_} * height_), GL_MAP_READ_BIT));
    if (mapped == nullptr) {
      glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
      return false;
    }
    // GL gives the bottom row first.
    for (uint32_t y = 0; y < height_; ++y) {
      // Copies `row` bytes and steps by the pitch, which drops the padding. With a height of 40,
      // output row 0 comes from buffer row 39.
      std::memcpy(pixels.data() + row * y, mapped + size_t{pitch_} * (height_ - 1 - y), row);
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
  }

 private:
  gpu::Gpu* gpu_;
  GLuint framebuffer_;
  uint32_t width_;
  uint32_t height_;
  uint32_t pitch_;
  std::unique_ptr<Completions> fences_;
  std::array<gpu::Buffer, Readback::kBuffers> buffers_;
};

}  // namespace

std::unique_ptr<Backend> gl_backend(gpu::Gpu& gpu, const render::Target& target) {
  return std::make_unique<GlBackend>(gpu, target);
}

Readback::Readback(gpu::Gpu& gpu, const render::Target& target, const base::Clock& clock)
    : Readback(gl_backend(gpu, target), target.width(), target.height(), clock) {}

// The clock is kept by address and must outlive the ring.
Readback::Readback(std::unique_ptr<Backend> backend, uint32_t width, uint32_t height, const base::Clock& clock)
    : backend_(std::move(backend)), clock_(&clock), width_(width), height_(height) {}

std::optional<size_t> Readback::first_free() const {
  for (size_t i = 0; i < kBuffers; ++i) {
    if (!buffers_[i].flag) return i;
  }
  return std::nullopt;
}

bool Readback::any_in_flight() const {
  return std::any_of(buffers_.begin(), buffers_.end(), [](const Buffer& b) { return b.flag != nullptr; });
}

void Readback::submit(size_t index) {
  Buffer& buffer = buffers_[index];
  buffer.flag = backend_->submit(index);
  // Numbers start at 1, so the first frame already counts as newer than the initial `delivered_`
  // of 0.
  buffer.sequence = ++submitted_;
  buffer.submitted = clock_->now();
}

std::optional<Frame> Readback::poll(bool wait) {
  backend_->poll(wait);
  // Read after the backend's poll, so time spent waiting there is part of the latency.
  const base::Instant now = clock_->now();
  // The finished buffers, newest first: only the newest that can be read is copied out.
  std::array<size_t, kBuffers> finished{};
  size_t count = 0;
  for (size_t i = 0; i < kBuffers; ++i) {
    if (buffers_[i].flag && buffers_[i].flag->finished()) finished[count++] = i;
  }
  // Sorts just the first `count` entries, as the rest are filler zeros. Buffers 0, 1 and 2 with
  // sequences 4, 2 and 3 come out as 0, 2, 1.
  PENNET_GCC12_FALSE_ARRAY_BOUNDS_BEGIN
  std::sort(finished.begin(), finished.begin() + static_cast<std::ptrdiff_t>(count),
            [&](size_t a, size_t b) { return buffers_[a].sequence > buffers_[b].sequence; });
  PENNET_GCC12_FALSE_ARRAY_BOUNDS_END
  std::optional<Frame> frame;
  // Runs on after a frame has been taken, so that the older finished buffers are freed too.
  for (size_t k = 0; k < count; ++k) {
    Buffer& buffer = buffers_[finished[k]];
    // A copy that failed, or could not be mapped, frees its buffer without a frame: left in flight it would
    // be out of use for good, and three of them would stop the viewport.
    if (!frame && buffer.sequence > delivered_ && buffer.flag->status() == Completion::Status::Ready) {
      Frame f{std::vector<uint8_t>(size_t{width_} * height_ * 4), width_, height_, latency_ms(buffer.submitted, now)};
      if (backend_->read(finished[k], f.pixels)) {
        // Moves on only after a successful read: if frame 5 cannot be read, frame 4 still passes
        // the test above and is delivered.
        delivered_ = buffer.sequence;
        frame = std::move(f);
      }
    }
    buffer.flag.reset();
  }
  return frame;
}

}  // namespace pennet_embeds::readback
