// The GPU device: one OpenGL 3.3 core context of our own, made current on the calling thread, plus small
// RAII helpers for GL objects. On Linux the context comes from EGL on Mesa's surfaceless platform
// (gpu_egl.cpp), so callers never see EGL.
//
// What a macOS build must supply, since this tree holds none of it (it cannot be compiled or tested on
// Linux):
// - gpu_cgl.mm: `Gpu::create`, `Gpu::~Gpu` and `Gpu::make_current` over an offscreen CGL context
//   (kCGLPFAOpenGLProfile = kCGLOGLPVersion_3_2_Core, kCGLPFAAccelerated, no drawable), its `Native`
//   holding the CGLContextObj, with the same errors as the EGL one, and the constructor, which calls
//   `find_features` with the context current. gpu_egl.cpp is left out there (it is guarded by __APPLE__).
// - pennet_embeds/surface_mac.mm: the pixel-buffer port of the surface ring (`surface::PixelBufferPort`,
//   see surface.h): CVPixelBufferCreate of '420f' buffers with kCVPixelBufferIOSurfacePropertiesKey, each
//   IOSurface plane bound to a GL texture with CGLTexImageIOSurface2D (plane 0 as R8, plane 1 as RG8 at
//   half size) under a framebuffer (the ring converts, submits and fences its frames itself); and, in
//   place of the one in surface.cpp, `surface::platform_port` returning it instead of failing with "not a
//   Metal device".
// - the editor's window painting a pixel buffer natively (the viewport hands it over through its Window).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <epoxy/gl.h>

#include "base/error.h"

namespace gpu {

// One OpenGL context and what belongs to it. Every GL call of the process runs on the thread that uses the
// device (the UI thread) after `make_current`.
class Gpu {
 public:
  // Opens the platform's GPU and an OpenGL 3.3 core context on it. Errors: "no GPU adapter" (the EGL
  // library or display is missing, or refuses to start), with the platform's error as cause, or
  // "could not create an OpenGL 3.3 core context" with the EGL error as cause.
  static base::Result<std::unique_ptr<Gpu>> create();

  ~Gpu();
  Gpu(const Gpu&) = delete;
  Gpu& operator=(const Gpu&) = delete;

  // Makes the context current on the calling thread (cheap when it already is).
  void make_current() const;

  // GL_RENDERER: the adapter's name ("llvmpipe (LLVM 15.0.6, 256 bits)").
  const std::string& name() const { return name_; }

  // What the context offers beyond OpenGL 3.3 core, found once when it is made: debug labels and groups
  // (KHR_debug or GL 4.3) and discarding attachments (ARB_invalidate_subdata or GL 4.3).
  bool has_debug_labels() const { return debug_labels_; }
  bool can_invalidate() const { return invalidate_; }

  // Bytes of the buffers, textures and renderbuffers we hold now, as made by the helpers below (OpenGL
  // reports no figure of its own). The count is the process's: every device's objects are in it.
  uint64_t allocated() const;

  // An object made once per device and kept as long as it (a compiled shader program, say). `make` runs
  // with the context current on the first call for `key`; the object is destroyed before the context.
  template <class T, class Make>
  T& cached(std::string_view key, Make&& make) {
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      make_current();
      std::shared_ptr<void> made = std::make_shared<T>(std::forward<Make>(make)());
      it = cache_.emplace(std::string(key), std::move(made)).first;
    }
    return *static_cast<T*>(it->second.get());
  }

 private:
  struct Native;
  explicit Gpu(std::unique_ptr<Native> native, std::string name);
  // Reads the optional features of the current context (the platform's constructor calls it).
  void find_features();

  std::unique_ptr<Native> native_;
  std::string name_;
  bool debug_labels_ = false;
  bool invalidate_ = false;
  std::map<std::string, std::shared_ptr<void>, std::less<>> cache_;
};

namespace detail {
// The bytes of GL storage the handles below hold, across the process.
void count_allocated(int64_t bytes);
}  // namespace detail

// A GL object name with its delete function: moves, never copies, deletes once. A handle made with a
// byte count keeps it in the allocation count until the object is deleted.
template <void (*Delete)(GLuint)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(GLuint id, uint64_t bytes = 0) : id_(id), bytes_(id != 0 ? bytes : 0) {
    if (bytes_ != 0) detail::count_allocated(static_cast<int64_t>(bytes_));
  }
  Handle(Handle&& other) noexcept : id_(std::exchange(other.id_, 0)), bytes_(std::exchange(other.bytes_, 0)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  GLuint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset() {
    if (id_ != 0) Delete(id_);
    if (bytes_ != 0) detail::count_allocated(-static_cast<int64_t>(bytes_));
    id_ = 0;
    bytes_ = 0;
  }

 private:
  GLuint id_ = 0;
  uint64_t bytes_ = 0;
};

namespace detail {
void delete_buffer(GLuint id);
void delete_vertex_array(GLuint id);
void delete_renderbuffer(GLuint id);
void delete_framebuffer(GLuint id);
void delete_texture(GLuint id);
void delete_program(GLuint id);
}  // namespace detail

using Buffer = Handle<detail::delete_buffer>;
using VertexArray = Handle<detail::delete_vertex_array>;
using Renderbuffer = Handle<detail::delete_renderbuffer>;
using Framebuffer = Handle<detail::delete_framebuffer>;
using Texture = Handle<detail::delete_texture>;
using Program = Handle<detail::delete_program>;

// A buffer of `size` bytes bound to `target` and filled from `data` (or left undefined when it is null).
Buffer make_buffer(GLenum target, const void* data, size_t size, GLenum usage);
// A 2D texture of one level with undefined contents, left bound to GL_TEXTURE_2D; sides below 1 count as 1.
Texture make_texture(GLenum internal_format, uint32_t width, uint32_t height, GLenum format, GLenum type);
// A renderbuffer with storage for `samples` samples per pixel (0: not multisampled), left bound.
Renderbuffer make_renderbuffer(GLenum internal_format, int samples, uint32_t width, uint32_t height);
// Bytes one pixel of an internal format takes (4 for formats this program does not use).
uint64_t pixel_bytes(GLenum internal_format);

// Names a GL object for debuggers and GPU captures ("pennet-3d readback"); nothing where the context has
// no debug labels.
void label(const Gpu& gpu, GLenum identifier, GLuint name, std::string_view text);

// A debug group around the commands of one pass ("pennet-3d"), shown by debuggers and GPU captures as the
// pass's name; nothing where the context has no debug groups.
class DebugGroup {
 public:
  DebugGroup(const Gpu& gpu, std::string_view text);
  ~DebugGroup();
  DebugGroup(const DebugGroup&) = delete;
  DebugGroup& operator=(const DebugGroup&) = delete;

 private:
  bool pushed_ = false;
};

// Tells the driver that the attachments of the framebuffer bound to `target` need not be kept (their
// contents become undefined), so a tiler need not write them back; nothing where the context cannot.
void discard(const Gpu& gpu, GLenum target, std::initializer_list<GLenum> attachments);

// Compiles and links a vertex and a fragment shader. Errors carry the driver's info log as cause.
base::Result<Program> make_program(std::string_view vertex_source, std::string_view fragment_source);

}  // namespace gpu
