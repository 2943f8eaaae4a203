// The app's two languages.
#pragma once

namespace vora {

// Supported languages in order: Khmer (the default), then English.
enum class LocaleCode { km, en };

}  // namespace vora
