// The drop-off city picker: a drop-down of the 25 cities in the language shown, with the label
// "Drop off" under it. Only a chosen city is reported.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QComboBox;

namespace vora {

class Screen;

class Dropoff : public QWidget {
  Q_OBJECT

 public:
  Dropoff(Screen& owner, std::string selected, std::function<void(const std::string&)> onChange,
          QWidget* parent = nullptr);

  // Shows `cityId` without reporting it.
  void select(const std::string& cityId);
  QComboBox* combo() const { return combo_; }

 private:
  void fill();

  Screen& owner_;
  std::string selected_;
  std::string shownLocale_;
  std::function<void(const std::string&)> onChange_;
  QComboBox* combo_;
};

}  // namespace vora
