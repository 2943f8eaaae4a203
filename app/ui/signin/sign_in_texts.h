// Texts of the sign-in screen, and the sentences for the sign-in error codes.
#pragma once

#include <string_view>

#include "app/l10n/l10n.h"

namespace vora::sign_in_text {

// Each Text pairs a Khmer string with its English one; both must say the same thing, since either
// may be the one shown.
inline constexpr Text kTagline{"គ្រប់ក្រុង ឃុំ និងភូមិក្នុងកម្ពុជា។", "Every city and village in Cambodia."};
inline constexpr Text kFastest{"មុខ ឬ passkey គឺជាវិធីចូលលឿនបំផុត។",
                               "Face or a passkey is the fastest way in."};
inline constexpr Text kFace{"បន្តដោយមុខ", "Continue with face"};
inline constexpr Text kPasskey{"បន្តជាមួយ passkey", "Continue with a passkey"};
inline constexpr Text kOtherWays{"វិធីផ្សេង", "Other ways"};
inline constexpr Text kEmail{"អ៊ីមែល", "Email"};
// The sample address is the same in both languages.
inline constexpr Text kEmailHint{"you@example.com", "you@example.com"};
// The count of 8 here must match kPasswordShort's, so the hint and the error state one rule.
inline constexpr Text kPasswordHint{"ពាក្យសម្ងាត់ យ៉ាងតិច ៨ តួ", "Password, at least 8 characters"};
inline constexpr Text kYourName{"ឈ្មោះរបស់អ្នក", "Your name"};
inline constexpr Text kCreateAccount{"បង្កើតគណនី", "Create account"};
inline constexpr Text kSignInWithEmail{"ចូលដោយអ៊ីមែល", "Sign in with email"};
// kHaveAccount and kNeedAccount are opposite prompts: one suits the create-account form, the other
// the plain sign-in form.
inline constexpr Text kHaveAccount{"មានគណនីហើយ?", "Already have an account?"};
inline constexpr Text kNeedAccount{"មិនទាន់មានគណនី?", "Need an account?"};
inline constexpr Text kThisDevice{"ឧបករណ៍នេះ", "This device"};
// The device line says the name is optional, so kKeyNameHint below asks for a name only "if you
// want one".
inline constexpr Text kThisDeviceLine{
    "ឧបករណ៍នេះរក្សាសោ ដែលអ្នកដទៃប្រើដើម្បីនិយាយផ្ទាល់។ ឈ្មោះមិនបាច់មានទេ។",
    "This device holds the key other people use to reach you directly. A name is optional."};
inline constexpr Text kKeyNameHint{"ឈ្មោះ បើចង់ដាក់", "Name, if you want one"};
inline constexpr Text kContinueWithDevice{"បន្តជាមួយឧបករណ៍នេះ", "Continue with this device"};
inline constexpr Text kWhatsApp{"WhatsApp", "WhatsApp"};
// A sample of the number's shape only; it is a hint and carries no country code, which has its own
// field.
inline constexpr Text kNumberHint{"០១២ ៣៤៥ ៦៧៨", "012 345 678"};
// What readers call the field of the number's country code.
inline constexpr Text kCountryCode{"លេខកូដប្រទេស", "Country code"};
// %1 marks where the development code goes, in both strings, so one arg() call fills either
// language.
inline constexpr Text kDevelopmentCode{"លេខកូដសាកល្បង %1", "Development code %1"};
// The count of 4 must match kCodeInvalid's check, wherever that is made, so the hint and the error
// agree.
inline constexpr Text kCodeHint{"លេខកូដ ៤ ខ្ទង់", "4-digit code"};
inline constexpr Text kVerify{"ផ្ទៀងផ្ទាត់", "Verify"};
inline constexpr Text kSendCode{"ផ្ញើលេខកូដ WhatsApp", "Send WhatsApp code"};
// The five provider buttons share one "Continue with" wording; a new provider needs a pair here in
// the same form.
inline constexpr Text kGoogle{"បន្តជាមួយ Google", "Continue with Google"};
inline constexpr Text kFacebook{"បន្តជាមួយ Facebook", "Continue with Facebook"};
inline constexpr Text kTelegram{"បន្តជាមួយ Telegram", "Continue with Telegram"};
inline constexpr Text kX{"បន្តជាមួយ X", "Continue with X"};
inline constexpr Text kWeChat{"បន្តជាមួយ WeChat", "Continue with WeChat"};

// Error sentences.
inline constexpr Text kPhoneInvalid{"បញ្ចូលលេខទូរស័ព្ទយ៉ាងតិច ៨ ខ្ទង់។",
                                    "Enter a phone number with at least 8 digits."};
// From here down, each sentence answers a sign-in error code; errorText chooses among them and
// falls back to kCouldNotSignIn.
inline constexpr Text kCodeInvalid{"លេខកូដមិនត្រឹមត្រូវ។", "That code is not valid."};
inline constexpr Text kHandleEmpty{"បញ្ចូលគណនី។", "Enter an account."};
inline constexpr Text kFaceUnavailable{"ឧបករណ៍នេះមិនមានការស្គាល់មុខទេ។",
                                       "This device has no face recognition."};
inline constexpr Text kFaceDenied{"ការស្គាល់មុខត្រូវបានបដិសេធ។", "Face recognition was declined."};
inline constexpr Text kPasskeyUnavailable{"ឧបករណ៍នេះមិនមាន passkey ទេ។",
                                          "Passkeys are not available on this device."};
inline constexpr Text kPasskeyCancelled{"ការចូលដោយ passkey ត្រូវបានបោះបង់។",
                                        "Passkey sign-in was cancelled."};
// The general case for any provider the server lacks; WhatsApp has its own sentence just below.
inline constexpr Text kProviderUnconfigured{"ម៉ាស៊ីនមិនទាន់កំណត់ការចូលនេះទេ។",
                                            "That sign-in provider is not configured on the server."};
inline constexpr Text kWhatsAppUnconfigured{"ម៉ាស៊ីនមិនទាន់កំណត់ការចូល WhatsApp ទេ។",
                                            "WhatsApp sign-in is not configured on the server."};
inline constexpr Text kEmailInvalid{"បញ្ចូលអ៊ីមែលឲ្យបានត្រឹមត្រូវ។", "Enter a valid email address."};
inline constexpr Text kPasswordShort{"ពាក្យសម្ងាត់ត្រូវមានយ៉ាងតិច ៨ តួ។",
                                     "Use a password of at least 8 characters."};
inline constexpr Text kEmailTaken{"អ៊ីមែលនេះមានគណនីហើយ។", "That email already has an account."};
inline constexpr Text kCredentialsInvalid{"អ៊ីមែល ឬពាក្យសម្ងាត់មិនត្រឹមត្រូវ។",
                                          "That email or password is not right."};
// Unlike the other errors, this one follows a session that had existed, so it asks the reader to
// sign in again.
inline constexpr Text kSessionLost{"វគ្គចូលរបស់អ្នកលែងមានសុពលភាពហើយ។ សូមចូលម្ដងទៀត។",
                                   "Your session has ended. Please sign in again."};
// Also the account screen's line for a visitor who is not signed in.
inline constexpr Text kCouldNotSignIn{"មិនអាចចូលបានទេ។", "Could not sign in."};

// The sentence for a sign-in error code; "Could not sign in." for any code not listed.
Text errorText(std::string_view code);

}  // namespace vora::sign_in_text
