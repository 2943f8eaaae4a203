/*
 * Each call makes a new link object; only the IrohPhoneLink is bound to IrohHub::instance().
 */
#include "app/core/settings.h"
#include "app/phone/iroh_phone_link.h"
#include "app/phone/memory_phone_link.h"

namespace vora {

std::shared_ptr<PhoneLink> openPhoneLink() {
  if (testHarness()) return std::make_shared<MemoryPhoneLink>();
  return std::make_shared<IrohPhoneLink>(IrohHub::instance());
}

}  // namespace vora
