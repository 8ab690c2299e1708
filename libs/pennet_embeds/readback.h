// Frame delivery by readback: the finished frame of a `Target` is copied into one of three GPU buffers,
// read on the CPU once the GPU is done with it and handed over as tight BGRA pixels, top row first. The
// ring lets the GPU work ahead while the window keeps showing the last frame delivered; nothing waits for
// the GPU unless asked to.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/clock.h"
#include "gpu/gpu.h"
#include "pennet_embeds/completion.h"
#include "pennet_embeds/render.h"

namespace pennet_embeds::readback {

// Bytes from one row of a readback buffer to the next: 4 × width rounded up to a multiple of 256.
uint32_t row_pitch(uint32_t width);

// A delivered frame: 4 × width × height bytes, rows top to bottom without gaps, each pixel B, G, R, A.
struct Frame {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  float latency = 0;  // milliseconds from submit to the poll that found it finished
};

// The GPU side of a ring: the buffers, the copies into them and what tells that a copy is done. The GL
// backend is the real one; tests give fakes whose flags they set by hand.
class Backend {
 public:
  virtual ~Backend() = default;
  // Queues the copy of the target's finished frame into buffer `index` and answers its completion flag.
  virtual CompletionFlag submit(size_t index) = 0;
  // Looks at the device, waiting for every queued copy when `wait` is set, and sets the flags of the
  // copies that finished (Failed when the device reports the wait itself failed).
  virtual void poll(bool wait) = 0;
  // Copies buffer `index` into `pixels` (tight rows, top first); false when it could not be mapped.
  virtual bool read(size_t index, std::span<uint8_t> pixels) = 0;
};

// Three GL pixel-pack buffers of row pitch × height bytes; a copy is a glReadPixels of the target's
// resolve framebuffer into one of them followed by a fence, and its flag is set when the fence signals.
std::unique_ptr<Backend> gl_backend(gpu::Gpu& gpu, const render::Target& target);

// The ring of three readback buffers of one target size.
class Readback {
 public:
  static constexpr size_t kBuffers = 3;
  enum class State { Free, InFlight };

  Readback(gpu::Gpu& gpu, const render::Target& target, const base::Clock& clock = base::system_clock());
  Readback(std::unique_ptr<Backend> backend, uint32_t width, uint32_t height,
           const base::Clock& clock = base::system_clock());

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  State state(size_t index) const { return buffers_[index].flag ? State::InFlight : State::Free; }
  // The first free buffer in ring order.
  std::optional<size_t> first_free() const;
  bool any_in_flight() const;

  // The scene pass for the target has been recorded: copies it into buffer `index`, which must be free,
  // and marks the buffer in flight.
  void submit(size_t index);

  // Frees every buffer whose copy finished and delivers the newest frame among them that is newer than
  // the last one delivered; an older or failed one is freed without being read.
  std::optional<Frame> poll(bool wait);

 private:
  struct Buffer {
    uint64_t sequence = 0;
    CompletionFlag flag;  // set while in flight
    base::Instant submitted;
  };
  std::unique_ptr<Backend> backend_;
  const base::Clock* clock_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::array<Buffer, kBuffers> buffers_{};
  uint64_t submitted_ = 0;
  uint64_t delivered_ = 0;
};

}  // namespace pennet_embeds::readback
