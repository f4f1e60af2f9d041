// Limits the generated code must never cross: the operand stack, the
// integral blocks of the scratch area, and a restricted memory range for
// the two memory functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "LowAddressesTaken.h"
#include "codegen/CodegenTestSupport.h"

using E = TCompile;

namespace {

using namespace codegen_test;
using A = TCompileTestAccess;

// x+(x+(...(x)...)): each level keeps one value waiting on the operand stack.
std::string NestedSums(int Levels) {
  std::string tokens;
  for (int i = 0; i < Levels; ++i) tokens += "&X@ADD@BRACKET";
  tokens += "&X";
  for (int i = 0; i < Levels; ++i) tokens += "@)";
  return tokens;
}

TEST(OperandStackLimit, AllSlotsUsableOneMoreRefused) {
  for (const TOptions& o : StackVariants()) {
    TCompile c;
    const TOutcome full = RunTokens(c, NestedSums(2048), {{"X", 1.5}}, o);
    ASSERT_TRUE(full.Compiled) << Describe(o) << " error " << full.Error;
    EXPECT_EQ(full.Fault, TRunFault::None);
    EXPECT_EQ(full.Value, 1.5L * 2049);
    EXPECT_EQ(A::OperandStackDepth(c), 0) << "every spill is matched";

    const TOutcome over = RunTokens(NestedSums(2049), {{"X", 1.5}}, o);
    EXPECT_FALSE(over.Compiled) << Describe(o);
    EXPECT_EQ(over.Error, E::kErrorBrackets);
  }
  // Folding takes spills back: constants nest no deeper at run time.
  const TOutcome folded = RunBuilt([](const TLiterals& l) {
    std::string tokens;
    for (int i = 0; i < 3000; ++i) tokens += l.K(1) + "@ADD@BRACKET";
    tokens += l.K(1);
    for (int i = 0; i < 3000; ++i) tokens += "@)";
    return tokens;
  });
  EXPECT_FALSE(folded.Compiled) << "3000 pending literals also need 3000 slots while they load";
  EXPECT_EQ(folded.Error, E::kErrorBrackets);
}

std::string Level(int N) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "_%04d", N);
  return digits;
}

// FF(0, 1, x, 1, FF(0, 1, x, 1, ... 1)) with Levels integrals; its value is 1.
std::string NestedIntegrals(int Levels) {
  std::string tokens = "&ONE";
  for (int n = Levels - 1; n >= 0; --n) {
    const std::string level = Level(n);
    tokens = "@BRACKET@BRACKET&ZERO@)@TCMSYS_FF_0" + level + "@BRACKET&ONE@)@TCMSYS_FF_1" + level +
             "@BRACKET&ONE@)@TCMSYS_FF_2" + level + "@BRACKET" + tokens + "@)@)";
  }
  return tokens;
}

TEST(IntegralDepth, Level255RunsLevel256IsRefused) {
  const TOutcome deepest = RunTokens(NestedIntegrals(256), {{"ZERO", 0}, {"ONE", 1}});
  ASSERT_TRUE(deepest.Compiled) << deepest.Error;
  EXPECT_EQ(deepest.Fault, TRunFault::None);
  EXPECT_EQ(deepest.Value, 1.0L);
  const TOutcome beyond = RunTokens(NestedIntegrals(257), {{"ZERO", 0}, {"ONE", 1}});
  EXPECT_FALSE(beyond.Compiled);
  EXPECT_EQ(beyond.Error, E::kErrorIntegralFormat);
}

TEST(IntegralDepth, MalformedLevelIsError10) {
  const TOutcome out = RunTokens("@BRACKET&ONE@)@TCMSYS_FF_0_00X1@BRACKET&ONE@)", {{"ONE", 1}});
  EXPECT_FALSE(out.Compiled);
  EXPECT_EQ(out.Error, E::kErrorFunctionDomain);
}

// Memory that runs out while a template is emitted is an internal failure
// (1), not a function applied outside its domain (10).
TEST(MemoryFailure, RunningOutWhileATemplateIsEmittedIsError1) {
  // sin(sin(...(x)...)): the code outgrows its first block (one page) inside
  // the sine template, with no low memory left to grow into.
  std::string text = "x";
  for (int i = 0; i < 2100; ++i) text = "sin(" + text + ")";
  TCompile c;
  ASSERT_TRUE(c.SetText(text, "x", false));
  {
    const TLowAddressesTaken taken;
    EXPECT_FALSE(c.Compile());
    EXPECT_EQ(c.GetErrorCode(), E::kErrorUnknown);
  }
  ASSERT_TRUE(c.SetText(text, "x", true)) << c.GetErrorCode();
  EXPECT_GT(c.GetExeCodeLength(), 4096);
}

// ---- the memory functions ---------------------------------------------------

class MemoryAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    Block = AllocateBindable(6);
    ASSERT_NE(Block, nullptr);
    for (int i = 0; i < 6; ++i) Block[i] = 10.0 * i;
    Array = Block + 1;  // the range: Block[1] .. Block[4]
  }
  void TearDown() override { FreeBindable(Block); }
  static double AddressOf(const void* p) { return static_cast<double>(reinterpret_cast<std::uintptr_t>(p)); }

  PTCmxFloat Block = nullptr;
  PTCmxFloat Array = nullptr;
};

TEST_F(MemoryAccess, UnrestrictedTemplatesAreTheClassicBytes) {
  TCompile c;
  const TOutcome read = RunTokens(c, "@TCMSYS_FLD_VALUE&P@)", {{"P", AddressOf(Block + 2)}}, {});
  EXPECT_EQ(read.Value, 20.0L);
  std::string code = Hex(c.GetExeCode());
  EXPECT_EQ(code.substr(code.size() - 14), "DB1A8B02DD00C3");

  TCompile d;
  const TOutcome write =
      RunTokens(d, "&P@TCMSYS_FSTP_VALUE&V", {{"P", AddressOf(Block + 3)}, {"V", -7.5}}, {});
  EXPECT_EQ(write.Value, -7.5L);
  EXPECT_EQ(Block[3], -7.5);
  code = Hex(d.GetExeCode());
  EXPECT_EQ(code.substr(code.size() - 18), "DB1AD9C08B02DD18C3");
}

TEST_F(MemoryAccess, RestrictedReadsOnlyInsideTheRange) {
  struct TRow {
    const char* What;
    double Address;
    long double Expected;  // NaN: refused with an invalid operation
  };
  const long double refused = std::numeric_limits<long double>::quiet_NaN();
  const TRow rows[] = {
      {"first", AddressOf(Array), 10},
      {"last", AddressOf(Array + 3), 40},
      {"below", AddressOf(Array - 1), refused},
      {"past the end", AddressOf(Array + 4), refused},
      {"negative", -8, refused},
      {"huge", 1e12, refused},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), refused},
  };
  for (const TRow& row : rows) {
    TCompile c;
    ASSERT_TRUE(c.RestrictMemoryAccess(Array, 4));
    const TOutcome out = RunTokens(c, "@TCMSYS_FLD_VALUE&P@)@ADD&ONE", {{"P", row.Address}, {"ONE", 1}}, {});
    ASSERT_TRUE(out.Compiled) << row.What;
    if (std::isnan(static_cast<double>(row.Expected))) {
      EXPECT_EQ(out.Fault, TRunFault::InvalidOperation) << row.What << ": one value, flagged";
    } else {
      EXPECT_EQ(out.Fault, TRunFault::None) << row.What;
      EXPECT_EQ(out.Value, row.Expected + 1) << row.What;
    }
  }
}

TEST_F(MemoryAccess, RestrictedWritesOnlyInsideTheRange) {
  for (const TOptions& o : StackVariants()) {
    TCompile c;
    ASSERT_TRUE(c.RestrictMemoryAccess(Array, 4));
    const TOutcome in = RunTokens(c, "&P@TCMSYS_FSTP_VALUE&V", {{"P", AddressOf(Array + 3)}, {"V", 2.25}}, o);
    EXPECT_EQ(in.Fault, TRunFault::None);
    EXPECT_EQ(in.Value, 2.25L);
    EXPECT_EQ(Array[3], 2.25);

    for (const double address : {AddressOf(Array + 4), AddressOf(Block), -16.0, 3e9}) {
      const double before[6] = {Block[0], Block[1], Block[2], Block[3], Block[4], Block[5]};
      TCompile d;
      ASSERT_TRUE(d.RestrictMemoryAccess(Array, 4));
      const TOutcome out = RunTokens(d, "&P@TCMSYS_FSTP_VALUE&V", {{"P", address}, {"V", 99}}, o);
      EXPECT_EQ(out.Fault, TRunFault::InvalidOperation) << address;
      for (int i = 0; i < 6; ++i) EXPECT_EQ(Block[i], before[i]) << "element " << i << " after " << address;
    }
  }
}

TEST_F(MemoryAccess, AStoreAfterAFaultIsNotDone) {
  for (const TOptions& o : StackVariants()) {
    TCompile c;
    ASSERT_TRUE(c.RestrictMemoryAccess(Array, 4));
    const double before = Array[2];
    const TOutcome out = RunTokens(c, "&P@TCMSYS_FSTP_VALUE@BRACKET&ONE@DIV&Z@)",
                                   {{"P", AddressOf(Array + 2)}, {"ONE", 1}, {"Z", 0}}, o);
    EXPECT_EQ(out.Fault, TRunFault::DivisionByZero) << Describe(o);
    EXPECT_EQ(Array[2], before) << Describe(o);
  }
}

// A host that binds an array but never confines the memory functions: the
// conversion of an unreachable address to an integer is an invalid operation,
// and the guarded run ends there, before anything reads through it. In a
// child, so that a failure of this kills only the child.
TEST_F(MemoryAccess, UnconfinedHostsSurviveUnreachableAddressesInAChild) {
  EXPECT_EXIT(
      {
        int failures = 0;
        for (const char* text : {"Arr(1e12)", "TCmSYS_Fld_Value(1e20)", "(1e20)TCmSYS_Fstp_Value(1)"}) {
          TCompile c;
          if (!c.SetText(text, "", false) || !c.SetExteriorArrayParameter("Arr", Array) || !c.Compile()) {
            std::fprintf(stderr, "%s did not compile\n", text);
            ++failures;
            continue;
          }
          const quorvel::TGuardedResult run = quorvel::GuardedRun(c);
          if (run.Fault != TRunFault::InvalidOperation) {
            std::fprintf(stderr, "%s: %s\n", text, std::string(quorvel::RunFaultName(run.Fault)).c_str());
            ++failures;
          }
        }
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(MemoryAccess, RangeIsCheckedAndCanBeLifted) {
  TCompile c;
  double onTheStack[2] = {1, 2};
  if (!quorvel::lowmem::IsAddressable(onTheStack, sizeof onTheStack)) {
    EXPECT_FALSE(c.RestrictMemoryAccess(onTheStack, 2));
  }
  EXPECT_FALSE(c.RestrictMemoryAccess(Array, std::size_t{1} << 40));
  ASSERT_TRUE(c.RestrictMemoryAccess(Array, 4));
  ASSERT_TRUE(c.RestrictMemoryAccess(nullptr, 0));
  const TOutcome out = RunTokens(c, "@TCMSYS_FLD_VALUE&P@)", {{"P", AddressOf(Block + 5)}}, {});
  EXPECT_EQ(out.Fault, TRunFault::None);
  EXPECT_EQ(out.Value, 50.0L) << "the restriction was lifted";
}

}  // namespace
