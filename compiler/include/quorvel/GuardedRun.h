// Running a compiled routine so that a floating-point fault or a stop
// request ends it where it happens, and is reported instead of raised.
//
// The compiler never touches the x87 control word: a routine called through
// GetValue runs under its caller's. GuardedRun runs it under kRunControlWord,
// the environment the code templates are written for: invalid operation,
// division by zero and overflow unmasked, the other exceptions masked,
// 64-bit mantissa, round to nearest. An unmasked exception reaches the thread
// as SIGFPE at the routine's next x87 instruction, and the handler jumps
// straight back into GuardedRun, as the stop signal of a TRunInterrupter
// does; so a faulting routine never goes on computing with the NaN or
// infinity, nor stores it. The x87 unit is then reset, and the caller's x87
// control word, SSE control word and signal mask are exactly as before the
// run, whatever happened.
//
// The handlers are installed, process-wide and once, at the first guarded
// run. A SIGFPE that arrives while no guarded run is active on its thread
// goes to the handler that was in place before (by default, the process
// dies of it), as if this one were not there. A host that installs its own
// SIGFPE handler later takes the faults away from guarded runs.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>

#include "quorvel/TCompile.h"

namespace quorvel {

// How a guarded run ended.
enum class TRunFault : std::uint8_t {
  None,              // the routine returned exactly one value
  InvalidOperation,  // x87 invalid operation (a square root of -1, 0/0, a NaN compared, ...)
  DivisionByZero,    // x87 division by zero (1/0, ln 0, ...)
  Overflow,          // x87 overflow: a result beyond the extended range
  StackImbalance,    // returned with other than exactly one value on the x87 stack
  Stopped,           // stopped through a TRunInterrupter before it finished
  // The interpreter's own (Interpreter.h); a native run cannot report them:
  MemoryAccess,     // an access outside the memory the routine may touch
  UnsupportedCode,  // an instruction the interpreter does not know, or a jump or return to no instruction
};

// The fault's stable English name, the one place these names live:
// "invalid operation", "division by zero", "overflow", "x87 stack imbalance",
// "stopped", "memory access outside the routine's blocks", "unsupported
// code"; "" for None.
std::string_view RunFaultName(TRunFault Fault);

struct TGuardedResult {
  long double Value = 0.0L;  // 0 unless Ok
  TRunFault Fault = TRunFault::None;
  bool Ok() const { return Fault == TRunFault::None; }
};

class TRunInterrupter;

namespace detail {
using TGuardedBody = long double (*)(void* Context);
// The one guarded run: GuardedRun and GuardedCompute both come here.
TGuardedResult GuardedCall(TGuardedBody Body, void* Context, TRunInterrupter* Interrupter);
class TGuardedCall;  // what one call saves and puts back
}  // namespace detail

// Lets another thread stop a routine that is running under GuardedRun, and
// a compile (TCompile::SetStopRequest with StopFlag()).
//
// A generated routine cannot poll a flag, so Stop() sends a signal to the
// thread that runs it; the handler jumps straight back into GuardedRun. That
// is safe because the routine holds no locks, owns no C++ objects and
// allocates nothing: all it leaves behind are the words it pushed on the
// machine stack (discarded with the jump; callee-saved registers come back
// from the jump buffer) and half-updated scratch memory of its own TCompile
// object, which nothing reads afterwards. A signal that arrives outside the
// routine only leaves the stop request set.
class TRunInterrupter {
 public:
  // Any thread, any time; the request stays until Reset.
  void Stop();
  bool StopRequested() const { return stop_.load(); }
  void Reset() { stop_.store(false); }
  // The request as a flag that a compile polls.
  const std::atomic<bool>* StopFlag() const { return &stop_; }

 private:
  friend class detail::TGuardedCall;
  // Where Stop() sends its signal while a run is on; false when the request
  // was made before the run.
  bool BeginRun();
  void EndRun();

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  bool running_ = false;
  pthread_t thread_{};
};

// One thread that stops runs after a time limit, armed and disarmed around
// each of many runs: for a batch of short runs, where starting a thread for
// each would cost more than the runs themselves. Arming and disarming take a
// lock and wake the thread only when the new deadline is earlier than the
// one it sleeps towards.
class TStopTimerThread {
 public:
  TStopTimerThread();
  ~TStopTimerThread();
  TStopTimerThread(const TStopTimerThread&) = delete;
  TStopTimerThread& operator=(const TStopTimerThread&) = delete;

  // Calls Interrupter.Stop() once Timeout has passed, unless disarmed first.
  // Arming again replaces the previous arming.
  void Arm(TRunInterrupter& Interrupter, std::chrono::milliseconds Timeout);
  // Once this returns, the arming stops nothing any more. True when it
  // already had.
  bool Disarm();
  // Whether the latest arming stopped its interrupter.
  bool Fired() const { return fired_.load(); }

 private:
  using TClock = std::chrono::steady_clock;
  void Watch();

  std::mutex mutex_;
  std::condition_variable wake_;
  TRunInterrupter* armed_ = nullptr;
  TClock::time_point deadline_{};
  TClock::time_point sleepsUntil_ = TClock::time_point::max();
  std::atomic<bool> fired_{false};
  bool quit_ = false;
  std::thread thread_;  // last: starts once the members it reads exist
};

namespace detail {
class TStopWatcher;
}

// Calls Interrupter.Stop() once Timeout has passed, unless destroyed first.
// One thread of the process watches every TStopTimer, started with the
// first: a timer costs a lock and an entry in its list, not a thread of its
// own (a plot or a preview of a line takes less time than starting one).
class TStopTimer {
 public:
  TStopTimer(TRunInterrupter& Interrupter, std::chrono::milliseconds Timeout);
  ~TStopTimer();
  TStopTimer(const TStopTimer&) = delete;
  TStopTimer& operator=(const TStopTimer&) = delete;
  bool Fired() const { return fired_.load(); }

 private:
  friend class detail::TStopWatcher;
  TRunInterrupter& interrupter_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> fired_{false};
};

// The x87 control word of every guarded run. Bit 12 (infinity control) has
// had no effect since the 80387; leaving it clear spares a slow change of
// it on the way in and out of each run.
inline constexpr std::uint16_t kRunControlWord = 0x0332;

// Runs the routine and reports how it ended. With an Interrupter, the run
// can be stopped from another thread (Fault is then Stopped; a request made
// before the run skips it). A null Routine is an invalid operation.
TGuardedResult GuardedRun(TCompile::TGetValue Routine, TRunInterrupter* Interrupter = nullptr);

// Runs the routine once per point, in one guarded region: for each i it sets
// *Variable = Points[i], runs the routine, and stores its value in
// Results[i] and how that run ended in Faults[i]. A point whose run faults
// gets the fault and the value 0, and the next point goes on; a stop (or a
// stop requested before the call) ends the call with the points not yet
// done marked Stopped. The control word is set once for the whole call, and
// the x87 stack is checked after every point; so a point costs the routine
// and a few nanoseconds (a status read and a store), a faulting point the
// signal besides. The caller's control words and signal mask are restored
// as by GuardedRun. Variable must be where the routine reads the variable
// (a bound exterior variable or the routine's own parameter storage).
void GuardedRunEach(TCompile::TGetValue Routine, PTCmxFloat Variable, const TCmxFloat* Points,
                    std::size_t Count, long double* Results, TRunFault* Faults,
                    TRunInterrupter* Interrupter = nullptr);

// The same two runs for a compiled object, on the engine of the process
// (Engine.h): the natively run routine where that is the engine, the
// interpreter (Interpreter.h) otherwise, with the same values and faults.
// These are the entries a host that must run everywhere uses; the forms
// above take the routine's entry, which exists only where native code runs.
TGuardedResult GuardedRun(const TCompile& Compiled, TRunInterrupter* Interrupter = nullptr);
void GuardedRunEach(const TCompile& Compiled, PTCmxFloat Variable, const TCmxFloat* Points, std::size_t Count,
                    long double* Results, TRunFault* Faults, TRunInterrupter* Interrupter = nullptr);

// Runs a computation in long double under the same rules: a fault ends it
// at once, as it ends a routine. So the computation must leave nothing
// behind that a jump out of it would skip: no objects with destructors, no
// locks, no allocations. Value is what it returns.
template <class F>
TGuardedResult GuardedCompute(F&& Computation);

// ---- implementation details ----------------------------------------------
template <class F>
TGuardedResult GuardedCompute(F&& Computation) {
  using TFunction = std::remove_reference_t<F>;
  void* context = const_cast<void*>(static_cast<const void*>(std::addressof(Computation)));
  return detail::GuardedCall(
      [](void* Context) -> long double { return (*static_cast<TFunction*>(Context))(); }, context, nullptr);
}

}  // namespace quorvel
