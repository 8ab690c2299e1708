// A readback backend whose frames finish when a test says so: every submit hands out a fresh completion
// flag that the test sets (Ready or Failed) by hand, and a read gives the bytes captured at submit.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "pennet_embeds/readback.h"

namespace pennet_embeds::testing {

class FakeBackend final : public readback::Backend {
 public:
  // What the test sees and steers; it outlives the ring that owns the backend.
  struct Log {
    std::vector<CompletionFlag> flags;  // one per submit, in order
    std::vector<size_t> buffers;        // the buffer index of each submit
    std::vector<size_t> reads;          // the buffer index of each read
    bool map_fails = false;             // reads fail, as a mapping the driver refuses
    // The frame a submit copies; by default every byte is the submit's number (1, 2, …).
    std::function<std::vector<uint8_t>()> capture;

    void finish(size_t submit, Completion::Status status = Completion::Status::Ready) { flags.at(submit)->set(status); }
  };

  FakeBackend(std::shared_ptr<Log> log, size_t frame_bytes) : log_(std::move(log)), bytes_(frame_bytes) {}

  CompletionFlag submit(size_t index) override {
    auto flag = make_flag();
    log_->flags.push_back(flag);
    log_->buffers.push_back(index);
    contents_[index] =
        log_->capture ? log_->capture() : std::vector<uint8_t>(bytes_, static_cast<uint8_t>(log_->flags.size()));
    return flag;
  }
  void poll(bool) override {}
  bool read(size_t index, std::span<uint8_t> pixels) override {
    log_->reads.push_back(index);
    if (log_->map_fails) return false;
    std::copy_n(contents_[index].begin(), std::min(pixels.size(), contents_[index].size()), pixels.begin());
    return true;
  }

 private:
  std::shared_ptr<Log> log_;
  size_t bytes_;
  std::array<std::vector<uint8_t>, readback::Readback::kBuffers> contents_;
};

}  // namespace pennet_embeds::testing
