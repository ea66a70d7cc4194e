#pragma once
// The UI language and the built-in Korean → English text table.
//
// Every user-visible text is written in Korean; the Korean bytes are the key of a constant
// table that gives the English form. `Tr` may be called from any thread (the update check
// builds texts on its own thread); the language is written on the UI thread only, and is kept
// in an atomic so that a concurrent change is never a data race.
#include <cstddef>
#include <span>
#include <string_view>

// The product web page, without its scheme. A build setting: define it on the compiler
// command line to point the rail link, the settings dialog and the text table elsewhere.
#ifndef ZX_PRODUCT_WEB_ADDRESS
#define ZX_PRODUCT_WEB_ADDRESS "zolvex.example.com"
#endif

namespace zx::core {

inline constexpr std::string_view kProductWebAddress = ZX_PRODUCT_WEB_ADDRESS;

// One row of the text table as it is listed (keys may repeat; the first row wins).
struct TextPair {
    std::string_view korean;
    std::string_view english;
};

// The text to show for a Korean source text: the input itself while the language is "ko" or
// when the table has no entry for it, else the English value. The result points either into
// the argument or to constant storage; nothing is allocated.
std::string_view Tr(std::string_view korean);

// Selects the UI language: "en" when `code` is exactly "en", otherwise "ko".
void SetLanguage(std::string_view code);

// The current UI language, "ko" (the initial value) or "en". Safe to read on any thread.
std::string_view uiLanguage();

// The language a stored "Language" setting selects: an empty value falls back to the user's
// system language; otherwise exactly "en" means English and anything else Korean.
std::string_view ChooseLanguage(std::string_view storedSetting, bool systemIsKorean);

// Start-up: SetLanguage(ChooseLanguage(setting "Language", system language)). UI thread.
void ApplyLanguageSetting();

// After all settings were reset: the language follows the system language again. UI thread.
void ApplyDefaultLanguage();

// The rows in the order the table is built from, and the number of distinct keys.
std::span<const TextPair> TextPairs();
std::size_t TextTableSize();

}  // namespace zx::core
