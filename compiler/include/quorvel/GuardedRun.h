// Running a compiled routine with floating-point faults reported, not raised.
//
// The compiler never touches the x87 control word; its owners run each
// routine with every x87 exception masked (control word 0x037F: 64-bit
// mantissa, round to nearest), clear the status word before and read it
// after. An invalid operation, a division by zero or an overflow flagged
// there means the routine faulted; the x87 unit is then reset.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "quorvel/TCompile.h"

namespace quorvel {

// x87 status-word exception flags that end an evaluation.
enum TFpFault : unsigned {
  kFpInvalid = 0x01,
  kFpDivideByZero = 0x04,
  kFpOverflow = 0x08,
  // Not an x87 flag: the routine left other than exactly one value on the
  // x87 register stack.
  kFpStackImbalance = 0x100,
};
inline constexpr unsigned kFpFaultMask = kFpInvalid | kFpDivideByZero | kFpOverflow;

struct TGuardedResult {
  long double Value = 0.0L;
  unsigned Faults = 0;   // TFpFault bits
  bool Stopped = false;  // stopped through a TRunInterrupter before it finished
  bool Ok() const { return Faults == 0 && !Stopped; }
};

// Lets another thread stop a routine that is running under GuardedRun.
//
// A generated routine cannot poll a flag, so Stop() sends a signal to the
// thread that runs it; the handler jumps straight back into GuardedRun, which
// resets the x87 unit. That is safe because the routine holds no locks, owns
// no C++ objects and allocates nothing: all it leaves behind are the words it
// pushed on the machine stack (discarded with the jump; callee-saved registers
// come back from the jump buffer) and half-updated scratch memory of its own
// TCompile object, which nothing reads afterwards. A signal that arrives
// outside the routine only leaves the stop request set.
class TRunInterrupter {
 public:
  // Any thread, any time; the request stays until Reset.
  void Stop();
  bool StopRequested() const { return stop_.load(); }
  void Reset() { stop_.store(false); }

 private:
  friend TGuardedResult GuardedRun(TCompile::TGetValue Routine, TRunInterrupter* Interrupter);
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  bool running_ = false;
  pthread_t thread_{};
};

// Calls Interrupter.Stop() once Timeout has passed, unless destroyed first.
class TStopTimer {
 public:
  TStopTimer(TRunInterrupter& Interrupter, std::chrono::milliseconds Timeout);
  ~TStopTimer();
  TStopTimer(const TStopTimer&) = delete;
  TStopTimer& operator=(const TStopTimer&) = delete;
  bool Fired() const { return fired_.load(); }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// The control word the owners run routines under.
inline constexpr std::uint16_t kMaskedControlWord = 0x037F;

// Runs the routine under the masked control word and reports its faults.
// The caller's control word is restored afterwards. With an Interrupter, the
// run can be stopped from another thread (Stopped is then set).
TGuardedResult GuardedRun(TCompile::TGetValue Routine, TRunInterrupter* Interrupter = nullptr);

// Runs a computation in long double under the same rules (used for the
// fraction test and the formatting of a result).
template <class F>
unsigned GuardedCompute(F&& Computation);

// "invalid operation", "division by zero", "overflow", joined by ", ".
std::string DescribeFaults(unsigned Faults);

// ---- implementation details ----------------------------------------------
std::uint16_t EnterMaskedFpu();                    // returns the caller's control word
unsigned LeaveMaskedFpu(std::uint16_t SavedWord);  // returns the faults flagged since Enter

template <class F>
unsigned GuardedCompute(F&& Computation) {
  const std::uint16_t saved = EnterMaskedFpu();
  Computation();
  return LeaveMaskedFpu(saved);
}

}  // namespace quorvel
