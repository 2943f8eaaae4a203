// Texts of the shop screen, its order boxes and its complaint dialog.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::shop_text {

// Each Text holds the Khmer string first and the English one second; the screen picks one through
// l10n for the language in effect.
inline constexpr Text kShop{"ហាង", "Shop"};
inline constexpr Text kChat{"ជជែក", "Chat"};
// Shown as a faint paragraph in the about card.
inline constexpr Text kPayWith{
    "បង់តាម ABA Pay, Bakong, ACLEDA, Wing Bank, សាច់ប្រាក់ ឬ Visa, Mastercard, Discover, UnionPay "
    "និង Alipay តាម Stripe។ Vora មិនកាន់សមតុល្យ។",
    "Pay with ABA Pay, Bakong, ACLEDA, Wing Bank, cash, or Visa, Mastercard, Discover, UnionPay, "
    "and Alipay through Stripe. Vora does not hold a balance."};
// Serves as the about card's button, the dialog's title and heading, and the dialog's send button.
inline constexpr Text kComplaint{"តវ៉ា", "Complaint"};
inline constexpr Text kAddItem{"បន្ថែមទំនិញ", "Add item"};
inline constexpr Text kNoItems{"មិនទាន់មានទំនិញ។", "No items yet."};
inline constexpr Text kRemoveItem{"ដកទំនិញ", "Remove item"};
inline constexpr Text kItemRemoved{"ទំនិញត្រូវបានដក។", "The item was removed."};
inline constexpr Text kOrder{"បញ្ជាទិញ", "Order"};
// Placeholder of the complaint field.
inline constexpr Text kComplaintHint{"ឧទាហរណ៍៖ មិនដាក់ទឹកស៊ីអ៊ីវ បន្ថែមម្ទេស",
                                     "e.g. no soy sauce, extra chilli"};
inline constexpr Text kClose{"បិទ", "Close"};
// Shown as a toast after a complaint is filed.
inline constexpr Text kComplaintRecorded{"ការតវ៉ាត្រូវបានកត់ត្រា។ Vora នឹងពិនិត្យ។",
                                         "The complaint is recorded. Vora will review it."};

}  // namespace vora::shop_text
