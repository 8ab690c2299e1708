/*
 * Each paint works out the device size, rebuilds the target and its ring if that size changed,
 * collects finished work, renders if needed, shows the newest frame, and asks for another paint
 * while anything is outstanding. The flag `dirty` ties these steps together: a rebuild sets it, a
 * submit clears it, and a paint that finds no free entry leaves it set so that a later paint tries
 * again. The surface and readback paths differ in how a finished frame is held and shown but share
 * the render step.
 */
#include "pennet_embeds/viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/log.h"
#include "pennet_embeds/model.h"
#include "pennet_embeds/surface.h"

namespace pennet_embeds::viewport {

namespace {

constexpr const char* kTarget = "pennet_embeds::viewport";

float ms_since(const base::Clock& clock, base::Instant start) { return latency_ms(start, clock.now()); }

// Nearest integer with halves away from zero, at least 2, saturated to 32 bits (NaN gives 2).
uint32_t device_side(float logical, float scale) {
  const double v = std::round(static_cast<double>(logical) * static_cast<double>(scale));
  // The negated test also catches NaN, for which every comparison is false. This check and the
  // next come before the cast because converting NaN or an out-of-range double to an integer is
  // undefined.
  if (!(v >= 2.0)) return 2;
  if (v >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(v);
}

}  // namespace

std::string_view to_string(FramePath path) { return path == FramePath::Surface ? "Surface" : "Readback"; }

FramePath choose_path(bool surfaces_allowed, bool platform_surfaces) {
  return surfaces_allowed && platform_surfaces ? FramePath::Surface : FramePath::Readback;
}

DeviceSize device_size(float width, float height, float scale, uint32_t max_side) {
  // Raising the limit to 2 keeps the clamp from undoing the minimum side. Sides are clamped
  // separately: 5000 × 3 at scale 2 with a limit of 8192 gives 8192 × 6.
  const uint32_t limit = std::max(max_side, 2u);
  return {std::min(device_side(width, scale), limit), std::min(device_side(height, scale), limit)};
}

uint32_t max_side(gpu::Gpu& gpu) {
  gpu.make_current();
  GLint renderbuffer = 0;
  GLint texture = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  // The lower bound is applied while the value is still signed, so a limit left at 0 gives 2.
  return static_cast<uint32_t>(std::max(std::min(renderbuffer, texture), 2));
}

// The frame delivery of one target size: the target and either its surface ring with the pixel buffer
// on show, or its readback ring with the image on show and the images it replaced, which leave the window
// at the next paint. The rings go before the target they read.
struct Viewport3D::Delivery {
  // Members are destroyed in reverse order, so the target has to stay declared ahead of both
  // rings.
  std::unique_ptr<render::Target> target;
  std::unique_ptr<surface::Surfaces> surfaces;
  surface::PixelBufferRef buffer_on_show;
  std::unique_ptr<readback::Readback> ring;
  std::optional<Window::ImageId> on_show;
  std::vector<Window::ImageId> to_remove;
};

// Only the clock's address is kept, so the clock must outlive the viewport.
Viewport3D::Viewport3D(FramePath path, const base::Clock& clock) : clock_(&clock), path_(path) {}
Viewport3D::Viewport3D(Viewport3D&&) noexcept = default;
Viewport3D& Viewport3D::operator=(Viewport3D&&) noexcept = default;
// No window is at hand here, so images are not removed from it; call release_target first for
// that.
Viewport3D::~Viewport3D() = default;

Viewport3D Viewport3D::load(const std::string& path, FramePath preferred, const base::Clock& clock) {
  const base::Instant start = clock.now();
  Viewport3D v(preferred, clock);
  gpu::Gpu* gpu = render::shared_gpu();
  auto model = model::Model::load(path);
  // A missing GPU is reported ahead of a loader error. Exactly one of `error_` and `scene_` ends
  // up set, which the log line below and paint rely on.
  if (gpu == nullptr) {
    v.error_ = "no GPU";
  } else if (!model) {
    v.error_ = model.error().to_string();
  } else {
    v.scene_ = std::make_unique<render::Scene>(*gpu, *model);
  }
  auto log = base::log::get(kTarget);
  if (v.error_) {
    log->warn("{}: {}", path, *v.error_);
  } else {
    log->info("{}: {} triangles in {:.1f} ms ({})", path, v.scene_->triangles(), ms_since(clock, start),
              to_string(preferred));
  }
  return v;
}

std::optional<DeviceSize> Viewport3D::target_size() const {
  if (!delivery_) return std::nullopt;
  return DeviceSize{delivery_->target->width(), delivery_->target->height()};
}

// The delivery holds the only record of the image ids, so they are handed back before it is reset.
// A second call does nothing.
void Viewport3D::release_target(Window& window) {
  if (!delivery_) return;
  for (Window::ImageId id : delivery_->to_remove) window.remove_image(id);
  if (delivery_->on_show) window.remove_image(*delivery_->on_show);
  delivery_.reset();
}

void Viewport3D::rebuild(gpu::Gpu& gpu, DeviceSize size, Window& window) {
  release_target(window);
  auto target = std::make_unique<render::Target>(gpu, size.width, size.height);
  auto delivery = std::make_unique<Delivery>();
  if (path_ == FramePath::Surface) {
    // A ring that cannot be built sends this viewport to readback for the rest of its life.
    auto port = make_port(gpu);
    // A failed port is turned into the same result type as a failed ring, so both end in the one
    // fallback below.
    auto surfaces = port ? surface::Surfaces::create(gpu, *target, std::move(*port), make_completions(gpu), *clock_)
                         : base::Result<std::unique_ptr<surface::Surfaces>>(tl::unexpected(port.error()));
    if (surfaces) {
      delivery->surfaces = std::move(*surfaces);
    } else {
      base::log::get(kTarget)->error("surface path unavailable, using readback: {}", surfaces.error().to_string());
      path_ = FramePath::Readback;
    }
  }
  // Tested afresh rather than as an else, so a surface failure just above gets its readback ring
  // in this same rebuild.
  if (path_ == FramePath::Readback) {
    delivery->ring = std::make_unique<readback::Readback>(make_backend(gpu, *target), size.width, size.height, *clock_);
  }
  // Moving the pointer leaves the target at the same address, so references given to the ring stay
  // valid.
  delivery->target = std::move(target);
  delivery_ = std::move(delivery);
  dirty = true;
}

void Viewport3D::paint(Rect bounds, float radius, Window& window) {
  const base::Instant start = clock_->now();
  gpu::Gpu* gpu = render::shared_gpu();
  if (gpu == nullptr || !scene_) return;

  const DeviceSize size = device_size(bounds.width, bounds.height, window.scale_factor(), max_side(*gpu));
  if (!delivery_ || DeviceSize{delivery_->target->width(), delivery_->target->height()} != size) {
    rebuild(*gpu, size, window);
  }
  Delivery& d = *delivery_;
  if (d.surfaces) {
    paint_surfaces(*gpu, d, bounds, window);
  } else {
    paint_readback(*gpu, d, bounds, radius, window);
  }
  paint_cpu.push_back(ms_since(*clock_, start));
}

void Viewport3D::render_into(gpu::Gpu& gpu, render::Target& target, std::optional<size_t> free,
                             const std::function<void(size_t)>& submit) {
  if (!dirty) return;
  // Reached only when a frame is wanted, so an idle paint with a full ring counts no stall.
  if (!free) {
    ++stalled;
    return;
  }
  scene_->encode(gpu, target, camera);
  submit(*free);
  dirty = false;
}

void Viewport3D::paint_surfaces(gpu::Gpu& gpu, Delivery& d, Rect bounds, Window& window) {
  surface::Surfaces& ring = *d.surfaces;
  auto polled = ring.poll();
  if (polled.fresh) {
    submit_to_ready.push_back(polled.latency);
    ++fresh;
  }
  // Done before first_free below, so the ring picks a slot after this viewport has let go of the
  // previous buffer.
  d.buffer_on_show = std::move(polled.on_show);  // the reference held before is released

  render_into(gpu, *d.target, ring.first_free(), [&](size_t slot) { ring.submit(slot); });

  if (d.buffer_on_show) window.paint_pixel_buffer(d.buffer_on_show, bounds);
  if (ring.busy() || dirty) window.request_animation_frame();
}

void Viewport3D::paint_readback(gpu::Gpu& gpu, Delivery& d, Rect bounds, float radius, Window& window) {
  // These were replaced during an earlier paint. If image 2 replaces image 1 in one paint, image 1
  // is queued there and removed here in the next.
  for (Window::ImageId id : d.to_remove) window.remove_image(id);
  d.to_remove.clear();

  if (auto frame = d.ring->poll(false)) {
    const Window::ImageId id = window.add_image(frame->width, frame->height, std::move(frame->pixels));
    if (d.on_show) d.to_remove.push_back(*d.on_show);
    d.on_show = id;
    submit_to_ready.push_back(frame->latency);
    ++fresh;
  }

  // Polling came first, so a buffer whose frame has just finished can be reused in this same
  // paint.
  render_into(gpu, *d.target, d.ring->first_free(), [&](size_t buffer) { d.ring->submit(buffer); });

  if (d.on_show) window.paint_image(*d.on_show, bounds, radius);
  // After a stall `dirty` is still set, so the retry is scheduled too; once nothing is in flight
  // or wanted, the requests stop.
  if (d.ring->any_in_flight() || dirty) window.request_animation_frame();
}

}  // namespace pennet_embeds::viewport
