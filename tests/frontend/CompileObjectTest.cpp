#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

#include "FrontendAccess.h"
#include "LowMemory.h"

using A = TCompileTestAccess;

TEST(CompileObject, FreshObjectHasDefaultsAndLowScratchBlock) {
  TCompile c;
  EXPECT_TRUE(c.EnabledNote());
  EXPECT_TRUE(c.EnabledOptimizeDiv());
  EXPECT_TRUE(c.EnabledOptimizeStack());
  EXPECT_TRUE(c.EnabledOptimizeConst());
  EXPECT_EQ(c.GetErrorCode(), 0);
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
  A::ErrorCode(c) = 13;
  EXPECT_EQ(c.GetErrorCode(), 13);
  ASSERT_TRUE(c.SetText("a", "", false));
  EXPECT_EQ(c.GetErrorCode(), 0);
  EXPECT_EQ(c.GetParameterCount(), 0);
  EXPECT_EQ(c.GetFunctionPlistCount(), 0);
}

TEST(CompileObject, RejectedParameterListKeepsPreviousTextAndErrorZero) {
  TCompile c;
  ASSERT_TRUE(c.SetText("first", "", false));
  EXPECT_FALSE(c.SetText("second", "x y", false));
  EXPECT_EQ(c.GetErrorCode(), 0);
  EXPECT_EQ(c.GetText(), "first");
  EXPECT_EQ(c.GetFunctionPlistCount(), 0);
  EXPECT_EQ(c.GetParameterCount(), 0);
}

TEST(CompileObject, SetFunctionParameterWritesDeclaredParametersByPosition) {
  TCompile c;
  ASSERT_TRUE(c.SetText("a+b", "b, a", false));
  EXPECT_EQ(c.GetFunctionPlistCount(), 2);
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
  c.SetRandomize(-1);
  EXPECT_EQ(A::Seed(c), 0xFFFFFFFFull);
}

TEST(CompileObject, RandomizeUsesMillisecondsSinceMidnightUtc) {
  TCompile c;
  timespec before{}, after{};
  clock_gettime(CLOCK_REALTIME, &before);
  c.SetRandomize();
  clock_gettime(CLOCK_REALTIME, &after);
  const auto ms = [](const timespec& t) {
    return static_cast<std::uint64_t>(t.tv_sec % 86400) * 1000 +
           static_cast<std::uint64_t>(t.tv_nsec / 1000000);
  };
  const std::uint64_t seed = A::Seed(c);
  EXPECT_LT(seed, 86400000u);
  if (ms(before) <= ms(after)) {  // not across midnight
    EXPECT_GE(seed, ms(before));
    EXPECT_LE(seed, ms(after));
  }
}
