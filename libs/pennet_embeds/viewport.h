// The 3D viewport: the live view of one model embed. It loads the model and builds its scene once,
// renders a frame only when one is needed (creation, a resize, a camera change), delivers finished frames
// to the window through a ring of GPU buffers, paints the newest one, asks the window for further frames
// while GPU work is in flight, and keeps counters and timing series for the bench. It never fails: a
// model that cannot be shown leaves an error text, which the editor shows in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "gpu/gpu.h"
#include "pennet_embeds/readback.h"
#include "pennet_embeds/render.h"
#include "pennet_embeds/surface.h"

namespace pennet_embeds::viewport {

// How frames reach the window: shared pixel-buffer surfaces, or CPU readback.
enum class FramePath { Surface, Readback };
std::string_view to_string(FramePath path);  // "Surface", "Readback"

// Whether this platform can share pixel buffers with the window (macOS only).
#if defined(__APPLE__)
inline constexpr bool kPlatformSurfaces = true;
#else
inline constexpr bool kPlatformSurfaces = false;
#endif

// The path a new viewport prefers: surfaces where the platform has them and the editor allows them
// (it does not when PENNET_3D is exactly "readback"), readback otherwise. Choosing readback where there
// are no surfaces is the normal case there, not an error.
FramePath choose_path(bool surfaces_allowed, bool platform_surfaces = kPlatformSurfaces);

// A rectangle in the window's logical pixels.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// Device pixels of a viewport's target.
struct DeviceSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const DeviceSize&, const DeviceSize&) = default;
};

// Each side × scale, to the nearest integer (halves away from zero), at least 2, converted to 32 bits
// with saturation, then at most `max_side`: a larger target is a GL error or an allocation failure.
DeviceSize device_size(float width, float height, float scale, uint32_t max_side);

// The largest side a target may have on this device: the smaller of the renderbuffer and texture limits.
uint32_t max_side(gpu::Gpu& gpu);

// What a viewport needs of the window it paints into.
class Window {
 public:
  using ImageId = uint64_t;
  virtual ~Window() = default;
  // Device pixels per logical pixel.
  virtual float scale_factor() const = 0;
  // Takes a frame (4 × width × height bytes, B, G, R, A, rows top first) into the window's images.
  virtual ImageId add_image(uint32_t width, uint32_t height, std::vector<uint8_t> bgra) = 0;
  // Paints an image into a rectangle with all four corners rounded by `radius`.
  virtual void paint_image(ImageId image, Rect bounds, float radius) = 0;
  // Paints a pixel buffer of the surface path into a rectangle; the window keeps a reference to it for as
  // long as it needs it.
  virtual void paint_pixel_buffer(const surface::PixelBufferRef& buffer, Rect bounds) = 0;
  // Drops an image from the window's images.
  virtual void remove_image(ImageId image) = 0;
  // Asks for another paint at the next display refresh.
  virtual void request_animation_frame() = 0;
};

class Viewport3D {
 public:
  // Opens the GPU (on first use), loads the model and builds its scene, and logs the outcome under
  // pennet_embeds::viewport: warn "{path}: {error}" or info "{path}: {n} triangles in {ms} ms ({path})".
  static Viewport3D load(const std::string& path, FramePath preferred, const base::Clock& clock = base::system_clock());

  Viewport3D(Viewport3D&&) noexcept;
  Viewport3D& operator=(Viewport3D&&) noexcept;
  ~Viewport3D();

  // Why the model cannot be shown ("no GPU", or the loader's error with its causes); nothing when it can.
  const std::optional<std::string>& error() const { return error_; }
  FramePath path() const { return path_; }
  // The target's size, once a paint has made one.
  std::optional<DeviceSize> target_size() const;

  // Draws the newest finished frame into `bounds` (logical pixels) with rounded corners, rendering a new
  // one first when `dirty` is set and a buffer is free. Does nothing for a viewport with an error.
  void paint(Rect bounds, float radius, Window& window);

  // Frees the render target and its ring, and drops the viewport's images from the window.
  void release_target(Window& window);

  // The camera; whoever changes it sets `dirty`.
  render::Camera camera;
  // A new frame must be rendered: set at creation, after each rebuild and by camera changes; cleared
  // when a frame is submitted.
  bool dirty = true;

  // Bench statistics.
  std::vector<float> paint_cpu;        // milliseconds of each paint that had a scene
  std::vector<float> submit_to_ready;  // latency of each fresh frame
  uint64_t fresh = 0;                  // frames that became the frame on show
  uint64_t stalled = 0;                // paints that wanted to render but found no free buffer

  // Makes the GPU side of each readback ring; tests replace it to hold frames in flight by hand.
  std::function<std::unique_ptr<readback::Backend>(gpu::Gpu&, const render::Target&)> make_backend =
      readback::gl_backend;
  // Makes the pixel-buffer port of each surface ring: the platform's, which this build does not have;
  // tests give one whose frames they finish by hand.
  std::function<base::Result<std::unique_ptr<surface::PixelBufferPort>>(gpu::Gpu&)> make_port = surface::platform_port;
  // Makes what tells when each surface frame is done: GL fences; tests finish frames by hand.
  std::function<std::unique_ptr<Completions>(gpu::Gpu&)> make_completions = gl_completions;

 private:
  struct Delivery;
  Viewport3D(FramePath path, const base::Clock& clock);
  void rebuild(gpu::Gpu& gpu, DeviceSize size, Window& window);
  // When a frame is wanted: renders it and submits it into the free entry of the ring, or counts a stall
  // when there is none.
  void render_into(gpu::Gpu& gpu, render::Target& target, std::optional<size_t> free,
                   const std::function<void(size_t)>& submit);
  void paint_surfaces(gpu::Gpu& gpu, Delivery& d, Rect bounds, Window& window);
  void paint_readback(gpu::Gpu& gpu, Delivery& d, Rect bounds, float radius, Window& window);

  const base::Clock* clock_;
  FramePath path_;
  std::optional<std::string> error_;
  std::unique_ptr<render::Scene> scene_;
  std::unique_ptr<Delivery> delivery_;
};

}  // namespace pennet_embeds::viewport
