/*
 * Paints a note field's hint from shaped text, and puts off making the editor at all. NoteBox
 * stands in for a NoteEdit: until make() runs, it paints a kept picture of an empty framed field
 * with the hint, and after that the editor paints. NoteBox holds the hint so the editor gets it
 * when made, and it passes the editor's textChanged on as its own signal.
 */
#include "app/ui/kit/note_edit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora::kit {

namespace {

// Where a plain text edit puts its placeholder in `sheet` (its viewport): from the document's
// margin, wrapped at words, in the placeholder colour.
void paintHint(QPainter& painter, const QWidget& sheet, QRect viewport, const QString& hint, qreal margin) {
  painter.setPen(sheet.palette().placeholderText().color());
  const int inset = static_cast<int>(margin);
  // Only the top and left are inset: the hint wraps at the right edge of the viewport and may run
  // to the bottom.
  const QRect box = viewport.adjusted(inset, inset, 0, 0);
  shapedFor(sheet, hint, sheet.font(), box.width())->draw(painter, box, Qt::AlignTop | Qt::AlignLeft);
}

// A new document's margin.
constexpr qreal kDocumentMargin = 4;

}  // namespace

NoteEdit::NoteEdit(QWidget* parent) : QPlainTextEdit(parent) {}

void NoteEdit::paintEvent(QPaintEvent* event) {
  const QString hint = placeholderText();
  // Any other case, such as typed text, focus or no hint, goes to the base class's painting.
  if (hint.isEmpty() || !document()->isEmpty() || hasFocus()) {
    QPlainTextEdit::paintEvent(event);
    return;
  }
  // An empty document without the focus paints nothing else.
  QWidget& sheet = *viewport();
  QPainter painter(&sheet);
  painter.setClipRect(event->rect());
  paintHint(painter, sheet, sheet.rect(), hint, document()->documentMargin());
}

NoteBox::NoteBox(QWidget* parent) : StandIn(parent) {
  setAttribute(Qt::WA_InputMethodEnabled);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setCursor(Qt::IBeamCursor);
}

void NoteBox::setPlaceholderText(const QString& hint) {
  hint_ = hint;
  if (editor_) editor_->setPlaceholderText(hint);
  update();
}

QString NoteBox::toPlainText() const { return editor_ ? editor_->toPlainText() : QString(); }

void NoteBox::setPlainText(const QString& text) {
  // Clearing the text of a box whose editor was never made does nothing, so emptying a form does
  // not make the editor; any other call makes it through editor().
  if (text.isEmpty() && !editor_) return;
  editor()->setPlainText(text);
  editor_->moveCursor(QTextCursor::End);
}

QWidget* NoteBox::make() {
  editor_ = new NoteEdit(this);
  editor_->setTabChangesFocus(true);
  editor_->setPlaceholderText(hint_);
  editor_->setAccessibleName(accessibleName());
  connect(editor_, &QPlainTextEdit::textChanged, this, &NoteBox::textChanged);
  return editor_;
}

void NoteBox::paintEvent(QPaintEvent*) {
  if (editor_) return;
  // The picture is kept under the hint, the font and the enabled state, so a change to any of
  // these paints a new one.
  const QString key = QStringLiteral("vora_note_box|%1|%2|%3").arg(hint_, fontKey(font())).arg(isEnabled());
  QPainter(this).drawPixmap(0, 0, theme::keptPicture(key, *this, [this](QPainter& painter) {
    // As a plain text edit's frame (a sunken panel) and viewport (the palette's base) paint.
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.frameShape = QFrame::StyledPanel;
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    const int width = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    const QRect viewport = rect().adjusted(width, width, -width, -width);
    style()->drawControl(QStyle::CE_ShapedFrame, &frame, &painter, this);
    painter.fillRect(viewport, palette().base());
    if (!hint_.isEmpty()) paintHint(painter, *this, viewport, hint_, kDocumentMargin);
  }));
}

}  // namespace vora::kit
