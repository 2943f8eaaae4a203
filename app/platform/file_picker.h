// Lets the user choose one file of a group of types with the platform's own chooser.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace vora {

// A group of file types, named the ways the platforms ask for them.
struct FileTypeGroup {
  QString name;             // "images"
  QStringList mimeTypes;    // "image/jpeg"
  QStringList systemTypes;  // uniform type identifiers: "public.jpeg"
  QStringList extensions;   // without the dot: "jpg"
};

class FilePicker {
 public:
  virtual ~FilePicker() = default;
  // Asks for one file of `types` in a chooser titled `title` over `parent`'s window. The
  // file's bytes, empty when it cannot be read or is larger than `maxBytes`; none when the user
  // cancels.
  virtual QCoro::Task<std::optional<QByteArray>> pickOne(FileTypeGroup types, QString title,
                                                         qint64 maxBytes, QWidget* parent) = 0;
};

}  // namespace vora
