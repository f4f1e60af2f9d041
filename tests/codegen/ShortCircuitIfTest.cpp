// IF with and without its short-circuit option: the same lines evaluated
// both ways at several points.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "codegen/CodegenTestSupport.h"
#include "quorvel/CodeListing.h"

namespace {

using namespace codegen_test;

TOutcome Evaluate(const std::string& Text, double X, bool ShortCircuit, const TOptions& o = {}) {
  TCompile c;  // eager unless told: the option is off by default
  if (ShortCircuit) c.SetEnabledShortCircuitIf(true);
  return RunText(c, Text, {{"x", X}}, o);
}

// A value, or a fault of any kind (nullopt).
using TExpected = std::optional<long double>;
constexpr std::nullopt_t kFaults = std::nullopt;

void ExpectOutcome(const TOutcome& Out, const TExpected& Expected, const std::string& What) {
  ASSERT_TRUE(Out.Compiled) << What << ": error " << Out.Error;
  if (!Expected) {
    EXPECT_NE(Out.Fault, TRunFault::None) << What;
    return;
  }
  EXPECT_EQ(Out.Fault, TRunFault::None) << What;
  EXPECT_TRUE(Near(Out.Value, *Expected)) << What << ": " << Out.Value << ", expected " << *Expected;
}

TEST(ShortCircuitIf, ValuesAndFaultsWithTheOptionOnAndOff) {
  struct TRow {
    const char* Text;
    double X;
    TExpected On, Off;
  };
  const double ff = 0.5 * (0.75 + 0.25 + 0.5 + std::sqrt(0.75));  // midpoints -0.75, -0.25, 0.25, 0.75
  const TRow rows[] = {
      // The branch not taken would fault: only the eager form does.
      {"IF(x<1,5,1/x)", 0, 5, kFaults},
      {"IF(x<1,5,1/x)", 4, 0.25, 0.25},
      {"IF(x<>0,1/x,0)", 0, 0, kFaults},
      {"IF(x<>0,1/x,0)", -2, -0.5, -0.5},
      {"IF(x>1,ln(x),5)", 0, 5, kFaults},
      {"IF(x>1,ln(x),5)", std::exp(2.0), 2, 2},
      {"IF(x<0,-x,sqrt(x))", -4, 4, kFaults},
      {"IF(x<0,-x,sqrt(x))", 4, 2, 2},
      // The taken branch faults either way.
      {"IF(x<1,1/x,5)", 0, kFaults, kFaults},
      {"IF(x>=0,sqrt(x-1),1)", 0, kFaults, kFaults},
      // Constant conditions: the taken branch alone, folded further where it can be.
      {"IF(1,5,sqrt(x-1))", 0, 5, kFaults},
      {"IF(1,2,1/x)", 0, 2, kFaults},
      {"IF(0,sqrt(x-1),7)", 0, 7, kFaults},
      {"IF(1<2,2,x)*3", 9, 6, 6},
      {"IF(PI>4,x,2)+3", 9, 5, 5},
      {"x+IF(TRUE,x*2,1/(x-3))", 3, 9, kFaults},
      // A condition beyond the range of a double is tested as it is.
      {"IF(1e300*x,1,2)", 1e10, 1, 1},
      {"IF(0,1,IF(1,x,2))", 8, 8, 8},
      // Nested, in either branch and in the condition.
      {"IF(x<0,IF(x<(-1),1,2),IF(x>1,3,4))", -2, 1, 1},
      {"IF(x<0,IF(x<(-1),1,2),IF(x>1,3,4))", -0.5, 2, 2},
      {"IF(x<0,IF(x<(-1),1,2),IF(x>1,3,4))", 0.5, 4, 4},
      {"IF(x<0,IF(x<(-1),1,2),IF(x>1,3,4))", 2, 3, 3},
      {"IF(IF(x>0,1/x,0)>1,10,20)", 0.5, 10, 10},
      {"IF(IF(x>0,1/x,0)>1,10,20)", 0, 20, kFaults},
      // Pending operands around the branches: the value lands where the
      // eager form leaves it, with the operand stack as before.
      {"1+(2*(3+IF(x<0,x+(1*(2+x)),(x*2)+x)))", -1, 7, 7},
      {"1+(2*(3+IF(x<0,x+(1*(2+x)),(x*2)+x)))", 1, 13, 13},
      {"max(x,IF(x>0,x*10,sqrt(x)))-IF(x,1,2)", 2, 19, 19},
      // Inside an integral, and an integral inside a branch.
      {"FF(-1,1,t,4,IF(t<0,-t,sqrt(t)))", 0, ff, kFaults},
      {"IF(x>0,FF(0,x,t,10,2*t),1/x)", 3, 9, 9},
      {"IF(x>0,FF(0,x,t,10,2*t),-1)", -3, -1, -1},
  };
  for (const TRow& row : rows) {
    const std::string what = std::string(row.Text) + " at x = " + std::to_string(row.X);
    for (const TOptions& o : AllVariants())
      ExpectOutcome(Evaluate(row.Text, row.X, true, o), row.On, what + ", short-circuit, " + Describe(o));
    ExpectOutcome(Evaluate(row.Text, row.X, false), row.Off, what + ", eager");
  }
}

TEST(ShortCircuitIf, BranchNotTakenDrawsNoRandomNumber) {
  auto draw = [](const std::string& Text, bool ShortCircuit) {
    TCompile c;
    c.SetEnabledShortCircuitIf(ShortCircuit);
    EXPECT_TRUE(c.SetText(Text, "x", false));
    c.SetParameter("x", 0.0);
    EXPECT_TRUE(c.Compile()) << Text;
    c.SetRandomize(777);
    const TGuardedResult r = GuardedRun(c);
    EXPECT_TRUE(r.Ok()) << Text;
    return r.Value;
  };
  const long double first = draw("RND(1)", true);
  for (const char* text : {"IF(x<1,0,RND(1))+RND(1)", "IF(1,0,RND(1))+RND(1)", "IF(x>1,RND(1),0)+RND(1)"}) {
    EXPECT_EQ(draw(text, true), first) << text;
    // The eager form draws for the branch it drops, so the second draw differs.
    EXPECT_NE(draw(text, false), first) << text;
  }
}

TEST(ShortCircuitIf, UntakenBranchStillReportsCompileErrors) {
  for (const char* text :
       {"IF(1,2,sin())", "IF(0,1+,3)", "IF(1,2,FF(0,1,2,x))", "IF(x,1,(2)", "IF(1,2,3,4)", "IF(x,,2)"}) {
    TCompile eager, guarded;
    guarded.SetEnabledShortCircuitIf(true);
    for (TCompile* c : {&eager, &guarded}) {
      c->SetText(text, "x", false);
      EXPECT_FALSE(c->Compile()) << text;
    }
    EXPECT_NE(guarded.GetErrorCode(), 0) << text;
    EXPECT_EQ(guarded.GetErrorCode(), eager.GetErrorCode()) << text;
    EXPECT_EQ(guarded.GetErrorPosition(), eager.GetErrorPosition()) << text;
  }
  // Malformed forms are the IF format error, placed at the IF.
  for (const char* text : {"2+IF(1,2)", "IF 1"}) {
    TCompile c;
    c.SetEnabledShortCircuitIf(true);
    c.SetText(text, "", false);
    EXPECT_FALSE(c.Compile()) << text;
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorIfFormat) << text;
  }
}

TEST(ShortCircuitIf, InDefinitions) {
  TCompile c;
  c.SetEnabledShortCircuitIf(true);
  ASSERT_TRUE(c.SetText("inv+1", "x", false));
  ASSERT_TRUE(c.Define("inv", "IF(x<>0,1/x,0)"));
  ASSERT_TRUE(c.Compile());
  for (const double x : {0.0, 4.0}) {
    c.SetParameter("x", x);
    const TGuardedResult r = GuardedRun(c);
    ASSERT_TRUE(r.Ok()) << x;
    EXPECT_EQ(r.Value, x == 0.0 ? 1.0L : 1.25L);
  }
}

TEST(ShortCircuitIf, ListingShowsJumpsThatLandOnInstructions) {
  TCompile c;
  c.SetEnabledShortCircuitIf(true);
  ASSERT_TRUE(c.SetText("IF(x<>0,1/x,IF(x>1,2,x))+FF(0,1,t,IF(t<x,t,0))", "x", true));
  const std::vector<std::uint8_t> code = c.GetExeCode();
  const auto listing = quorvel::DecodeRoutine(code);
  std::set<std::uint32_t> starts = {static_cast<std::uint32_t>(code.size())};
  for (const auto& item : listing) starts.insert(static_cast<std::uint32_t>(item.Offset));
  int nearJumps = 0;
  for (const auto& item : listing) {
    EXPECT_NE(item.Text.substr(0, 2), "db") << item.Offset;
    if (!item.Instruction.HasBranchTarget) continue;
    EXPECT_TRUE(starts.count(item.Instruction.BranchTarget)) << item.Text << " at " << item.Offset;
    if (item.Bytes.size() >= 5) {
      ++nearJumps;
      EXPECT_TRUE(item.Text.rfind("je 0x", 0) == 0 || item.Text.rfind("jmp 0x", 0) == 0) << item.Text;
    }
  }
  EXPECT_EQ(nearJumps, 6) << "a je and a jmp for each of the three conditionals";
}

}  // namespace
