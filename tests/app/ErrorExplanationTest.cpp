// The explanations given beside the compiler's message for the slips that
// message does not name: a name called that is no function, and operands
// with no operator between them.
#include <gtest/gtest.h>

#include "ErrorExplanation.h"
#include "LineEvaluation.h"

namespace {

using quorvel::EvaluateLine;
using quorvel::TLanguage;
using quorvel::TLineOutcome;

quorvel::TLineEvaluation Evaluated(const std::string& Line, TLanguage Language = TLanguage::English) {
  quorvel::TEvaluationOptions options;
  options.Language = Language;
  return EvaluateLine(Line, {}, options);
}

TEST(ErrorExplanation, NamesTheSlipBesideTheCompilersOwnError) {
  struct TCase {
    const char* Line;
    int Code;  // the compiler's, unchanged
    const char* Explanation;
  };
  const TCase cases[] = {
      {"sni(1)", 7, "sni is not a function; did you mean sin?"},
      {"SQTR(4)", 7, "SQTR is not a function; did you mean SQRT?"},
      {"arcsinn(0.5)+1", 7, "arcsinn is not a function; did you mean arcsin?"},
      {"g(2)", 7, "g is not a function; define it above this line as g(x) := ..."},
      {"2 3", 15, "two numbers without an operator between them: 2 3"},
      {"1.5e3 .2", 15, "two numbers without an operator between them: 1.5e3 .2"},
      {"5 x", 15, "a number and a name without an operator between them: 5 x; to multiply write 5*x"},
      {"x y+1", 15, "two operands without an operator between them: x y"},
      {"2 3+sni(1)", 15,
       "two numbers without an operator between them: 2 3; sni is not a function; did you mean sin?"},
      // A definition's body is what was compiled; its head is no call.
      {"f(x) := 2 3", 15, "two numbers without an operator between them: 2 3"},
  };
  for (const TCase& c : cases) {
    const quorvel::TLineEvaluation evaluation = Evaluated(c.Line);
    ASSERT_EQ(evaluation.Outcome, TLineOutcome::CompileError) << c.Line;
    EXPECT_EQ(evaluation.ErrorCode, c.Code) << c.Line;
    EXPECT_EQ(evaluation.Message, quorvel::CompileErrorMessage(c.Code, TLanguage::English)) << c.Line;
    EXPECT_EQ(evaluation.Notice, c.Explanation) << c.Line;
  }
}

TEST(ErrorExplanation, BlamesNothingThatIsNoSlip) {
  // Refused for other reasons: an infix function between its operands, a
  // function without brackets, numbers inside a note, an unclosed bracket.
  for (const char* line : {"5 max 3", "sin 3", "1+{2 3}+", "(1+2"}) {
    const quorvel::TLineEvaluation evaluation = Evaluated(line);
    EXPECT_EQ(evaluation.Outcome, TLineOutcome::CompileError) << line;
    EXPECT_EQ(evaluation.Notice, "") << line;
  }
  // MOD between gaps is an operator, and a line that compiles is not explained.
  const quorvel::TLineEvaluation mod = Evaluated("5 mod 3");
  EXPECT_EQ(mod.Outcome, TLineOutcome::Result);
  EXPECT_EQ(mod.Notice, "");
}

TEST(ErrorExplanation, SpeaksTheChosenLanguage) {
  EXPECT_EQ(Evaluated("sni(1)", TLanguage::SimplifiedChinese).Notice, "sni 不是函数，是想写 sin 吗？");
  EXPECT_EQ(Evaluated("sni(1)", TLanguage::TraditionalChinese).Notice, "sni 不是函數，是想寫 sin 嗎？");
  // Full-width digits, as a Chinese input method types them.
  EXPECT_EQ(Evaluated("２ ３", TLanguage::SimplifiedChinese).Notice, "两个数之间缺少运算符：2 3");
  EXPECT_EQ(Evaluated("5 x", TLanguage::TraditionalChinese).Notice,
            "數和名稱之間缺少運算子：5 x；相乘請寫 5*x");
}

TEST(NearestFunction, OneSlipAwayOrNothing) {
  const quorvel::TNameScope none;
  struct TCase {
    const char* Name;
    const char* Nearest;
  };
  const TCase cases[] = {
      {"cso", "cos"},
      {"sinn", "sin"},
      {"Sqtr", "Sqrt"},
      {"LOG2X", "LOG2"},
      {"hevaside", "heaviside"},
      {"arctna2", "arctan2"},
      {"ab", ""},  // too short to guess
      {"foo", ""},
      {"sinxyz", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(quorvel::NearestFunction(c.Name, none), c.Nearest) << c.Name;

  quorvel::TNameScope sheet;
  sheet.Functions.push_back({"area(r)", "AREA", "PI*r^2"});
  EXPECT_EQ(quorvel::NearestFunction("aera", sheet), "area");
}

}  // namespace
