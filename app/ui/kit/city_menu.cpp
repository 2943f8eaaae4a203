/*
 * A labelled row: a caption of fixed width bound to a localized text, and a combo box of the
 * market's cities whose item data are the city ids. The owner screen refills the list on each
 * rebuild, in that language, and cityId_ keeps the choice so the refill can select it again.
 * Changes made by fill() and setCity() are blocked, so onChoose_ hears only the others.
 */
#include "app/ui/kit/city_menu.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "app/market/market_config.h"
#include "app/ui/screen.h"
#include "app/ui/theme.h"

namespace vora {

CityMenu::CityMenu(Screen& owner, Text label, int labelWidth, const QString& objectName,
                   std::string cityId, std::function<void(std::string)> onChoose, QWidget* parent)
    : QWidget(parent), cityId_(std::move(cityId)), onChoose_(std::move(onChoose)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  QLabel* caption = theme::textLabel(this);
  caption->setWordWrap(false);
  caption->setFixedWidth(labelWidth);
  owner.bindText(caption, label);
  box_ = new QComboBox(this);
  box_->setObjectName(objectName);
  // The buddy lets the caption's mnemonic move focus to the box.
  caption->setBuddy(box_);
  row->addWidget(caption);
  row->addWidget(box_, 1);
  owner.onRebuild(this, [this](const AppLocalizations& l) { fill(l); });
  connect(box_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1 means nothing is selected; the kept id stays as it was.
    if (index < 0) return;
    cityId_ = box_->itemData(index).toString().toStdString();
    onChoose_(cityId_);
  });
}

void CityMenu::fill(const AppLocalizations& l) {
  const QSignalBlocker quiet(box_);
  box_->clear();
  for (const City& c : marketConfig().cities) {
    box_->addItem(QString::fromUtf8(c.nameFor(l.languageCode()).data(),
                                    static_cast<qsizetype>(c.nameFor(l.languageCode()).size())),
                  QString::fromUtf8(c.id.data(), static_cast<qsizetype>(c.id.size())));
  }
  // Selects the kept id in the new list; an id no longer listed leaves nothing selected.
  setCity(cityId_);
}

void CityMenu::setCity(std::string id) {
  cityId_ = std::move(id);
  const QSignalBlocker quiet(box_);
  // findData answers -1 for an id not listed, which clears the selection but keeps the id.
  box_->setCurrentIndex(box_->findData(QString::fromStdString(cityId_)));
}

bool CityMenu::event(QEvent* event) { return theme::polishAlone(this, event) || QWidget::event(event); }

}  // namespace vora
