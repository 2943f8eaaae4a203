// The kitchens the home screen lists: the catalog load it started and, once loaded, the kitchens
// within the radius of the delivery point that match the search text.
//
// Each load carries a generation: a reload drops the answer of the load before it, and an answer
// arriving after the list is gone is dropped. A load that throws leaves the list failed.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QCoroTask>

#include "app/market/catalog.h"

namespace vora {

class VoraState;

class KitchenList : public QObject {
  Q_OBJECT

 public:
  enum class Phase { idle, loading, failed, loaded };
  using Loader = std::function<QCoro::Task<std::span<const Kitchen>>()>;

  // `load` fetches the catalog (Catalog::load unless told otherwise).
  explicit KitchenList(Loader load, QObject* parent = nullptr);

  // Starts a new load; the list is loading until it ends.
  void load();
  Phase phase() const { return phase_; }
  // The loaded kitchens the state covers that match `search` (see searchText), in catalog order.
  std::vector<const Kitchen*> shown(const VoraState& state, std::string_view search) const;

 signals:
  void changed();

 private:
  Loader loader_;
  Phase phase_ = Phase::idle;
  uint64_t generation_ = 0;
  std::span<const Kitchen> kitchens_;
  std::vector<std::string> searchTexts_;  // kitchenSearchText of each loaded kitchen
};

}  // namespace vora
