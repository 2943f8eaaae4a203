// The image picker: one JPEG, PNG or WebP file chosen with the platform's file chooser.
//
//   PhotoPick pick(ctx.platform.share<FilePicker>(plugins::kFilePicker));
//   std::optional<QByteArray> file = co_await pick.image(window, title);
//   if (file) photo = boundedPhoto(*file);  // none: not an image
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

#include "app/platform/file_picker.h"

class QWidget;

namespace vora {

// Files larger than this are not read (a phone's photo is a few megabytes).
inline constexpr qint64 kMostPhotoFileBytes = 64 * 1024 * 1024;

class PhotoPick {
 public:
  // Without a picker, every pick ends as if cancelled.
  explicit PhotoPick(std::shared_ptr<FilePicker> picker) : picker_(std::move(picker)) {}

  // The type group "images": image/jpeg, image/png and image/webp.
  static const FileTypeGroup& images();

  // Asks for one image in a chooser titled `title`. The chosen file's bytes (empty when it could not be read or is too large to be a photo),
  // or none when the user cancels. Untrusted: pass them through boundedPhoto before keeping
  // them.
  QCoro::Task<std::optional<QByteArray>> image(QWidget* parent, QString title);

 private:
  std::shared_ptr<FilePicker> picker_;
};

}  // namespace vora
