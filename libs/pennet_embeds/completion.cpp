/*
 * Tracks GPU work through GL fences: submit() places a fence after the commands issued so far and
 * returns a flag, and a later poll() turns the fence's state into Ready or Failed. Both make the
 * context current first, since fence calls need one.
 */
#include "pennet_embeds/completion.h"

#include <limits>
#include <utility>
#include <vector>

namespace pennet_embeds {

namespace {

// One GL fence behind each submit; a fence that has signalled sets its flag and goes.
class GlCompletions final : public Completions {
 public:
  explicit GlCompletions(gpu::Gpu& gpu) : gpu_(&gpu) {}
  ~GlCompletions() override {
    gpu_->make_current();
    // Flags of unfinished work are not set here; whoever still holds one keeps seeing Pending.
    for (auto& [fence, flag] : pending_) glDeleteSync(fence);
  }

  CompletionFlag submit() override {
    gpu_->make_current();
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();  // so the fence is reached without anyone waiting on it
    CompletionFlag flag = make_flag();
    // Without a fence there is nothing to poll, so the flag finishes at once and never enters
    // pending_.
    if (fence == nullptr) {
      flag->set(Completion::Status::Failed);
    } else {
      pending_.emplace_back(fence, flag);
    }
    return flag;
  }

  void poll(bool wait) override {
    gpu_->make_current();
    // A zero timeout only asks for the fence's present state.
    const GLuint64 timeout = wait ? std::numeric_limits<GLuint64>::max() : 0;
    std::vector<std::pair<GLsync, CompletionFlag>> still;
    for (auto& [fence, flag] : pending_) {
      const GLenum result = glClientWaitSync(fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, timeout);
      if (result == GL_TIMEOUT_EXPIRED) {
        still.emplace_back(fence, std::move(flag));
        continue;
      }
      // Already signalled and signalled during the wait both count as Ready.
      flag->set(result == GL_WAIT_FAILED ? Completion::Status::Failed : Completion::Status::Ready);
      glDeleteSync(fence);
    }
    pending_ = std::move(still);
  }

 private:
  gpu::Gpu* gpu_;
  std::vector<std::pair<GLsync, CompletionFlag>> pending_;
};

}  // namespace

std::unique_ptr<Completions> gl_completions(gpu::Gpu& gpu) { return std::make_unique<GlCompletions>(gpu); }

}  // namespace pennet_embeds
