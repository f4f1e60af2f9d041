#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quorvel/TCompile.h"

namespace {

// Each row: the text, the error, and a caret under the character the error
// is placed at (no caret: -1).
struct TPositionCase {
  const char* Text;
  TCompile::TError Error;
  const char* Caret;
};

int CaretPosition(const std::string& Caret) {
  const std::size_t at = Caret.find('^');
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

void ExpectPositions(const TPositionCase* First, const TPositionCase* Last, double* Arr) {
  for (const TPositionCase* row = First; row != Last; ++row) {
    TCompile c;
    ASSERT_TRUE(c.SetText(row->Text, "x,y", false)) << row->Text;
    if (Arr != nullptr) {
      ASSERT_TRUE(c.SetExteriorArrayParameter("Arr", Arr)) << row->Text;
    }
    EXPECT_FALSE(c.Compile()) << row->Text;
    EXPECT_EQ(c.GetErrorCode(), row->Error) << row->Text;
    EXPECT_EQ(c.GetErrorPosition(), CaretPosition(row->Caret)) << row->Text << "\n" << row->Caret;
  }
}

using E = TCompile;

const TPositionCase kCases[] = {
    // brackets: the bracket check on the raw text, then the driver
    {"1+(2", E::kErrorBrackets, "  ^"},
    {"(1+2))*3", E::kErrorBrackets, "     ^"},
    {"((1)+(2", E::kErrorBrackets, "     ^"},
    {"SIN.5", E::kErrorBrackets, "^"},
    // characters the language has no use for, after the normal form moved others
    {"1 + 2$3", E::kErrorUnknownCharacter, "     ^"},
    {"x MOD 2$", E::kErrorUnknownCharacter, "       ^"},
    {"2 ** 3!1", E::kErrorUnknownCharacter, "      ^"},
    {"x 2", E::kErrorUnknownCharacter, " ^"},  // a space between two operands,
    {"1 # 2", E::kErrorUnknownCharacter, "  ^"},
    {"{note} 1?2", E::kErrorUnknownCharacter, "        ^"},
    {"x+1e999", E::kErrorUnknownCharacter, "  ^"},
    // notes, numbers, commas
    {"1+2 /* note", E::kErrorUnmatchedNote, "    ^"},
    {"1 { x", E::kErrorUnmatchedNote, "  ^"},
    {"2*1e", E::kErrorConstant, "  ^"},
    {"1,2", E::kErrorFunctionFormat, " ^"},
    {"max(1,2),3", E::kErrorFunctionFormat, "        ^"},
    {"(1,2)+1", E::kErrorFunctionFormat, "^"},
    // integrals and IF
    {"FF(0,1,2,x)", E::kErrorIntegralFormat, "       ^"},
    {"FF(0,1,x+1,x)", E::kErrorIntegralFormat, "        ^"},
    {"FF(0,1,,x)", E::kErrorIntegralFormat, "       ^"},
    {"1+FF(0,1)", E::kErrorIntegralFormat, "  ^"},
    {"IF(1,2)", E::kErrorIfFormat, "^"},
    {"2*IF 1", E::kErrorIfFormat, "  ^"},
    // misplaced operators and operands: the offending token's first character
    {"1++2", E::kErrorSyntax, "  ^"},
    {"-*3", E::kErrorSyntax, " ^"},
    {"1 MOD MOD 2", E::kErrorSyntax, "      ^"},
    {"x**-2", E::kErrorSyntax, "   ^"},
    {"1.2.3+4", E::kErrorSyntax, "   ^"},
    {"(1+)", E::kErrorSyntax, "   ^"},
    {"(1)(2)", E::kErrorSyntax, "   ^"},
    {"sin()", E::kErrorSyntax, "    ^"},
    {"1+", E::kErrorSyntax, " ^"},
    {"sin", E::kErrorSyntax, "^"},
    {"IF(x>1,2,3)+*1", E::kErrorSyntax, "            ^"},
    {"max(1, 2)+*3", E::kErrorSyntax, "          ^"},
    {"max(1,2,3)", E::kErrorSyntax, "     ^"},  // three: operands meet at the first comma,
    {"FF(0,1,x,)+1", E::kErrorSyntax, "         ^"},
    {"-(-)", E::kErrorSyntax, "   ^"},
    // no character of the text is at fault
    {"sqrt(-1)", E::kErrorFunctionDomain, ""},
    {"ln(0)", E::kErrorFunctionDomain, ""},
};

// Arr bound as the worksheet binds it: the call's expansion stands for the
// call, its argument keeps its own characters.
const TPositionCase kArrCases[] = {
    {"Arr(1)+*2", E::kErrorSyntax, "       ^"},
    {"Arr(1+)", E::kErrorSyntax, "      ^"},
    {"3 Arr(1)", E::kErrorSyntax, "  ^"},
    {"1+Arr($)", E::kErrorUnknownCharacter, "      ^"},
    {"arr(2 MOD 3)*(1+", E::kErrorBrackets, "             ^"},
    {"arr(arr(1)) 2", E::kErrorSyntax, "            ^"},
    {"arr(FF(0,1,2,x))", E::kErrorIntegralFormat, "           ^"},
    {"arr(1,2)", E::kErrorSyntax, "^"},
};

}  // namespace

TEST(ErrorPosition, PlacesTheCharacterThatFailedInTheTextGiven) {
  ExpectPositions(std::begin(kCases), std::end(kCases), nullptr);
}

TEST(ErrorPosition, LeadsThroughTheArrayBinding) {
  const std::unique_ptr<double, void (*)(double*)> arr(AllocateBindable(8), FreeBindable);
  ASSERT_NE(arr, nullptr);
  ExpectPositions(std::begin(kArrCases), std::end(kArrCases), arr.get());
}

TEST(ErrorPosition, NameDefinitionsStandForTheNameTheyReplace) {
  TCompile c;
  ASSERT_TRUE(c.SetText("k*2+half(x)", "x", false));
  ASSERT_TRUE(c.Define("k", "1+*3"));
  ASSERT_TRUE(c.Define("half(v)", "v/2"));
  EXPECT_FALSE(c.Compile());
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorSyntax);
  EXPECT_EQ(c.GetErrorPosition(), 0);  // the '*' of k's body is found at k

  ASSERT_TRUE(c.SetText("half(x))", "x", false));
  ASSERT_TRUE(c.Define("half(v)", "v/2"));
  EXPECT_FALSE(c.Compile());
  EXPECT_EQ(c.GetErrorPosition(), 7);
}

TEST(ErrorPosition, SetTextForgetsItAndSuccessLeavesNone) {
  TCompile c;
  EXPECT_EQ(c.GetErrorPosition(), -1);
  EXPECT_FALSE(c.SetText("1+(2", "", true));
  EXPECT_EQ(c.GetErrorPosition(), 2);
  EXPECT_FALSE(c.Compile());  // a second compile of the same text finds the same
  EXPECT_EQ(c.GetErrorPosition(), 2);
  EXPECT_TRUE(c.SetText("1+2", "", false));
  EXPECT_EQ(c.GetErrorPosition(), -1);
  EXPECT_TRUE(c.Compile());
  EXPECT_EQ(c.GetErrorPosition(), -1);
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
}
