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
  if (name.substr(0, separator) != "zh") return TLanguage::English;
  const std::string_view territory = separator == std::string_view::npos ? "" : name.substr(separator + 1);
  for (const std::string_view traditional : {"TW", "HK", "MO"})
    if (territory == traditional) return TLanguage::TraditionalChinese;
  return TLanguage::SimplifiedChinese;
}

}  // namespace quorvel
