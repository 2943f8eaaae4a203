// The note field of a form: a few lines of text with a hint.
#pragma once

#include <QPlainTextEdit>

#include "app/ui/kit/stand_in.h"

namespace vora::kit {

// A text field of a few lines that paints its placeholder from text shaped once while it is
// empty and unfocused: a plain text edit lays its placeholder out anew at every paint, and a
// wrapped Khmer hint costs more to shape than the rest of the field to paint. Focused or typed
// in, it paints as a plain text edit.
class NoteEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit NoteEdit(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A note field whose editor is made when it is first used: clicked, reached with Tab or given a
// text. Until then it paints what an empty, unfocused NoteEdit paints. A plain text edit (its
// document, viewport and scroll bars) costs a screen more to make and show than the rest of a
// form's fields, and most notes are never written. The editor moves the focus on with Tab.
class NoteBox : public StandIn {
  Q_OBJECT

 public:
  explicit NoteBox(QWidget* parent = nullptr);

  void setPlaceholderText(const QString& hint);
  QString toPlainText() const;
  // Sets the text with the cursor at its end; a text that is not empty makes the editor.
  void setPlainText(const QString& text);
  // The editor, made now if it was not yet.
  QPlainTextEdit* editor() { return static_cast<QPlainTextEdit*>(real()); }
  bool hasEditor() const { return made(); }

  // As a plain text edit's.
  QSize sizeHint() const override { return {256, 192}; }

 signals:
  void textChanged();

 protected:
  QWidget* make() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QString hint_;
  NoteEdit* editor_ = nullptr;
};

}  // namespace vora::kit
