// The partner on the way, on the pay screen: photo, name, plate and staff id, the upfront fare
// with the company's fast-trip bonus, how far away the partner is, sharing the trip, and
// reporting the partner.
#pragma once

#include <QWidget>
#include <QLabel>

#include <functional>
#include <string>

class QVBoxLayout;

namespace vora {

class Screen;
class TrafficMinutes;

// What the company adds for the driver when the booking being paid beats the card's average
// time; hidden when it adds nothing.
class FastBonus : public QLabel {
  Q_OBJECT

 public:
  explicit FastBonus(Screen& owner, QWidget* parent = nullptr);
  void refresh();

 protected:
  bool event(QEvent* event) override;

 private:
  Screen& owner_;
};

class PartnerCard : public QWidget {
  Q_OBJECT

 public:
  // Shares the trip with `forWhom` ("family" or "authorities").
  using Share = std::function<void(std::string forWhom)>;

  PartnerCard(Screen& owner, Share share, QWidget* parent = nullptr);

  // Follows the matched partner; the owner calls it while one is matched.
  void refresh();

 protected:
  bool event(QEvent* event) override;

 private:
  void report(std::string category);

  Screen& owner_;
  Share share_;
  QLabel* photo_;
  QLabel* name_;
  QLabel* plate_;
  QLabel* staffId_;
  FastBonus* bonus_;
  QVBoxLayout* minutesHolder_;
  TrafficMinutes* minutes_ = nullptr;
  std::string shown_;  // the partner whose photo and travel time show
};

}  // namespace vora
