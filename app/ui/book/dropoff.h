// The drop-off city picker: a drop-down of the 25 cities in the language shown, with the caption
// "Drop off" under it (the drop-down's name for readers). Only a chosen city is reported.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QComboBox;

namespace vora {

class Screen;
struct ShapedText;

class Dropoff : public QWidget {
  Q_OBJECT

 public:
  Dropoff(Screen& owner, std::string selected, std::function<void(const std::string&)> onChange,
          QWidget* parent = nullptr);

  // Shows `cityId` without reporting it.
  void select(const std::string& cityId);
  QComboBox* combo() const { return combo_; }
  const QString& caption() const { return caption_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kCaptionGap = 4;
  // The caption in its font, shaped once.
  std::shared_ptr<const ShapedText> shapedCaption() const;
  void fill();

  Screen& owner_;
  std::string selected_;
  std::string shownLocale_;
  QString caption_;
  std::function<void(const std::string&)> onChange_;
  QComboBox* combo_;
};

}  // namespace vora
