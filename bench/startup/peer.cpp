// The start-up benchmark's peer: the least a Qt Widgets program does to show
// a borderless 452 x 425 window at the centre of the screen, painted black.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class BlackWindow : public QWidget {
 public:
  BlackWindow() : QWidget(nullptr, Qt::FramelessWindowHint) { setFixedSize(452, 425); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  BlackWindow window;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  window.move(screen.center() - window.rect().center());
  window.show();
  return application.exec();
}
