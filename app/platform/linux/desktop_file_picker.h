// Picks files with the desktop's own file chooser through the XDG desktop portal
// (org.freedesktop.portal.FileChooser) when one answers on the session bus, and with Qt's file
// dialog otherwise.
#pragma once

#include "app/platform/file_picker.h"

namespace vora {

class DesktopFilePicker : public FilePicker {
 public:
  QCoro::Task<std::optional<QByteArray>> pickOne(FileTypeGroup types, QString title,
                                                 qint64 maxBytes, QWidget* parent) override;
};

// The bytes of the file at `path`; empty when it cannot be read or is larger than `maxBytes`.
QByteArray readPickedFile(const QString& path, qint64 maxBytes);

}  // namespace vora
