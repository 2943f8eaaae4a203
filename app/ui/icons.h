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
  addPhoto = 0xe43e,  // add_photo_alternate
  arrowBack = 0xe5c4,
  call = 0xe0b0,
  callEnd = 0xe0b1,
  callMade = 0xe0b2,
  callMissed = 0xe0b4,
  callReceived = 0xe0b5,
  contentCopy = 0xe14d,
  directionsBus = 0xe530,
  directionsCar = 0xe531,
  errorOutline = 0xe001,
  exitToApp = 0xe879,
  face = 0xe87c,
  flight = 0xe539,
  forum = 0xe0bf,
  hourglass = 0xe88b,
  info = 0xe88f,
  localHospital = 0xe548,
  mic = 0xe029,
  micOff = 0xe02b,
  person = 0xe7fd,
  qrCode = 0xef6b,
  restaurant = 0xe56c,
  search = 0xe8b6,
  shoppingBag = 0xf1cc,
  smartphone = 0xe32c,
  store = 0xe8d1,
  verified = 0xef76,
  vpnKey = 0xe0da,
  wifiOff = 0xe648,
};

QString glyph(Icon icon);
QFont iconFont(int pixels);
// The icon in `color` at any size; its disabled form is faded.
QIcon makeIcon(Icon icon, QColor color);

// A flat round icon button (40 × 40, icon 24) named `objectName`.
QToolButton* iconButton(Icon icon, QColor color, const char* objectName, QWidget* parent = nullptr);

}  // namespace vora
