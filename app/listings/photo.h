// Photos the user picks are untrusted files: the app keeps only a bounded, re-encoded copy.
#pragma once

#include <QByteArray>

#include <optional>

#include "app/core/records.h"

namespace vora {

// The longer side of a stored photo, in pixels, at most.
inline constexpr int kPhotoLongestSide = 1280;

// The photo as the app stores it: `fileBytes` decoded (JPEG, PNG or WebP only), turned upright
// by its orientation tag, scaled down so that its longer side is at most kPhotoLongestSide, laid
// on white where it is transparent, and encoded as JPEG. Metadata (camera, place) is dropped.
// None when the bytes do not decode as an image of those types.
std::optional<QByteArray> boundedPhoto(const QByteArray& fileBytes);

// The stored bytes of a photo, as the records hold them.
Bytes photoBytes(const QByteArray& bytes);

}  // namespace vora
