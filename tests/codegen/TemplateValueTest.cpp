// Values of the templates, run with named (non-constant) parameters so that
// the code runs instead of folding, under every optimisation variant.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "codegen/CodegenTestSupport.h"

namespace {

using namespace codegen_test;

// Pi is kept in long double so that expected angles carry the full extended precision that Near
// compares against.
constexpr long double kPi = std::numbers::pi_v<long double>;
// This NaN feeds operands that must fault with InvalidOperation. The rows narrow it to double
// because their operands are doubles.
const long double kNaN = std::nanl("");

// One case for a two-operand template: the operator token, the operand values, the expected result
// and the fault the run must report. Expected is not checked when Fault is not None.
struct TBinaryRow {
  const char* Op;
  double A, B;
  long double Expected;
  TRunFault Fault = TRunFault::None;
};

// a OP b with a and b declared parameters.
void CheckBinary(const TBinaryRow& row) {
  // Each row runs under every variant from AllVariants, so one table covers each code path of a
  // template. A row passes only if all variants give the same fault and value.
  for (const TOptions& o : AllVariants()) {
    // The operands are bound as parameters A and B, not written as numbers, so the template
    // executes at run time even in a variant that folds constants. For the row {"ADD", 7, 2, 9}
    // the text is "&A@ADD&B" with A=7 and B=2.
    const TOutcome out = RunTokens(std::string("&A@") + row.Op + "&B", {{"A", row.A}, {"B", row.B}}, o);
    const std::string where = std::string(row.Op) + "(" + std::to_string(row.A) + ", " +
                              std::to_string(row.B) + "), " + Describe(o);
    // ASSERT ends this row at the first variant that fails to compile, since its Fault and Value
    // would then mean nothing.
    ASSERT_TRUE(out.Compiled) << where << " error " << out.Error;
    EXPECT_EQ(out.Fault, row.Fault) << where;
    // The value is compared only when no fault is expected. The Expected field of a faulting row
    // is never read.
    if (row.Fault == TRunFault::None) {
      EXPECT_TRUE(Near(out.Value, row.Expected)) << where << ": " << out.Value << " vs " << row.Expected;
    }
  }
}

TEST(ArithmeticTemplates, BothCodeVariantsOfEachOperator) {
  // DIVE truncates toward zero, so -7 DIVE 2 is -3, not -4. MOD keeps the dividend's sign and
  // takes fractions: -7 MOD 3 is -1, 7 MOD -3 is 1 and 5.5 MOD 2 is 1.5. 0/0 faults with
  // InvalidOperation while 1/0 faults with DivisionByZero. The last row expects 1e616, beyond
  // double range, so the product must stay in long double inside the routine without an Overflow
  // fault.
  const TBinaryRow rows[] = {
      {"ADD", 7, 2, 9},
      {"SUB", 7, 2, 5},
      {"SUB", 2, 7, -5},
      {"MUL", -3, 2.5, -7.5},
      {"DIV", 7, 2, 3.5},
      {"DIV", 2, 8, 0.25},
      {"DIVE", 7, 2, 3},
      {"DIVE", -7, 2, -3},
      {"DIVE", 2, 7, 0},
      {"MOD", 7, 3, 1},
      {"MOD", -7, 3, -1},
      {"MOD", 7, -3, 1},
      {"MOD", 5.5, 2, 1.5},
      {"MAX", 2, 2, 2},
      {"MAX", 3, -1, 3},
      {"MAX", -1, 3, 3},
      {"MIN", -8, 3, -8},
      {"MIN", 3, -8, -8},
      {"MIN", 2, 2, 2},
      // faults raised by the code itself
      {"DIV", 1, 0, 0, TRunFault::DivisionByZero},
      {"DIV", 0, 0, 0, TRunFault::InvalidOperation},
      {"DIVE", 1, 0, 0, TRunFault::DivisionByZero},
      {"MOD", 1, 0, 0, TRunFault::InvalidOperation},
      {"MAX", 1, static_cast<double>(kNaN), 0, TRunFault::InvalidOperation},
      {"MUL", 1e308, 1e308, 1e616L},  // 80-bit range: no overflow inside the routine
  };
  for (const auto& row : rows) CheckBinary(row);
}

TEST(ArithmeticTemplates, PowerOverEverySignCase) {
  // A negative base with an integral exponent takes its sign from the exponent's parity: -8^3 is
  // -512 and -8^2 is 64. 0^0 and (-5)^0 are 1. A negative base with the non-integral exponent 1/3
  // faults with InvalidOperation, 0 to a negative power with DivisionByZero, and 10^5000
  // overflows.
  const TBinaryRow rows[] = {
      {"POWER", 2, 3, 8},
      {"POWER", -8, 3, -512},
      {"POWER", -8, 2, 64},
      {"POWER", -2, -3, -0.125},
      {"POWER", 4, -0.5, 0.5},
      {"POWER", 0, 0, 1},
      {"POWER", -5, 0, 1},
      {"POWER", 0, 2, 0},
      {"POWER", 2, 0.5, std::sqrt(2.0L)},
      {"POWER", -0.0, 3, 0},
      {"POWER", -8, 1.0 / 3.0, 0, TRunFault::InvalidOperation},
      {"POWER", 0, -1, 0, TRunFault::DivisionByZero},
      {"POWER", 10, 5000, 0, TRunFault::Overflow},
  };
  for (const auto& row : rows) CheckBinary(row);
}

TEST(ArithmeticTemplates, IntegerPowerRoundsItsExponent) {
  // INTPOWER rounds its exponent with ties to even. So 2.5 becomes 2 and gives 1.5^2 = 2.25, 0.5
  // becomes 0 and gives 1, and 3.5 becomes 4 and gives 16. An exponent of 1e10 is refused with
  // InvalidOperation.
  const TBinaryRow rows[] = {
      {"INTPOWER", 1.5, 2.5, 2.25},
      {"INTPOWER", 2, 0.5, 1},
      {"INTPOWER", 2, 3.5, 16},
      {"INTPOWER", 2, -3, 0.125},
      {"INTPOWER", 0, 0, 1},
      {"INTPOWER", -3, 5, -243},
      {"INTPOWER", 1.5, 21, std::pow(1.5L, 21.0L)},
      {"INTPOWER", 0, -2, 0, TRunFault::DivisionByZero},
      {"INTPOWER", 2, 1e10, 0, TRunFault::InvalidOperation},
  };
  for (const auto& row : rows) CheckBinary(row);
}

TEST(LogicTemplates, TruthTablesGiveOnlyZeroAndOne) {
  // Any nonzero operand counts as true, negatives included, while -0.0 counts as false. Results
  // are only 0 or 1, and a NaN operand faults with InvalidOperation.
  const TBinaryRow rows[] = {
      {"AND", 2, -3, 1},   {"AND", 0, 5, 0},
      {"AND", 5, 0, 0},    {"AND", 0, 0, 0},
      {"AND", -0.0, 1, 0}, {"OR", 0, 0, 0},
      {"OR", 0, 3, 1},     {"OR", 3, 0, 1},
      {"OR", 2, 2, 1},     {"XOR", 0, 5, 1},
      {"XOR", 5, 0, 1},    {"XOR", 2, 3, 0},
      {"XOR", 0, 0, 0},    {"AND", static_cast<double>(kNaN), 1, 0, TRunFault::InvalidOperation},
  };
  for (const auto& row : rows) CheckBinary(row);
}

TEST(ComparisonTemplates, SixComparisonsOnEqualAndOrderedOperands) {
  struct TCase {
    double A, B;
  };
  // The four operand pairs cover equal, less, greater and signed zeros. -0.0 and 0.0 compare
  // equal, so EQ, GE and LE give 1 for that pair.
  for (const TCase c : {TCase{2, 2}, TCase{1, 2}, TCase{3, 2}, TCase{-0.0, 0.0}}) {
    // The expected results come from C++ comparisons on the same operands widened to long double,
    // so every row follows the language's own ordering.
    const long double a = c.A, b = c.B;
    const TBinaryRow rows[] = {
        {"TCMSYS_BOOLEANEQ", c.A, c.B, a == b ? 1.0L : 0.0L},
        {"TCMSYS_BOOLEANNE", c.A, c.B, a != b ? 1.0L : 0.0L},
        {"TCMSYS_BOOLEANGT", c.A, c.B, a > b ? 1.0L : 0.0L},
        {"TCMSYS_BOOLEANLT", c.A, c.B, a < b ? 1.0L : 0.0L},
        {"TCMSYS_BOOLEANGE", c.A, c.B, a >= b ? 1.0L : 0.0L},
        {"TCMSYS_BOOLEANLE", c.A, c.B, a <= b ? 1.0L : 0.0L},
    };
    for (const auto& row : rows) CheckBinary(row);
  }
  // A comparison with a NaN operand must fault instead of returning 0 or 1.
  CheckBinary({"TCMSYS_BOOLEANLT", static_cast<double>(kNaN), 1, 0, TRunFault::InvalidOperation});
}

TEST(ElementaryTemplates, TwoArgumentFunctions) {
  const TBinaryRow rows[] = {
      {"ARCTAN2", 2, 0, kPi / 2}, {"ARCTAN2", 0, -1, kPi},   {"ARCTAN2", -2, -2, -3 * kPi / 4},
      {"ARCTG2", 1, 1, kPi / 4},  {"HYPOT", 3, 4, 5},        {"HYPOT", -5, 12, 13},
      {"SQRADD", 3, 4, 25},       {"SQRADD", -1.5, 2, 6.25},
  };
  for (const auto& row : rows) CheckBinary(row);
}

struct TUnaryRow {
  const char* Fn;
  double X;
  long double Expected;
  TRunFault Fault = TRunFault::None;
};

void CheckUnary(const TUnaryRow& row) {
  for (const TOptions& o : AllVariants()) {
    // The argument is bound as parameter X. For SIN at X=0.5 the text is "@SIN&X@)".
    const TOutcome out = RunTokens(std::string("@") + row.Fn + "&X@)", {{"X", row.X}}, o);
    const std::string where = std::string(row.Fn) + "(" + std::to_string(row.X) + "), " + Describe(o);
    ASSERT_TRUE(out.Compiled) << where << " error " << out.Error;
    EXPECT_EQ(out.Fault, row.Fault) << where;
    if (row.Fault == TRunFault::None) {
      EXPECT_TRUE(Near(out.Value, row.Expected)) << where << ": " << out.Value << " vs " << row.Expected;
    }
  }
}

TEST(ElementaryTemplates, RoundingFamilyWithTies) {
  // ROUND sends ties to the even neighbour: 0.5 gives 0, 2.5 gives 2 and -2.5 gives -2. FLOOR and
  // INT round down, TRUNC rounds toward zero and CEIL rounds up. CEIL of 3e9, a value beyond the
  // range of a 32-bit signed integer, must come back unchanged.
  const TUnaryRow rows[] = {
      {"ROUND", 0.5, 0}, {"ROUND", 1.5, 2},   {"ROUND", 2.5, 2}, {"ROUND", 3.5, 4},   {"ROUND", -2.5, -2},
      {"FLOOR", 2.5, 2}, {"FLOOR", -2.5, -3}, {"INT", -2.5, -3}, {"TRUNC", -2.5, -2}, {"TRUNC", 3.5, 3},
      {"CEIL", 2.5, 3},  {"CEIL", -2.5, -2},  {"CEIL", 0.5, 1},  {"CEIL", 3e9, 3e9},  {"FLOOR", -7, -7},
  };
  for (const auto& row : rows) CheckUnary(row);
}

TEST(ElementaryTemplates, SignPowersReciprocalAndAbsolute) {
  // SGN of -0.0 is 0. NOT gives 1 only for zero of either sign. SQR3 keeps the sign, so -2 gives
  // -8, and BRACKET returns its argument.
  const TUnaryRow rows[] = {
      {"SGN", 0.5, 1},
      {"SGN", -2, -1},
      {"SGN", 0, 0},
      {"SGN", -0.0, 0},
      {"SQR", -3, 9},
      {"SQR3", -2, -8},
      {"SQR4", -2, 16},
      {"REV", 0.5, 2},
      {"ABS", -2.5, 2.5},
      {"SQRT", 2, std::sqrt(2.0L)},
      {"NOT", 0, 1},
      {"NOT", 0.5, 0},
      {"NOT", -0.0, 1},
      {"BRACKET", -4.25, -4.25},
      {"SQRT", -1, 0, TRunFault::InvalidOperation},
      {"REV", 0, 0, TRunFault::DivisionByZero},
  };
  for (const auto& row : rows) CheckUnary(row);
}

TEST(ElementaryTemplates, TrigonometricAndTheirInverses) {
  // The reference values are the long double library functions at the same arguments. The two rows
  // at 1e19 expect SIN and COS to return the argument itself.
  const TUnaryRow rows[] = {
      {"SIN", 0.5, std::sin(0.5L)},
      {"COS", 0.5, std::cos(0.5L)},
      {"TAN", 0.5, std::tan(0.5L)},
      {"TG", -1, std::tan(-1.0L)},
      {"CTG", 0.5, 1 / std::tan(0.5L)},
      {"COT", 2, 1 / std::tan(2.0L)},
      {"SEC", 0.5, 1 / std::cos(0.5L)},
      {"CSC", 0.5, 1 / std::sin(0.5L)},
      {"ARCSIN", 1, kPi / 2},
      {"ARCSIN", -0.5, std::asin(-0.5L)},
      {"ARCCOS", 0, kPi / 2},
      {"ARCCOS", -1, kPi},
      {"ARCTAN", 2, std::atan(2.0L)},
      {"ARCTG", -1, -kPi / 4},
      {"ARCCTG", 0, kPi / 2},
      {"ARCCTG", -2, std::atan(-0.5L)},
      {"ARCCOT", 4, std::atan(0.25L)},
      {"ARCSEC", 2, std::acos(0.5L)},
      {"ARCCSC", 2, std::asin(0.5L)},
      {"SIN", 1e19, 1e19},
      {"COS", 1e19, 1e19},
      {"ARCSIN", 2, 0, TRunFault::InvalidOperation},
      {"CTG", 0, 0, TRunFault::DivisionByZero},
      {"CSC", 0, 0, TRunFault::DivisionByZero},
  };
  for (const auto& row : rows) CheckUnary(row);
}

TEST(ElementaryTemplates, LogarithmsAndExponential) {
  // LOG and LOG10 are base 10: 100 gives 2 and 0.001 gives -3. LN(0) faults with DivisionByZero,
  // LN(-1) with InvalidOperation and EXP(12000) with Overflow.
  const TUnaryRow rows[] = {
      {"LN", 2, std::log(2.0L)},
      {"LOG", 100, 2},
      {"LOG10", 0.001, -3},
      {"LOG2", 8, 3},
      {"EXP", 1, std::exp(1.0L)},
      {"EXP", -1.5, std::exp(-1.5L)},
      {"EXP", 0, 1},
      {"LN", 0, 0, TRunFault::DivisionByZero},
      {"LN", -1, 0, TRunFault::InvalidOperation},
      {"EXP", 12000, 0, TRunFault::Overflow},
  };
  for (const auto& row : rows) CheckUnary(row);
}

TEST(ElementaryTemplates, HyperbolicWithSaturatedBranches) {
  // Large arguments take saturated branches: TANH(±6000) is exactly ±1, and CTGH(6000) is 1
  // without overflow. ARCTANH at ±1 gives a finite value, not a fault, and ARCCOSH below 1 gives
  // 0. ARCCOSH and ARCSINH at 1e11 are checked against log(2x).
  const TUnaryRow rows[] = {
      {"SINH", 1, std::sinh(1.0L)},
      {"COSH", -2, std::cosh(2.0L)},
      {"TANH", 0.5, std::tanh(0.5L)},
      {"TANH", 20, 1},
      {"TANH", 6000, 1},
      {"TANH", -6000, -1},
      {"TGH", -0.25, std::tanh(-0.25L)},
      {"CTGH", 6000, 1},
      {"SECH", 1, 1 / std::cosh(1.0L)},
      {"CSCH", 1, 1 / std::sinh(1.0L)},
      {"COTH", 2, 1 / std::tanh(2.0L)},
      {"ARCTANH", 1, 5678.22249441322},
      {"ARCTANH", -1, -5678.22249441322},
      {"ARCTANH", 0.5, std::atanh(0.5L)},
      {"ARCTANH", 0, 0},
      {"ARCTGH", -0.5, std::atanh(-0.5L)},
      {"ARCCOSH", 1, 0},
      {"ARCCOSH", 0.5, 0},
      {"ARCCOSH", -5, 0},
      {"ARCCOSH", 2, std::acosh(2.0L)},
      {"ARCCOSH", 1e11, std::log(2e11L)},
      {"ARCSINH", 1e11, std::log(2e11L)},
      {"ARCSINH", -0.5, std::asinh(-0.5L)},
      {"ARCSINH", 0, 0},
      {"ARCSINH", -3, std::asinh(-3.0L)},
      {"ARCSECH", 1, 0},
      {"ASECH", 0.5, std::acosh(2.0L)},
      {"ARCCSCH", -2, std::asinh(-0.5L)},
      {"ACSCH", 4, std::asinh(0.25L)},
      {"ARCCOTH", 2, std::atanh(0.5L)},
      {"ACOTH", -4, std::atanh(-0.25L)},
      {"SINH", 12000, 0, TRunFault::Overflow},
      {"ARCCOTH", 1, 0, TRunFault::DivisionByZero},
  };
  for (const auto& row : rows) CheckUnary(row);
}

}  // namespace
