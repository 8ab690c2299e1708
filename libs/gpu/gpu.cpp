/*
 * Creates and releases the GL objects behind the handles, builds shader programs, and keeps a
 * process-wide count of storage bytes. The make_ functions for buffers, textures and renderbuffers
 * generate a name, bind it, allocate storage and wrap name and byte size in a Handle. That handle
 * adds its bytes on construction and subtracts them on reset, and Gpu::allocated reads the sum.
 * The labelling, grouping and discarding helpers depend on flags set by find_features, so it has
 * to run with the context current before they are of use.
 */
#include "gpu/gpu.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace gpu {

namespace detail {
// The glDelete calls for most object kinds take a count and an array; these wrappers give them all
// the one-name signature that Handle takes as its template argument.
void delete_buffer(GLuint id) { glDeleteBuffers(1, &id); }
void delete_vertex_array(GLuint id) { glDeleteVertexArrays(1, &id); }
void delete_renderbuffer(GLuint id) { glDeleteRenderbuffers(1, &id); }
void delete_framebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
void delete_texture(GLuint id) { glDeleteTextures(1, &id); }
void delete_program(GLuint id) { glDeleteProgram(id); }

namespace {
// Signed, because a released handle adds a negative amount. Relaxed ordering is enough since the
// sum publishes no other data.
std::atomic<int64_t> g_allocated{0};
}  // namespace

void count_allocated(int64_t bytes) { g_allocated.fetch_add(bytes, std::memory_order_relaxed); }
}  // namespace detail

uint64_t Gpu::allocated() const {
  const int64_t bytes = detail::g_allocated.load(std::memory_order_relaxed);
  // A negative sum reads as 0; cast directly, it would wrap to a huge unsigned figure.
  return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

uint64_t pixel_bytes(GLenum internal_format) {
  switch (internal_format) {
    case GL_R8: return 1;
    case GL_RG8: return 2;
    case GL_RGBA16F: return 8;
    case GL_RGBA32F: return 16;
    // 32 bits of depth, 8 of stencil and 24 unused make 64 bits, hence 8 bytes.
    case GL_DEPTH32F_STENCIL8: return 8;
    default:  // GL_RGBA8, GL_DEPTH_COMPONENT32F, GL_DEPTH24_STENCIL8 and the like
      return 4;
  }
}

void Gpu::find_features() {
  const int version = epoxy_gl_version();
  // epoxy encodes the version as major times ten plus minor, so 43 is OpenGL 4.3. An older context
  // can still qualify through the extension.
  debug_labels_ = version >= 43 || epoxy_has_gl_extension("GL_KHR_debug");
  invalidate_ = version >= 43 || epoxy_has_gl_extension("GL_ARB_invalidate_subdata");
}

void label(const Gpu& gpu, GLenum identifier, GLuint name, std::string_view text) {
  // Name 0 is no object, and labelling it would raise a GL error.
  if (!gpu.has_debug_labels() || name == 0) return;
  // The length is passed explicitly because a string_view need not end in a null character.
  glObjectLabel(identifier, name, static_cast<GLsizei>(text.size()), text.data());
}

// pushed_ records whether a group was really opened, so the destructor pops exactly what this
// object pushed. Groups form a stack, so their scopes must nest.
DebugGroup::DebugGroup(const Gpu& gpu, std::string_view text) : pushed_(gpu.has_debug_labels()) {
  if (pushed_) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(text.size()), text.data());
}

DebugGroup::~DebugGroup() {
  if (pushed_) glPopDebugGroup();
}

void discard(const Gpu& gpu, GLenum target, std::initializer_list<GLenum> attachments) {
  if (!gpu.can_invalidate()) return;
  glInvalidateFramebuffer(target, static_cast<GLsizei>(attachments.size()), attachments.begin());
}

Buffer make_buffer(GLenum target, const void* data, size_t size, GLenum usage) {
  GLuint id = 0;
  glGenBuffers(1, &id);
  glBindBuffer(target, id);
  glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
  // The handle counts the size asked for, and the buffer stays bound to the target.
  return Buffer(id, size);
}

Texture make_texture(GLenum internal_format, uint32_t width, uint32_t height, GLenum format, GLenum type) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height), 0, format, type, nullptr);
  // The default minification filter uses mipmaps, and without this limit a texture holding just
  // level 0 would be incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Widening the first factor makes the whole product 64-bit: 65536 by 65536 would already wrap to
  // 0 in 32 bits. A 30 by 20 GL_RGBA8 texture counts 30 * 20 * 4 = 2400 bytes.
  return Texture(id, uint64_t{width} * height * pixel_bytes(internal_format));
}

Renderbuffer make_renderbuffer(GLenum internal_format, int samples, uint32_t width, uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  glBindRenderbuffer(GL_RENDERBUFFER, id);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal_format, static_cast<GLsizei>(width),
                                   static_cast<GLsizei>(height));
  // Samples multiply the storage, and 0 samples count as one. GL_DEPTH_COMPONENT32F with 4 samples
  // takes 4 * 4 = 16 bytes per pixel, so 30 by 20 pixels count 9600.
  const uint64_t per_pixel = pixel_bytes(internal_format) * static_cast<uint64_t>(std::max(samples, 1));
  return Renderbuffer(id, uint64_t{width} * height * per_pixel);
}

namespace {

// Asks GL for the log's length, reads into a string of that size, then trims it. Shaders and
// programs need different GL calls, hence the flag.
std::string info_log(GLuint object, bool is_program) {
  GLint length = 0;
  if (is_program) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  std::string log(static_cast<size_t>(length > 0 ? length : 0), '\0');
  GLsizei written = 0;
  if (length > 0) {
    if (is_program) {
      glGetProgramInfoLog(object, length, &written, log.data());
    } else {
      glGetShaderInfoLog(object, length, &written, log.data());
    }
  }
  // The queried length includes the terminating null but the written count does not. With no log,
  // written is still 0 and the result is empty.
  log.resize(static_cast<size_t>(written));
  while (!log.empty() && (log.back() == '\n' || log.back() == '\0')) log.pop_back();
  return log;
}

// On success the caller owns the shader name and must delete it; on failure it is deleted here.
base::Result<GLuint> compile(GLenum stage, std::string_view source) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    base::Error error(stage == GL_VERTEX_SHADER ? "could not compile the vertex shader"
                                                : "could not compile the fragment shader");
    // The log has to be read before the shader is deleted.
    error.caused_by(info_log(shader, false));
    glDeleteShader(shader);
    return base::fail(std::move(error));
  }
  return shader;
}

}  // namespace

base::Result<Program> make_program(std::string_view vertex_source, std::string_view fragment_source) {
  auto vs = compile(GL_VERTEX_SHADER, vertex_source);
  if (!vs) return base::fail(vs.error());
  auto fs = compile(GL_FRAGMENT_SHADER, fragment_source);
  if (!fs) {
    // The vertex shader is a bare name with no handle, so this early return must free it by hand.
    glDeleteShader(*vs);
    return base::fail(fs.error());
  }
  // From here the handle owns the program, so the link failure return below deletes it too.
  Program program(glCreateProgram());
  glAttachShader(program.get(), *vs);
  glAttachShader(program.get(), *fs);
  glLinkProgram(program.get());
  // The program keeps what it needs; the shader objects go once it is linked.
  glDetachShader(program.get(), *vs);
  // Deleting a shader that is still attached merely flags it, so both are detached first.
  glDetachShader(program.get(), *fs);
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program.get(), GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    base::Error error("could not link the shader program");
    error.caused_by(info_log(program.get(), true));
    return base::fail(std::move(error));
  }
  return program;
}

}  // namespace gpu
