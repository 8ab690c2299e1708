#include "gpu/gpu.h"

#include <gtest/gtest.h>

namespace gpu {
namespace {

// The device opens without a window system and compiles GLSL 3.30; a broken shader reports the driver's log.
TEST(Gpu, OpensSurfacelessContextAndCompilesShaders) {
  auto device = Gpu::create();
  if (!device && device.error().message() == "no GPU adapter" &&
      device.error().causes_string().find("libEGL.so.1 is not installed") != std::string::npos) {
    GTEST_SKIP() << "EGL is not installed: " << device.error().to_string();
  }
  ASSERT_TRUE(device) << device.error().to_string();
  EXPECT_FALSE((*device)->name().empty());

  const char* vs = "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n";
  const char* fs = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  auto good = make_program(vs, fs);
  ASSERT_TRUE(good) << good.error().to_string();
  EXPECT_NE(good->get(), 0u);

  auto bad = make_program(vs, "#version 330 core\nvoid main() { nonsense; }\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "could not compile the fragment shader");
  EXPECT_FALSE(bad.error().causes().empty());

  // An object cached on the device is made once.
  int made = 0;
  auto make = [&] { return ++made; };
  EXPECT_EQ((*device)->cached<int>("counter", make), 1);
  EXPECT_EQ((*device)->cached<int>("counter", make), 1);
  EXPECT_EQ(made, 1);
}

// The allocation count holds the bytes of the buffers, textures and renderbuffers alive now.
TEST(Gpu, CountsTheBytesOfLiveObjects) {
  auto device = Gpu::create();
  if (!device) GTEST_SKIP() << device.error().to_string();
  (*device)->make_current();
  const uint64_t base = (*device)->allocated();
  {
    Buffer buffer = make_buffer(GL_ARRAY_BUFFER, nullptr, 1000, GL_STATIC_DRAW);
    EXPECT_EQ((*device)->allocated(), base + 1000);
    Texture texture = make_texture(GL_RGBA8, 30, 20, GL_RGBA, GL_UNSIGNED_BYTE);
    Texture plane = make_texture(GL_RG8, 15, 10, GL_RG, GL_UNSIGNED_BYTE);
    Renderbuffer depth = make_renderbuffer(GL_DEPTH_COMPONENT32F, 4, 30, 20);
    EXPECT_EQ((*device)->allocated(), base + 1000 + 30 * 20 * 4 + 15 * 10 * 2 + 30 * 20 * 4 * 4);
    // A moved handle counts once; a reset one not at all.
    Buffer moved = std::move(buffer);
    depth.reset();
    EXPECT_EQ((*device)->allocated(), base + 1000 + 30 * 20 * 4 + 15 * 10 * 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  EXPECT_EQ((*device)->allocated(), base);
}

// Where the context has KHR_debug (Mesa's does), an object keeps the label it was given and a debug group
// opens and closes without an error; without it the helpers do nothing.
TEST(Gpu, LabelsObjectsAndGroupsCommands) {
  auto device = Gpu::create();
  if (!device) GTEST_SKIP() << device.error().to_string();
  (*device)->make_current();
  if (!(*device)->has_debug_labels()) GTEST_SKIP() << "the driver has no KHR_debug";
  Buffer buffer = make_buffer(GL_ARRAY_BUFFER, nullptr, 16, GL_STATIC_DRAW);
  label(**device, GL_BUFFER, buffer.get(), "pennet-3d readback");
  GLchar text[64] = {};
  GLsizei length = 0;
  glGetObjectLabel(GL_BUFFER, buffer.get(), sizeof text, &length, text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "pennet-3d readback");
  {
    const DebugGroup group(**device, "pennet-3d");
    GLint depth = 0;
    glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 2) << "the default group and ours";
  }
  GLint depth = 0;
  glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace gpu
