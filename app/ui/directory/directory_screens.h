// SIM lines, hotspots and fixed lines; seats on the bus and air passages between two cities; the
// ambulance and the goods of any province: the directory's screens behind the super rail's doors.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/records.h"
#include "app/directory/directory.h"
#include "app/directory/orders.h"
#include "app/market/trip_quote.h"
#include "app/ui/page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vora {

class ChoiceChips;
class CityMenu;
class QtyBar;
class RouteTable;
class TapRow;

namespace kit {
class ListCard;
}

// Connectivity for sale: SIM lines on all four networks with data on the fastest, home 5G+
// hotspots and the fixed-line operators, and the coverage of every populated center.
class LinkScreen : public Page {
  Q_OBJECT

 public:
  explicit LinkScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  // A row of the hotspots or the fixed lines: a name, its figures, the price of the quantity.
  struct PriceRow {
    TapRow* row;
    QLabel* name;
    QLabel* figures;
    QLabel* price;
  };
  struct PaceRow {
    QLabel* name;
    QLabel* mbps;
    QLabel* mark;
  };

  void showReading();
  void showLine();
  void showNames();
  void showPrices();
  void showFound();
  void showTowns();
  void provision();
  const MobilePlan& plan() const;

  NetReading reading_;
  std::string planId_ = "m30";
  int64_t lines_ = 1;
  int64_t hotspots_ = 1;
  int64_t fixedLines_ = 1;

  QLabel* simOn_;
  std::vector<PaceRow> paces_;
  ChoiceChips* plans_;
  QLabel* voice_;
  QLabel* issued_;
  QPushButton* provision_;
  std::vector<PriceRow> hotspotRows_;
  QLineEdit* search_;
  QLabel* found_;
  std::vector<PriceRow> fiberRows_;
  QLabel* coverage_;
  QWidget* coverageArrow_;
  kit::ListCard* towns_ = nullptr;
};

class TravelScreen : public Page {
  Q_OBJECT

 public:
  explicit TravelScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  void showPassages();

  std::string from_ = "phnom_penh";
  std::string to_ = "siem_reap";
  int64_t seats_ = 1;
  kit::ListCard* rows_;
  QLabel* none_;
};

class CareScreen : public Page {
  Q_OBJECT

 public:
  explicit CareScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  void send();

  std::string chosen_;
  int64_t count_ = 1;
  QLabel* siteLine_;
  QComboBox* sites_;
  QLineEdit* note_;
  QPushButton* send_;
  QPushButton* call_;
};

// Goods of a seller in one city for a buyer in another, shipped in runs of 20.
class ShelfTile : public QWidget {
  Q_OBJECT

 public:
  ShelfTile(Screen& owner, std::string title, std::string seller, std::string sellerCityId,
            double unitUsd, std::string buyerCityId, std::string key, QWidget* parent = nullptr);

  int64_t quantity() const { return quantity_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void showFigures();

  Screen& owner_;
  std::string title_;
  std::string key_;
  double unitUsd_;
  std::optional<TripQuote> quote_;
  int64_t quantity_ = 1;
  QLabel* runs_ = nullptr;
  QPushButton* toggle_ = nullptr;
  QPushButton* buy_ = nullptr;
  QtyBar* bar_ = nullptr;
};

// A good of the nationwide shelf.
ShelfTile* goodTile(Screen& owner, const ShelfGood& good, const std::string& buyerCityId,
                    QWidget* parent = nullptr);

class TradeScreen : public Page {
  Q_OBJECT

 public:
  explicit TradeScreen(AppContext& ctx, QWidget* parent = nullptr);

 protected:
  void refresh() override;

 private:
  void showGoods();

  std::string buyer_;
  QLineEdit* search_;
  QVBoxLayout* goods_;
};

// The mobile and internet, travel, care and trade screens behind their routes.
void addDirectoryScreens(RouteTable& routes);

}  // namespace vora
