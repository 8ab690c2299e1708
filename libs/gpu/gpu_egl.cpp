// The Linux context: EGL on Mesa's surfaceless platform, so rendering needs no display server.
#if !defined(__APPLE__)
#include <dlfcn.h>

#include <epoxy/egl.h>

#include "gpu/gpu.h"

namespace gpu {

// Plain EGL values with no destructor of their own: create frees the context if making it current
// fails, and afterwards ~Gpu does.
struct Gpu::Native {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};

namespace {

const char* egl_error_name(EGLint code) {
  switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "unknown EGL error";
  }
}

// Must run straight after the failed call, because eglGetError reports the latest EGL call on the
// thread and resets the code. A failed eglInitialize gives a cause such as "eglInitialize failed
// with EGL_NOT_INITIALIZED".
base::Error egl_failure(std::string message, const char* call) {
  base::Error error(std::move(message));
  error.caused_by(std::string(call) + " failed with " + egl_error_name(eglGetError()));
  return error;
}

// For failures found by a check rather than by an EGL call, where there is no error code to read.
base::Error no_adapter(std::string cause) {
  base::Error error("no GPU adapter");
  error.caused_by(std::move(cause));
  return error;
}

}  // namespace

base::Result<std::unique_ptr<Gpu>> Gpu::create() {
  // libepoxy aborts the process when it cannot load libEGL, so its presence is checked first.
  void* library = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return base::fail(no_adapter("libEGL.so.1 is not installed"));
  // The handle served just to probe for the library; libepoxy loads it for itself.
  dlclose(library);

  // EGL_NO_DISPLAY asks for client extensions, which can be queried before a display exists.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
    return base::fail(no_adapter("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)"));
  }
  auto native = std::make_unique<Native>();
  native->display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (native->display == EGL_NO_DISPLAY) {
    return base::fail(egl_failure("no GPU adapter", "eglGetPlatformDisplayEXT"));
  }
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(native->display, &major, &minor)) {
    return base::fail(egl_failure("no GPU adapter", "eglInitialize"));
  }
  // The display is never terminated: EGL shares one per process, and terminating it would pull the
  // ground from under every other context on it.
  auto fail_context = [](base::Error error) { return base::fail(std::move(error)); };
  // The first extension allows making a context current with no surface, the second creating one
  // with EGL_NO_CONFIG_KHR. Both belong to the display, so they are checked after it is
  // initialized.
  if (!epoxy_has_egl_extension(native->display, "EGL_KHR_surfaceless_context") ||
      !epoxy_has_egl_extension(native->display, "EGL_KHR_no_config_context")) {
    return fail_context(no_adapter("EGL lacks EGL_KHR_surfaceless_context or EGL_KHR_no_config_context"));
  }
  // EGL's default API is OpenGL ES, so without this eglCreateContext would not make a desktop
  // OpenGL context.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    return fail_context(egl_failure("could not create an OpenGL 3.3 core context", "eglBindAPI"));
  }
  // Name and value pairs ended by EGL_NONE: major 3, minor 3, core profile. The last pair is split
  // across the two rows.
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,        EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE,
  };
  native->context = eglCreateContext(native->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (native->context == EGL_NO_CONTEXT) {
    return fail_context(egl_failure("could not create an OpenGL 3.3 core context", "eglCreateContext"));
  }
  // From here the context is current, which both glGetString and the constructor's find_features
  // rely on. There is no default framebuffer, so drawing has to go to framebuffer objects.
  if (!eglMakeCurrent(native->display, EGL_NO_SURFACE, EGL_NO_SURFACE, native->context)) {
    // The error is built before the context is destroyed, since that EGL call would replace the
    // error code.
    auto error = egl_failure("could not create an OpenGL 3.3 core context", "eglMakeCurrent");
    eglDestroyContext(native->display, native->context);
    return fail_context(std::move(error));
  }
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // A std::string must not be built from a null pointer, so a missing renderer string becomes an
  // empty name.
  std::string name = renderer != nullptr ? renderer : "";
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<Gpu>(new Gpu(std::move(native), std::move(name)));
}

// The context is current while it is made.
Gpu::Gpu(std::unique_ptr<Native> native, std::string name) : native_(std::move(native)), name_(std::move(name)) {
  find_features();
}

Gpu::~Gpu() {
  if (!native_) return;
  // Another context may be current here, and deleting the cached objects' names there would hit
  // the wrong objects. The cache is cleared by hand because members are destroyed after this body,
  // when the context is gone.
  make_current();
  cache_.clear();  // GL objects go while their context is still current
  // Released first, because EGL defers destroying a context while it is current on a thread.
  eglMakeCurrent(native_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(native_->display, native_->context);
}

void Gpu::make_current() const {
  // A context is current per thread, so this compares against the calling thread's own and skips a
  // needless switch.
  if (eglGetCurrentContext() == native_->context) return;
  eglMakeCurrent(native_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, native_->context);
}

}  // namespace gpu
#endif  // !defined(__APPLE__)
