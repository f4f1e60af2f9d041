// The three languages: their codes, the locale rule, and the compile error
// messages in each.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Language.h"
#include "LineEvaluation.h"
#include "quorvel/TCompile.h"

namespace {

using quorvel::TLanguage;

// Each of the three languages goes to its code and back unchanged. LanguageFromCode accepts only
// those exact codes, so the empty string, a bare "zh", an underscore, upper case, a region it does
// not know, another language, and a leading blank all give no value.
TEST(Language, CodesGoBothWays) {
  for (const TLanguage language :
       {TLanguage::SimplifiedChinese, TLanguage::TraditionalChinese, TLanguage::English})
    EXPECT_EQ(quorvel::LanguageFromCode(quorvel::LanguageCode(language)), language);
  EXPECT_STREQ(quorvel::LanguageCode(TLanguage::TraditionalChinese), "zh-TW");
  for (const char* other : {"", "zh", "zh_TW", "ZH-CN", "en-US", "de", " en"})
    EXPECT_FALSE(quorvel::LanguageFromCode(other).has_value()) << other;
}

// Locales choose by territory. TW, HK and MO give Traditional Chinese. Any other zh territory, or
// none, gives Simplified. Everything else gives English, including "C", the empty string and a
// prefix such as "zhx". An encoding after '.' or a modifier after '@' does not change the choice.
TEST(Language, LocalesChooseByTerritory) {
  struct TCase {
    const char* Locale;
    TLanguage Language;
  };
  const TCase cases[] = {
      {"zh_TW", TLanguage::TraditionalChinese},
      {"zh_TW.UTF-8", TLanguage::TraditionalChinese},
      {"zh_HK.UTF-8", TLanguage::TraditionalChinese},
      {"zh_MO", TLanguage::TraditionalChinese},
      {"zh_TW.Big5@stroke", TLanguage::TraditionalChinese},
      {"zh_CN.UTF-8", TLanguage::SimplifiedChinese},
      {"zh_SG", TLanguage::SimplifiedChinese},
      {"zh", TLanguage::SimplifiedChinese},
      {"en_US.UTF-8", TLanguage::English},
      {"de_DE@euro", TLanguage::English},
      {"C", TLanguage::English},
      {"", TLanguage::English},
      {"zhx_TW", TLanguage::English},
  };
  for (const TCase& c : cases) EXPECT_EQ(quorvel::LanguageOfLocale(c.Locale), c.Language) << c.Locale;
}

// For every code from -1 to 20, including codes outside the numbered range, both Chinese languages
// return exactly the text of the compiler's GB or BIG5 table.
TEST(CompileErrorMessage, ChineseComesFromTheCompilersTables) {
  for (int code = -1; code <= 20; ++code) {
    EXPECT_EQ(quorvel::CompileErrorMessage(code, TLanguage::SimplifiedChinese), TCompile::GetErrorGB(code));
    EXPECT_EQ(quorvel::CompileErrorMessage(code, TLanguage::TraditionalChinese),
              TCompile::GetErrorBIG5(code));
  }
}

// Code 0, no error, has an empty message. Codes 1 to 18 each have a message that is not empty, is
// not shared with another code, and holds only printable ASCII from space to tilde.
TEST(CompileErrorMessage, EnglishHasAPlainMessageForEveryNumber) {
  EXPECT_EQ(quorvel::CompileErrorMessage(0, TLanguage::English), "");
  std::set<std::string> seen;
  for (int code = 1; code <= 18; ++code) {
    const std::string message = quorvel::CompileErrorMessage(code, TLanguage::English);
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_TRUE(seen.insert(message).second) << code << " repeats " << message;
    for (const char c : message) EXPECT_TRUE(c >= ' ' && c <= '~') << code << ": " << message;
    // The compiler's own English table is kept for its callers, not shown.
    EXPECT_NE(message, TCompile::GetErrorEnglish(code)) << code;
  }
  // These two texts are fixed because other tests compare against them: the bracket error and the
  // unknown-character error.
  EXPECT_EQ(quorvel::CompileErrorMessage(8, TLanguage::English), "Syntax error: unmatched bracket");
  EXPECT_EQ(quorvel::CompileErrorMessage(15, TLanguage::English), "Unknown character");
  // Numbers without a message get that of code 2, as the compiler's tables do.
  for (const int code : {-1, 19, 1000})
    EXPECT_EQ(quorvel::CompileErrorMessage(code, TLanguage::English),
              quorvel::CompileErrorMessage(2, TLanguage::English))
        << code;
}

}  // namespace
