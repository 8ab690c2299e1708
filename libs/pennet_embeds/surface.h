// Frame delivery through pixel-buffer surfaces: the finished frame is converted on the GPU into NV12
// (bi-planar YCbCr 4:2:0, full-range BT.601) written into a ring of four pixel buffers that the window
// composites without a copy through the CPU. The pixel buffers themselves are CoreVideo/IOSurface objects
// that only macOS has; they reach the ring through a small port (`PixelBufferPort`), and everything else
// lives here: the conversion passes, the slot ring's state machine, and `Surfaces`, which joins them.
// This build has no port (`platform_port` fails with "not a Metal device"), so viewports deliver their
// frames by readback; a macOS build supplies the port (see gpu/gpu.h for the list).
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

// One NV12 image the conversion writes: its luma plane (R8, the full size) and chroma plane (RG8, red Cb
// and green Cr, half of each side), each behind a GL framebuffer. The ring's pixel buffers are these; the
// window holds a reference to the one it shows.
class PixelBuffer {
 public:
  virtual ~PixelBuffer() = default;
  virtual Nv12Size size() const = 0;
  virtual GLuint luma_framebuffer() const = 0;
  virtual GLuint chroma_framebuffer() const = 0;
};
using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// The two planes as plain GL textures, shared with nobody: the conversion's tests, and a port's stand-in.
class Planes final : public PixelBuffer {
 public:
  Planes(gpu::Gpu& gpu, Nv12Size size);
  ~Planes() override { gpu_->make_current(); }
  Planes(Planes&&) = default;
  Planes& operator=(Planes&&) = default;

  Nv12Size size() const override { return size_; }
  GLuint luma_framebuffer() const override { return luma_fbo_.get(); }
  GLuint chroma_framebuffer() const override { return chroma_fbo_.get(); }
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
// Queues both passes, each in a debug group "pennet-3d nv12"; whoever submits the frame flushes them.
void convert(gpu::Gpu& gpu, const render::Target& target, const PixelBuffer& image);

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

// What the surface ring needs of the platform: pixel buffers the window can composite. On macOS: '420f'
// CoreVideo pixel buffers over IOSurfaces whose two planes are GL textures behind framebuffers. The rest
// (the conversion, the submits and their fences, the slots) is the ring's own.
class PixelBufferPort {
 public:
  virtual ~PixelBufferPort() = default;
  // One pixel buffer of `size`, or why none can be made ("CVPixelBufferCreate failed: -6662", ...).
  virtual base::Result<PixelBufferRef> make(Nv12Size size) = 0;
};

// This platform's port. Fails with "not a Metal device" on every device of this build.
base::Result<std::unique_ptr<PixelBufferPort>> platform_port(gpu::Gpu& gpu);

// The ring of four pixel buffers of one target size, with the slot ring that says which may be rendered
// into, which are in flight and which one the window shows.
class Surfaces {
 public:
  static constexpr size_t kSlots = SlotRing::kSlots;
  using State = SlotRing::State;

  // Over the platform's port: fails as `platform_port` does.
  static base::Result<std::unique_ptr<Surfaces>> create(gpu::Gpu& gpu, const render::Target& target);
  // Over a given port: makes the four pixel buffers of the target's NV12 size; the first failure releases
  // those made so far and is the error. Submits are finished by GL fences unless `completions` says
  // otherwise (tests finish them by hand). The target must outlive the ring.
  static base::Result<std::unique_ptr<Surfaces>> create(gpu::Gpu& gpu, const render::Target& target,
                                                        std::unique_ptr<PixelBufferPort> port,
                                                        std::unique_ptr<Completions> completions = nullptr,
                                                        const base::Clock& clock = base::system_clock());

  Nv12Size size() const { return size_; }
  State state(size_t slot) const { return ring_.state(slot); }
  std::optional<size_t> first_free() const { return ring_.first_free(); }
  // Some slot is in flight or retired: the viewport asks for another frame.
  bool busy() const { return ring_.busy(); }

  // The scene pass for the target is queued: converts the frame into the pixel buffer of `slot`, which
  // must be free, submits, and marks the slot in flight with the next sequence number, its completion
  // flag and the time.
  void submit(size_t slot);

  struct Polled {
    PixelBufferRef on_show;  // the pixel buffer on show (one more reference, the caller's), or none
    bool fresh = false;      // a newer frame became the one on show in this poll
    float latency = 0;       // that frame's milliseconds from submit to this poll; only when fresh
  };
  // Polls the device without waiting, frees the retired slots and shows the newest finished frame that
  // is newer than the one on show (see SlotRing::poll).
  Polled poll();

 private:
  Surfaces(gpu::Gpu& gpu, const render::Target& target, std::unique_ptr<PixelBufferPort> port,
           std::unique_ptr<Completions> completions, Nv12Size size, const base::Clock& clock);

  gpu::Gpu* gpu_;
  const render::Target* target_;
  std::unique_ptr<PixelBufferPort> port_;
  std::unique_ptr<Completions> completions_;
  Nv12Size size_;
  std::array<PixelBufferRef, kSlots> buffers_;
  SlotRing ring_;
};

}  // namespace pennet_embeds::surface
