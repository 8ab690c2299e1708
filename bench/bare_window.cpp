// The least a Qt editor window can do for a keystroke and a wheel notch, as a reference for
// keystroke_cpu.sh: a plain widget that shows a note's lines in one font, goes to the note's end on
// Ctrl+End, appends typed characters to the last line on screen and repaints that line, and scrolls three
// lines a notch by moving the window's pixels and painting the uncovered strip. No styling, no wrapping,
// no model: what remains of its CPU per key and per notch is Qt's and the display's on this machine.
//   bare-window NOTE
#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace {

class BareWindow : public QWidget {
 public:
  explicit BareWindow(QStringList lines) : lines_(std::move(lines)), line_height_(QFontMetrics(font()).height()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    resize(1280, 840);
    if (lines_.isEmpty()) lines_.append(QString());
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_End && (e->modifiers() & Qt::ControlModifier)) {
      top_ = std::max(0, int(lines_.size()) - height() / line_height_);
      update();
      return;
    }
    if (e->text().isEmpty()) return;
    const int last = std::min<int>(int(lines_.size()) - 1, top_ + height() / line_height_ - 1);
    lines_[last] += e->text();
    update(0, (last - top_) * line_height_, width(), line_height_);
  }

  void wheelEvent(QWheelEvent* e) override {
    const int steps = e->angleDelta().y() > 0 ? -3 : 3;
    const int top = std::clamp(top_ + steps, 0, std::max(0, int(lines_.size()) - 1));
    if (top == top_) return;
    const int dy = (top_ - top) * line_height_;
    top_ = top;
    scroll(0, dy);
  }

  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), palette().base());
    p.setPen(palette().text().color());
    const int first = e->rect().top() / line_height_, last = e->rect().bottom() / line_height_;
    for (int row = first; row <= last && top_ + row < lines_.size(); ++row)
      p.drawText(QRect(40, row * line_height_, width() - 80, line_height_), Qt::AlignVCenter, lines_[top_ + row]);
  }

 private:
  QStringList lines_;
  int line_height_;
  int top_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList lines;
  if (argc > 1) {
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (file.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  }
  BareWindow window(std::move(lines));
  window.show();
  return app.exec();
}
