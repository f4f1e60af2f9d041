/*
 * These tests cover how TCompile prepares raw text, through the TCompileTestAccess helpers:
 * normalisation to upper case without spaces or notes, the parenthesis check, and PrepareExeText,
 * which chains those steps and ends in the token stream. Parameterised suites pair each raw text
 * with either its exact normal form or the error code it must leave behind, and each case is named
 * by its raw text. Further tests cover the note switch, note-only input and which error is
 * reported first.
 */
#include <gtest/gtest.h>

#include <string>

#include "CaseNames.h"
#include "FrontendAccess.h"

using A = TCompileTestAccess;
using E = TCompile;

namespace {

// One normalisation case: the raw input and the exact text NormaliseText must leave in its place.
struct FormCase {
  std::string raw;
  std::string normal;
};

class NormalFormTest : public ::testing::TestWithParam<FormCase> {};

// notes is passed to SetEnabledNote before preparation, and code is the error PrepareExeText must
// record on failure.
struct ErrorCase {
  std::string raw;
  bool notes;
  TCompile::TError code;
};

class PrepareErrorTest : public ::testing::TestWithParam<ErrorCase> {};

}  // namespace

TEST_P(NormalFormTest, Normalises) {
  TCompile c;
  std::string text = GetParam().raw;
  // NormaliseText rewrites the string in place, so the raw copy from GetParam is streamed to name
  // a failing case.
  ASSERT_TRUE(A::NormaliseText(c, text)) << GetParam().raw;
  EXPECT_EQ(text, GetParam().normal) << GetParam().raw;
  // A successful normalisation must also leave the error code at kErrorNone.
  EXPECT_EQ(c.GetErrorCode(), E::kErrorNone);
}

// The expectations show that a sign becomes "0-" only at the start, after '(' or after ','. A
// leading '+' is dropped, while "2*-3" and "(+-3)" keep their inner minus. Exactly two stars
// become '^', and three or four stay as written. MOD becomes '%' only when a space follows it, and
// after a space or at the start. Tabs and line breaks next to operators vanish, but between two
// names they become a single space.
INSTANTIATE_TEST_SUITE_P(
    Forms, NormalFormTest,
    ::testing::Values(
        FormCase{"  Sin( x ) ** 2 + cos(x)**2 ", "SIN(X)^2+COS(X)^2"}, FormCase{"-x mod 3", "0-X%3"},
        FormCase{"2 * ( -3 + 4 )", "2*(0-3+4)"}, FormCase{"max( -1 , +2 )", "MAX(0-1,2)"},
        FormCase{"1 + {one} 2 /* two */ * 3 // rest", "1+2*3"}, FormCase{"If(x>0, x, -x)", "IF(X>0,X,0-X)"},
        FormCase{"1e - 5", "1E-5"}, FormCase{"2***3", "2***3"}, FormCase{"2****3", "2****3"},
        FormCase{"2**3", "2^3"}, FormCase{"1 // note", "1"}, FormCase{"/*/ 1 */ 2", "2"},
        FormCase{"{a} /* b */", ""}, FormCase{"1 // a\r\n+ 2", "1+2"}, FormCase{"7 MOD 2", "7%2"},
        FormCase{"MOD 2", "%2"}, FormCase{"7MOD 2", "7MOD 2"}, FormCase{"(7)MOD(3)", "(7)MOD(3)"},
        FormCase{"7 MOD(2)", "7 MOD(2)"}, FormCase{"7\tMOD 2", "7 MOD 2"}, FormCase{"7 mod", "7%"},
        FormCase{"- 5", "0-5"}, FormCase{"+5", "5"}, FormCase{"F(-1,+2)", "F(0-1,2)"},
        FormCase{"(+-3)", "(-3)"}, FormCase{"2*-3", "2*-3"}, FormCase{"a  b", "A  B"},
        FormCase{"a + b", "A+B"}, FormCase{"1\t+\t2", "1+2"}, FormCase{"sin\tx", "SIN X"},
        FormCase{"1\r\n+\n2", "1+2"}, FormCase{"   ", ""}, FormCase{"\xC3\xA9+x", "\xC3\xA9+X"}),
    NamedBy<&FormCase::raw>());

// With notes switched off, braces and "//" are kept as ordinary characters, and are upper-cased
// and stripped of spaces like the rest.
TEST(Normalisation, NotesOffLeavesBracesAndSlashes) {
  TCompile c;
  c.SetEnabledNote(false);
  std::string text = "1{x} // y";
  ASSERT_TRUE(A::NormaliseText(c, text));
  EXPECT_EQ(text, "1{X}//Y");
}

// Parentheses are counted from left to right, so ")(" fails even though its totals match. Empty
// text passes.
TEST(Normalisation, BracketCheckCountsEveryParenthesis) {
  TCompile c;
  EXPECT_TRUE(A::CheckBrackets(c, "(a(b)c)"));
  EXPECT_TRUE(A::CheckBrackets(c, ""));
  EXPECT_FALSE(A::CheckBrackets(c, "(1+2"));
  EXPECT_FALSE(A::CheckBrackets(c, "1+2)"));
  EXPECT_FALSE(A::CheckBrackets(c, ")("));
}

TEST_P(PrepareErrorTest, FailsWithCode) {
  const ErrorCase& tc = GetParam();
  TCompile c;
  c.SetEnabledNote(tc.notes);
  std::string text = tc.raw;
  // Each case must fail, and the recorded code says which stage stopped it.
  EXPECT_FALSE(A::PrepareExeText(c, text)) << tc.raw;
  EXPECT_EQ(c.GetErrorCode(), tc.code) << tc.raw;
}

// "{ ( }1" fails on brackets although its '(' sits inside a note, so brackets are checked before
// notes go. "1E400" overflows and is reported as an unknown character, not as a constant error.
INSTANTIATE_TEST_SUITE_P(
    Errors, PrepareErrorTest,
    ::testing::Values(
        ErrorCase{"(1+2", true, E::kErrorBrackets}, ErrorCase{"1+2)", true, E::kErrorBrackets},
        ErrorCase{")(", true, E::kErrorBrackets}, ErrorCase{"{ ( }1", true, E::kErrorBrackets},
        ErrorCase{"1 /* note", true, E::kErrorUnmatchedNote},
        ErrorCase{"1 { note", true, E::kErrorUnmatchedNote},
        ErrorCase{"1{x}", false, E::kErrorUnknownCharacter},
        ErrorCase{"1#2", true, E::kErrorUnknownCharacter},
        ErrorCase{"{#}1#", true, E::kErrorUnknownCharacter},
        ErrorCase{"a  b", true, E::kErrorUnknownCharacter},
        ErrorCase{"sin\tx", true, E::kErrorUnknownCharacter},
        ErrorCase{"\xC3\xA9", true, E::kErrorUnknownCharacter},
        ErrorCase{"1,2", true, E::kErrorFunctionFormat}, ErrorCase{"(1,2)", true, E::kErrorFunctionFormat},
        ErrorCase{"1E", true, E::kErrorConstant}, ErrorCase{".", true, E::kErrorConstant},
        ErrorCase{"2.E+", true, E::kErrorConstant}, ErrorCase{"1E400", true, E::kErrorUnknownCharacter},
        ErrorCase{"1!", true, E::kErrorUnknownCharacter}, ErrorCase{"a&b", true, E::kErrorUnknownCharacter},
        ErrorCase{"a@b", true, E::kErrorUnknownCharacter}),
    NamedBy<&ErrorCase::raw>());

// The '#' inside the braces goes away with the note. What remains is the constant for 1 followed
// by the seven-'#' end marker.
TEST(Normalisation, NotesInsideAreIgnoredButTheirHashIsNot) {
  TCompile c;
  std::string text = "{#}1";
  EXPECT_TRUE(A::PrepareExeText(c, text));
  EXPECT_EQ(text, "&TCMSYS_CONST_0#######");
}

// A text made only of notes yields just the seven-'#' end marker.
TEST(Normalisation, OnlyNotesGiveTheEmptyStream) {
  TCompile c;
  std::string text = "{just a note} // and another";
  ASSERT_TRUE(A::PrepareExeText(c, text));
  EXPECT_EQ(text, "#######");
}

TEST(Normalisation, EarlierStepsStopLaterOnes) {
  // The bracket error wins over the note error of the same text.
  TCompile c;
  std::string text = "( /* 1";
  EXPECT_FALSE(A::PrepareExeText(c, text));
  EXPECT_EQ(c.GetErrorCode(), E::kErrorBrackets);
}
