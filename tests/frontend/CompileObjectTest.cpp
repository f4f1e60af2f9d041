/*
 * Checks a TCompile object through its public methods and, through TCompileTestAccess, through its
 * private fields. The first tests cover its defaults, where its scratch area, stack and seed lie
 * in low memory, how SetText resets state, how seeds are set, and that every call fails once its
 * low block is dropped. The rest compile whole texts and run them through GuardedRun, with
 * parameters, seeds, constants, bindings and stop requests. SetText's third argument chooses
 * whether the stored text is also compiled. The compiling calls pass true, and the runs rely on
 * that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "FrontendAccess.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/LowMemory.h"

using A = TCompileTestAccess;

TEST(CompileObject, FreshObjectHasDefaultsAndLowScratchBlock) {
  TCompile c;
  EXPECT_TRUE(c.EnabledNote());
  EXPECT_TRUE(c.EnabledOptimizeDiv());
  EXPECT_TRUE(c.EnabledOptimizeStack());
  EXPECT_TRUE(c.EnabledOptimizeConst());
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
  EXPECT_EQ(c.GetError(), "");
  EXPECT_EQ(c.GetText(), "");
  EXPECT_EQ(A::Seed(c), 0u);
  // Scratch area, then the operand stack, then the seed, all reachable by
  // 32-bit absolute addresses.
  EXPECT_EQ(A::Stack(c), A::TempData(c) + 16384);
  EXPECT_EQ(A::SeedAddress(c), A::Stack(c) + 16384);
  EXPECT_TRUE(quorvel::lowmem::IsAddressable(A::TempData(c), 32768 + 8));
}

TEST(CompileObject, VersionNeedsNoObject) { EXPECT_DOUBLE_EQ(TCompile::GetVersion(), 1.43); }

TEST(CompileObject, BlankTextIsStoredAsZero) {
  // Empty and whitespace-only texts, "##" and a text of NUL bytes and a space are all stored as
  // "0.0". A text with content keeps its surrounding spaces.
  for (const std::string& blank : {std::string(), std::string("   "), std::string("\r\n \n"),
                                   std::string("##"), std::string("\0 \0", 3)}) {
    TCompile c;
    ASSERT_TRUE(c.SetText(blank, "", false)) << blank.size();
    EXPECT_EQ(c.GetText(), "0.0");
  }
  TCompile c;
  ASSERT_TRUE(c.SetText(" 1 ", "", false));
  EXPECT_EQ(c.GetText(), " 1 ");
}

TEST(CompileObject, SetTextResetsErrorAndParameters) {
  TCompile c;
  ASSERT_TRUE(c.SetText("a+b", "x,y", false));
  EXPECT_EQ(c.GetParameterCount(), 2);
  // The error code is set by hand through the access class, so the next SetText can be seen to
  // clear it.
  A::ErrorCode(c) = TCompile::kErrorConstant;
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorConstant);
  ASSERT_TRUE(c.SetText("a", "", false));
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
  EXPECT_EQ(c.GetParameterCount(), 0);
  EXPECT_EQ(c.GetFunctionPlistCount(), 0);
}

TEST(CompileObject, RejectedParameterListKeepsPreviousTextAndErrorZero) {
  TCompile c;
  ASSERT_TRUE(c.SetText("first", "", false));
  // The space-separated list is refused. The earlier text stays, and the error code and both
  // parameter counts stay zero.
  EXPECT_FALSE(c.SetText("second", "x y", false));
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
  EXPECT_EQ(c.GetText(), "first");
  EXPECT_EQ(c.GetFunctionPlistCount(), 0);
  EXPECT_EQ(c.GetParameterCount(), 0);
}

TEST(CompileObject, SetFunctionParameterWritesDeclaredParametersByPosition) {
  TCompile c;
  ASSERT_TRUE(c.SetText("a+b", "b, a", false));
  EXPECT_EQ(c.GetFunctionPlistCount(), 2);
  // Parameters are stored upper case with a leading '&' in declaration order, so values[0] goes to
  // b and values[1] to a.
  EXPECT_EQ(A::Parameter(c, 0).CName, "&B");
  EXPECT_EQ(A::Parameter(c, 1).CName, "&A");
  const double values[] = {1.0, 2.0};
  c.SetFunctionParameter(values);
  EXPECT_EQ(c.GetParameterValue("b"), 1.0);
  EXPECT_EQ(c.GetParameterValue("a"), 2.0);
}

TEST(CompileObject, SeedSetsOnlyTheLowHalf) {
  TCompile c;
  c.SetRandomize(12345);
  EXPECT_EQ(A::Seed(c), 12345u);
  // -1 lands as 0xFFFFFFFF in the low half, and the high half stays zero.
  c.SetRandomize(-1);
  EXPECT_EQ(A::Seed(c), 0xFFFFFFFFull);
}

TEST(CompileObject, RandomizeNeverHandsOutTheSameSeedTwiceInARow) {
  // Calls far quicker than any clock tick a person sees, on one object and on
  // fresh objects as the line evaluation makes them.
  TCompile c;
  std::uint64_t previous = 0;
  std::set<std::uint64_t> seeds;
  for (int i = 0; i < 1000; ++i) {
    TCompile fresh;
    TCompile& object = i % 2 == 0 ? c : fresh;
    object.SetRandomize();
    // Only the low 32 bits are compared.
    const std::uint64_t seed = A::Seed(object) & 0xFFFFFFFFu;  // the low half is the seed set
    if (i > 0) {
      EXPECT_NE(seed, previous) << "call " << i;
    }
    previous = seed;
    seeds.insert(seed);
  }
  EXPECT_GT(seeds.size(), 990u) << "the seeds spread over the 32 bits";
}

TEST(CompileObject, WithoutItsLowBlockEveryOperationFails) {
  TCompile c;
  // Once the low areas are dropped, each setter returns false, and SetText and Compile leave
  // kErrorUnknown. The SetRandomize calls must simply return, and GetFunctionValue gives 0.
  A::DropLowAreas(c);
  EXPECT_FALSE(c.SetText("1+2", "x", true));
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorUnknown);
  EXPECT_FALSE(c.SetText("1+2", "", false));
  EXPECT_FALSE(c.Compile());
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorUnknown);
  std::string text = "1";
  EXPECT_FALSE(A::PrepareExeText(c, text));
  PTCmxFloat low = AllocateBindable(1);
  EXPECT_FALSE(c.SetExteriorParameter("x", low));
  EXPECT_FALSE(c.SetExteriorArrayParameter("a", low));
  EXPECT_FALSE(c.Define("k", "1"));
  EXPECT_FALSE(c.DefineConst("k", "1"));
  FreeBindable(low);
  c.SetRandomize();
  c.SetRandomize(5);
  const double value = 1.0;
  EXPECT_EQ(c.GetFunctionValue(&value), 0.0L);
}

// ---- whole expressions, compiled and run --------------------------------

namespace {

// Runs c under GuardedRun, reports any fault by name as a test failure, and returns the value.
long double RunGuarded(TCompile& c) {
  const quorvel::TGuardedResult r = quorvel::GuardedRun(c);
  EXPECT_TRUE(r.Ok()) << quorvel::RunFaultName(r.Fault);
  return r.Value;
}

}  // namespace

TEST(CompileObject, BlankTextCompilesToZero) {
  for (const char* blank : {"", " \r\n "}) {
    TCompile c;
    ASSERT_TRUE(c.SetText(blank, "", true));
    EXPECT_EQ(RunGuarded(c), 0.0L);
    EXPECT_EQ(c.GetError(), "");
  }
}

TEST(CompileObject, DeclaredParametersArePassedByPosition) {
  TCompile c;
  ASSERT_TRUE(c.SetText("sin(x)+2*max(1,y)", "x,y", true)) << c.GetErrorCode();
  const double xy[] = {0.5, 3.0};
  c.SetFunctionParameter(xy);
  EXPECT_NEAR(static_cast<double>(RunGuarded(c)), static_cast<double>(std::sin(0.5L) + 6.0L), 1e-15);
  const double other[] = {0.0, 0.25};
  c.SetFunctionParameter(other);
  EXPECT_EQ(RunGuarded(c), 2.0L);
  // Each declared parameter takes 8 bytes, one double.
  EXPECT_EQ(c.GetExeParameterLength(), 8 * c.GetParameterCount());
}

TEST(CompileObject, WorkedFormsEvaluate) {
  const std::pair<const char*, long double> cases[] = {
      {"MAX(MIN(1,2),3)", 3}, {"ADD(1,2)", 3},          {"(1)AND(0)+1", 1}, {"7 mod 3", 1}, {"2**3", 8},
      {"If(0>1, 5, -5)", -5}, {"IF(1,IF(0,1,2),3)", 2}, {"BRACKET(5)", 5}};
  for (const auto& [text, value] : cases) {
    TCompile c;
    ASSERT_TRUE(c.SetText(text, "", true)) << text << " error " << c.GetErrorCode();
    EXPECT_EQ(RunGuarded(c), value) << text;
  }
}

TEST(CompileObject, SameSeedSameSequence) {
  auto draws = [](TCompile& c) {
    c.SetRandomize(12345);
    const long double first = RunGuarded(c);
    return std::pair(first, RunGuarded(c));
  };
  TCompile c;
  ASSERT_TRUE(c.SetText("rnd(1)", "", true)) << c.GetErrorCode();
  const auto a = draws(c);
  EXPECT_NE(a.first, a.second);
  const auto b = draws(c);
  EXPECT_EQ(a, b);
}

TEST(CompileObject, ConstantsAndVariablesAfterCompiling) {
  TCompile pi;
  ASSERT_TRUE(pi.SetText("2*pi", "", true));
  // pi is folded, so no undefined parameter is left. E is a parameter that starts at e, so after
  // SetParameter("E", 1.5) the text 2*E gives 3.
  EXPECT_FALSE(pi.IfHaveUnDefineParameter());
  TCompile e;
  ASSERT_TRUE(e.SetText("2*e", "", true));
  EXPECT_TRUE(e.IfHaveUnDefineParameter());
  EXPECT_EQ(RunGuarded(e), 2 * static_cast<long double>(std::numbers::e));
  ASSERT_TRUE(e.SetParameter("E", 1.5));
  EXPECT_EQ(RunGuarded(e), 3.0L);  // E is not folded
}

TEST(CompileObject, BindingAfterCompileNeedsARefresh) {
  PTCmxFloat owner = AllocateBindable(1);
  ASSERT_NE(owner, nullptr);
  *owner = 40.0;
  TCompile c;
  ASSERT_TRUE(c.SetText("x+2", "x", true));
  ASSERT_TRUE(c.SetParameter("x", 1.0));
  ASSERT_TRUE(c.SetExteriorParameter("x", owner));
  // After SetExteriorParameter the compiled code still reads the slot set by SetParameter, giving
  // 1+2. After RefreshExeAddressCodeInPointer it reads the bound double live: 40+2, then 0.5+2.
  EXPECT_EQ(RunGuarded(c), 3.0L);  // still the old slot
  c.RefreshExeAddressCodeInPointer();
  EXPECT_EQ(RunGuarded(c), 42.0L);
  *owner = 0.5;
  EXPECT_EQ(RunGuarded(c), 2.5L);
  FreeBindable(owner);
}

TEST(CompileObject, AStopRequestEndsALongCompileAsAFailure) {
  std::string text = "1";
  while (text.size() < 2000000) text += "+1";
  quorvel::TRunInterrupter interrupter;
  TCompile c;
  c.SetStopRequest(interrupter.StopFlag());
  bool compiled = true;
  {
    // Unstopped, this compile takes seconds; the guard only keeps a broken
    // check from hanging the suite.
    quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(100));
    compiled = c.SetText(text, "", true);
    EXPECT_TRUE(timer.Fired());
  }
  EXPECT_FALSE(compiled);
  // A stopped compile reports kErrorUnknown and leaves GetValue null.
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorUnknown);
  EXPECT_EQ(c.GetValue, nullptr);
  // The same object compiles again once the request is withdrawn.
  interrupter.Reset();
  ASSERT_TRUE(c.SetText("1+1", "", true));
  EXPECT_EQ(quorvel::GuardedRun(c).Value, 2.0L);
}
