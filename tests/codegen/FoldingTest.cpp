// Constant folding and the division rewrite: what folds, what it folds to,
// which folds are faults (error 10), and that folded and run-time results
// agree where they should.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "codegen/CodegenTestSupport.h"

using E = TCompile;

namespace {

using namespace codegen_test;
using A = TCompileTestAccess;
using TBuild = std::string (*)(const TLiterals&);

// Expected values are long double and are compared exactly, so rows whose result folds to an
// infinity rather than an error use this long double infinity.
constexpr long double kInf = std::numeric_limits<long double>::infinity();

// One folding case: a label for failure messages, a builder that returns the token text, and
// either the exact expected value or the expected compile error.
struct TFoldRow {
  const char* What;
  TBuild Build;
  long double Expected;  // ignored when Error is set
  // Zero means the row must compile; any other value is the exact error code the compile must fail
  // with.
  int Error = 0;
};

// Compiled with folding on, the constant expression becomes one load.
void CheckFold(const TFoldRow& row) {
  // A fresh compiler for each row, so the code length and slots read below belong to this row
  // alone.
  TCompile c;
  // No parameters and default options, so the expression holds only literals and can fold
  // completely.
  const TOutcome out = RunBuilt(c, row.Build, {}, {});
  // Error rows check only the failure and its code; Expected is never read for them.
  if (row.Error != 0) {
    EXPECT_FALSE(out.Compiled) << row.What;
    EXPECT_EQ(out.Error, row.Error) << row.What;
    return;
  }
  // ASSERT ends this row on a failed compile, because the length and value checks would mean
  // nothing; the message carries the error code.
  ASSERT_TRUE(out.Compiled) << row.What << ": error " << out.Error;
  EXPECT_EQ(out.Fault, TRunFault::None) << row.What;
  // Any operation left unfolded adds bytes, so a length other than exactly 18 fails here.
  EXPECT_EQ(c.GetExeCodeLength(), 10 + 7 + 1) << row.What << ": one load of the folded value";
  // Exact equality: the folded constant must match to the last bit, e.g. 7\2 gives 3 and -7\2
  // gives -3, so DIVE truncates toward zero.
  EXPECT_EQ(out.Value, row.Expected) << row.What;
}

// The result has the form "@FN", then the argument's literal tokens, then "@)"; e.g. Unary(l,
// "SQRT", -1) is "@SQRT" + l.K(-1) + "@)".
std::string Unary(const TLiterals& l, const char* Fn, double X) {
  return std::string("@") + Fn + l.K(X) + "@)";
}
// The two operands and the operator are joined with no brackets, so in a chained row such as
// "0-1/0" the compiler's precedence decides the grouping.
std::string Binary(const TLiterals& l, double L, const char* Op, double R) {
  return l.K(L) + "@" + Op + l.K(R);
}

// A finite nonzero value over zero folds to a signed infinity. 0/0, -0/0, 0\0, 5 mod 0 and 1/0-1/0
// are error 10. -7 mod 3 gives -1, which takes the sign of the dividend.
TEST(Folding, DivisionAndRemainderByZero) {
  const TFoldRow rows[] = {
      {"1/0", [](const TLiterals& l) { return Binary(l, 1, "DIV", 0); }, kInf},
      {"0/0", [](const TLiterals& l) { return Binary(l, 0, "DIV", 0); }, 0, E::kErrorFunctionDomain},
      {"-0/0", [](const TLiterals& l) { return Binary(l, -0.0, "DIV", 0); }, 0, E::kErrorFunctionDomain},
      {"0\\0", [](const TLiterals& l) { return Binary(l, 0, "DIVE", 0); }, 0, E::kErrorFunctionDomain},
      {"0-1/0", [](const TLiterals& l) { return l.K(0) + "@SUB" + Binary(l, 1, "DIV", 0); }, -kInf},
      {"-1/0 folded as one", [](const TLiterals& l) { return Binary(l, -1, "DIV", 0); }, -kInf},
      {"1\\0", [](const TLiterals& l) { return Binary(l, 1, "DIVE", 0); }, kInf},
      {"7\\2", [](const TLiterals& l) { return Binary(l, 7, "DIVE", 2); }, 3},
      {"-7\\2", [](const TLiterals& l) { return Binary(l, -7, "DIVE", 2); }, -3},
      {"5 mod 0", [](const TLiterals& l) { return Binary(l, 5, "MOD", 0); }, 0, E::kErrorFunctionDomain},
      {"-7 mod 3", [](const TLiterals& l) { return Binary(l, -7, "MOD", 3); }, -1},
      {"1/0-1/0",
       [](const TLiterals& l) { return Binary(l, 1, "DIV", 0) + "@SUB" + l.K(1) + "@DIV" + l.K(0); }, 0,
       E::kErrorFunctionDomain},
      {"rev(0)", [](const TLiterals& l) { return Unary(l, "REV", 0); }, kInf},
      {"arctanh(1)", [](const TLiterals& l) { return Unary(l, "ARCTANH", 1); }, kInf},
      {"arctanh(-1)", [](const TLiterals& l) { return Unary(l, "ARCTANH", -1); }, -kInf},
      {"1/0+1", [](const TLiterals& l) { return Binary(l, 1, "DIV", 0) + "@ADD" + l.K(1); }, kInf},
  };
  // The rows are independent: a failed expectation in one row does not stop the later rows.
  for (const auto& row : rows) CheckFold(row);
}

// 0^0 folds to 1 and 0^-0.5 folds to 0, but 0^-1, a negative base with a non-integral exponent,
// and an overflowing result are error 10.
TEST(Folding, Powers) {
  const TFoldRow rows[] = {
      {"2^10", [](const TLiterals& l) { return Binary(l, 2, "POWER", 10); }, 1024},
      {"0^0", [](const TLiterals& l) { return Binary(l, 0, "POWER", 0); }, 1},
      {"2^-2", [](const TLiterals& l) { return Binary(l, 2, "POWER", -2); }, 0.25},
      {"(-2)^3", [](const TLiterals& l) { return Binary(l, -2, "POWER", 3); }, -8},
      {"0^-0.5", [](const TLiterals& l) { return Binary(l, 0, "POWER", -0.5); }, 0},
      {"4^0.5", [](const TLiterals& l) { return Binary(l, 4, "POWER", 0.5); },
       static_cast<double>(std::exp(0.5L * std::log(4.0L)))},
      {"(-8)^(1/3)",
       [](const TLiterals& l) { return l.K(-8) + "@POWER@BRACKET" + Binary(l, 1, "DIV", 3) + "@)"; }, 0,
       E::kErrorFunctionDomain},
      {"0^-1", [](const TLiterals& l) { return Binary(l, 0, "POWER", -1); }, 0, E::kErrorFunctionDomain},
      {"10^400", [](const TLiterals& l) { return Binary(l, 10, "POWER", 400); }, 0, E::kErrorFunctionDomain},
      {"2^1e30", [](const TLiterals& l) { return Binary(l, 2, "POWER", 1e30); }, 0, E::kErrorFunctionDomain},
      {"intpower(2, 2.5)", [](const TLiterals& l) { return Binary(l, 2, "INTPOWER", 2.5); }, 4},
      {"intpower(2, -3)", [](const TLiterals& l) { return Binary(l, 2, "INTPOWER", -3); }, 0.125},
      // The exponent is the low 32 bits of the rounded value: 2^32 + 3 gives 3.
      {"intpower(2, 2^32+3)", [](const TLiterals& l) { return Binary(l, 2, "INTPOWER", 4294967299.0); }, 8},
  };
  // Each row is checked on its own compiler, as in the other tables.
  for (const auto& row : rows) CheckFold(row);
}

// exp(-1000) underflows to 0 without an error, while exp(1000) is error 10. round(2.5) = 2 and
// round(-3.5) = -4 send halves to even. ceil(3e9) stays exact beyond 32 bits. NOT, AND and XOR
// treat any nonzero value as true.
TEST(Folding, DomainFaultsAndRounding) {
  const TFoldRow rows[] = {
      {"sqrt(-1)", [](const TLiterals& l) { return Unary(l, "SQRT", -1); }, 0, E::kErrorFunctionDomain},
      {"ln(0)", [](const TLiterals& l) { return Unary(l, "LN", 0); }, 0, E::kErrorFunctionDomain},
      {"ln(-1)", [](const TLiterals& l) { return Unary(l, "LN", -1); }, 0, E::kErrorFunctionDomain},
      {"arcsin(2)", [](const TLiterals& l) { return Unary(l, "ARCSIN", 2); }, 0, E::kErrorFunctionDomain},
      {"csc(0)", [](const TLiterals& l) { return Unary(l, "CSC", 0); }, 0, E::kErrorFunctionDomain},
      {"ctg(0)", [](const TLiterals& l) { return Unary(l, "CTG", 0); }, 0, E::kErrorFunctionDomain},
      {"arcsec(0)", [](const TLiterals& l) { return Unary(l, "ARCSEC", 0); }, 0, E::kErrorFunctionDomain},
      {"exp(1000)", [](const TLiterals& l) { return Unary(l, "EXP", 1000); }, 0, E::kErrorFunctionDomain},
      {"arccosh(0.5)", [](const TLiterals& l) { return Unary(l, "ARCCOSH", 0.5); }, 0,
       E::kErrorFunctionDomain},
      {"arccosh(-5)", [](const TLiterals& l) { return Unary(l, "ARCCOSH", -5); }, 0, E::kErrorFunctionDomain},
      {"arccsch(0)", [](const TLiterals& l) { return Unary(l, "ARCCSCH", 0); }, 0, E::kErrorFunctionDomain},
      {"trunc(1e19)", [](const TLiterals& l) { return Unary(l, "TRUNC", 1e19); }, 0, E::kErrorFunctionDomain},
      {"exp(-1000)", [](const TLiterals& l) { return Unary(l, "EXP", -1000); }, 0},
      {"arccosh(1)", [](const TLiterals& l) { return Unary(l, "ARCCOSH", 1); }, 0},
      {"floor(-2.5)", [](const TLiterals& l) { return Unary(l, "FLOOR", -2.5); }, -3},
      {"ceil(-2.5)", [](const TLiterals& l) { return Unary(l, "CEIL", -2.5); }, -2},
      {"trunc(-2.5)", [](const TLiterals& l) { return Unary(l, "TRUNC", -2.5); }, -2},
      {"round(2.5)", [](const TLiterals& l) { return Unary(l, "ROUND", 2.5); }, 2},
      {"round(-3.5)", [](const TLiterals& l) { return Unary(l, "ROUND", -3.5); }, -4},
      {"ceil(3e9)", [](const TLiterals& l) { return Unary(l, "CEIL", 3e9); }, 3e9},
      {"sgn(-0)", [](const TLiterals& l) { return Unary(l, "SGN", -0.0); }, 0},
      {"not(0)", [](const TLiterals& l) { return Unary(l, "NOT", 0); }, 1},
      {"3 and 0", [](const TLiterals& l) { return Binary(l, 3, "AND", 0); }, 0},
      {"3 xor 0", [](const TLiterals& l) { return Binary(l, 3, "XOR", 0); }, 1},
      {"max(2, 7)", [](const TLiterals& l) { return Binary(l, 2, "MAX", 7); }, 7},
      {"hypot(3, 4)", [](const TLiterals& l) { return Binary(l, 3, "HYPOT", 4); }, 5},
      {"sin(3)", [](const TLiterals& l) { return Unary(l, "SIN", 3); }, 0.1411200080598672},
      // Odd: no cancellation for large negative arguments.
      {"arcsinh(-1e10)", [](const TLiterals& l) { return Unary(l, "ARCSINH", -1e10); },
       static_cast<double>(-std::asinh(1e10L))},
      {"arccsch(-1e-10)", [](const TLiterals& l) { return Unary(l, "ARCCSCH", -1e-10); },
       static_cast<double>(-std::asinh(1e10L))},
  };
  // The loop is the same as in the other folding tables.
  for (const auto& row : rows) CheckFold(row);
}

// The same function at the same argument, folded and run: equal to double
// precision wherever the folding rule and the template compute one thing.
TEST(Folding, FoldedAndRunTimeResultsAgree) {
  // Large arguments such as TANH at 20 and ARCSINH or ARCCOSH at 1e11 cover the far range of the
  // templates as well as the usual one.
  struct TRow {
    const char* Fn;
    double X;
  };
  const TRow rows[] = {
      {"SIN", 0.7},   {"COS", -2},       {"TAN", 1.2},     {"CTG", 0.3},    {"SEC", 0.4},
      {"CSC", -0.9},  {"ARCSIN", 0.3},   {"ARCCOS", -0.6}, {"ARCTAN", 5},   {"ARCCTG", -2},
      {"ARCSEC", 3},  {"ARCCSC", -1.5},  {"LN", 7},        {"LOG", 3},      {"LOG2", 10},
      {"EXP", 2.5},   {"SINH", -1.1},    {"COSH", 0.2},    {"TANH", 3},     {"TANH", 20},
      {"CTGH", 2},    {"SECH", 1},       {"CSCH", 0.5},    {"ARCSINH", -3}, {"ARCSINH", 1e11},
      {"ARCCOSH", 4}, {"ARCCOSH", 1e11}, {"ARCTANH", 0.3}, {"ARCCOTH", 3},  {"ARCSECH", 0.4},
      {"ARCCSCH", 2}, {"SQRT", 3},       {"SQR3", -1.7},   {"SQR4", 1.3},   {"FLOOR", -0.5},
      {"CEIL", 0.2},  {"TRUNC", -9.9},   {"ROUND", 6.5},   {"SGN", -4},     {"ABS", -0.1},
      {"REV", 8},     {"NOT", 2},
  };
  // The folded side sees the argument as a literal. The run side binds the same value to the
  // variable X, so nothing can fold there.
  for (const TRow& row : rows) {
    const TOutcome folded = RunBuilt([&](const TLiterals& l) { return Unary(l, row.Fn, row.X); });
    const TOutcome run = RunTokens(std::string("@") + row.Fn + "&X@)", {{"X", row.X}});
    // Both sides must compile before they are compared; the message prints both error codes.
    ASSERT_TRUE(folded.Compiled && run.Compiled) << row.Fn << " " << folded.Error << " " << run.Error;
    // The run value is narrowed to double and compared within 4e-16 of the folded value.
    EXPECT_TRUE(Near(folded.Value, static_cast<double>(run.Value), 4e-16L))
        << row.Fn << "(" << row.X << "): folded " << folded.Value << ", run " << run.Value;
  }
}

// These three pinned disagreements make any change to the folding rule or to the template fail
// here.
TEST(Folding, WhereFoldedAndRunTimeResultsDiffer) {
  // Folded: arctanh(1) is +inf and arccosh(0.5) error 10; run: 5678.22... and 0.
  const TOutcome atanh = RunTokens("@ARCTANH&X@)", {{"X", 1}});
  // The exact run-time value of the template at 1, rounded to double, where folding gives +inf.
  EXPECT_EQ(atanh.Value, static_cast<long double>(5678.22249441322));
  const TOutcome acosh = RunTokens("@ARCCOSH&X@)", {{"X", 0.5}});
  // Only the value is checked here; the fault is not.
  EXPECT_EQ(acosh.Value, 0.0L);
  // Folded, arcctg(0) divides 1 by 0 (error 10); its template gives pi/2.
  const TOutcome folded = RunBuilt([](const TLiterals& l) { return Unary(l, "ARCCTG", 0); });
  // Error is read without asserting that Compiled is false.
  EXPECT_EQ(folded.Error, E::kErrorFunctionDomain);
  const TOutcome run = RunTokens("@ARCCTG&X@)", {{"X", 0}});
  // pi/2 rounded to double, compared exactly.
  EXPECT_EQ(run.Value, static_cast<long double>(1.5707963267948966));
}

// ---- the division rewrite and the integer-power rewrite --------------------

std::string Code(TCompile& c) { return Hex(c.GetExeCode()); }

// With folding on or off, x/4 compiles as x times 0.25. A zero divisor gives a +inf reciprocal
// slot and a result with no fault.
TEST(DivisionRewrite, MultipliesByTheReciprocal) {
  // The rewrite must not depend on folding, so both settings are run.
  for (const bool fold : {true, false}) {
    TCompile c;
    TOptions o;
    o.Const = fold;
    const TOutcome out = RunBuilt(
        c, [](const TLiterals& l) { return "&X@DIV" + l.K(4); }, {{"X", 2}}, o);
    ASSERT_TRUE(out.Compiled);
    EXPECT_EQ(out.Value, 0.5L);
    // The last slot holds the divisor constant, so after the rewrite it must hold 0.25.
    EXPECT_EQ(*c.GetParameterAddress(A::SlotNames(c).back()), 0.25) << "the load of 4 became 0.25";
    // The last six hex characters are the last three bytes of the routine.
    EXPECT_EQ(Code(c).substr(Code(c).size() - 6), "DEC9C3") << "the multiplication template";
  }
  TCompile c;
  TOptions o;
  // Only the rewrite is turned off; folding keeps its default.
  o.Div = false;
  const TOutcome out = RunBuilt(
      c, [](const TLiterals& l) { return "&X@DIV" + l.K(4); }, {{"X", 2}}, o);
  EXPECT_EQ(out.Value, 0.5L);
  EXPECT_EQ(Code(c).substr(Code(c).size() - 6), "DEF9C3") << "the division template";

  TCompile z;
  // With default options, 2/0 becomes 2 times the stored reciprocal, and 2 * +inf = +inf.
  const TOutcome byZero = RunBuilt(z, [](const TLiterals& l) { return "&X@DIV" + l.K(0); }, {{"X", 2}}, {});
  ASSERT_TRUE(byZero.Compiled);
  EXPECT_EQ(*z.GetParameterAddress(A::SlotNames(z).back()), std::numeric_limits<double>::infinity());
  EXPECT_EQ(byZero.Value, kInf);
  EXPECT_EQ(byZero.Fault, TRunFault::None) << "x times +inf raises nothing";
}

// Folding is off, so 4/2 stays a division of two constants and keeps the division template rather
// than the rewrite.
TEST(DivisionRewrite, NeverBetweenTwoConstants) {
  TCompile c;
  TOptions o;
  o.Const = false;
  const TOutcome out = RunBuilt(
      c, [](const TLiterals& l) { return Binary(l, 4, "DIV", 2); }, {}, o);
  EXPECT_EQ(out.Value, 2.0L);
  EXPECT_EQ(Code(c).substr(Code(c).size() - 6), "DEF9C3");
}

// Exponents 2 and -3 take the integer-power code; 2.5 and 3e9, though 3e9 is integral, must not.
TEST(IntPowerRewrite, IntegralConstantExponentsUseTheIntegerPower) {
  struct TRow {
    double Exponent;
    bool IntPower;
  };
  for (const TRow row : {TRow{2, true}, TRow{-3, true}, TRow{2.5, false}, TRow{3e9, false}}) {
    TCompile c;
    const TOutcome out =
        RunBuilt(c, [&](const TLiterals& l) { return "&X@POWER" + l.K(row.Exponent); }, {{"X", 1.5}}, {});
    ASSERT_TRUE(out.Compiled) << row.Exponent;
    const std::string code = Code(c);
    // Integer-power code is recognised by searching the hex for a fixed byte sequence.
    const bool intPower = code.find("DB1AD9E88B02D9C985C0") != std::string::npos;
    EXPECT_EQ(intPower, row.IntPower) << row.Exponent;
    // For 3e9 only the choice of code is checked, not the value.
    if (row.Exponent != 3e9) {
      // The result must be within 1e-15 of the long double power.
      EXPECT_TRUE(Near(out.Value, std::pow(1.5L, static_cast<long double>(row.Exponent)), 1e-15L))
          << row.Exponent;
    }
  }
  const TOutcome huge = RunBuilt([](const TLiterals& l) { return "&X@POWER" + l.K(1e30); }, {{"X", 2}});
  // An exponent of 1e30 makes the whole compile fail with error 10, not run with the general
  // power.
  EXPECT_FALSE(huge.Compiled);
  EXPECT_EQ(huge.Error, E::kErrorFunctionDomain) << "x^1e30: the exponent cannot be tested for integrality";
}

// 2*x*3 keeps its three loads, so multiplication is not reassociated across the variable; x*(2*3)
// folds the bracket into one slot holding 6.
TEST(Folding, NothingIsReorderedOrFoldedAroundAVariable) {
  TCompile c;
  const TOutcome out =
      RunBuilt(c, [](const TLiterals& l) { return l.K(2) + "@MUL&X@MUL" + l.K(3); }, {{"X", 5}}, {});
  EXPECT_EQ(out.Value, 30.0L);
  // The slot count includes the variable X as well as the constants.
  EXPECT_EQ(A::SlotNames(c).size(), 3u) << "2*x*3 keeps its three loads";
  TCompile d;
  RunBuilt(d, [](const TLiterals& l) { return "&X@MUL@BRACKET" + l.K(2) + "@MUL" + l.K(3) + "@)"; },
           {{"X", 5}}, {});
  ASSERT_EQ(A::SlotNames(d).size(), 2u) << "x*(2*3) folds 2*3";
  EXPECT_EQ(*d.GetParameterAddress(A::SlotNames(d).back()), 6.0);
}

// With folding off, 2+sin(3) keeps both literal slots and is computed at run time, close to the
// long double reference.
TEST(Folding, OffLeavesEveryOperation) {
  TCompile c;
  TOptions o;
  o.Const = false;
  const TOutcome out = RunBuilt(
      c, [](const TLiterals& l) { return l.K(2) + "@ADD@SIN" + l.K(3) + "@)"; }, {}, o);
  EXPECT_TRUE(Near(out.Value, 2 + std::sin(3.0L)));
  EXPECT_EQ(A::SlotNames(c).size(), 2u);
  // Default options, so folding is on here, yet rnd(5) must still compile.
  const TOutcome rnd = RunBuilt([](const TLiterals& l) { return "@RND" + l.K(5) + "@)"; });
  ASSERT_TRUE(rnd.Compiled) << "rnd(5) is never folded";
}

}  // namespace
