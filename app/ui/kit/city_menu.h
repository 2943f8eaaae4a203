// A labelled drop-down of the 25 cities in table order, each by its name in the language shown.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "app/l10n/l10n.h"

class QComboBox;

namespace vora {

class Screen;

class CityMenu : public QWidget {
  Q_OBJECT

 public:
  // `onChoose` is called with the id of the city the user chooses, never for setCity().
  CityMenu(Screen& owner, Text label, int labelWidth, const QString& objectName,
           std::string cityId, std::function<void(std::string)> onChoose,
           QWidget* parent = nullptr);

  const std::string& cityId() const { return cityId_; }
  // Shows `id` selected without reporting it.
  void setCity(std::string id);
  QComboBox* box() const { return box_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void fill(const AppLocalizations& l);

  std::string cityId_;
  std::function<void(std::string)> onChoose_;
  QComboBox* box_;
};

}  // namespace vora
