// A CPU image shared between the scene, the window and its callers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "ui/geometry.h"

class QImage;

namespace ui {

// Pixels in device pixels, premultiplied ARGB inside. Copies share the pixels.
class Image {
 public:
  Image() = default;
  // An image of the given size in device pixels, fully transparent.
  Image(int width, int height);
  // Hands a Qt image over (the one place where callers deal in Qt types).
  static Image from_qimage(const QImage& image);
  // Wraps opaque pixels read back from the GPU, 4 bytes each in B, G, R, A order with alpha 255, rows
  // without padding, as they are: no conversion and no copy. Empty when the size does not match the bytes.
  static Image from_bgra(int width, int height, std::vector<uint8_t> bytes);
  const QImage& qimage() const;

  bool empty() const;
  int width() const;
  int height() const;
  // Straight RGBA of one device pixel; transparent outside the image.
  Rgba8 pixel(int x, int y) const;
  base::Result<void> save_png(const std::string& path) const;
  // Identifies the pixels for caches; copies share it.
  const void* key() const { return data_.get(); }

 private:
  std::shared_ptr<QImage> data_;
};

}  // namespace ui
