// The three languages Quorvel speaks, and their codes "zh-CN", "zh-TW" and
// "en": quorvel-cli's --lang takes them, and the settings key "lang" stores
// them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class TLanguage { SimplifiedChinese, TraditionalChinese, English };

const char* LanguageCode(TLanguage Language);
// nullopt for anything but the three codes (exactly as written).
std::optional<TLanguage> LanguageFromCode(std::string_view Code);

// The language for a POSIX locale name such as "zh_TW.UTF-8", "zh_HK" or
// "en_US@euro": traditional Chinese for Taiwan, Hong Kong and Macao, simplified
// Chinese for any other Chinese locale, English for everything else ("C" too).
TLanguage LanguageOfLocale(std::string_view LocaleName);

// Text in one of the three languages.
std::string Say(TLanguage Language, std::string_view SimplifiedChinese, std::string_view TraditionalChinese,
                std::string_view English);

// Text with each "%1" replaced by First and each "%2" by Second.
std::string Fill(std::string Text, const std::string& First, const std::string& Second = {});

}  // namespace quorvel
