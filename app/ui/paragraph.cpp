#include "app/ui/paragraph.h"

#include <QEvent>
#include <QFont>
#include <QHash>
#include <QMargins>

#include <utility>

namespace vora {

// What a label's measurement depends on, and the width asked for (kHints: the two size hints).
struct MeasureKey {
  QString text;
  QString font;
  int flags;  // alignment, wrapping, layout direction
  int dpi;
  int margin;
  int indent;
  QMargins box;
  int width;

  bool operator==(const MeasureKey&) const = default;
};

size_t qHash(const MeasureKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.text, k.font, k.flags, k.dpi, k.margin, k.indent, k.box.left(), k.box.top(), k.box.right(),
                    k.box.bottom(), k.width);
}

namespace {

constexpr int kHints = -1;
// Enough for every text of several screens; dropped whole when full (a language change renews
// most of them anyway).
constexpr qsizetype kMemoLimit = 4096;

// What was measured under `key`, measured by `measure` the first time.
template <typename Measure>
std::pair<QSize, QSize> remembered(const MeasureKey& key, Measure measure) {
  static QHash<MeasureKey, std::pair<QSize, QSize>> memo;
  if (auto found = memo.constFind(key); found != memo.cend()) return found.value();
  const std::pair<QSize, QSize> measured = measure();
  if (memo.size() >= kMemoLimit) memo.clear();
  memo.insert(key, measured);
  return measured;
}

}  // namespace

Paragraph::Paragraph(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

bool Paragraph::measuresPlainly() const {
  // Rich text and selectable text are laid out by a text document, with more inputs than the key.
  constexpr Qt::TextInteractionFlags kDocument =
      Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
  return !(textInteractionFlags() & kDocument) &&
         (textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text())));
}

MeasureKey Paragraph::keyFor(int width) const {
  if (fontKey_.isEmpty()) fontKey_ = font().toString() + QLatin1Char('|') + font().families().join(QLatin1Char(','));
  const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | (layoutDirection() << 24);
  return MeasureKey{text(), fontKey_, flags, logicalDpiY(), margin(), indent(), contentsMargins(), width};
}

std::pair<QSize, QSize> Paragraph::hints() const {
  ensurePolished();
  if (!measuresPlainly()) return {QLabel::sizeHint(), QLabel::minimumSizeHint()};
  return remembered(keyFor(kHints), [this] { return std::pair(QLabel::sizeHint(), QLabel::minimumSizeHint()); });
}

QSize Paragraph::sizeHint() const { return hints().first; }

QSize Paragraph::minimumSizeHint() const { return hints().second; }

int Paragraph::heightForWidth(int width) const {
  if (!wordWrap() || !measuresPlainly()) return QLabel::heightForWidth(width);
  return remembered(keyFor(width), [&] {
           return std::pair(QSize(width, QLabel::heightForWidth(width)), QSize());
         }).first.height();
}

void Paragraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fontKey_.clear();
  QLabel::changeEvent(event);
}

}  // namespace vora
