// The two engines behind one interface: the focused cases of the second
// opinion (integrals, both IF forms, random numbers, exterior variables and
// arrays, many points at once, a stop in mid-run) and the choice of engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "RunFaultPrinter.h"
#include "quorvel/Engine.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/Interpreter.h"
#include "quorvel/TCompile.h"

using quorvel::TGuardedResult;
using quorvel::TRoutineEngine;
using quorvel::TRunFault;

namespace {

// Only the first 10 bytes are compared, which hold the 80-bit x87 image; the padding bytes after
// them may differ between two otherwise equal values.
bool SameImage(long double A, long double B) { return std::memcmp(&A, &B, 10) == 0; }

// A line with x bound to a double of its own and an array of eight,
// memory confined to the array (x is bound, so reachable too).
struct TLine {
  // The array starts as -2, -0.5, 1, ... 8.5 (1.5*i - 2). Compiled is one && chain: it stops at
  // the first failing step, so false does not tell which step failed.
  explicit TLine(const std::string& Text, bool ShortIf = false)
      : X(AllocateBindable(1)), Array(AllocateBindable(8)) {
    for (int i = 0; i < 8; ++i) Array[i] = 1.5 * i - 2;
    // Set before SetText and Compile so the chosen IF form applies to the compiled routine.
    c.SetEnabledShortCircuitIf(ShortIf);
    Compiled = c.SetText(Text, "", false) && c.SetExteriorParameter("x", X) &&
               c.SetExteriorArrayParameter("Arr", Array) && c.RestrictMemoryAccess(Array, 8) && c.Compile();
  }
  // Frees the blocks in the reverse order of their allocation.
  ~TLine() {
    FreeBindable(Array);
    FreeBindable(X);
  }
  PTCmxFloat X, Array;
  TCompile c;
  bool Compiled = false;
};

class EngineChoice : public testing::Test {
 protected:
  // Tests of this fixture may switch to the interpreter; restoring Native here lets later tests
  // start on the processor.
  void TearDown() override { quorvel::ChooseRoutineEngine(TRoutineEngine::Native); }
};

}  // namespace

TEST(SecondOpinion, FocusedCasesAgreeAtEveryPoint) {
  struct TCase {
    const char* Text;
    bool ShortIf;
  };
  // Every text runs at every point below; the commented rows are the ones expected to fault at
  // some points.
  const TCase cases[] = {
      {"FF(0,1,t,t*t)", false},
      {"FF(0,x,t,20,FF(0,t,u,20,u*t))", false},
      {"FF(x,1/x,t,sqrt(t))", false},  // faults inside the loop at some points
      {"IF(x<0,-x,sqrt(x))", false},   // both branches computed: faults for x < 0
      {"IF(x<0,-x,sqrt(x))", true},    // only the branch taken
      {"IF(x,1/x,ln(x))", true},
      {"IF(IF(x>1,1,0),x^x,FF(0,x,t,t))", true},
      {"Arr(x)+Arr(x+1)", false},  // outside the array: the code's own check
      {"(x)TCmSYS_Fstp_Value(Arr(2))+Arr(2)", false},
      {"x^(-3)+x%0.3+Trunc(x*7)+Ceil(-x)+Floor(x)", false},
      {"(x)IntPower(-7)+(2)IntPower(x*10)", false},
      {"ArcSin(x)+ArcCosH(x)+ArcTanH(x/3)+Log2(x)+10^x", false},
      {"1e300*x*1e300*x", false},  // overflow when stored
  };
  // The points include negatives, zero, a denormal (1e-310), and 1e300, which overflows once
  // squared.
  const double points[] = {-3, -1, -0.5, 0, 1e-310, 0.25, 1, 1.5, 2, 3.75, 1e10, 1e300};
  int faults = 0;
  for (const TCase& row : cases) {
    TLine line(row.Text, row.ShortIf);
    ASSERT_TRUE(line.Compiled) << row.Text << " " << line.c.GetErrorCode();
    for (const double point : points) {
      *line.X = point;
      // The native run goes first; the array it leaves is saved, then reset, so the interpreter
      // starts from the same memory.
      const TGuardedResult native = quorvel::GuardedRun(line.c.GetValue);
      const std::vector<double> after(line.Array, line.Array + 8);
      for (int i = 0; i < 8; ++i) line.Array[i] = 1.5 * i - 2;
      const TGuardedResult interpreted = quorvel::InterpretedRun(line.c);
      EXPECT_EQ(interpreted.Fault, native.Fault) << row.Text << " at " << point;
      EXPECT_TRUE(SameImage(interpreted.Value, native.Value))
          << row.Text << " at " << point << ": " << static_cast<double>(native.Value) << " and "
          << static_cast<double>(interpreted.Value);
      // The interpreter must leave the array exactly as the native run did.
      EXPECT_EQ(std::vector<double>(line.Array, line.Array + 8), after) << row.Text << " at " << point;
      // Counts native faults across the whole table; more than 20 shows that the fault paths were
      // reached, not just values.
      faults += !native.Ok();
    }
  }
  EXPECT_GT(faults, 20);
}

TEST(SecondOpinion, RandomNumbersFollowTheSameSequence) {
  TLine native("RND(1)+RND(100)*x"), interpreted("RND(1)+RND(100)*x");
  // Two separate objects with the same seed draw the same sequence, so twenty successive runs
  // compare successive draws.
  native.c.SetRandomize(20261217);
  interpreted.c.SetRandomize(20261217);
  for (int run = 0; run < 20; ++run) {
    *native.X = *interpreted.X = run;
    const TGuardedResult a = quorvel::GuardedRun(native.c.GetValue);
    const TGuardedResult b = quorvel::InterpretedRun(interpreted.c);
    ASSERT_TRUE(a.Ok());
    EXPECT_TRUE(SameImage(a.Value, b.Value)) << run;
  }
}

TEST(SecondOpinion, ManyPointsAtOnceAgreeWithTheNativeRun) {
  TLine line("sqrt(x)+1/(x-1)+FF(0,x,t,10,t*t)");
  ASSERT_TRUE(line.Compiled);
  const std::vector<double> points = {-1, 0, 0.5, 1, 2, 1e300, 3};
  std::vector<long double> nativeValues(points.size()), values(points.size());
  std::vector<TRunFault> nativeFaults(points.size()), faults(points.size());
  // Each point is written into line.X before its run, and value and fault go to the same index.
  quorvel::GuardedRunEach(line.c.GetValue, line.X, points.data(), points.size(), nativeValues.data(),
                          nativeFaults.data());
  quorvel::InterpretedRunEach(line.c, line.X, points.data(), points.size(), values.data(), faults.data());
  EXPECT_EQ(faults, nativeFaults);
  for (std::size_t i = 0; i < points.size(); ++i) EXPECT_TRUE(SameImage(values[i], nativeValues[i])) << i;
  // At x = -1 (index 0) sqrt is an invalid operation; at x = 1 (index 3) 1/(x-1) divides by zero.
  EXPECT_EQ(nativeFaults[0], TRunFault::InvalidOperation);
  EXPECT_EQ(nativeFaults[3], TRunFault::DivisionByZero);
}

TEST(SecondOpinion, AStopEndsALongInterpretedRun) {
  TLine line("FF(0,1,t,FF(0,1,u,FF(0,1,v,t*u*v+x)))");  // a billion passes
  ASSERT_TRUE(line.Compiled);
  quorvel::TRunInterrupter interrupter;
  const auto start = std::chrono::steady_clock::now();
  {
    // The timer belongs to this block and stops the run after 100 ms; the five-second bound below
    // shows the stop was honoured instead of the run finishing.
    quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(100));
    EXPECT_EQ(quorvel::InterpretedRun(line.c, &interrupter).Fault, TRunFault::Stopped);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  std::vector<long double> values(3);
  std::vector<TRunFault> faults(3);
  const double points[] = {0, 1, 2};
  // The interrupter still holds the timer's request, so every point of the batch reports Stopped.
  quorvel::InterpretedRunEach(line.c, line.X, points, 3, values.data(), faults.data(), &interrupter);
  EXPECT_EQ(faults, std::vector<TRunFault>(3, TRunFault::Stopped)) << "a request made before the call";
}

TEST(SecondOpinion, TheInterpreterKeepsAnUnconfinedRoutineToItsBlocks) {
  // Natively, an unconfined memory function reads whatever the text names;
  // the interpreter refuses an address outside the object's blocks.
  PTCmxFloat elsewhere = AllocateBindable(1);
  ASSERT_NE(elsewhere, nullptr);
  *elsewhere = 7;
  TCompile c;
  // The address passes through double and then long long, so it is written into the text as a
  // decimal integer that TCmSYS_Fld_Value reads from.
  const auto address = static_cast<double>(reinterpret_cast<std::uintptr_t>(elsewhere));
  ASSERT_TRUE(
      c.SetText("TCmSYS_Fld_Value(" + std::to_string(static_cast<long long>(address)) + ")", "", true));
  // Natively the read reaches the cell and returns 7.
  EXPECT_EQ(quorvel::GuardedRun(c.GetValue).Value, 7.0L);
  EXPECT_EQ(quorvel::InterpretedRun(c).Fault, TRunFault::MemoryAccess);
  // Bound as an exterior variable, it is the routine's to read.
  TCompile bound;
  ASSERT_TRUE(bound.SetText("y+TCmSYS_Fld_Value(" + std::to_string(static_cast<long long>(address)) + ")",
                            "y", false));
  ASSERT_TRUE(bound.SetExteriorParameter("y", elsewhere));
  ASSERT_TRUE(bound.Compile());
  // y is bound to the same cell, so y (7) plus the read (7) gives 14.
  EXPECT_EQ(quorvel::InterpretedRun(bound).Value, 14.0L);
  FreeBindable(elsewhere);
}

TEST(SecondOpinion, AnObjectWithoutARoutineIsAnInvalidOperation) {
  TCompile c;
  // A fresh object, and one whose text failed to parse, have no routine to interpret.
  EXPECT_EQ(quorvel::InterpretedRun(c).Fault, TRunFault::InvalidOperation);
  ASSERT_FALSE(c.SetText("1+", "", true));
  EXPECT_EQ(quorvel::InterpretedRun(c).Fault, TRunFault::InvalidOperation);
}

TEST_F(EngineChoice, GuardedRunOfAnObjectGoesToTheChosenEngine) {
  // The fixture relies on the process starting on the processor.
  EXPECT_TRUE(quorvel::NativeEngineAvailable());
  EXPECT_EQ(quorvel::RoutineEngine(), TRoutineEngine::Native);
  PTCmxFloat elsewhere = AllocateBindable(1);
  *elsewhere = 3;
  TCompile c;
  const auto address = static_cast<long long>(reinterpret_cast<std::uintptr_t>(elsewhere));
  ASSERT_TRUE(c.SetText("TCmSYS_Fld_Value(" + std::to_string(address) + ")", "", true));
  // Only the interpreter refuses the access: which engine ran shows.
  EXPECT_EQ(quorvel::GuardedRun(c).Value, 3.0L);
  // GetFunctionValue follows the chosen engine, as GuardedRun does.
  EXPECT_EQ(c.GetFunctionValue(nullptr), 3.0L);
  ASSERT_TRUE(quorvel::ChooseRoutineEngine(TRoutineEngine::Interpreter));
  EXPECT_EQ(quorvel::GuardedRun(c).Fault, TRunFault::MemoryAccess);
  // Under the interpreter the faulting run makes GetFunctionValue return 0.
  EXPECT_EQ(c.GetFunctionValue(nullptr), 0.0L);
  const double point = 1;
  long double value = -1;
  TRunFault fault = TRunFault::None;
  // The point 1 is stored into elsewhere before the run, even though the run faults; the last
  // check reads it back.
  quorvel::GuardedRunEach(c, elsewhere, &point, 1, &value, &fault);
  EXPECT_EQ(fault, TRunFault::MemoryAccess);
  // Back to the processor: this process's code memory is executable.
  EXPECT_TRUE(quorvel::ChooseRoutineEngine(TRoutineEngine::Native));
  // Back on the processor, the routine reads the stored 1.
  EXPECT_EQ(quorvel::GuardedRun(c).Value, 1.0L) << "the point GuardedRunEach stored";
  FreeBindable(elsewhere);
}

TEST(EngineNames, ReadAndWrittenAsTheCommandLineSpellsThem) {
  TRoutineEngine engine{};
  EXPECT_TRUE(quorvel::RoutineEngineFromName("interpreter", engine));
  EXPECT_EQ(engine, TRoutineEngine::Interpreter);
  EXPECT_TRUE(quorvel::RoutineEngineFromName("native", engine));
  EXPECT_EQ(engine, TRoutineEngine::Native);
  // Names must match exactly: an empty name, a different case and abbreviations are all refused.
  for (const char* bad : {"", "Native", "jit", "interp"})
    EXPECT_FALSE(quorvel::RoutineEngineFromName(bad, engine));
  EXPECT_EQ(quorvel::RoutineEngineName(TRoutineEngine::Interpreter), "interpreter");
}
