#include "app/ui/kit/check_box.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "app/ui/measure_memo.h"
#include "app/ui/theme.h"

namespace vora::kit {

namespace {

// Sets check boxes' measurements apart from other widgets' of the same text and font.
constexpr int kCheckBoxMeasure = 1 << 27;

}  // namespace

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
  // As the style's polish would have it: a check box shows the pointer over it.
  setAttribute(Qt::WA_Hover);
}

QSize CheckBox::sizeHint() const {
  if (!icon().isNull()) return QCheckBox::sizeHint();
  const MeasureKey key{text(), fontKey(font()), kCheckBoxMeasure | (layoutDirection() << 24), logicalDpiY(), 0, 0,
                       contentsMargins(), MeasureKey::kHints};
  return remembered(key, [this] { return std::pair(QCheckBox::sizeHint(), QSize()); }).first;
}

// As a check box's: its size hint.
QSize CheckBox::minimumSizeHint() const { return sizeHint(); }

void CheckBox::paintEvent(QPaintEvent*) {
  QStyleOptionButton option;
  initStyleOption(&option);
  if (!option.icon.isNull()) {
    QPainter painter(this);
    style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
    return;
  }
  // Built by appending: what the style draws is decided by the text, the font, the palette and
  // the state.
  QString key = QStringLiteral("vora_check_box|");
  for (const QPalette::ColorRole role :
       {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text, QPalette::Button,
        QPalette::ButtonText, QPalette::Highlight, QPalette::Light, QPalette::Mid, QPalette::Dark, QPalette::Shadow}) {
    key += QString::number(option.palette.color(role).rgba(), 16);
    key += QLatin1Char('|');
  }
  key += QString::number(static_cast<uint>(option.state), 16);
  key += QLatin1Char('|');
  key += QString::number(static_cast<int>(option.direction));
  key += QLatin1Char('|');
  key += fontKey(font());
  key += QLatin1Char('|');
  key += option.text;
  QPainter(this).drawPixmap(0, 0, theme::keptPicture(key, *this, [&](QPainter& p) {
    // What a painter on the widget starts with.
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    p.setLayoutDirection(layoutDirection());
    style()->drawControl(QStyle::CE_CheckBox, &option, &p, this);
  }));
}

bool CheckBox::event(QEvent* event) { return theme::polishAlone(this, event) || QCheckBox::event(event); }

}  // namespace vora::kit
