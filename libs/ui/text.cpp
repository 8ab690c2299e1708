#include "ui/qt_paint.h"

namespace ui::detail {

void paint_text(QPainter&, const TextCmd&) {}

}  // namespace ui::detail
