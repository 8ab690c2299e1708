// The completion flag of one frame in flight, shared by the ring that submitted it and the GPU side that
// learns when the frame is done. Only the GPU side sets it; only the ring's poll reads it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "base/clock.h"
#include "gpu/gpu.h"

namespace pennet_embeds {

class Completion {
 public:
  enum class Status : uint8_t { Pending, Ready, Failed };

  Status status() const { return status_.load(std::memory_order_acquire); }
  bool finished() const { return status() != Status::Pending; }
  void set(Status status) { status_.store(status, std::memory_order_release); }

 private:
  std::atomic<Status> status_{Status::Pending};
};

using CompletionFlag = std::shared_ptr<Completion>;

inline CompletionFlag make_flag() { return std::make_shared<Completion>(); }

// Where the completion flags of submitted work come from: GL fences, or a test's hand.
class Completions {
 public:
  virtual ~Completions() = default;
  // Submits the work queued so far and answers the flag its completion sets.
  virtual CompletionFlag submit() = 0;
  // Looks at the device, waiting for all submitted work when `wait` is set, and sets the flags of the work
  // that has finished (Failed when the device says the wait itself failed).
  virtual void poll(bool wait) = 0;
};

// A fence behind each submit, flushed so that it is reached without anyone waiting on it.
std::unique_ptr<Completions> gl_completions(gpu::Gpu& gpu);

// Milliseconds from a frame's submit to the poll that found it finished; 0 when the clock reads earlier.
inline float latency_ms(base::Instant submitted, base::Instant now) { return base::millis_between(submitted, now); }

}  // namespace pennet_embeds
