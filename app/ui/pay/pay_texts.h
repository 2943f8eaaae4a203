// The pay screen's texts and the checkout pieces'.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::pay_text {

// Each entry holds one message worded twice, in Khmer and in English; change both together.
inline constexpr Text kPay{"បង់ប្រាក់", "Pay"};
inline constexpr Text kCartEmpty{"រទេះទទេ", "Cart is empty"};
inline constexpr Text kAddDishFirst{"ជ្រើសម្ហូបសិន រួចត្រឡប់មកបង់ប្រាក់។", "Add a dish first, then come back to pay."};
inline constexpr Text kBackToFood{"ត្រឡប់ទៅអាហារ", "Back to food"};
// Wording for the pane shown while the code is being made.
inline constexpr Text kCreatingQr{"កំពុងបង្កើតកូដ QR…", "Creating QR code…"};
inline constexpr Text kTryAgain{"ព្យាយាមម្ដងទៀត", "Try again"};
inline constexpr Text kInvalidAmount{"ចំនួនទឹកប្រាក់មិនត្រឹមត្រូវ។", "Enter a valid amount."};
inline constexpr Text kQrFailed{"មិនអាចបង្កើតកូដ QR បានទេ។", "Could not create the QR code."};
// Wording for the screen's red not-recorded line; it asks for another try.
inline constexpr Text kNotRecorded{"ការទូទាត់នេះមិនទាន់ចុះក្នុងសៀវភៅទេ។ សូមព្យាយាមម្តងទៀត។",
                                   "This payment was not recorded. Try again."};
inline constexpr Text kScanToPay{"ស្កេនកូដ QR ដើម្បីបង់", "Scan the QR code to pay"};
inline constexpr Text kIHavePaid{"ខ្ញុំបានបង់ហើយ", "I have paid"};
// Wording for cash, where no code is scanned.
inline constexpr Text kCashHint{"បង់ជារៀល ឬដុល្លារទៅដៃគូ ឬអ្នកលក់។ Vora មិនទទួលសាច់ប្រាក់នេះទេ។",
                                "Pay the partner or seller in riel or US dollars. Vora does not take the cash."};
// The rail's English name.
inline constexpr Text kKhqrHint{"ស្កេនដោយ %1 ឬ Bakong។ KHQR បង្កើតក្នុងឧបករណ៍ — មិនទាន់ភ្ជាប់គណនីពិត។",
                                "Scan with %1 or Bakong. KHQR is generated on-device — no live merchant account is "
                                "connected."};
// Wording for the fallback payload.
inline constexpr Text kGenericHint{"QR ទូទៅ សម្រាប់កម្មវិធីស្កេនផ្សេង។", "Generic fallback payload for other scanner apps."};
// Wording for the tip question; one reply skips the tip, the other adds it to the payment.
inline constexpr Text kTipQuestion{"បន្ថែមលុយឱ្យអ្នកបើកមុនពេលបង់?", "Add a tip for the driver before you pay?"};
inline constexpr Text kNoTipContinue{"បន្តដោយគ្មានលុយបន្ថែម", "Continue without a tip"};
inline constexpr Text kAddTip{"បញ្ចូលលុយបន្ថែមនេះក្នុងការបង់", "Add this tip to the payment"};
// Receipt wording, shown after payment.
inline constexpr Text kOrderReceived{"បានទទួលការកម្មង់", "Order received"};
inline constexpr Text kKeepReceipt{"រក្សាវិក្កយបត្រក្នុងកម្មវិធីធនាគារ។ Vora មិនកាន់ប្រាក់នេះទេ។",
                                   "Keep the receipt in your bank app. Vora does not hold this payment."};
inline constexpr Text kClose{"បិទ", "Close"};
// Labels for amount lines in the details; app price and agreed price stand side by side for a
// booking.
inline constexpr Text kAmount{"ចំនួនទឹកប្រាក់", "Amount"};
inline constexpr Text kAppPrice{"តម្លៃកម្មវិធី", "App price"};
inline constexpr Text kAgreedPrice{"តម្លៃព្រមព្រៀង", "Agreed price"};
// The first characters of a fare proof.
inline constexpr Text kProof{"ភស្តុតាង %1", "Proof %1"};
// Label for the buttons that open Talk for a booking or a cart.
inline constexpr Text kTalk{"ជជែក", "Talk"};
// Labels for the cart's lines and the fee.
inline constexpr Text kFood{"ម្ហូប", "Food"};
inline constexpr Text kDelivery{"ថ្លៃដឹក", "Delivery"};
inline constexpr Text kServiceFee{"ថ្លៃសេវា", "Service fee"};
// Wording about where the money settles.
inline constexpr Text kMoneyNotice{
    "ប្រាក់ចូលធនាគារ តាម Stripe សម្រាប់ Visa, Mastercard, Discover, UnionPay និង Alipay ឬជាសាច់ប្រាក់។ Vora "
    "មិនមានកាបូបប្រាក់ ឬ Bitcoin។",
    "Money settles in the bank app, with Stripe for Visa, Mastercard, Discover, UnionPay, and Alipay, or in cash. "
    "Vora has no wallet and does not take Bitcoin."};
// Label and placeholder for the order note box.
inline constexpr Text kOrderNote{"កំណត់ចំណាំការកម្មង់", "Order note"};
inline constexpr Text kNoteHint{"ឧទាហរណ៍៖ មិនដាក់ទឹកស៊ីអ៊ីវ បន្ថែមម្ទេស", "e.g. no soy sauce, extra chilli"};
// Label for the rail choice.
inline constexpr Text kPayWith{"បង់តាម", "Pay with"};
// The minutes.
inline constexpr Text kDeliveryAway{"ការដឹកនៅចម្ងាយ %1 នាទី", "Delivery is %1 minutes away"};
// Wording shown after a copy.
inline constexpr Text kCopiedSend{"បានចម្លង។ ផ្ញើទៅអ្នកទទួល។", "Copied. Send it to the recipient."};
// Cart summary labels.
inline constexpr Text kCart{"រទេះ", "Cart"};
inline constexpr Text kTotal{"សរុប", "Total"};
inline constexpr Text kOrder{"បញ្ជាទិញ", "Order"};

}  // namespace vora::pay_text
