/*
 * Runs each catalog load as a detached coroutine, then keeps the loaded kitchens with their search
 * texts precomputed so that filtering stays cheap.
 */
#include "app/market/kitchen_list.h"

#include <QPointer>

#include <exception>

#include "app/core/vora_state.h"
#include "app/market/kitchen_search.h"

namespace vora {

KitchenList::KitchenList(Loader load, QObject* parent) : QObject(parent), loader_(std::move(load)) {}

void KitchenList::load() {
  // The generation is taken before the load starts; any later load raises it, so this load's
  // answer is dropped.
  const uint64_t generation = ++generation_;
  phase_ = Phase::loading;
  // Clearing both lists means a loading or failed list never shows kitchens left over from an
  // earlier load.
  kitchens_ = {};
  searchTexts_.clear();
  emit changed();
  // The pointer, generation and loader are passed as parameters, not captures, so they live in the
  // coroutine frame. The temporary lambda, and any captures it held, are gone after its first
  // suspension. The QPointer becomes null once this object is destroyed.
  [](QPointer<KitchenList> self, uint64_t generation, Loader loader) -> QCoro::Task<> {
    std::span<const Kitchen> kitchens;
    bool failed = false;
    try {
      kitchens = co_await loader();
    } catch (const std::exception&) {
      failed = true;
    }
    if (!self || self->generation_ != generation) co_return;
    self->phase_ = failed ? Phase::failed : Phase::loaded;
    // After a failure, `kitchens` is still the empty span, so the failed list holds no kitchens.
    self->kitchens_ = kitchens;
    // Each kitchen's text is lowered once per load, not once per key typed.
    self->searchTexts_.reserve(kitchens.size());
    for (const Kitchen& k : kitchens) self->searchTexts_.push_back(kitchenSearchText(k));
    emit self->changed();
  }(QPointer<KitchenList>(this), generation, loader_);
}

std::vector<const Kitchen*> KitchenList::shown(const VoraState& state, std::string_view search) const {
  std::vector<const Kitchen*> out;
  if (phase_ != Phase::loaded) return out;
  for (size_t i = 0; i < kitchens_.size(); ++i) {
    const Kitchen& k = kitchens_[i];
    // searchTexts_ lines up index for index with kitchens_.
    if (state.covers(k.latitude, k.longitude) && searchTextMatches(searchTexts_[i], search)) out.push_back(&k);
  }
  return out;
}

}  // namespace vora
