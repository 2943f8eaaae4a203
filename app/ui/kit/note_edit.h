// A text field of a few lines that paints its placeholder from text shaped once while it is
// empty and unfocused: a plain text edit lays its placeholder out anew at every paint, and a
// wrapped Khmer hint costs more to shape than the rest of the field to paint. Focused or typed
// in, it paints as a plain text edit.
#pragma once

#include <QPlainTextEdit>

namespace vora::kit {

class NoteEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit NoteEdit(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vora::kit
