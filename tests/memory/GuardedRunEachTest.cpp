// Many points in one guarded region, against a guarded run per point.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RunFaultPrinter.h"
#include "quorvel/GuardedRun.h"

using quorvel::TRunFault;

namespace {

// A compiled line with its variable x bound to a double of its own.
struct TBoundLine {
  // Each step runs only if the one before it succeeded, because && short-circuits. Compiled stays
  // false if the allocation, the text, binding x to X, restricting access to X, or the compile
  // fails.
  explicit TBoundLine(const std::string& Text) : X(AllocateBindable(1)) {
    Compiled = X != nullptr && Compiler.SetText(Text, "", false) && Compiler.SetExteriorParameter("x", X) &&
               Compiler.RestrictMemoryAccess(X, 1) && Compiler.Compile();
  }
  // LowMemoryTest shows FreeBindable ignores nullptr, so a failed allocation is still released
  // without harm.
  ~TBoundLine() { FreeBindable(X); }
  PTCmxFloat X;
  TCompile Compiler;
  bool Compiled = false;
};

struct TPointRun {
  long double Value;
  TRunFault Fault;
};

std::vector<TPointRun> RunEach(TBoundLine& Line, const std::vector<double>& Points,
                               quorvel::TRunInterrupter* Interrupter = nullptr) {
  // The prefills make any entry that GuardedRunEach leaves unwritten show up as -1 with
  // StackImbalance, rather than passing as a zero with no fault.
  std::vector<long double> values(Points.size(), -1.0L);
  std::vector<TRunFault> faults(Points.size(), TRunFault::StackImbalance);
  // Points, values and faults are parallel arrays, each of Points.size() entries, matched by
  // index.
  quorvel::GuardedRunEach(Line.Compiler.GetValue, Line.X, Points.data(), Points.size(), values.data(),
                          faults.data(), Interrupter);
  std::vector<TPointRun> runs;
  for (std::size_t i = 0; i < Points.size(); ++i) runs.push_back({values[i], faults[i]});
  return runs;
}

// Only the first 10 bytes are compared: the x87 80-bit extended value. The padding bytes of a long
// double may hold anything.
bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// The points include zero, a negative, a tiny value and plus or minus 1e308. With these, division,
// roots, logarithms and overflow in the lines below fault at some points and not at others.
const std::vector<double> kPoints = {-2, -1, -0.5, 0, 1e-300, 0.5, 1, 2, 3, 1e308, -1e308};

// Every point gives exactly what a guarded run of its own gives: the same
// bits of the value and the same fault, whatever faulted before it.
TEST(GuardedRunEach, GivesWhatAGuardedRunPerPointGives) {
  // The lines mix division, roots, logs, powers, FF, IF, RND, min, max and TCmSYS_Fld_Value, so
  // each kind of fault appears at several points.
  const char* const lines[] = {
      "x*x*x-2*x+1",
      "1/x",
      "sqrt(x)",
      "ln(x)+1",
      "x^2.5",
      "FF(0,x,t,t*t)",
      "IF(x>0,x,-x)",
      "IF(x,1/x,0)",
      "RND(x)+x",
      "FF(0,1,t,1/(t-x))",
      "sin(x)*x",
      "x*1e308*10",
      "max(x,0)+min(x,1)",
      "TCmSYS_Fld_Value(x)+x",
  };
  for (const char* text : lines) {
    TBoundLine line(text);
    ASSERT_TRUE(line.Compiled) << text << ": " << line.Compiler.GetError();
    // The same seed is set before both passes, here and at 142, so RND draws the same sequence in
    // each. Without that, RND(x)+x could not match bit for bit.
    line.Compiler.SetRandomize(7);
    std::vector<TPointRun> single;
    for (const double point : kPoints) {
      *line.X = point;
      // The reference pass runs one guarded run per point, after writing that point into X.
      const quorvel::TGuardedResult r = quorvel::GuardedRun(line.Compiler.GetValue);
      single.push_back({r.Value, r.Fault});
    }
    line.Compiler.SetRandomize(7);
    // The same points are then run in a single call, to be compared index by index.
    const std::vector<TPointRun> each = RunEach(line, kPoints);
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
      EXPECT_EQ(each[i].Fault, single[i].Fault) << text << " at " << kPoints[i];
      EXPECT_TRUE(SameBits(each[i].Value, single[i].Value))
          << text << " at " << kPoints[i] << ": " << static_cast<double>(each[i].Value) << " vs "
          << static_cast<double>(single[i].Value);
    }
  }
}

TEST(GuardedRunEach, AFaultIsRecordedAtItsPointAndTheNextPointsGoOn) {
  // At x=3 the division divides by zero. At x=6 the square root of -1 is invalid. At x=5 the value
  // is 1/2 + 0 = 0.5.
  TBoundLine line("1/(x-3)+sqrt(5-x)");
  ASSERT_TRUE(line.Compiled);
  // The points 3 and 1 come again after faults, showing that a fault leaves the later points
  // unaffected.
  const std::vector<TPointRun> runs = RunEach(line, {1, 2, 3, 4, 6, 5, 3, 1});
  const TRunFault expected[] = {TRunFault::None,
                                TRunFault::None,
                                TRunFault::DivisionByZero,
                                TRunFault::None,
                                TRunFault::InvalidOperation,
                                TRunFault::None,
                                TRunFault::DivisionByZero,
                                TRunFault::None};
  const double points[] = {1, 2, 3, 4, 6, 5, 3, 1};
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].Fault, expected[i]) << "point " << i;
    if (expected[i] == TRunFault::None) {
      const long double x = points[i];
      // This is the same formula in long double. For example, x=1 gives -0.5 + 2 = 1.5.
      EXPECT_EQ(runs[i].Value, 1.0L / (x - 3) + std::sqrt(5.0L - x)) << "point " << i;
    } else {
      // A point that faulted reads back as 0.
      EXPECT_EQ(runs[i].Value, 0.0L) << "point " << i;
    }
  }
}

// A stop ends the call where it is: the points done keep their values, the
// rest are Stopped.
TEST(GuardedRunEach, AStopEndsTheCallAndMarksThePointsNotDone) {
  // One step of the midpoint rule up to x = 2, then 1e12 steps.
  TBoundLine line("x+FF(0,1,t,IF(x>2,1e12,1),t)");
  ASSERT_TRUE(line.Compiled);
  quorvel::TRunInterrupter interrupter;
  quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(100));
  // The timer stops the run after 100 ms. Points 0, 1 and 2 take one step and finish at once.
  // Point 3 begins 1e12 steps and is still running when the stop comes.
  const std::vector<TPointRun> runs = RunEach(line, {0, 1, 2, 3, 4, 5}, &interrupter);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[static_cast<std::size_t>(i)].Fault, TRunFault::None) << i;
    // With a single step on [0,1], the midpoint is t = 0.5, so point i gives i + 0.5. For example,
    // 2 gives 2.5.
    EXPECT_EQ(runs[static_cast<std::size_t>(i)].Value, i + 0.5L);
  }
  // Stopped is recorded both for the point that was running and for every point after it.
  for (std::size_t i = 3; i < runs.size(); ++i) EXPECT_EQ(runs[i].Fault, TRunFault::Stopped) << i;

  // A stop requested before the call runs no point.
  TBoundLine counted("x");
  ASSERT_TRUE(counted.Compiled);
  // This interrupter was never Reset after the stop above, so the call runs neither point.
  const std::vector<TPointRun> none = RunEach(counted, {1, 2}, &interrupter);
  EXPECT_EQ(none[0].Fault, TRunFault::Stopped);
  EXPECT_EQ(none[1].Fault, TRunFault::Stopped);
}

TEST(GuardedRunEach, TheCallersControlWordsAndSignalMaskComeBack) {
  std::uint16_t controlWord = 0x027F;          // 53-bit mantissa, everything masked
  std::uint32_t sseControl = 0x1F80 | 0x6000;  // round toward zero
  std::uint16_t savedControlWord = 0;
  std::uint32_t savedSseControl = 0;
  // The caller's x87 control word and MXCSR are saved first. They are restored at 218 before any
  // EXPECT, so gtest itself runs under its usual settings.
  asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(savedControlWord), "=m"(savedSseControl));
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  for (const char* text : {"x+1", "1/x", "FF(0,1,t,IF(x>1,1e12,1),t)"}) {
    TBoundLine line(text);
    ASSERT_TRUE(line.Compiled) << text;
    // These settings are loaded just before the call, so the words read back at 217 show what the
    // call left behind.
    asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(controlWord), "m"(sseControl));
    quorvel::TRunInterrupter interrupter;
    // Under this timer, "x+1" ends at every point and "1/x" faults at 0. The third line meets 1e12
    // steps at x=2 and is stopped, so a fault, a stop and normal ends are all covered.
    quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(50));
    RunEach(line, {0, 1, 2, 3}, &interrupter);
    std::uint16_t cw = 0;
    std::uint32_t sse = 0;
    asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(cw), "=m"(sse));
    asm volatile("fldcw %0\n\tldmxcsr %1" : : "m"(savedControlWord), "m"(savedSseControl));
    EXPECT_EQ(cw, controlWord) << text;
    EXPECT_EQ(sse, sseControl) << text;
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    // Every signal number is compared, so the call may neither leave a signal blocked nor unblock
    // one.
    for (int signal = 1; signal < NSIG; ++signal)
      EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << text << ", signal " << signal;
  }
}

}  // namespace
