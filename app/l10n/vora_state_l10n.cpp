/*
 * Reads and flips the state's locale: "km" is Khmer, any other value English.
 */
#include "app/core/vora_state.h"

namespace vora {

LocaleCode VoraState::lang() const { return locale == "km" ? LocaleCode::km : LocaleCode::en; }

void VoraState::toggleLocale() {
  locale = locale == "km" ? "en" : "km";
  notifyListeners(Change::locale);
}

}  // namespace vora
