// The second opinion: every routine of the code dump's set, under each of
// its 48 option sets and both forms of IF, run natively and by the
// interpreter at several points; the values must agree bit for bit (the
// 80-bit images) and the faults exactly, and so must the memory the
// routines write.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RunFaultPrinter.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/Interpreter.h"
#include "quorvel/TCompile.h"
#include "tools/CodeDumpTexts.h"

using quorvel::TGuardedResult;
using quorvel::TRunFault;
namespace codedump = quorvel::codedump;

namespace {

// A native run longer than this is not interpreted at that point: the set
// holds nested integrals of a million passes, which the interpreter would
// take seconds for, and that shows nothing the shorter runs do not.
constexpr auto kLongestNativeRun = std::chrono::microseconds(20);

// x at points inside and outside the functions' domains: a negative
// number (square roots and logarithms fault), 0 (1/x, ln x), small and
// large ones (1e300 overflows once squared and stored).
constexpr double kPoints[] = {-1.5, 0.0, 0.5, 2.0, 1e300};
const char* const kVariables[] = {"x", "y", "z", "a", "abc", "_t1"};

bool SameImage(long double A, long double B) { return std::memcmp(&A, &B, 10) == 0; }

std::string Upper(std::string Text) {
  for (char& ch : Text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return Text;
}

// Whether the text can reach the memory functions, which read and write any
// address the text computes unless the memory is confined (binding 1).
bool ReachesMemoryFunctions(const std::string& Text) {
  return Upper(Text).find("TCMSYS_F") != std::string::npos;
}

class TSecondOpinion : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    array_ = AllocateBindable(codedump::kArrayCount + 1);
    exteriorY_ = AllocateBindable(1);
    ASSERT_NE(array_, nullptr);
    ASSERT_NE(exteriorY_, nullptr);
  }
  void TearDown() override {
    FreeBindable(exteriorY_);
    FreeBindable(array_);
  }

  // The same memory before each run: the array, the exterior y, the
  // variables and the random seed.
  void Prepare(TCompile& c, double Point) {
    for (std::size_t i = 0; i <= codedump::kArrayCount; ++i) array_[i] = 0.5 * static_cast<double>(i) - 3.0;
    *exteriorY_ = Point;
    for (const char* name : kVariables) c.SetParameter(name, Point);
    c.SetRandomize(12345);
  }

  void Compare(const std::string& Text, const codedump::TOptionSet& Set, bool ShortIf);

  double* array_ = nullptr;
  double* exteriorY_ = nullptr;
  quorvel::TStopTimerThread timer_;
  long compared_ = 0, faults_ = 0, values_ = 0, skipped_ = 0, differences_ = 0;
};

void TSecondOpinion::Compare(const std::string& Text, const codedump::TOptionSet& Set, bool ShortIf) {
  TCompile c;
  c.SetEnabledNote(Set.Note);
  c.SetEnabledOptimizeDiv(Set.Div);
  c.SetEnabledOptimizeStack(Set.Stack);
  c.SetEnabledOptimizeConst(Set.Const);
  c.SetEnabledShortCircuitIf(ShortIf);
  c.SetText(Text, Set.Binding == 2 ? "x,y" : "", false);
  if (Set.Binding == 1) {
    c.RestrictMemoryAccess(array_, codedump::kArrayCount);
    c.SetExteriorArrayParameter("Arr", array_);
  }
  if (Set.Binding == 2) c.SetExteriorParameter("y", exteriorY_);
  if (!c.Compile()) return;
  const quorvel::TInterpretedRoutine routine(c);
  const bool confined = Set.Binding == 1 || !ReachesMemoryFunctions(Text);
  for (const double point : kPoints) {
    quorvel::TRunInterrupter interrupter;
    if (!confined) {
      // Natively, this text may touch any address; the interpreter keeps it
      // to the routine's blocks, whatever it computes.
      Prepare(c, point);
      timer_.Arm(interrupter, std::chrono::milliseconds(20));
      const TRunFault fault = routine.Run(&interrupter).Run.Fault;
      timer_.Disarm();
      EXPECT_NE(fault, TRunFault::UnsupportedCode) << Text;
      ++skipped_;
      if (fault == TRunFault::Stopped) break;
      continue;
    }
    Prepare(c, point);
    // A run this long is skipped anyway: stop it early.
    timer_.Arm(interrupter, std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    const TGuardedResult native = quorvel::GuardedRun(c.GetValue, &interrupter);
    const auto took = std::chrono::steady_clock::now() - start;
    timer_.Disarm();
    if (native.Fault == TRunFault::Stopped || took > kLongestNativeRun) {
      ++skipped_;
      // A long run at one point is long at the others: integrals do not
      // get shorter with the variable.
      if (native.Fault == TRunFault::Stopped) break;
      continue;
    }
    const std::vector<double> nativeArray(array_, array_ + codedump::kArrayCount + 1);
    Prepare(c, point);
    interrupter.Reset();
    timer_.Arm(interrupter, std::chrono::seconds(10));
    const quorvel::TInterpretedResult interpreted = routine.Run(&interrupter);
    timer_.Disarm();
    ++compared_;
    ++(native.Ok() ? values_ : faults_);
    const bool sameArray = std::equal(nativeArray.begin(), nativeArray.end(), array_,
                                      [](double A, double B) { return std::memcmp(&A, &B, sizeof A) == 0; });
    if (interpreted.Run.Fault != native.Fault || !SameImage(interpreted.Run.Value, native.Value) ||
        !sameArray) {
      // Each difference is a finding; the first few are shown whole.
      if (++differences_ <= 20)
        ADD_FAILURE() << "\"" << Text << "\" short-if " << ShortIf << " at " << point << ": native "
                      << quorvel::RunFaultName(native.Fault) << " " << static_cast<double>(native.Value)
                      << ", interpreted " << quorvel::RunFaultName(interpreted.Run.Fault) << " "
                      << static_cast<double>(interpreted.Run.Value)
                      << (sameArray ? "" : ", the array differs");
    }
  }
}

// One instance per option set: the note, division, stack and constant
// options as four bits, and the binding (0 none, 1 "Arr" bound and memory
// confined, 2 "x,y" with y exterior), as the code dump numbers them.
TEST_P(TSecondOpinion, AgreesWithTheNativeRunOnEveryRoutineOfTheCodeDump) {
  const codedump::TOptionSet set = codedump::OptionSets()[static_cast<std::size_t>(GetParam())];
  for (const std::string& text : codedump::Texts())
    for (const bool shortIf : {false, true}) Compare(text, set, shortIf);
  EXPECT_EQ(differences_, 0) << compared_ << " runs compared";
  // The set reaches values and faults alike at these points.
  EXPECT_GT(values_, 5000);
  EXPECT_GT(faults_, 1000);
  RecordProperty("compared", static_cast<int>(compared_));
  RecordProperty("skipped", static_cast<int>(skipped_));
}

INSTANTIATE_TEST_SUITE_P(OptionSets, TSecondOpinion, testing::Range(0, 48), [](const auto& Info) {
  const codedump::TOptionSet set = codedump::OptionSets()[static_cast<std::size_t>(Info.param)];
  return "Set" + std::to_string(set.Note) + std::to_string(set.Div) + std::to_string(set.Stack) +
         std::to_string(set.Const) + "_Binding" + std::to_string(set.Binding);
});

}  // namespace
