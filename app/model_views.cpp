#include "model_views.h"

#include <unordered_map>
#include <utility>

#include "pennet_embeds/render.h"
#include "pennet_embeds/viewport.h"
#include "ui/image.h"
#include "ui/window.h"

namespace pennet {

namespace {

namespace view = pennet_editor::view;
namespace viewport = pennet_embeds::viewport;

// One viewport's frames held as window images, and the window port over a ui::Window for one call.
class WindowImages final : public viewport::Window {
 public:
  WindowImages(ui::Window& window, std::unordered_map<ImageId, ui::Image>& images, ImageId& next)
      : window_(window), images_(images), next_(next) {}

  float scale_factor() const override { return window_.scale_factor(); }
  ImageId add_image(uint32_t width, uint32_t height, std::vector<uint8_t> bgra) override {
    const ImageId id = ++next_;
    images_.emplace(id, ui::Image::from_bgra(static_cast<int>(width), static_cast<int>(height), std::move(bgra)));
    return id;
  }
  void paint_image(ImageId image, viewport::Rect r, float radius) override {
    const auto it = images_.find(image);
    if (it == images_.end()) return;
    window_.paint_image(ui::bounds(r.x, r.y, r.width, r.height), ui::Corners::all(radius), it->second);
  }
  void remove_image(ImageId image) override { images_.erase(image); }
  // This build has no pixel-buffer port (surface::platform_port fails), so no viewport delivers by
  // surfaces and nothing reaches here; a macOS build paints the buffer natively and keeps its reference
  // while it is on screen.
  void paint_pixel_buffer(const pennet_embeds::surface::PixelBufferRef&, viewport::Rect) override {}
  void request_animation_frame() override { window_.request_animation_frame(); }

 private:
  ui::Window& window_;
  std::unordered_map<ImageId, ui::Image>& images_;
  ImageId& next_;
};

class ModelView final : public view::ModelView {
 public:
  explicit ModelView(viewport::Viewport3D v) : viewport_(std::move(v)) {}

  std::optional<std::string> error() const override { return viewport_.error(); }
  view::Orbit orbit() const override { return {viewport_.camera.yaw, viewport_.camera.pitch, viewport_.camera.zoom}; }
  void set_orbit(view::Orbit orbit) override { viewport_.camera = {orbit.yaw, orbit.pitch, orbit.zoom}; }
  void set_dirty() override { viewport_.dirty = true; }
  void paint(ui::Bounds box, ui::Window& window, float radius) override {
    WindowImages images(window, images_, next_);
    viewport_.paint({box.origin.x, box.origin.y, box.size.width, box.size.height}, radius, images);
  }
  void release(ui::Window& window) override {
    WindowImages images(window, images_, next_);
    viewport_.release_target(images);
  }
  // The viewport's own series and counters, read as they are: the viewport never trims them, so the bench
  // report gets every paint's time however often they are read.
  view::ModelStats take_stats() override {
    return {viewport_.paint_cpu, viewport_.submit_to_ready, viewport_.fresh, viewport_.stalled};
  }

 private:
  viewport::Viewport3D viewport_;
  std::unordered_map<viewport::Window::ImageId, ui::Image> images_;
  viewport::Window::ImageId next_ = 0;
};

class ModelViews final : public view::ModelViews {
 public:
  std::unique_ptr<view::ModelView> load(const std::string& path, bool surfaces) override {
    return std::make_unique<ModelView>(viewport::Viewport3D::load(path, viewport::choose_path(surfaces)));
  }
  uint64_t gpu_allocated() const override {
    gpu::Gpu* gpu = pennet_embeds::render::shared_gpu();
    return gpu != nullptr ? gpu->allocated() : 0;
  }
};

}  // namespace

std::shared_ptr<view::ModelViews> model_views() { return std::make_shared<ModelViews>(); }

}  // namespace pennet
