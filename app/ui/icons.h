// Icons drawn from the Material Icons font (Debian's fonts-material-design-icons-iconfont).
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QToolButton;
class QWidget;

namespace vora {

// Code points of the icons the app uses.
enum class Icon : char16_t {
  arrowBack = 0xe5c4,
  directionsCar = 0xe531,
  errorOutline = 0xe001,
  forum = 0xe0bf,
  hourglass = 0xe88b,
  info = 0xe88f,
  localHospital = 0xe548,
  person = 0xe7fd,
  restaurant = 0xe56c,
  search = 0xe8b6,
  wifiOff = 0xe648,
};

QString glyph(Icon icon);
QFont iconFont(int pixels);
// The icon in `color` at any size; its disabled form is faded.
QIcon makeIcon(Icon icon, QColor color);

// A flat round icon button (40 × 40, icon 24) named `objectName`.
QToolButton* iconButton(Icon icon, QColor color, const char* objectName, QWidget* parent = nullptr);

}  // namespace vora
