#include "ui/image.h"

#include <QImage>

namespace ui {

Image::Image(int width, int height)
    : data_(std::make_shared<QImage>(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied)) {
  data_->fill(Qt::transparent);
}

Image Image::from_qimage(const QImage& image) {
  Image out;
  out.data_ = std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  return out;
}

Image Image::from_bgra(int width, int height, std::vector<uint8_t> bytes) {
  if (width <= 0 || height <= 0 || bytes.size() != size_t(width) * size_t(height) * 4) return {};
  // On a little-endian machine B, G, R, A bytes are the words of 32-bit ARGB; with alpha 255 straight and
  // premultiplied pixels are the same.
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "B, G, R, A bytes read as ARGB words");
  auto* owned = new std::vector<uint8_t>(std::move(bytes));
  Image out;
  out.data_ = std::make_shared<QImage>(
      owned->data(), width, height, qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied,
      [](void* p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
  return out;
}

const QImage& Image::qimage() const {
  static const QImage kEmpty;
  return data_ ? *data_ : kEmpty;
}

bool Image::empty() const { return !data_ || data_->isNull(); }
int Image::width() const { return data_ ? data_->width() : 0; }
int Image::height() const { return data_ ? data_->height() : 0; }

Rgba8 Image::pixel(int x, int y) const {
  if (empty() || x < 0 || y < 0 || x >= width() || y >= height()) return {};
  // QImage::pixel hands premultiplied images back as stored; pixelColor converts to straight colour.
  const QRgb p = data_->pixelColor(x, y).rgba();
  return {uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p)), uint8_t(qAlpha(p))};
}

base::Result<void> Image::save_png(const std::string& path) const {
  if (empty()) return base::fail("could not save an empty image");
  if (!data_->save(QString::fromStdString(path), "PNG")) return base::fail("could not save the image to " + path);
  return {};
}

}  // namespace ui
