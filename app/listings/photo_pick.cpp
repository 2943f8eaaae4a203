#include "app/listings/photo_pick.h"

#include <QWidget>

namespace vora {

const FileTypeGroup& PhotoPick::images() {
  static const FileTypeGroup group{
      .name = QStringLiteral("images"),
      .mimeTypes = {QStringLiteral("image/jpeg"), QStringLiteral("image/png"), QStringLiteral("image/webp")},
      .systemTypes = {QStringLiteral("public.jpeg"), QStringLiteral("public.png"), QStringLiteral("public.image")},
      .extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")},
  };
  return group;
}

QCoro::Task<std::optional<QByteArray>> PhotoPick::image(QWidget* parent, QString title) {
  // The picker is held for the whole pick, even when the caller's owner goes meanwhile.
  std::shared_ptr<FilePicker> picker = picker_;
  if (!picker) co_return std::nullopt;
  co_return co_await picker->pickOne(images(), std::move(title), kMostPhotoFileBytes, parent);
}

}  // namespace vora
