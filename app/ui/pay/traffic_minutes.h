// The travel time by road between two points, in the words its caller gives: asked of the
// service once, when the line first shows; nothing shows until an answer arrives, or when there
// is none.
#pragma once

#include <QLabel>

#include <cstdint>
#include <functional>
#include <string>

#include "app/core/records.h"

namespace vora {

class TrafficMinutes : public QLabel {
  Q_OBJECT

 public:
  using Format = std::function<QString(int64_t minutes)>;

  TrafficMinutes(TripFix from, TripFix to, Format format, std::string token, QWidget* parent = nullptr);

  bool asked() const { return asked_; }

 signals:
  void answered();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ask();

  TripFix from_;
  TripFix to_;
  Format format_;
  std::string token_;
  bool asked_ = false;
};

}  // namespace vora
