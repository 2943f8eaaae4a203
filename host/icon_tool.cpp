// vora-icon FILE SIZE: writes the program's icon as a PNG of SIZE × SIZE pixels.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "app/ui/art/app_icon.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vora-icon FILE SIZE\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "vora-icon: SIZE must be 16 to 1024\n");
    return 2;
  }
  if (!vora::paintAppIcon(size).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "vora-icon: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
