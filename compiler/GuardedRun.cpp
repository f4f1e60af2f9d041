#include "quorvel/GuardedRun.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <algorithm>
#include <cfenv>
#include <vector>

namespace {

using quorvel::TRunFault;

// The native run: the processor's own x87 unit runs the routine (x86-64
// only; elsewhere routines run through the interpreter, see Engine.h).
#if defined(__x86_64__)

// The x87 environment as FNSTENV stores it in 32-bit format.
struct TFpuEnvironment {
  std::uint16_t control, unused1, status, unused2, tags, unused3;
  std::uint32_t instructionPointer, instructionSelector, operandPointer, operandSelector;
};
static_assert(sizeof(TFpuEnvironment) == 28);

// Calls Body(Context) with a clean x87 status word and stores the
// environment as it stands right after the body returned, before anything
// pops its result. Written out in assembly so that nothing is scheduled
// between the call and the store, and because a generated routine pushes
// onto the machine stack below the stack pointer. FNSTENV also masks every
// exception, so a fault left pending by the body's last instruction is not
// raised by the stores that follow; the status word read here reports it.
extern "C" long double quorvel_guarded_call(quorvel::detail::TGuardedBody Body, void* Context,
                                            TFpuEnvironment* Environment);
asm(R"(
    .text
    .p2align 4
    .globl quorvel_guarded_call
    .type quorvel_guarded_call, @function
quorvel_guarded_call:
    push %rbx
    mov %rdx, %rbx
    mov %rdi, %rax
    mov %rsi, %rdi
    call *%rax
    fnstenv (%rbx)
    pop %rbx
    ret
    .size quorvel_guarded_call, .-quorvel_guarded_call
)");

// Calls Routine, stores the x87 status word as it stands right after the
// routine returned, then stores and pops its value: a waiting store, so a
// fault that the routine's last instruction left pending is raised here,
// while the run is still armed. One point of GuardedRunEach: no control
// word change, no FNSTENV.
extern "C" void quorvel_guarded_point(TCompile::TGetValue Routine, long double* Value, std::uint16_t* Status);
asm(R"(
    .text
    .p2align 4
    .globl quorvel_guarded_point
    .type quorvel_guarded_point, @function
quorvel_guarded_point:
    push %rbx
    push %r12
    sub $8, %rsp
    mov %rsi, %r12
    mov %rdx, %rbx
    call *%rdi
    fnstsw (%rbx)
    fstpt (%r12)
    add $8, %rsp
    pop %r12
    pop %rbx
    ret
    .size quorvel_guarded_point, .-quorvel_guarded_point
)");

// x87 status and control word bits.
constexpr std::uint16_t kInvalidFlag = 0x01;
constexpr std::uint16_t kDivideByZeroFlag = 0x04;
constexpr std::uint16_t kOverflowFlag = 0x08;
constexpr std::uint16_t kFaultFlags = kInvalidFlag | kDivideByZeroFlag | kOverflowFlag;

// The stack-top field of a status word.
int StackTop(std::uint16_t Status) { return (Status >> 11) & 7; }

std::uint16_t ReadStatusWord() {
  std::uint16_t word = 0;
  asm volatile("fnstsw %0" : "=m"(word));
  return word;
}

// Loads the run's control word. Flags of the faults it unmasks, set by the
// caller's own work, would raise at once: those are cleared first.
void EnterRunControl(std::uint16_t RunWord) {
  if (ReadStatusWord() & kFaultFlags) asm volatile("fnclex" : : : "memory");
  asm volatile("fldcw %0" : : "m"(RunWord) : "memory");
}

// The fault an x87 status word reports, the first of them when several are
// flagged.
TRunFault FaultOfStatus(std::uint16_t Status) {
  if (Status & kInvalidFlag) return TRunFault::InvalidOperation;
  if (Status & kDivideByZeroFlag) return TRunFault::DivisionByZero;
  if (Status & kOverflowFlag) return TRunFault::Overflow;
  return TRunFault::None;
}

// Registers in use: each has a two-bit tag, 11 meaning empty. Counting tags
// rather than comparing the stack-top field matters: a routine may leave the
// top field rotated (the integral loop's counter test pops one register more
// than it pushes per pass, onto registers that are already empty) while its
// stack holds exactly its result.
int RegistersInUse(std::uint16_t Tags) {
  int used = 0;
  for (int i = 0; i < 8; ++i) used += ((Tags >> (2 * i)) & 3) != 3;
  return used;
}

#endif  // __x86_64__

// A guarded run in progress on this thread. The signal handlers fill in the
// fault and the signal mask that held when the signal came, then jump.
struct TActiveRun {
  sigjmp_buf Jump;
  volatile sig_atomic_t Armed = 0;  // the body is running: a signal jumps
  volatile TRunFault Fault = TRunFault::None;
  sigset_t Mask;
};

thread_local TActiveRun* tActiveRun = nullptr;

// Copies the mask that held when the signal came. The kernel's context
// holds only the first 64 signals; the rest of glibc's set is not its own.
void KeepInterruptedMask(TActiveRun& Run, const ucontext_t& Context) {
  sigemptyset(&Run.Mask);
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&Context.uc_sigmask, signal) == 1) sigaddset(&Run.Mask, signal);
}

[[noreturn]] void JumpBack(TActiveRun& Run, TRunFault Fault, void* Context) {
  Run.Armed = 0;
  Run.Fault = Fault;
  KeepInterruptedMask(Run, *static_cast<const ucontext_t*>(Context));
  siglongjmp(Run.Jump, 1);
}

struct sigaction gFaultBefore {};  // the SIGFPE disposition we replaced

// A SIGFPE outside any guarded run on this thread: handled as it would have
// been without us.
void PassFaultOn(int Signal, siginfo_t* Info, void* Context) {
  if (gFaultBefore.sa_flags & SA_SIGINFO) {
    if (gFaultBefore.sa_sigaction != nullptr) gFaultBefore.sa_sigaction(Signal, Info, Context);
    return;
  }
  if (gFaultBefore.sa_handler != SIG_DFL && gFaultBefore.sa_handler != SIG_IGN) {
    gFaultBefore.sa_handler(Signal);
    return;
  }
  const bool sent = Info->si_code <= 0;  // by kill or raise, not by an instruction
  if (gFaultBefore.sa_handler == SIG_IGN && sent) return;
  // A faulting instruction faults again once the handler returns, and then
  // meets the default action; a sent signal is sent again, to the same end.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(Signal, &fallback, nullptr);
  if (sent) raise(Signal);
}

void OnFault(int Signal, siginfo_t* Info, void* Context) {
  TActiveRun* run = tActiveRun;
  if (run == nullptr || run->Armed == 0) {
    PassFaultOn(Signal, Info, Context);
    return;
  }
  TRunFault fault = TRunFault::None;
#if defined(__x86_64__)
  const auto* context = static_cast<const ucontext_t*>(Context);
  if (context->uc_mcontext.fpregs != nullptr) fault = FaultOfStatus(context->uc_mcontext.fpregs->swd);
#endif
  if (fault == TRunFault::None)
    fault = Info->si_code == FPE_FLTDIV   ? TRunFault::DivisionByZero
            : Info->si_code == FPE_FLTOVF ? TRunFault::Overflow
                                          : TRunFault::InvalidOperation;
  JumpBack(*run, fault, Context);
}

void OnStopSignal(int, siginfo_t*, void* Context) {
  TActiveRun* run = tActiveRun;
  if (run != nullptr && run->Armed != 0) JumpBack(*run, TRunFault::Stopped, Context);
}

// Installs both handlers, once per process; returns the stop signal.
int InstallHandlers() {
  static const int stopSignal = [] {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a handler that jumps back leaves the signal mask as it
    // was, so a run that goes on after a fault needs no system call to
    // unblock SIGFPE again.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    action.sa_sigaction = OnFault;
    sigaction(SIGFPE, &action, &gFaultBefore);
    const int number = SIGRTMIN + 3;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_sigaction = OnStopSignal;
    sigaction(number, &action, nullptr);
    return number;
  }();
  return stopSignal;
}

#if defined(__x86_64__)
std::uint16_t ReadControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}

std::uint32_t ReadSseControl() {
  std::uint32_t word = 0;
  asm volatile("stmxcsr %0" : "=m"(word));
  return word;
}
#endif

}  // namespace

namespace quorvel {

std::string_view RunFaultName(TRunFault Fault) {
  switch (Fault) {
    case TRunFault::None:
      return "";
    case TRunFault::InvalidOperation:
      return "invalid operation";
    case TRunFault::DivisionByZero:
      return "division by zero";
    case TRunFault::Overflow:
      return "overflow";
    case TRunFault::StackImbalance:
      return "x87 stack imbalance";
    case TRunFault::Stopped:
      return "stopped";
    case TRunFault::MemoryAccess:
      return "memory access outside the routine's blocks";
    case TRunFault::UnsupportedCode:
      return "unsupported code";
  }
  return "";
}

void TRunInterrupter::Stop() {
  stop_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) pthread_kill(thread_, InstallHandlers());
}

bool TRunInterrupter::BeginRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  thread_ = pthread_self();
  // Checked under the lock: a Stop() from now on signals this thread.
  return !stop_.load();
}

void TRunInterrupter::EndRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

TStopTimerThread::TStopTimerThread() : thread_([this] { Watch(); }) {}

TStopTimerThread::~TStopTimerThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TStopTimerThread::Arm(TRunInterrupter& Interrupter, std::chrono::milliseconds Timeout) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = &Interrupter;
    deadline_ = TClock::now() + Timeout;
    fired_ = false;
    // A thread that sleeps towards an earlier deadline finds the new one
    // when it wakes; waking it for every arming would cost a context switch
    // per run.
    wake = deadline_ < sleepsUntil_;
  }
  if (wake) wake_.notify_one();
}

bool TStopTimerThread::Disarm() {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = nullptr;
  return fired_.load();
}

void TStopTimerThread::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (armed_ != nullptr && TClock::now() >= deadline_) {
      fired_ = true;
      armed_->Stop();  // under the lock, so Disarm cannot return before it
      armed_ = nullptr;
      continue;
    }
    sleepsUntil_ = armed_ != nullptr ? deadline_ : TClock::time_point::max();
    if (armed_ != nullptr)
      wake_.wait_until(lock, sleepsUntil_);
    else
      wake_.wait(lock);
  }
}

namespace detail {

// The deadlines of every TStopTimer alive, and the thread that stops their
// interrupters when they pass. A timer's entry is removed under the lock, so
// the thread never stops an interrupter whose timer has gone.
class TStopWatcher {
 public:
  using TClock = std::chrono::steady_clock;

  // Never destroyed: a timer may still be alive on another thread while the
  // process exits, and the thread ends with the process.
  static TStopWatcher& Instance() {
    static TStopWatcher* const watcher = new TStopWatcher;
    return *watcher;
  }

  void Add(TStopTimer* Timer) {
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      timers_.push_back(Timer);
      // A thread that sleeps towards an earlier deadline finds this one
      // when it wakes.
      wake = Timer->deadline_ < sleepsUntil_;
    }
    if (wake) wake_.notify_one();
  }

  void Remove(TStopTimer* Timer) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(timers_, Timer);
  }

 private:
  TStopWatcher() : thread_([this] { Watch(); }) { thread_.detach(); }

  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const TClock::time_point now = TClock::now();
      sleepsUntil_ = TClock::time_point::max();
      for (auto it = timers_.begin(); it != timers_.end();) {
        if ((*it)->deadline_ <= now) {
          (*it)->fired_ = true;
          (*it)->interrupter_.Stop();
          it = timers_.erase(it);
        } else {
          sleepsUntil_ = std::min(sleepsUntil_, (*it)->deadline_);
          ++it;
        }
      }
      if (sleepsUntil_ == TClock::time_point::max())
        wake_.wait(lock);
      else
        wake_.wait_until(lock, sleepsUntil_);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<TStopTimer*> timers_;
  TClock::time_point sleepsUntil_ = TClock::time_point::max();
  std::thread thread_;  // last: starts once the members it reads exist
};

}  // namespace detail

TStopTimer::TStopTimer(TRunInterrupter& Interrupter, std::chrono::milliseconds Timeout)
    : interrupter_(Interrupter), deadline_(std::chrono::steady_clock::now() + Timeout) {
  detail::TStopWatcher::Instance().Add(this);
}

TStopTimer::~TStopTimer() { detail::TStopWatcher::Instance().Remove(this); }

#if defined(__x86_64__)

TGuardedResult GuardedRun(TCompile::TGetValue Routine, TRunInterrupter* Interrupter) {
  if (Routine == nullptr) return {0.0L, TRunFault::InvalidOperation};
  // The routine takes no argument; the call passes it a context it ignores.
  // (The cast goes through the generic function type, which matches any.)
  const auto body = reinterpret_cast<detail::TGuardedBody>(reinterpret_cast<void (*)()>(Routine));
  return detail::GuardedCall(body, nullptr, Interrupter);
}

// What a guarded call changes on this thread: the active run, the
// interrupter's run, the x87 and SSE control words. Saved when the call
// begins; Leave, the one way out, puts them back.
class detail::TGuardedCall {
 public:
  explicit TGuardedCall(TRunInterrupter* Interrupter)
      : interrupter_(Interrupter),
        outer_(tActiveRun),
        controlWord_(ReadControlWord()),
        sseControl_(ReadSseControl()) {
    tActiveRun = &Run;
  }
  TGuardedCall(const TGuardedCall&) = delete;
  TGuardedCall& operator=(const TGuardedCall&) = delete;

  // False when a stop was requested before the run.
  bool Begin() { return interrupter_ == nullptr || interrupter_->BeginRun(); }

  // Ends the call with Result. Reset: the run faulted or was jumped out
  // of, so the x87 unit is reset and the SSE control word, which a signal
  // handler's return may not bring back, is loaded again.
  TGuardedResult Leave(TGuardedResult Result, bool Reset) {
    tActiveRun = outer_;
    if (interrupter_ != nullptr) interrupter_->EndRun();
    if (Reset) ResetUnit();
    // A run that ends without a fault leaves none of the flags it unmasks
    // set; fninit cleared them after one that did.
    asm volatile("fldcw %0" : : "m"(controlWord_) : "memory");
    return Result;
  }

  // Resets the x87 unit and loads the caller's SSE control word again,
  // which a jump out of a signal handler does not bring back.
  void ResetUnit() {
    // Empties the register stack: nothing may be kept there across it.
    asm volatile("fninit"
                 :
                 :
                 : "memory", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    asm volatile("ldmxcsr %0" : : "m"(sseControl_) : "memory");
  }

  TActiveRun Run;

 private:
  TRunInterrupter* const interrupter_;
  TActiveRun* const outer_;
  const std::uint16_t controlWord_;
  const std::uint32_t sseControl_;
};

// The signal mask is not saved on the way in (that would take a system call
// per run): a jump back restores the one the handler found in its context,
// which is the caller's, since nothing in the run changes it.
TGuardedResult detail::GuardedCall(TGuardedBody Body, void* Context, TRunInterrupter* Interrupter) {
  InstallHandlers();
  detail::TGuardedCall call(Interrupter);
  if (!call.Begin()) return call.Leave({0.0L, TRunFault::Stopped}, false);
  if (sigsetjmp(call.Run.Jump, 0) != 0) {
    // Back from a signal handler, which left that signal blocked and ran
    // with the kernel's fresh floating-point state.
    pthread_sigmask(SIG_SETMASK, &call.Run.Mask, nullptr);
    return call.Leave({0.0L, call.Run.Fault}, true);
  }

  EnterRunControl(kRunControlWord);
  TFpuEnvironment environment{};
  call.Run.Armed = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // A Stop() since Begin may have signalled before the run was armed, and
  // that signal was ignored; its request was set before it was sent.
  if (Interrupter != nullptr && Interrupter->StopRequested()) {
    call.Run.Armed = 0;
    return call.Leave({0.0L, TRunFault::Stopped}, false);
  }
  long double value = quorvel_guarded_call(Body, Context, &environment);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  call.Run.Armed = 0;

  // A fault flagged by the last instruction, which no later instruction of
  // the body raised. The register stack is empty at every call, so the
  // result must be the only register in use.
  TRunFault fault = FaultOfStatus(environment.status);
  if (fault == TRunFault::None && RegistersInUse(environment.tags) != 1) fault = TRunFault::StackImbalance;
  if (fault != TRunFault::None) value = 0.0L;
  return call.Leave({value, fault}, fault != TRunFault::None);
}

// One guarded region for all points: the control word is loaded once, and a
// fault resumes the loop at the next point through the same jump buffer.
// The stack is checked by its top field, which a routine that leaves exactly
// its result moves down by one; a routine that moves it otherwise (the
// integral loop rotates it) is checked by its tags, the slow way.
void GuardedRunEach(TCompile::TGetValue Routine, PTCmxFloat Variable, const TCmxFloat* Points,
                    std::size_t Count, long double* Results, TRunFault* Faults,
                    TRunInterrupter* Interrupter) {
  auto endFrom = [&](std::size_t First, TRunFault Fault) {
    for (std::size_t i = First; i < Count; ++i) {
      Results[i] = 0.0L;
      Faults[i] = Fault;
    }
  };
  if (Count == 0) return;
  if (Routine == nullptr) return endFrom(0, TRunFault::InvalidOperation);
  InstallHandlers();
  detail::TGuardedCall call(Interrupter);
  if (!call.Begin()) {
    endFrom(0, TRunFault::Stopped);
    call.Leave({}, false);
    return;
  }
  volatile std::size_t next = 0;  // the point being run, kept across a jump back
  if (sigsetjmp(call.Run.Jump, 0) != 0) {
    if (call.Run.Fault == TRunFault::Stopped) {
      pthread_sigmask(SIG_SETMASK, &call.Run.Mask, nullptr);
      endFrom(next, TRunFault::Stopped);
      call.Leave({}, true);
      return;
    }
    // A fault at this point; the handler ran with the kernel's fresh
    // floating-point state, which the loop replaces with the run's.
    Results[next] = 0.0L;
    Faults[next] = call.Run.Fault;
    next = next + 1;
    call.ResetUnit();
  }
  EnterRunControl(kRunControlWord);
  int top = StackTop(ReadStatusWord());
  call.Run.Armed = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (Interrupter != nullptr && Interrupter->StopRequested()) {
    call.Run.Armed = 0;
    endFrom(next, TRunFault::Stopped);
    call.Leave({}, false);
    return;
  }
  for (std::size_t i = next; i < Count; i = next) {
    *Variable = Points[i];
    std::uint16_t status = 0;
    quorvel_guarded_point(Routine, &Results[i], &status);
    Faults[i] = TRunFault::None;
    if (StackTop(status) != ((top + 7) & 7)) {
      // FNSTENV masks every exception: the run's word comes back after it.
      TFpuEnvironment environment{};
      asm volatile("fnstenv %0\n\tfldcw %1" : "=m"(environment) : "m"(kRunControlWord) : "memory");
      top = StackTop(environment.status);
      if (RegistersInUse(environment.tags) != 0) {
        Results[i] = 0.0L;
        Faults[i] = TRunFault::StackImbalance;
        call.ResetUnit();
        asm volatile("fldcw %0" : : "m"(kRunControlWord) : "memory");
        top = StackTop(ReadStatusWord());
      }
    }
    next = i + 1;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  call.Run.Armed = 0;
  call.Leave({}, false);
}

#else  // no x87 unit: routine pointers cannot be called here

TGuardedResult GuardedRun(TCompile::TGetValue, TRunInterrupter*) {
  return {0.0L, TRunFault::InvalidOperation};
}

// A computation in long double (GuardedCompute) runs to its end; the
// floating-point flags it raised then say which fault would have ended it.
TGuardedResult detail::GuardedCall(TGuardedBody Body, void* Context, TRunInterrupter* Interrupter) {
  if (Interrupter != nullptr && Interrupter->StopRequested()) return {0.0L, TRunFault::Stopped};
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
  const long double value = Body(Context);
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  std::fesetexceptflag(&saved, FE_ALL_EXCEPT);
  const TRunFault fault = (raised & FE_INVALID) != 0     ? TRunFault::InvalidOperation
                          : (raised & FE_DIVBYZERO) != 0 ? TRunFault::DivisionByZero
                          : (raised & FE_OVERFLOW) != 0  ? TRunFault::Overflow
                                                         : TRunFault::None;
  return {fault == TRunFault::None ? value : 0.0L, fault};
}

void GuardedRunEach(TCompile::TGetValue, PTCmxFloat, const TCmxFloat*, std::size_t Count,
                    long double* Results, TRunFault* Faults, TRunInterrupter*) {
  for (std::size_t i = 0; i < Count; ++i) {
    Results[i] = 0.0L;
    Faults[i] = TRunFault::InvalidOperation;
  }
}

#endif  // __x86_64__

}  // namespace quorvel
