// Records the GL calls that only inform the driver or a debugger (object labels, debug groups, discarded
// attachments) while it lives, in place of making them: none of them changes what is drawn, so a test can
// see that and when they are made. Calls through libepoxy's function pointers are replaced, one recorder
// at a time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <epoxy/gl.h>

namespace pennet_embeds::testing {

class GlCalls {
 public:
  GlCalls() {
    current() = this;
    saved_ = {epoxy_glObjectLabel, epoxy_glPushDebugGroup, epoxy_glPopDebugGroup, epoxy_glInvalidateFramebuffer};
    epoxy_glObjectLabel = &object_label;
    epoxy_glPushDebugGroup = &push_group;
    epoxy_glPopDebugGroup = &pop_group;
    epoxy_glInvalidateFramebuffer = &invalidate;
  }
  ~GlCalls() {
    epoxy_glObjectLabel = saved_.label;
    epoxy_glPushDebugGroup = saved_.push;
    epoxy_glPopDebugGroup = saved_.pop;
    epoxy_glInvalidateFramebuffer = saved_.invalidate;
    current() = nullptr;
  }
  GlCalls(const GlCalls&) = delete;
  GlCalls& operator=(const GlCalls&) = delete;

  // One line a call: "label <identifier> <name> <text>", "push <text>", "pop", "invalidate <target>
  // <attachment> ...", numbers in decimal.
  std::vector<std::string> calls;

  // The texts of the labels given to objects of one kind (GL_PROGRAM, GL_BUFFER, GL_TEXTURE, ...).
  std::vector<std::string> labels(GLenum identifier) const {
    std::vector<std::string> out;
    const std::string prefix = "label " + std::to_string(identifier) + " ";
    for (const auto& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(c.find(' ', prefix.size()) + 1));
    }
    return out;
  }

 private:
  struct Saved {
    decltype(epoxy_glObjectLabel) label;
    decltype(epoxy_glPushDebugGroup) push;
    decltype(epoxy_glPopDebugGroup) pop;
    decltype(epoxy_glInvalidateFramebuffer) invalidate;
  };
  static GlCalls*& current() {
    static GlCalls* recorder = nullptr;
    return recorder;
  }
  static std::string text(GLsizei length, const GLchar* s) {
    return length < 0 ? std::string(s) : std::string(s, static_cast<size_t>(length));
  }
  static void EPOXY_CALLSPEC object_label(GLenum identifier, GLuint name, GLsizei length, const GLchar* label) {
    current()->calls.push_back("label " + std::to_string(identifier) + " " + std::to_string(name) + " " +
                               text(length, label));
  }
  static void EPOXY_CALLSPEC push_group(GLenum, GLuint, GLsizei length, const GLchar* message) {
    current()->calls.push_back("push " + text(length, message));
  }
  static void EPOXY_CALLSPEC pop_group() { current()->calls.push_back("pop"); }
  static void EPOXY_CALLSPEC invalidate(GLenum target, GLsizei count, const GLenum* attachments) {
    std::string line = "invalidate " + std::to_string(target);
    for (GLsizei i = 0; i < count; ++i) line += " " + std::to_string(attachments[i]);
    current()->calls.push_back(std::move(line));
  }

  Saved saved_{};
};

}  // namespace pennet_embeds::testing
