// Texts of the phone page, the call banner and the live call panel.
#pragma once

#include <optional>

#include <QString>

#include "app/l10n/alert_texts.h"

namespace vora {

class Handset;
enum class PhoneFault;

namespace phone_text {

inline constexpr Text kPhone{"ទូរស័ព្ទ", "Phone"};
inline constexpr Text kLead{
    "ការហៅឥតគិតថ្លៃ។ កុំព្យូទ័រ iroh ក្នុង Vora ដឹកសំឡេង ដូច្នេះគ្មានថ្លៃបណ្តាញ។",
    "Calls are free. iroh on this computer inside Vora carries the voice, so a carrier does not "
    "charge."};
// A recent call: its way and its length ("Missed · 00:00").
inline constexpr Text kWayAndLength{"%1 · %2", "%1 · %2"};
inline constexpr Text kFreeOnIroh{"ឥតគិតថ្លៃ · %1 · iroh", "Free · %1 · iroh"};
inline constexpr Text kHeadset{"កាសធ្វើឱ្យសំឡេងទាំងពីរដាច់ពីគ្នា។", "A headset keeps the two voices apart."};
inline constexpr Text kYourNumber{"លេខរបស់អ្នក", "Your number"};
inline constexpr Text kNoDeviceKey{
    "មិនអាចអានសោរបស់ឧបករណ៍នេះបានទេ ដូច្នេះលេខ និងការហៅត្រូវបានបិទ។ សោដែលបានរក្សាទុកនៅដដែល៖ "
    "បើកកម្មវិធីម្ដងទៀតនៅពេលអាចអានឃ្លាំងសម្ងាត់បាន។",
    "This device's key could not be read, so the number and calls are off. The stored key is "
    "kept: start the app again once the secret store can be read."};
inline constexpr Text kCopy{"ចម្លង", "Copy"};
inline constexpr Text kNumberCopied{"បានចម្លងលេខ", "Number copied"};
inline constexpr Text kDialHint{"បិទភ្ជាប់លេខ Vora ឬឈ្មោះ", "Paste a Vora number, or a name"};
inline constexpr Text kCall{"ហៅ", "Call"};
inline constexpr Text kContacts{"ទំនាក់ទំនង", "Contacts"};
inline constexpr Text kNoContacts{"មិនទាន់មានទំនាក់ទំនង។ លេខនេះជាអាសយដ្ឋាន iroh។",
                                  "No contacts yet. A number is an iroh address."};
inline constexpr Text kRecent{"ថ្មីៗ", "Recent"};
inline constexpr Text kIn{"ចូល", "In"};
inline constexpr Text kOut{"ចេញ", "Out"};
inline constexpr Text kMissed{"ខកខាន", "Missed"};

// Call status.
inline constexpr Text kCalling{"កំពុងហៅ %1", "Calling %1"};
inline constexpr Text kIsCalling = alert_text::kIsCalling;
inline constexpr Text kInCall{"កំពុងនិយាយ %1", "In call %1"};
inline constexpr Text kAccept = alert_text::kAccept;
inline constexpr Text kDecline = alert_text::kDecline;
inline constexpr Text kHangUp{"ដាក់", "Hang up"};
inline constexpr Text kMute{"បិទមីក", "Mute"};
inline constexpr Text kMuted{"មីកបិទ", "Muted"};

// Faults.
inline constexpr Text kBusy{"ជាប់ខ្សែ", "Busy"};
inline constexpr Text kUnreachable{"គ្មានផ្លូវ។ បិទភ្ជាប់លេខពេញ។", "No route. Paste the full number."};
inline constexpr Text kDeclined{"គេបដិសេធ", "Declined"};
inline constexpr Text kSelf{"លេខនេះជាឧបករណ៍នេះ", "That number is this device"};
inline constexpr Text kOffline{"ខ្សែទិន្នន័យមិនទាន់រួច", "The data line is not up"};
inline constexpr Text kGear{"មីក្រូហ្វូនបិទ។ ការហៅនៅតភ្ជាប់។", "The microphone is off. The call stays up."};
inline constexpr Text kTimeout{"គ្មានអ្នកទទួល", "No answer"};

}  // namespace phone_text

// The sentence for a handset fault; nothing for none.
std::optional<QString> faultText(const AppLocalizations& l10n, PhoneFault fault);

// What the banner and the live call panel say about the call: "Calling Dara", "Dara is calling",
// "In call 01:05"; empty while idle.
QString callStatusText(const AppLocalizations& l10n, const Handset& handset);

}  // namespace vora
