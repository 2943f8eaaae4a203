// A photo as the cards show it: scaled to fill a square, cropped, with rounded corners.
#pragma once

#include <QPixmap>

#include "app/core/records.h"

namespace vora::kit {

// `bytes` decoded and cropped to fill a `side` × `side` square with corners of `radius`; the
// chip colour shows where the bytes are not an image.
QPixmap filledPhoto(const Bytes& bytes, int side, qreal radius);

}  // namespace vora::kit
