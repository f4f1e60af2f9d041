// The compile driver: precedence and association, the token-order and
// bracket errors, and what a stopped walk leaves behind.
#include <gtest/gtest.h>

#include "codegen/CodegenTestSupport.h"

using E = TCompile;

namespace {

using namespace codegen_test;
using A = TCompileTestAccess;

struct TPrecedenceRow {
  const char* What;
  std::string Tokens;  // over the parameters A = 2, B = 3, C = 5 and X = 8
  long double Expected;
};

TEST(Driver, PrecedenceAndAssociation) {
  // Comparisons group to the right: A=(B=C) is 2=(3=5), then 2=0, giving 0. AND yields 1 for two
  // nonzero operands, so A*(B AND C) is 2*1 and A^B AND C is 8 AND 5 = 1. MAX here is binary:
  // sin(0) + (2 MAX 3) = 3.
  const TPrecedenceRow rows[] = {
      {"1+2*3", "&A@ADD&B@MUL&C", 2 + 3 * 5},
      {"2^3^2 is (2^3)^2", "&A@POWER&B@POWER&A", 64},
      {"8-3-2 is (8-3)-2", "&X@SUB&B@SUB&A", 3},
      {"8/2/2", "&X@DIV&A@DIV&A", 2},
      {"1=2=0 is 1=(2=0)", "&A@TCMSYS_BOOLEANEQ&B@TCMSYS_BOOLEANEQ&C", 0},
      {"a<b+c compares a with b+c", "&C@TCMSYS_BOOLEANLT&A@ADD&B", 0},
      {"a+b<c+1", "&A@ADD&B@TCMSYS_BOOLEANLT&C@ADD&A", 1},
      {"A*(B)AND(C) is A*(B AND C)", "&A@MUL@BRACKET&B@)@AND@BRACKET&C@)", 2},
      {"(A)AND(B)*C is (A AND B)*C", "@BRACKET&A@)@AND@BRACKET&B@)@MUL&C", 5},
      {"a^b*c", "&A@POWER&B@MUL&C", 40},
      {"a^b AND c is (a^b) AND c", "&A@POWER&B@AND&C", 1},
      {"(a<b)*c", "@BRACKET&A@TCMSYS_BOOLEANLT&B@)@MUL&C", 5},
      {"sin(x-x)+max", "@SIN&X@SUB&X@)@ADD&A@MAX&B", 3},
      {"nested brackets", "@BRACKET@BRACKET&A@ADD&B@)@MUL@BRACKET&C@SUB&A@)@)", 15},
  };
  for (const auto& row : rows) {
    for (const TOptions& o : AllVariants()) {
      const TOutcome out = RunTokens(row.Tokens, {{"A", 2}, {"B", 3}, {"C", 5}, {"X", 8}}, o);
      ASSERT_TRUE(out.Compiled) << row.What << ": error " << out.Error;
      EXPECT_EQ(out.Fault, TRunFault::None) << row.What;
      EXPECT_TRUE(Near(out.Value, row.Expected)) << row.What << ", " << Describe(o) << ": " << out.Value;
    }
  }
}

TEST(Driver, ConstantsGiveTheSameValuesFoldedOrNot) {
  using TBuild = std::string (*)(const TLiterals&);
  struct TRow {
    const char* What;
    TBuild Build;
    long double Expected;
  };
  // Rows made only of literals let the variants with folding on fold at compile time; each result
  // must match in every option set.
  const TRow rows[] = {
      {"2^3^2", [](const TLiterals& l) { return l.K(2) + "@POWER" + l.K(3) + "@POWER" + l.K(2); }, 64},
      {"8-3-2", [](const TLiterals& l) { return l.K(8) + "@SUB" + l.K(3) + "@SUB" + l.K(2); }, 3},
      {"1=2=0",
       [](const TLiterals& l) {
         return l.K(1) + "@TCMSYS_BOOLEANEQ" + l.K(2) + "@TCMSYS_BOOLEANEQ" + l.K(0);
       },
       0},
      {"1<2+3", [](const TLiterals& l) { return l.K(1) + "@TCMSYS_BOOLEANLT" + l.K(2) + "@ADD" + l.K(3); },
       1},
      {"1+2<4", [](const TLiterals& l) { return l.K(1) + "@ADD" + l.K(2) + "@TCMSYS_BOOLEANLT" + l.K(4); },
       1},
  };
  for (const auto& row : rows) {
    for (const TOptions& o : AllVariants()) {
      const TOutcome out = RunBuilt(row.Build, {}, o);
      ASSERT_TRUE(out.Compiled) << row.What << ": error " << out.Error;
      EXPECT_EQ(out.Value, row.Expected) << row.What << ", " << Describe(o);
    }
  }
}

struct TErrorRow {
  const char* What;
  std::string Tokens;
  int Error;
};

TEST(Driver, ErrorsStopTheWalk) {
  // Bad characters or unknown parameters give the name errors, tokens in the wrong order give
  // kErrorSyntax, unbalanced brackets give kErrorBrackets, and text where no token begins gives
  // kErrorUnknown.
  const TErrorRow rows[] = {
      {"operand with a bad character", "&X$@ADD&X", E::kErrorOperandName},
      {"operand that is no parameter", "&X@ADD&NOSUCH", E::kErrorOperandName},
      {"function with a bad character", "&X@AD$D&X", E::kErrorFunctionName},
      {"two operands (2x)", "&X&X", E::kErrorSyntax},
      {"ends in an operator (1+)", "&X@ADD", E::kErrorSyntax},
      {"empty call (sin())", "@SIN@)", E::kErrorSyntax},
      {"operand after a bracket (x(1))", "&X@BRACKET&X@)", E::kErrorSyntax},
      {"two binaries", "&X@MUL@DIV&X", E::kErrorSyntax},
      {"closing bracket first", "@)", E::kErrorSyntax},
      // A binary function must have a left operand.
      {"binary first (*3)", "@MUL&X", E::kErrorSyntax},
      {"comparison after '(' ((=3))", "@BRACKET@TCMSYS_BOOLEANEQ&X@)", E::kErrorSyntax},
      {"minus after AND ((2)AND-3)", "@BRACKET&X@)@AND@SUB&X", E::kErrorSyntax},
      {"sum first (+x)", "@ADD&X", E::kErrorSyntax},
      {"integral first", "@TCMSYS_FF_0_0000&X", E::kErrorSyntax},
      {"unclosed bracket", "@BRACKET&X", E::kErrorBrackets},
      {"no token begins there", "X", E::kErrorUnknown},
      {"unclosed call", "@SIN@BRACKET&X@)", E::kErrorBrackets},
      {"closing without opening", "&X@)", E::kErrorBrackets},
  };
  for (const auto& row : rows) {
    TCompile c;
    ASSERT_TRUE(c.SetText("0", "x", false));
    // Clearing GetValue first makes any entry published by the failed walk visible.
    c.GetValue = nullptr;
    EXPECT_FALSE(A::CompileTokens(c, row.Tokens)) << row.What;
    EXPECT_EQ(c.GetErrorCode(), row.Error) << row.What;
    EXPECT_EQ(c.GetValue, nullptr) << row.What << ": nothing is published";
    const auto code = c.GetExeCode();
    // A stopped walk never reaches the closing ret, so the code is empty or ends in another byte.
    EXPECT_TRUE(code.empty() || code.back() != 0xC3) << row.What << ": no return is emitted";
  }
}

TEST(Driver, AStoppedWalkLeavesThePreviousEntry) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "x", false));
  ASSERT_TRUE(A::CompileTokens(c, "&X"));
  // A failed compile after a good one must leave GetValue on the earlier routine and must not make
  // the partial code executable, even after RefreshExeAddressCodeInPointer.
  const TCompile::TGetValue before = c.GetValue;
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(c.SetText("0", "x", false));
  EXPECT_FALSE(A::CompileTokens(c, "&X@ADD"));
  EXPECT_EQ(c.GetValue, before);
  EXPECT_FALSE(A::IsExecutable(c)) << "a partial routine is never made executable";
  c.RefreshExeAddressCodeInPointer();
  EXPECT_FALSE(A::IsExecutable(c));
}

TEST(Driver, ASecondCompileBuildsTheSameRoutine) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "a,b", false));
  ASSERT_TRUE(A::CompileTokens(c, "@SIN&A@)@MUL&B"));
  const auto first = c.GetExeCode();
  const auto slots = A::SlotPositions(c);
  // Compiling again without SetText must rebuild from the start: the same bytes and slot
  // positions, with nothing appended to the first routine.
  ASSERT_TRUE(A::CompileTokens(c, "@SIN&A@)@MUL&B"));
  EXPECT_EQ(c.GetExeCode(), first);
  EXPECT_EQ(A::SlotPositions(c), slots);
}

TEST(Driver, TokenEnds) {
  // The scan starts at index 1 and returns the index where the token ends: 4 for "&X1_" before
  // "@ADD", and 2 for "@)" before "#". 0 means no end was found, either because the stream ran out
  // or because a character outside the alphabet appeared.
  EXPECT_EQ(A::FindTokenEnd("&X1_@ADD"), 4u);
  EXPECT_EQ(A::FindTokenEnd("@)#"), 2u);
  EXPECT_EQ(A::FindTokenEnd("&X"), 0u) << "no end";
  EXPECT_EQ(A::FindTokenEnd("&X.5#"), 0u) << "a character outside the alphabet";
}

}  // namespace
