// A pixel-buffer port for tests on any platform, whose pixel buffers are plain GL planes, and completions
// that finish when the test sets the flags they handed out.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "pennet_embeds/surface.h"

namespace pennet_embeds::testing {

class FakePort final : public surface::PixelBufferPort {
 public:
  // What the test sees and steers; it outlives the ring that owns the port.
  struct Log {
    std::vector<CompletionFlag> flags;                         // one per submit (of FakeCompletions), in order
    std::vector<std::weak_ptr<surface::PixelBuffer>> buffers;  // every buffer made, in order
    std::vector<surface::Nv12Size> sizes;                      // the size each make asked for
    int polls = 0;
    std::optional<size_t> fail_at;  // this make fails, as CoreVideo can
  };

  FakePort(gpu::Gpu& gpu, std::shared_ptr<Log> log) : gpu_(&gpu), log_(std::move(log)) {}

  base::Result<surface::PixelBufferRef> make(surface::Nv12Size size) override {
    log_->sizes.push_back(size);
    if (log_->fail_at == log_->sizes.size() - 1) return base::fail("CVPixelBufferCreate failed: -6662");
    auto buffer = std::make_shared<surface::Planes>(*gpu_, size);
    log_->buffers.push_back(buffer);
    return buffer;
  }

 private:
  gpu::Gpu* gpu_;
  std::shared_ptr<Log> log_;
};

class FakeCompletions final : public Completions {
 public:
  explicit FakeCompletions(std::shared_ptr<FakePort::Log> log) : log_(std::move(log)) {}
  CompletionFlag submit() override {
    log_->flags.push_back(make_flag());
    return log_->flags.back();
  }
  void poll(bool) override { ++log_->polls; }

 private:
  std::shared_ptr<FakePort::Log> log_;
};

}  // namespace pennet_embeds::testing
