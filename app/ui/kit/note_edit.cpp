#include "app/ui/kit/note_edit.h"

#include <QPaintEvent>
#include <QPainter>

#include "app/ui/measure_memo.h"

namespace vora::kit {

NoteEdit::NoteEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void NoteEdit::paintEvent(QPaintEvent* event) {
  const QString hint = placeholderText();
  if (hint.isEmpty() || !document()->isEmpty() || hasFocus()) {
    QPlainTextEdit::paintEvent(event);
    return;
  }
  // Where and how a plain text edit puts its placeholder: from the document's margin, wrapped at
  // words, in the placeholder colour. An empty document without the focus paints nothing else.
  QWidget& sheet = *viewport();
  QPainter painter(&sheet);
  painter.setClipRect(event->rect());
  painter.setPen(palette().placeholderText().color());
  const int margin = static_cast<int>(document()->documentMargin());
  const QRect box = sheet.rect().adjusted(margin, margin, 0, 0);
  shapedFor(sheet, hint, sheet.font(), box.width())->draw(painter, box, Qt::AlignTop | Qt::AlignLeft);
}

}  // namespace vora::kit
