// Whole expressions through the whole compiler: the examples of the driver,
// the folding and the conditional and integral code, written as text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "codegen/CodegenTestSupport.h"

using E = TCompile;

namespace {

using namespace codegen_test;

// One text with either its expected value or the compile error it must give. Folded marks rows
// whose outcome depends on whether the variant folds constants.
struct TTextRow {
  const char* Text;
  long double Expected;  // when Error is 0
  int Error = 0;
  TRunFault Fault = TRunFault::None;
  bool Folded = false;  // folded, the value is Expected; run unfolded, it ends in Fault
};

TEST(Text, ValuesAndErrors) {
  // "x*(3)and(5)" is 2 and "(x)and(3)*5" is 5, so AND written between brackets binds before *.
  // With 4 steps ff follows the midpoint rule: 0.25*(0.125^2+0.375^2+0.625^2+0.875^2) = 0.328125.
  // The row "if(1,2,1/z)" expects DivisionByZero even though the condition picks 2.
  const TTextRow rows[] = {
      {"2*x+sin(3)", 4 + 0.1411200080598672L},
      {"x+2*3", 8},
      {"2^3^2", 64},
      {"8-3-2", 3},
      {"1=2=0", 0},
      {"1<2+3", 1},
      {"1+2<4", 1},
      {"x*(3)and(5)", 2},
      {"(x)and(3)*5", 5},
      {"x/4", 0.5},
      {"1/0", INFINITY, 0, TRunFault::DivisionByZero, true},
      {"-1/0", -INFINITY, 0, TRunFault::DivisionByZero, true},
      {"if(1,2,3)", 2},
      {"if(0,2,3)", 3},
      {"if(-0.5,2,3)", 2},
      {"if(x>1,if(x>3,10,20),30)", 20},
      {"if(1,2,1/z)", 0, 0, TRunFault::DivisionByZero},
      {"ff(0,1,t,t*t)", 0.33333325L},
      {"ff(0,1,t,4,t*t)", 0.328125L},
      {"ff(0,1,y,10,ff(0,y,t,10,t))", 0.16625L},
      {"if(1,ff(0,1,t,t),2)+1", 1.5L},
      {"ff(0,1,t,2,if(t>0.5,1,0))", 0.5L},
      // The pseudo-functions of IF and FF written by hand.
      {"(1)TCmSYS_IF_1(2)", 0, E::kErrorIfFormat},
      {"(1)TCmSYS_IF_0(2)", 0, E::kErrorIfFormat},
      {"(1)TCmSYS_IF_0(2)+3", 0, E::kErrorIfFormat},
      {"sin((1)TCmSYS_IF_0(2))", 0, E::kErrorIfFormat},
      {"(1)TCmSYS_FF_2_0000(2)", 0, E::kErrorIntegralFormat},
      {"(1)TCmSYS_FF_1_0000(2)", 0, E::kErrorIntegralFormat},
      {"(1)TCmSYS_FF_0_0000(2)", 0, E::kErrorIntegralFormat},
      {"(0)TCmSYS_FF_0_0000(1)TCmSYS_FF_1_0001(1)TCmSYS_FF_2_0001(1)", 0, E::kErrorIntegralFormat},
      {"(=3)", 0, E::kErrorSyntax},
      {"(2)AND-3", 0, E::kErrorSyntax},
      {"*3", 0, E::kErrorSyntax},
      {"2x", 0, E::kErrorSyntax},
      {"1+", 0, E::kErrorSyntax},
      {"sin()", 0, E::kErrorSyntax},
      {"(1+2", 0, E::kErrorBrackets},
      {"5 mod 0", 0, E::kErrorFunctionDomain},
      {"1/0-1/0", 0, E::kErrorFunctionDomain},
      {"x^1e30", 0, E::kErrorFunctionDomain},
      {"(-8)^(1/3)", 0, E::kErrorFunctionDomain},
      {"arccosh(0.5)", 0, E::kErrorFunctionDomain},
  };
  for (const TTextRow& row : rows) {
    for (const TOptions& o : AllVariants()) {
      // Every text runs with X=2 and Z=0, so "x+2*3" is 8 and "1/z" divides by zero at run time.
      const TOutcome out = RunText(row.Text, {{"X", 2}, {"Z", 0}}, o);
      const std::string where = std::string(row.Text) + ", " + Describe(o);
      // A compile error is expected in every variant, except kErrorFunctionDomain. That error
      // arises only when folding (o.Const) evaluates the constant part: "5 mod 0" fails to compile
      // folded, and unfolded it compiles and is skipped below.
      if (row.Error != 0 && (o.Const || row.Error != E::kErrorFunctionDomain)) {
        EXPECT_FALSE(out.Compiled) << where;
        EXPECT_EQ(out.Error, row.Error) << where;
        continue;
      }
      if (row.Error != 0) continue;  // a fold fault; unfolded it is a run-time fault
      ASSERT_TRUE(out.Compiled) << where << ": error " << out.Error;
      // A Folded row such as "1/0" folds to INFINITY without a fault. Unfolded, the division runs
      // and reports DivisionByZero.
      const TRunFault fault = row.Folded && o.Const ? TRunFault::None : row.Fault;
      EXPECT_EQ(out.Fault, fault) << where;
      if (fault == TRunFault::None) {
        EXPECT_TRUE(Near(out.Value, row.Expected, 1e-14L)) << where << ": " << out.Value;
      }
    }
  }
}

TEST(Text, DeepBracketsAreRefusedNotOverrun) {
  std::string text;
  // 3000 nested "1+(" levels must be refused with kErrorBrackets instead of being compiled.
  for (int i = 0; i < 3000; ++i) text += "1+(";
  text += "1" + std::string(3000, ')');
  const TOutcome out = RunText(text);
  EXPECT_FALSE(out.Compiled);
  EXPECT_EQ(out.Error, E::kErrorBrackets);
}

TEST(Text, BlankTextIsZero) {
  const TOutcome out = RunText("");
  ASSERT_TRUE(out.Compiled);
  EXPECT_EQ(out.Value, 0.0L);
}

}  // namespace
