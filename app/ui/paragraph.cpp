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

QHash<MeasureKey, std::pair<QSize, QSize>>& memo() {
  static QHash<MeasureKey, std::pair<QSize, QSize>> m;
  return m;
}

}  // namespace

Paragraph::Paragraph(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

size_t Paragraph::rememberedForTests() { return static_cast<size_t>(memo().size()); }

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
  const MeasureKey key = keyFor(kHints);
  auto& m = memo();
  if (auto found = m.constFind(key); found != m.cend()) return found.value();
  std::pair<QSize, QSize> measured{QLabel::sizeHint(), QLabel::minimumSizeHint()};
  if (m.size() >= kMemoLimit) m.clear();
  m.insert(key, measured);
  return measured;
}

QSize Paragraph::sizeHint() const { return hints().first; }

QSize Paragraph::minimumSizeHint() const { return hints().second; }

int Paragraph::heightForWidth(int width) const {
  if (!wordWrap() || !measuresPlainly()) return QLabel::heightForWidth(width);
  const MeasureKey key = keyFor(width);
  auto& m = memo();
  if (auto found = m.constFind(key); found != m.cend()) return found.value().first.height();
  const int height = QLabel::heightForWidth(width);
  if (m.size() >= kMemoLimit) m.clear();
  m.insert(key, {QSize(width, height), QSize()});
  return height;
}

void Paragraph::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fontKey_.clear();
  QLabel::changeEvent(event);
}

}  // namespace vora
