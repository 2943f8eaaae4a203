// The program's icon: the seal scene in a rounded square.
#pragma once

#include <QIcon>
#include <QImage>

namespace vora {

// The icon at `size` × `size` pixels, transparent outside its rounded corners.
QImage paintAppIcon(int size);
// The icon at the usual sizes from 16 to 256 pixels.
QIcon appIcon();

}  // namespace vora
