#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <thread>

#include "Sanitizers.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/LowMemory.h"

using quorvel::TRunFault;
using quorvel::lowmem::TLowBytes;

namespace {

// Places hand-assembled bytes in an executable buffer; returns the routine.
TCompile::TGetValue Assemble(TLowBytes& code, std::initializer_list<std::uint8_t> bytes) {
  EXPECT_TRUE(code.SetLength(bytes.size()));
  std::size_t i = 0;
  for (std::uint8_t b : bytes) code[i++] = b;
  EXPECT_TRUE(code.MakeExecutable());
  return reinterpret_cast<TCompile::TGetValue>(const_cast<std::uint8_t*>(code.ExecAddress()));
}

// fld1; L: jmp L
constexpr std::initializer_list<std::uint8_t> kEndless = {0xD9, 0xE8, 0xEB, 0xFE};
// fld1; ret
constexpr std::initializer_list<std::uint8_t> kOne = {0xD9, 0xE8, 0xC3};
// fldz; fldz; fdivp: 0/0, an invalid operation; then L: fld1; fstp st(0); jmp L,
// which no run should ever reach.
constexpr std::initializer_list<std::uint8_t> kInvalidThenEndless = {0xD9, 0xEE, 0xD9, 0xEE, 0xDE, 0xF9,
                                                                     0xD9, 0xE8, 0xDD, 0xD8, 0xEB, 0xFA};

// Runs hand-assembled bytes under the guarded run, stopped after a while
// should they never end.
quorvel::TGuardedResult RunBytes(std::initializer_list<std::uint8_t> bytes) {
  TLowBytes code;
  const TCompile::TGetValue routine = Assemble(code, bytes);
  quorvel::TRunInterrupter interrupter;
  quorvel::TStopTimer timer(interrupter, std::chrono::seconds(10));
  return quorvel::GuardedRun(routine, &interrupter);
}

std::uint16_t ControlWord() {
  std::uint16_t cw = 0;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

void SetControlWord(std::uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }

std::uint32_t SseControl() {
  std::uint32_t word = 0;
  asm volatile("stmxcsr %0" : "=m"(word));
  return word;
}

void SetSseControl(std::uint32_t word) { asm volatile("ldmxcsr %0" : : "m"(word)); }

// The signals blocked on this thread, as text: "10 12" for SIGUSR1 and SIGUSR2.
std::string BlockedSignals() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  std::string text;
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&mask, s) == 1) {
      if (!text.empty()) text += ' ';
      text += std::to_string(s);
    }
  return text;
}

}  // namespace

TEST(GuardedRun, EndsAtTheFaultAndNamesIt) {
  struct Case {
    const char* what;
    std::initializer_list<std::uint8_t> bytes;
    TRunFault fault;
  };
  const Case cases[] = {
      {"fld1", kOne, TRunFault::None},
      {"1/0, left pending by the last instruction",
       {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0xC3},
       TRunFault::DivisionByZero},
      {"sqrt(-1), left pending", {0xD9, 0xE8, 0xD9, 0xE0, 0xD9, 0xFA, 0xC3}, TRunFault::InvalidOperation},
      {"0/0, raised by the next instruction", kInvalidThenEndless, TRunFault::InvalidOperation},
      // fld1; L: fadd st, st(0); jmp L: doubles until 2^16384 overflows.
      {"overflow", {0xD9, 0xE8, 0xD8, 0xC0, 0xEB, 0xFC}, TRunFault::Overflow},
      {"nothing left on the stack", {0xC3}, TRunFault::StackImbalance},
      {"two values left", {0xD9, 0xE8, 0xD9, 0xE8, 0xC3}, TRunFault::StackImbalance},
  };
  for (const Case& c : cases) {
    const quorvel::TGuardedResult r = RunBytes(c.bytes);
    EXPECT_EQ(r.Fault, c.fault) << c.what << ": " << quorvel::RunFaultName(r.Fault);
    EXPECT_EQ(r.Value, c.fault == TRunFault::None ? 1.0L : 0.0L) << c.what;
  }
}

TEST(GuardedRun, FaultsHaveStableNames) {
  EXPECT_EQ(quorvel::RunFaultName(TRunFault::None), "");
  EXPECT_EQ(quorvel::RunFaultName(TRunFault::InvalidOperation), "invalid operation");
  EXPECT_EQ(quorvel::RunFaultName(TRunFault::DivisionByZero), "division by zero");
  EXPECT_EQ(quorvel::RunFaultName(TRunFault::Overflow), "overflow");
  EXPECT_EQ(quorvel::RunFaultName(TRunFault::StackImbalance), "x87 stack imbalance");
  EXPECT_EQ(quorvel::RunFaultName(TRunFault::Stopped), "stopped");
}

TEST(GuardedRun, TheCallersControlWordsAndSignalMaskComeBackWhateverHappened) {
  // A caller with settings of its own: double precision, flush to zero, and
  // SIGUSR2 blocked.
  const std::uint16_t savedWord = ControlWord();
  const std::uint32_t savedSse = SseControl();
  sigset_t usr2, savedMask;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr2, &savedMask);
  SetControlWord(0x027F);
  SetSseControl(0x9FC0);
  const std::string mask = BlockedSignals();

  TLowBytes faulting, endless;
  const TCompile::TGetValue fault = Assemble(faulting, kInvalidThenEndless);
  const TCompile::TGetValue loop = Assemble(endless, kEndless);
  quorvel::TRunInterrupter interrupter;
  EXPECT_EQ(quorvel::GuardedRun(fault, &interrupter).Fault, TRunFault::InvalidOperation);
  EXPECT_EQ(ControlWord(), 0x027F) << "after a fault";
  EXPECT_EQ(SseControl(), 0x9FC0u) << "after a fault";
  EXPECT_EQ(BlockedSignals(), mask) << "after a fault";
  {
    quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(50));
    EXPECT_EQ(quorvel::GuardedRun(loop, &interrupter).Fault, TRunFault::Stopped);
  }
  EXPECT_EQ(ControlWord(), 0x027F) << "after a stop";
  EXPECT_EQ(SseControl(), 0x9FC0u) << "after a stop";
  EXPECT_EQ(BlockedSignals(), mask) << "after a stop";
  interrupter.Reset();
  EXPECT_EQ(quorvel::GuardedRun(fault).Fault, TRunFault::InvalidOperation) << "once more, no interrupter";
  EXPECT_EQ(BlockedSignals(), mask);
  // The unit is clean: ordinary long double arithmetic is unaffected.
  volatile long double a = 1.5L, b = 2.0L;
  EXPECT_EQ(a * b, 3.0L);

  SetControlWord(savedWord);
  SetSseControl(savedSse);
  pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
}

TEST(GuardedRun, ComputeTrapsTheFractionTestOfInfinity) {
  const long double inf = __builtin_infl();
  const quorvel::TGuardedResult faulted = quorvel::GuardedCompute([inf] { return inf - std::trunc(inf); });
  EXPECT_EQ(faulted.Fault, TRunFault::InvalidOperation);
  const quorvel::TGuardedResult fraction = quorvel::GuardedCompute([] { return 2.5L - std::trunc(2.5L); });
  EXPECT_TRUE(fraction.Ok());
  EXPECT_EQ(fraction.Value, 0.5L);
}

TEST(GuardedRun, AnEndlessRoutineIsStoppedFromAnotherThread) {
  TLowBytes code;
  const TCompile::TGetValue endless = Assemble(code, kEndless);
  quorvel::TRunInterrupter interrupter;
  quorvel::TGuardedResult result;
  {
    quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(50));
    result = quorvel::GuardedRun(endless, &interrupter);
    EXPECT_TRUE(timer.Fired());
  }
  EXPECT_EQ(result.Fault, TRunFault::Stopped);
  EXPECT_FALSE(result.Ok());
  // The next run works normally.
  interrupter.Reset();
  TLowBytes one;
  const quorvel::TGuardedResult next = quorvel::GuardedRun(Assemble(one, kOne), &interrupter);
  EXPECT_TRUE(next.Ok());
  EXPECT_EQ(next.Value, 1.0L);
}

TEST(GuardedRun, AStopRequestedBeforeTheRunSkipsIt) {
  TLowBytes one;
  const TCompile::TGetValue fld1 = Assemble(one, kOne);
  quorvel::TRunInterrupter interrupter;
  interrupter.Stop();
  EXPECT_EQ(quorvel::GuardedRun(fld1, &interrupter).Fault, TRunFault::Stopped);
}

TEST(GuardedRun, ATimerDestroyedInTimeNeverFires) {
  quorvel::TRunInterrupter interrupter;
  { quorvel::TStopTimer timer(interrupter, std::chrono::seconds(10)); }
  EXPECT_FALSE(interrupter.StopRequested());
}

// Timers alive together share one watching thread: each stops only its own
// interrupter, a short one made while a long one waits is not kept waiting
// behind it (the test would hang for an hour), and a timer destroyed first
// stops nothing.
TEST(GuardedRun, StopTimersAliveTogetherEachStopOnlyTheirOwnRun) {
  TLowBytes endless;
  const TCompile::TGetValue loop = Assemble(endless, kEndless);
  quorvel::TRunInterrupter waiting, running, dropped;
  quorvel::TStopTimer hour(waiting, std::chrono::hours(1));
  { quorvel::TStopTimer soon(dropped, std::chrono::milliseconds(20)); }
  std::thread other([&] {
    quorvel::TRunInterrupter own;
    quorvel::TStopTimer timer(own, std::chrono::milliseconds(40));
    EXPECT_EQ(quorvel::GuardedRun(loop, &own).Fault, TRunFault::Stopped);
    EXPECT_TRUE(timer.Fired());
  });
  {
    quorvel::TStopTimer timer(running, std::chrono::milliseconds(30));
    EXPECT_EQ(quorvel::GuardedRun(loop, &running).Fault, TRunFault::Stopped);
    EXPECT_TRUE(timer.Fired());
  }
  other.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(dropped.StopRequested());
  EXPECT_FALSE(waiting.StopRequested());
  EXPECT_FALSE(hour.Fired());
}

// One timer thread for many runs, as a batch uses it: a run that ends in
// time is never stopped afterwards, an endless one is stopped by the arming
// it runs under, and a short arming after a long one is not kept waiting
// for the long one's deadline (the thread would otherwise sleep an hour and
// the test would hang).
TEST(GuardedRun, OneStopTimerThreadServesManyRuns) {
  TLowBytes one, endless;
  const TCompile::TGetValue fld1 = Assemble(one, kOne);
  const TCompile::TGetValue loop = Assemble(endless, kEndless);
  quorvel::TRunInterrupter interrupter;
  quorvel::TStopTimerThread timer;
  // A run of fld1 takes nanoseconds, but a loaded machine may take this
  // thread off the processor between the arming and the run for longer than
  // any short deadline; such a run is rightly stopped, so only a few may be.
  constexpr auto kDeadline = std::chrono::milliseconds(200);
  int stopped = 0;
  for (int run = 0; run < 200; ++run) {
    timer.Arm(interrupter, kDeadline);
    const bool ranToTheEnd = quorvel::GuardedRun(fld1, &interrupter).Ok();
    if (timer.Disarm()) {
      ++stopped;
      interrupter.Reset();
    } else {
      EXPECT_TRUE(ranToTheEnd) << "run " << run << " was stopped by a timer that never fired";
    }
  }
  EXPECT_LE(stopped, 2) << "runs that end at once were stopped";
  std::this_thread::sleep_for(kDeadline + std::chrono::milliseconds(50));
  EXPECT_FALSE(interrupter.StopRequested()) << "a disarmed timer fired later";

  timer.Arm(interrupter, std::chrono::hours(1));
  EXPECT_FALSE(timer.Disarm());
  timer.Arm(interrupter, std::chrono::milliseconds(30));
  EXPECT_EQ(quorvel::GuardedRun(loop, &interrupter).Fault, TRunFault::Stopped);
  EXPECT_TRUE(timer.Disarm());

  interrupter.Reset();
  timer.Arm(interrupter, std::chrono::hours(1));
  const quorvel::TGuardedResult next = quorvel::GuardedRun(fld1, &interrupter);
  EXPECT_FALSE(timer.Disarm());
  EXPECT_TRUE(next.Ok());
}

TEST(GuardedRun, ARotatedStackTopWithOneValueIsBalanced) {
  // fldz; fst st(1); fstp st(0) leaves one value below the old top and the
  // top field rotated by one, as the integral loop does; then fld1; faddp
  // leaves exactly one value.
  const quorvel::TGuardedResult r = RunBytes({0xD9, 0xEE,  // fldz
                                              0xDD, 0xD1,  // fst st(1)
                                              0xDD, 0xD8,  // fstp st(0): the copy is now the top
                                              0xD9, 0xE8,  // fld1
                                              0xDE, 0xC1,  // faddp
                                              0xC3});
  EXPECT_TRUE(r.Ok()) << quorvel::RunFaultName(r.Fault);
  EXPECT_EQ(r.Value, 1.0L);
}

// ---- a fault outside any guarded run ---------------------------------------

namespace {

// What became of a process before the handlers were installed: the default
// disposition kills it; under AddressSanitizer, whose handler was in place
// first, the fault is reported and the process exits with 1.
#ifdef QUORVEL_TEST_ADDRESS_SANITIZER
const auto kDiedOfTheFault = ::testing::ExitedWithCode(1);
constexpr const char* kFaultReport = "AddressSanitizer: FPE";
#else
const auto kDiedOfTheFault = ::testing::KilledBySignal(SIGFPE);
constexpr const char* kFaultReport = "";
#endif

// 0/0 under the run's control word, raised at once.
void FaultHere() {
  const std::uint16_t cw = quorvel::kRunControlWord;
  asm volatile("fnclex\n\tfldcw %0\n\tfldz\n\tfldz\n\tfdivp\n\tfwait\n\tfstp %%st(0)" : : "m"(cw));
}

}  // namespace

TEST(GuardedRunDeathTest, AFaultOutsideAGuardedRunKillsTheProcessAsBefore) {
  EXPECT_EXIT(
      {
        TLowBytes one;
        quorvel::GuardedRun(Assemble(one, kOne));  // the handlers are in place from here on
        FaultHere();
        std::_Exit(0);
      },
      kDiedOfTheFault, kFaultReport);
}

TEST(GuardedRunDeathTest, AFaultOnAnotherThreadThanTheRunKillsTheProcess) {
  EXPECT_EXIT(
      {
        TLowBytes code;
        const TCompile::TGetValue endless = Assemble(code, kEndless);
        quorvel::TRunInterrupter interrupter;
        std::thread running([&] { quorvel::GuardedRun(endless, &interrupter); });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FaultHere();
        interrupter.Stop();
        running.join();
        std::_Exit(0);
      },
      kDiedOfTheFault, kFaultReport);
}
