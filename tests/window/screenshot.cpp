// Saves what the display shows of one window (by its X id, as xdotool prints it) as a PNG.
// Usage: pennet-screenshot WINDOW_ID OUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pennet-screenshot WINDOW_ID OUT.png\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "pennet-screenshot: no screen\n");
    return 1;
  }
  const QPixmap shot = screen->grabWindow(static_cast<WId>(std::strtoull(argv[1], nullptr, 10)));
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "pennet-screenshot: could not save %s\n", argv[2]);
    return 1;
  }
  return 0;
}
