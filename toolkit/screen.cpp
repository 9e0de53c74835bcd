/*
 * Reports the primary screen's full geometry in pixels, or 0 when there is no primary screen.
 */
#include "toolkit/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace installer::toolkit::Screen {

int Width() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().width() : 0;
}

int Height() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

}  // namespace installer::toolkit::Screen
