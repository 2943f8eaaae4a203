// Texts of the chat screen, the bargain panel, the tip chooser and the reply mark.
#pragma once

#include "app/l10n/l10n.h"

namespace vora::chat_text {

inline constexpr Text kChat{"ជជែក", "Chat"};
inline constexpr Text kTalk{"ជជែក", "Talk"};
inline constexpr Text kSearchMarket{"ស្វែងរកម្ហូប ឬភោជនីយដ្ឋាន", "Search dishes or kitchens"};
inline constexpr Text kAccount{"គណនី", "Account"};
inline constexpr Text kOrder{"បញ្ជាទិញ", "Order"};

inline constexpr Text kLinked{
    "អ្នកប្រើទាក់ទងគ្នាតាម iroh។ ការជជែក សំឡេង និងវីដេអូនៅលើតំណនោះ។ សោឧបករណ៍នេះជាអាសយដ្ឋានដែលអ្នកដទៃប្រើ។",
    "People reach each other through iroh. Chat, voice, and video stay on that link. This "
    "device's key is how the others reach you."};
inline constexpr Text kNotLinked{
    "តំណ iroh ផ្ទាល់នៅលើឧបករណ៍នេះមិនទាន់ដំណើរការ។ សារអាចនៅតែឆ្លងតាមបន្ទប់។",
    "The direct iroh link is not up on this device. Words can still cross the room relay."};

inline constexpr Text kChatRadius{"រង្វង់ជជែក", "Chat radius"};
inline constexpr Text kFaceAnon{"ចម្ងាយប៉ុណ្ណោះ", "Distance only"};
inline constexpr Text kFaceName{"បង្ហាញឈ្មោះ", "Show my name"};
inline constexpr Text kFaceHide{"មិនបង្ហាញខ្លួន", "Don't appear"};
inline constexpr Text kNotInChat{"អ្នកមិននៅក្នុងការជជែកនេះទេ។", "You are not in this chat."};
inline constexpr Text kChecksOut{"ការជជែកនេះផ្ទៀងផ្ទាត់បាន", "This chat checks out"};
// Who started a call and its kind ("Dara started voice").
inline constexpr Text kStarted{"%1 បានចាប់ផ្ដើម %2", "%1 started %2"};
inline constexpr Text kNoMessages{"មិនទាន់មានសារ។ អាចសរសេរបានតាំងពីថ្ងៃដំបូង។",
                                  "No messages yet. You can write from day one."};
inline constexpr Text kUnder1Km{"ក្រោម ១ គ.ម", "Under 1 km"};
// Distance of another member in kilometres.
inline constexpr Text kKmAway{"ចម្ងាយ %1 គ.ម", "%1 km away"};

inline constexpr Text kMessage{"សារ", "Message"};
// What readers call the list of messages.
inline constexpr Text kMessageList{"សារ", "Messages"};
inline constexpr Text kSend{"ផ្ញើ", "Send"};
// Shown when the relay refused a line; the line is back in the field.
inline constexpr Text kNotSent{"សារមិនបានផ្ញើទេ។ សូមព្យាយាមម្ដងទៀតបន្តិចទៀត។",
                               "Your message was not sent. Please try again in a moment."};
inline constexpr Text kCall{"ហៅ", "Call"};
inline constexpr Text kVoice{"សំឡេង", "Voice"};
inline constexpr Text kVideo{"វីដេអូ", "Video"};
inline constexpr Text kReplyAsBusiness{"ឆ្លើយជាអាជីវកម្ម", "Reply as the business"};

// Price lines shown as sentences.
inline constexpr Text kAllowed{"យល់ព្រម %1", "%1 allowed"};
inline constexpr Text kEndBargaining{"បញ្ចប់ការតថ្លៃ", "End bargaining"};
// A side's pending price: the side and the money.
inline constexpr Text kProposal{"%1 ស្នើ %2។ តម្លៃកម្មវិធីនៅអនុវត្តរហូតដល់ម្ខាងទៀតយល់ព្រម។",
                                "%1 proposes %2. The app price applies until the other side allows it."};

// The bargain.
inline constexpr Text kDriver{"អ្នកបើក", "Driver"};
inline constexpr Text kCustomer{"អតិថិជន", "Customer"};
inline constexpr Text kAgreedPrice{"តម្លៃព្រមព្រៀង", "Agreed price"};
inline constexpr Text kNegotiatedHere{"តម្លៃចរចានៅទីនេះ។ ម្ខាងស្នើ ម្ខាងទៀតយល់ព្រម។",
                                      "Price is negotiated here. Either side can propose; the other allows."};
// The price that applies after the end.
inline constexpr Text kEnded{"ការតថ្លៃបានបញ្ចប់។ អនុវត្ត %1។", "Bargaining ended. %1 applies."};
// The own side's price field: the side's name.
inline constexpr Text kPriceOf{"តម្លៃ%1", "%1 price"};
inline constexpr Text kPropose{"ស្នើ", "Propose"};
inline constexpr Text kCounter{"តថ្លៃវិញ", "Counter"};
inline constexpr Text kAllowThis{"យល់ព្រមតម្លៃនេះ", "Allow this price"};
inline constexpr Text kOwnPending{"អ្នកជិះមិនទាន់យល់ព្រមតម្លៃនេះ។ តម្លៃកម្មវិធីនៅតែប្រើ។",
                                  "The rider has not allowed this price yet. The app price still applies."};
inline constexpr Text kTheirOffer{"ការស្នើរបស់ម្ខាងទៀត។ យល់ព្រម តថ្លៃវិញ ឬបញ្ចប់។",
                                  "Their offer. Allow it, counter, or end the bargain."};

// The tip chooser.
inline constexpr Text kTipTheDriver{"បន្ថែមលុយឱ្យអ្នកបើក", "Tip the driver"};
inline constexpr Text kTipNote{"លុយបន្ថែមនេះបញ្ចូលក្នុងការបង់ ហើយទៅអ្នកបើក។ ថ្លៃធ្វើដំណើរមិនប្តូរ។",
                               "The tip is added to this payment and goes to the driver. The fare does not change."};
inline constexpr Text kNoTip{"គ្មានលុយបន្ថែម", "No tip"};
inline constexpr Text kOtherAmount{"ចំនួនផ្សេង", "Other amount"};

}  // namespace vora::chat_text
