/*
 * Maps each of the three languages to its code through one table, reads a language from a POSIX
 * locale name, and picks or fills text by language. Say chooses one of three texts and Fill puts
 * values into it.
 */
#include "Language.h"

namespace quorvel {

namespace {

struct TLanguageName {
  TLanguage Language;
  const char* Code;
};

constexpr TLanguageName kCodes[] = {
    {TLanguage::SimplifiedChinese, "zh-CN"},
    {TLanguage::TraditionalChinese, "zh-TW"},
    {TLanguage::English, "en"},
};

}  // namespace

const char* LanguageCode(TLanguage Language) {
  for (const TLanguageName& name : kCodes)
    if (name.Language == Language) return name.Code;
  // A value not in the table gets the first entry's code, "zh-CN".
  return kCodes[0].Code;
}

std::optional<TLanguage> LanguageFromCode(std::string_view Code) {
  for (const TLanguageName& name : kCodes)
    if (Code == name.Code) return name.Language;
  return std::nullopt;
}

TLanguage LanguageOfLocale(std::string_view LocaleName) {
  // language[_territory][.codeset][@modifier]
  const std::string_view name = LocaleName.substr(0, LocaleName.find_first_of(".@"));
  const std::size_t separator = name.find_first_of("_-");
  // "zh_HK.UTF-8" is cut to "zh_HK", with the separator at 2: prefix "zh", territory "HK", so
  // Traditional. A bare "zh" has no separator and takes territory "".
  if (name.substr(0, separator) != "zh") return TLanguage::English;
  const std::string_view territory = separator == std::string_view::npos ? "" : name.substr(separator + 1);
  for (const std::string_view traditional : {"TW", "HK", "MO"})
    if (territory == traditional) return TLanguage::TraditionalChinese;
  return TLanguage::SimplifiedChinese;
}

std::string Say(TLanguage Language, std::string_view SimplifiedChinese, std::string_view TraditionalChinese,
                std::string_view English) {
  switch (Language) {
    case TLanguage::TraditionalChinese:
      return std::string(TraditionalChinese);
    case TLanguage::English:
      return std::string(English);
    case TLanguage::SimplifiedChinese:
      break;
  }
  // Simplified Chinese, and any value the switch does not name, ends here.
  return std::string(SimplifiedChinese);
}

std::string Fill(std::string Text, const std::string& First, const std::string& Second) {
  // One pass, so that a "%2" inside First stays as it is.
  std::string filled;
  filled.reserve(Text.size() + First.size() + Second.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    // A "%" that is last, or is followed by anything but 1 or 2, is copied as it is, so "%3"
    // stays.
    if (Text[i] == '%' && i + 1 < Text.size() && (Text[i + 1] == '1' || Text[i + 1] == '2')) {
      filled += Text[i + 1] == '1' ? First : Second;
      ++i;
    } else {
      filled += Text[i];
    }
  }
  return filled;
}

}  // namespace quorvel
