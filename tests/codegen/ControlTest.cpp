// The conditional, the integral loop and the random numbers.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>

#include "codegen/CodegenTestSupport.h"

namespace {

using namespace codegen_test;
using A = TCompileTestAccess;

// ---- IF(c, a, b): a IF_0 b IF_1 c -----------------------------------------

TEST(Conditional, SelectsByTheCondition) {
  struct TRow {
    double C;
    long double Expected;
  };
  // Any nonzero condition picks A (2) and zero picks B (3). -0.5 counts as true, and -0.0 compares
  // equal to zero, so it picks 3.
  for (const TRow row : {TRow{1, 2}, TRow{0, 3}, TRow{-0.5, 2}, TRow{-0.0, 3}}) {
    for (const TOptions& o : AllVariants()) {
      // Plain operands (the peephole's case) and bracketed ones (reloads).
      for (const char* tokens : {"&A@TCMSYS_IF_0&B@TCMSYS_IF_1&C",
                                 "@BRACKET@BRACKET&A@)@TCMSYS_IF_0@BRACKET&B@)@)@TCMSYS_IF_1@BRACKET&C@)"}) {
        const TOutcome out = RunTokens(tokens, {{"A", 2}, {"B", 3}, {"C", row.C}}, o);
        ASSERT_TRUE(out.Compiled) << tokens;
        EXPECT_EQ(out.Fault, TRunFault::None);
        EXPECT_EQ(out.Value, row.Expected) << "IF(" << row.C << ", 2, 3), " << Describe(o);
      }
    }
  }
}

TEST(Conditional, NestedAndWithConstants) {
  // IF(c1, IF(c2, 10, 20), 30) + 1
  const char* tokens =
      "@BRACKET@BRACKET&C@TCMSYS_IF_0&D@TCMSYS_IF_1&Y@)@TCMSYS_IF_0&E@TCMSYS_IF_1&X@)@ADD&ONE";
  // The inner IF(Y, C, D) gives 10 or 20, the outer IF(X, inner, E) gives that or 30, then ONE is
  // added: X=1,Y=0 gives 20+1 = 21, and X=0 gives 30+1 = 31 whatever Y is.
  struct TRow {
    double X, Y;
    long double Expected;
  };
  for (const TRow row : {TRow{1, 1, 11}, TRow{1, 0, 21}, TRow{0, 1, 31}, TRow{0, 0, 31}}) {
    for (const TOptions& o : AllVariants()) {
      const TOutcome out =
          RunTokens(tokens, {{"C", 10}, {"D", 20}, {"E", 30}, {"X", row.X}, {"Y", row.Y}, {"ONE", 1}}, o);
      ASSERT_TRUE(out.Compiled);
      EXPECT_EQ(out.Value, row.Expected) << row.X << ", " << row.Y << ", " << Describe(o);
    }
  }
  // With literal tokens the condition 0 selects the second value, 3.
  const TOutcome folded =
      RunBuilt([](const TLiterals& l) { return l.K(2) + "@TCMSYS_IF_0" + l.K(3) + "@TCMSYS_IF_1" + l.K(0); });
  EXPECT_EQ(folded.Value, 3.0L) << "IF is never folded, but runs with constants";
}

TEST(Conditional, BothBranchesAlwaysRun) {
  // IF(1, 2, 1/z) with z = 0
  const TOutcome out =
      RunTokens("&TWO@TCMSYS_IF_0@BRACKET&ONE@DIV&Z@)@TCMSYS_IF_1&ONE", {{"TWO", 2}, {"ONE", 1}, {"Z", 0}});
  ASSERT_TRUE(out.Compiled);
  EXPECT_EQ(out.Fault, TRunFault::DivisionByZero);
}

// ---- integrals: FF(a, b, x, n, f) is (a) FF_0 (b) FF_1 (n) FF_2 (f) --------

std::string Level(int N) {
  // "_%04d" gives "_0000" for level 0, the suffix the FF tokens carry; snprintf truncates instead
  // of writing past the buffer if N has too many digits.
  char digits[8];
  std::snprintf(digits, sizeof digits, "_%04d", N);
  return digits;
}
std::string Variable(int N) { return "&TCMSYS_CONST_FF_X_" + std::to_string(N); }
// Builds (a) FF_0 (b) FF_1 (n) FF_2 (f) inside one more bracket pair, with every marker tagged by
// the level so that nested integrals get separate tokens.
std::string Integral(int N, const std::string& Lower, const std::string& Upper, const std::string& Steps,
                     const std::string& Integrand) {
  const std::string level = Level(N);
  return "@BRACKET@BRACKET" + Lower + "@)@TCMSYS_FF_0" + level + "@BRACKET" + Upper + "@)@TCMSYS_FF_1" +
         level + "@BRACKET" + Steps + "@)@TCMSYS_FF_2" + level + "@BRACKET" + Integrand + "@)@)";
}

TEST(Integral, MidpointRuleTable) {
  struct TRow {
    const char* What;
    double Lower, Upper, Steps;
    long double Expected;
  };
  // Midpoint rule on x*x: 4 steps on [0,1] use h = 0.25 and midpoints 0.125 to 0.875, whose
  // squares sum to 1.3125, giving 0.328125. Halves round to even, 2.5 to 2 and 3.5 to 4. -2 steps
  // give h = -0.5 and one pass at x = -0.25, so 0.0625 * -0.5 = -0.03125.
  const TRow rows[] = {
      {"1000 steps", 0, 1, 1000, 0.33333325L},
      {"4 steps", 0, 1, 4, 0.328125L},
      {"1 step", 0, 2, 1, 2},
      {"reversed limits", 1, 0, 10, -0.3325L},
      {"2.5 steps round to 2", 0, 1, 2.5, 0.3125L},
      {"3.5 steps round to 4", 0, 1, 3.5, 0.328125L},
      {"-2 steps: one pass", 0, 1, -2, -0.03125L},
  };
  const std::string x = Variable(0);
  for (const TRow& row : rows) {
    for (const TOptions& o : AllVariants()) {
      // a + FF(...) * b: a wrong ECX after the loop would reload a wrong a.
      const TOutcome out =
          RunTokens("&P@ADD" + Integral(0, "&LO", "&HI", "&N", x + "@MUL" + x) + "@MUL&Q",
                    {{"LO", row.Lower}, {"HI", row.Upper}, {"N", row.Steps}, {"P", 100}, {"Q", 2}}, o);
      ASSERT_TRUE(out.Compiled) << row.What << " error " << out.Error;
      EXPECT_EQ(out.Fault, TRunFault::None)
          << row.What << ", " << Describe(o) << " (includes the x87 register count)";
      // P + FF * Q with P = 100 and Q = 2 expects 100 + 2 times the table's integral.
      EXPECT_TRUE(Near(out.Value, 100 + 2 * row.Expected, 1e-13L))
          << row.What << ", " << Describe(o) << ": " << out.Value;
    }
  }
}

TEST(Integral, StepCountRoundingToZeroDividesByZero) {
  const std::string x = Variable(0);
  // 0.4 steps round to zero, and the step width (b-a)/0 raises the fault.
  const TOutcome out =
      RunTokens(Integral(0, "&LO", "&HI", "&N", x + "@MUL" + x), {{"LO", 0}, {"HI", 1}, {"N", 0.4}});
  ASSERT_TRUE(out.Compiled);
  EXPECT_EQ(out.Fault, TRunFault::DivisionByZero);
}

TEST(Integral, NestedIntegralsKeepTheirOwnBlocks) {
  // FF(0, 1, y, 10, FF(0, y, x, 10, x)) = 0.16625
  const std::string inner = Integral(1, "&ZERO", Variable(0), "&TEN", Variable(1));
  for (const TOptions& o : AllVariants()) {
    // The inner integrand x over [0,y] is exact under the midpoint rule, giving y*y/2, so the
    // outer 10-step integral is half of the table's 0.3325, which is 0.16625. Subtracting it from
    // P checks that the value survives being combined after both loops.
    const TOutcome out = RunTokens("&P@SUB" + Integral(0, "&ZERO", "&ONE", "&TEN", inner),
                                   {{"ZERO", 0}, {"ONE", 1}, {"TEN", 10}, {"P", 1}}, o);
    ASSERT_TRUE(out.Compiled) << out.Error;
    EXPECT_EQ(out.Fault, TRunFault::None);
    EXPECT_TRUE(Near(out.Value, 1 - 0.16625L, 1e-14L)) << Describe(o) << ": " << out.Value;
  }
  // With literals (folding on), the same value.
  const TOutcome literal = RunBuilt([](const TLiterals& l) {
    const std::string in = Integral(1, l.K(0), Variable(0), l.K(10), Variable(1));
    return Integral(0, l.K(0), l.K(1), l.K(10), in);
  });
  ASSERT_TRUE(literal.Compiled) << literal.Error;
  EXPECT_TRUE(Near(literal.Value, 0.16625L, 1e-14L)) << literal.Value;
}

TEST(Integral, RunsAgainWithTheSameResult) {
  TCompile c;
  // A linear integrand makes the 3-step midpoint rule exact, 9/2 = 4.5. A second GuardedRun
  // without recompiling must restart the loop and give the same value.
  const TOutcome first =
      RunTokens(c, Integral(0, "&LO", "&HI", "&N", Variable(0)), {{"LO", 0}, {"HI", 3}, {"N", 3}}, {});
  ASSERT_TRUE(first.Compiled);
  const TGuardedResult again = GuardedRun(c);
  EXPECT_EQ(again.Fault, TRunFault::None);
  EXPECT_EQ(again.Value, first.Value);
  EXPECT_EQ(first.Value, 4.5L);
}

// ---- random numbers ---------------------------------------------------------

// x * s * k with k = 2^-32 + 2^-64 and the state s after the draw.
long double Draw(std::uint32_t State, long double X) {
  // bit_cast rebuilds k from its bit pattern, the value named in the comment above.
  const long double k = std::bit_cast<double>(std::uint64_t{0x3DF0000000100000});
  return static_cast<long double>(State) * k * X;
}

TEST(Random, SequenceFromAGivenSeed) {
  TCompile c;
  // From seed 0 each draw sets s = s*134775813 + 1 in 32 bits, so the first run uses s = 1 and the
  // second uses s = 134775814.
  c.SetRandomize(0);
  const TOutcome first = RunTokens(c, "@RND&X@)", {{"X", 1}}, {});
  ASSERT_TRUE(first.Compiled);
  EXPECT_EQ(first.Value, Draw(1, 1));
  EXPECT_TRUE(Near(first.Value, 2.328306437e-10L, 1e-9L));
  const TGuardedResult second = GuardedRun(c);
  EXPECT_EQ(second.Value, Draw(134775814, 1));
  EXPECT_TRUE(Near(second.Value, 0.03137993953L, 1e-9L));
  EXPECT_EQ(*A::Seed(c), 134775814u) << "the high half stays 0";

  // Reseeding with the same value repeats the draw, so with X = 10 the result is exactly ten times
  // the third.
  c.SetRandomize(12345);
  const TGuardedResult third = GuardedRun(c);
  c.SetParameter("X", 10);
  c.SetRandomize(12345);
  const TGuardedResult ten = GuardedRun(c);
  EXPECT_EQ(ten.Value, Draw(1655067934u, 10));
  EXPECT_TRUE(Near(ten.Value, 3.853505325L, 1e-9L));
  EXPECT_EQ(third.Value * 10, ten.Value);
}

TEST(Random, NeverFoldedAndAdvancesAtEachRun) {
  TCompile c;
  c.SetRandomize(7);
  // A literal argument does not stop RND from running: the two runs draw from seed 7 in sequence.
  const TOutcome first = RunBuilt(c, [](const TLiterals& l) { return "@RND" + l.K(1) + "@)"; }, {}, {});
  ASSERT_TRUE(first.Compiled);
  const TGuardedResult second = GuardedRun(c);
  EXPECT_EQ(first.Value, Draw(7u * 134775813u + 1u, 1));
  EXPECT_EQ(second.Value, Draw((7u * 134775813u + 1u) * 134775813u + 1u, 1));
}

}  // namespace
