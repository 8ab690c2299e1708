// Frame delivery through pixel-buffer surfaces: the finished frame is converted on the GPU into NV12
// (bi-planar YCbCr 4:2:0, full-range BT.601) written into a ring of four pixel buffers that the window
// composites without a copy through the CPU. The pixel buffers themselves are CoreVideo/IOSurface objects
// that only macOS has, and their wrapping is not part of this build; what is portable lives here: the
// conversion passes, the planes they write, and the slot ring's state machine. `Surfaces::create` fails
// on every device of this build, and viewports then deliver their frames by readback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "gpu/gpu.h"
#include "pennet_embeds/completion.h"
#include "pennet_embeds/render.h"

namespace pennet_embeds::surface {

// The size of the pixel buffers for a target: each side with its lowest bit cleared, so the chroma plane
// (half of each side) covers the luma plane exactly. The target's last odd column or row is not converted.
struct Nv12Size {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t chroma_width() const { return width / 2; }
  uint32_t chroma_height() const { return height / 2; }
  friend bool operator==(const Nv12Size&, const Nv12Size&) = default;
};
Nv12Size nv12_size(uint32_t target_width, uint32_t target_height);

// The two planes of one NV12 image as GL textures with framebuffers over them: luma R8 of the full size,
// chroma RG8 (red Cb, green Cr) of half of each side.
class Planes {
 public:
  Planes(gpu::Gpu& gpu, Nv12Size size);
  ~Planes() { gpu_->make_current(); }
  Planes(Planes&&) = default;
  Planes& operator=(Planes&&) = default;

  Nv12Size size() const { return size_; }
  GLuint luma_framebuffer() const { return luma_fbo_.get(); }
  GLuint chroma_framebuffer() const { return chroma_fbo_.get(); }
  // The planes' bytes, rows in GL order (as the frame texture's), for tests: one byte a luma texel and
  // two (Cb, Cr) a chroma texel.
  std::vector<uint8_t> read_luma() const;
  std::vector<uint8_t> read_chroma() const;

 private:
  gpu::Gpu* gpu_;
  Nv12Size size_;
  gpu::Texture luma_;
  gpu::Texture chroma_;
  gpu::Framebuffer luma_fbo_;
  gpu::Framebuffer chroma_fbo_;
};

// The conversion: a full-screen triangle per plane that fetches the target's resolved texels without a
// sampler. Luma Y = dot(rgb, (0.299, 0.587, 0.114)); chroma averages each 2 × 2 block and writes
// ((b − Y) / 1.772 + 0.5, (r − Y) / 1.402 + 0.5). The frame's values are taken as stored (gamma-encoded).
// Queues both passes; whoever submits the frame flushes them.
void convert(gpu::Gpu& gpu, const render::Target& target, const Planes& planes);

// The state machine of the ring of four slots. A slot is Free, InFlight (with its sequence, completion
// flag and submit time), Shown (the frame the window shows; at most one) or Retired (superseded; free at
// the next poll).
class SlotRing {
 public:
  static constexpr size_t kSlots = 4;
  enum class State { Free, InFlight, Shown, Retired };

  explicit SlotRing(const base::Clock& clock = base::system_clock()) : clock_(&clock) {}

  State state(size_t index) const { return slots_[index].state; }
  std::optional<size_t> first_free() const;
  // Some slot is in flight or retired: another poll has work to do.
  bool busy() const;

  // Work for the free slot `index` has been submitted; `flag` is set when it is done.
  void submitted(size_t index, CompletionFlag flag);

  struct Polled {
    std::optional<size_t> shown;  // the slot on show after the poll
    bool fresh = false;           // a newer frame became the one on show in this poll
    float latency = 0;            // that frame's milliseconds from submit to this poll; only when fresh
  };
  // Retired slots become free; the newest finished frame newer than the one on show becomes Shown, and
  // the slot shown before and every finished frame it supersedes become Retired.
  Polled poll();

 private:
  struct Slot {
    State state = State::Free;
    uint64_t sequence = 0;
    CompletionFlag flag;
    base::Instant submitted;
  };
  const base::Clock* clock_;
  std::array<Slot, kSlots> slots_{};
  uint64_t submitted_ = 0;
  uint64_t shown_ = 0;
};

// The ring of pixel buffers of one target size.
class Surfaces {
 public:
  // Fails with "not a Metal device" on a device that cannot share pixel buffers with the window: every
  // device of this build.
  static base::Result<std::unique_ptr<Surfaces>> create(gpu::Gpu& gpu, const render::Target& target);

 private:
  Surfaces() = default;
};

}  // namespace pennet_embeds::surface
