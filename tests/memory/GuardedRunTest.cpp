#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>

#include "quorvel/GuardedRun.h"
#include "quorvel/LowMemory.h"

using quorvel::lowmem::TLowBytes;

namespace {

// Places hand-assembled bytes in an executable buffer; returns the routine.
TCompile::TGetValue Assemble(TLowBytes& code, std::initializer_list<std::uint8_t> bytes) {
  EXPECT_TRUE(code.SetLength(bytes.size()));
  std::size_t i = 0;
  for (std::uint8_t b : bytes) code[i++] = b;
  EXPECT_TRUE(code.MakeExecutable());
  return reinterpret_cast<TCompile::TGetValue>(code.Data());
}

// Runs hand-assembled bytes under the guarded run.
quorvel::TGuardedResult RunBytes(std::initializer_list<std::uint8_t> bytes) {
  TLowBytes code;
  return quorvel::GuardedRun(Assemble(code, bytes));
}

std::uint16_t ControlWord() {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

}  // namespace

TEST(GuardedRun, ReportsEachFaultByItsFlag) {
  struct Case {
    const char* what;
    std::initializer_list<std::uint8_t> bytes;
    unsigned faults;
  };
  const Case cases[] = {
      {"fld1", {0xD9, 0xE8, 0xC3}, 0},
      {"1/0", {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0xC3}, quorvel::kFpDivideByZero},
      {"0/0", {0xD9, 0xEE, 0xD9, 0xEE, 0xDE, 0xF9, 0xC3}, quorvel::kFpInvalid},
      {"sqrt(-1)", {0xD9, 0xE8, 0xD9, 0xE0, 0xD9, 0xFA, 0xC3}, quorvel::kFpInvalid},
      {"nothing left on the stack", {0xC3}, quorvel::kFpStackImbalance},
      {"two values left", {0xD9, 0xE8, 0xD9, 0xE8, 0xC3}, quorvel::kFpStackImbalance},
  };
  for (const Case& c : cases) {
    const quorvel::TGuardedResult r = RunBytes(c.bytes);
    EXPECT_EQ(r.Faults & (c.faults | quorvel::kFpStackImbalance | quorvel::kFpFaultMask), c.faults) << c.what;
    if (c.faults == 0) {
      EXPECT_EQ(r.Value, 1.0L) << c.what;
    }
  }
}

TEST(GuardedRun, RestoresTheCallersControlWordAndAFaultLeavesACleanUnit) {
  const std::uint16_t before = ControlWord();
  RunBytes({0xD9, 0xEE, 0xD9, 0xEE, 0xDE, 0xF9, 0xC3});  // 0/0
  EXPECT_EQ(ControlWord(), before);
  // After the fault, ordinary long double arithmetic is unaffected.
  volatile long double a = 1.5L, b = 2.0L;
  EXPECT_EQ(a * b, 3.0L);
  EXPECT_TRUE(RunBytes({0xD9, 0xE8, 0xC3}).Ok());
}

TEST(GuardedRun, ComputeFlagsTheFractionTestOfInfinity) {
  volatile long double inf = __builtin_infl();
  volatile long double fraction = 0;  // volatile: the subtraction must happen
  const unsigned faults = quorvel::GuardedCompute([&] { fraction = inf - __builtin_truncl(inf); });
  EXPECT_NE(faults & quorvel::kFpInvalid, 0u);
  const unsigned none = quorvel::GuardedCompute([&] { fraction = 2.5L - 2.0L; });
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(fraction, 0.5L);
}

TEST(GuardedRun, DescribesFaults) {
  EXPECT_EQ(quorvel::DescribeFaults(quorvel::kFpInvalid | quorvel::kFpOverflow),
            "invalid operation, overflow");
  EXPECT_EQ(quorvel::DescribeFaults(0), "");
}

TEST(GuardedRun, AnEndlessRoutineIsStoppedFromAnotherThread) {
  TLowBytes code;
  const TCompile::TGetValue endless = Assemble(code, {0xD9, 0xE8, 0xEB, 0xFE});  // fld1; L: jmp L
  const std::uint16_t before = ControlWord();
  quorvel::TRunInterrupter interrupter;
  quorvel::TGuardedResult result;
  {
    quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(50));
    result = quorvel::GuardedRun(endless, &interrupter);
    EXPECT_TRUE(timer.Fired());
  }
  EXPECT_TRUE(result.Stopped);
  EXPECT_FALSE(result.Ok());
  EXPECT_EQ(ControlWord(), before);
  // The unit is clean and the next run works normally.
  interrupter.Reset();
  TLowBytes one;
  const TCompile::TGetValue fld1 = Assemble(one, {0xD9, 0xE8, 0xC3});  // fld1; ret
  const quorvel::TGuardedResult next = quorvel::GuardedRun(fld1, &interrupter);
  EXPECT_TRUE(next.Ok());
  EXPECT_EQ(next.Value, 1.0L);
}

TEST(GuardedRun, AStopRequestedBeforeTheRunSkipsIt) {
  TLowBytes one;
  const TCompile::TGetValue fld1 = Assemble(one, {0xD9, 0xE8, 0xC3});  // fld1; ret
  quorvel::TRunInterrupter interrupter;
  interrupter.Stop();
  EXPECT_TRUE(quorvel::GuardedRun(fld1, &interrupter).Stopped);
}

TEST(GuardedRun, ATimerDestroyedInTimeNeverFires) {
  quorvel::TRunInterrupter interrupter;
  { quorvel::TStopTimer timer(interrupter, std::chrono::seconds(10)); }
  EXPECT_FALSE(interrupter.StopRequested());
}

TEST(GuardedRun, ARotatedStackTopWithOneValueIsBalanced) {
  // fld1; fld1; faddp; fst st(1); fstp st(0)... as the integral loop does:
  // fldz; fst st(1); fstp st(0) leaves one value below the old top and the
  // top field rotated by one; then fld1; faddp leaves exactly one value.
  const quorvel::TGuardedResult r = RunBytes({0xD9, 0xEE,  // fldz
                                              0xDD, 0xD1,  // fst st(1)
                                              0xDD, 0xD8,  // fstp st(0): the copy is now the top
                                              0xD9, 0xE8,  // fld1
                                              0xDE, 0xC1,  // faddp
                                              0xC3});
  EXPECT_TRUE(r.Ok()) << quorvel::DescribeFaults(r.Faults);
  EXPECT_EQ(r.Value, 1.0L);
}
