#include "GuardedRun.h"

#include <setjmp.h>
#include <signal.h>

namespace {

// Calls the routine with a clean x87 status word and stores the status word
// as it stands right after the routine returned, before anything pops its
// result. Written out in assembly so that nothing is scheduled between the
// call and the status read, and because the routine pushes onto the machine
// stack below the stack pointer.
extern "C" long double quorvel_call_routine(TCompile::TGetValue routine, std::uint16_t* status);
asm(R"(
    .text
    .p2align 4
    .globl quorvel_call_routine
    .type quorvel_call_routine, @function
quorvel_call_routine:
    push %rbx
    mov %rsi, %rbx
    fnclex
    call *%rdi
    fnstsw (%rbx)
    pop %rbx
    ret
    .size quorvel_call_routine, .-quorvel_call_routine
)");

constexpr std::uint16_t kTopMask = 0x3800;
constexpr int kTopShift = 11;

// Where the stop signal jumps to, for the routine running on this thread.
thread_local sigjmp_buf* tStopJump = nullptr;
thread_local volatile sig_atomic_t tInRoutine = 0;

void OnStopSignal(int) {
  if (tInRoutine != 0) {
    tInRoutine = 0;
    siglongjmp(*tStopJump, 1);
  }
}

int StopSignal() {
  static const int signal = [] {
    const int number = SIGRTMIN + 3;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
    return number;
  }();
  return signal;
}

}  // namespace

namespace quorvel {

std::uint16_t EnterMaskedFpu() {
  std::uint16_t saved = 0;
  asm volatile("fnstcw %0" : "=m"(saved));
  const std::uint16_t masked = kMaskedControlWord;
  asm volatile("fnclex\n\tfldcw %0" : : "m"(masked) : "memory");
  return saved;
}

unsigned LeaveMaskedFpu(std::uint16_t SavedWord) {
  std::uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status) : : "memory");
  const unsigned faults = status & kFpFaultMask;
  if (faults != 0) asm volatile("fninit" : : : "memory");
  asm volatile("fnclex\n\tfldcw %0" : : "m"(SavedWord) : "memory");
  return faults;
}

void TRunInterrupter::Stop() {
  stop_.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) pthread_kill(thread_, StopSignal());
}

TStopTimer::TStopTimer(TRunInterrupter& Interrupter, std::chrono::milliseconds Timeout)
    : thread_([this, &Interrupter, Timeout] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!wake_.wait_for(lock, Timeout, [this] { return cancelled_; })) {
          fired_.store(true);
          Interrupter.Stop();
        }
      }) {}

TStopTimer::~TStopTimer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

TGuardedResult GuardedRun(TCompile::TGetValue Routine, TRunInterrupter* Interrupter) {
  TGuardedResult result;
  if (Routine == nullptr) {
    result.Faults = kFpInvalid;
    return result;
  }
  const std::uint16_t saved = EnterMaskedFpu();
  std::uint16_t entryStatus = 0;
  asm volatile("fnstsw %0" : "=m"(entryStatus) : : "memory");
  sigjmp_buf stopJump;
  if (Interrupter != nullptr) {
    StopSignal();  // installs the handler before anyone can send the signal
    {
      std::lock_guard<std::mutex> lock(Interrupter->mutex_);
      Interrupter->running_ = true;
      Interrupter->thread_ = pthread_self();
    }
    if (sigsetjmp(stopJump, 1) != 0) {
      // Back from the stop signal: the routine was abandoned midway.
      {
        std::lock_guard<std::mutex> lock(Interrupter->mutex_);
        Interrupter->running_ = false;
      }
      asm volatile("fninit" : : : "memory");
      asm volatile("fnclex\n\tfldcw %0" : : "m"(saved) : "memory");
      TGuardedResult stopped;
      stopped.Stopped = true;
      return stopped;
    }
    tStopJump = &stopJump;
    if (Interrupter->StopRequested()) {
      std::lock_guard<std::mutex> lock(Interrupter->mutex_);
      Interrupter->running_ = false;
      asm volatile("fnclex\n\tfldcw %0" : : "m"(saved) : "memory");
      result.Stopped = true;
      return result;
    }
    tInRoutine = 1;
  }
  std::uint16_t status = 0;
  result.Value = quorvel_call_routine(Routine, &status);
  if (Interrupter != nullptr) {
    tInRoutine = 0;
    std::lock_guard<std::mutex> lock(Interrupter->mutex_);
    Interrupter->running_ = false;
  }
  result.Faults = status & kFpFaultMask;
  // One value more on the register stack moves TOP down by one.
  const int entryTop = (entryStatus & kTopMask) >> kTopShift;
  const int exitTop = (status & kTopMask) >> kTopShift;
  if (exitTop != ((entryTop + 7) & 7)) result.Faults |= kFpStackImbalance;
  if (result.Faults != 0) {
    asm volatile("fninit" : : : "memory");
    result.Value = 0.0L;
  }
  asm volatile("fnclex\n\tfldcw %0" : : "m"(saved) : "memory");
  return result;
}

std::string DescribeFaults(unsigned Faults) {
  std::string text;
  auto add = [&text](const char* part) {
    if (!text.empty()) text += ", ";
    text += part;
  };
  if (Faults & kFpInvalid) add("invalid operation");
  if (Faults & kFpDivideByZero) add("division by zero");
  if (Faults & kFpOverflow) add("overflow");
  if (Faults & kFpStackImbalance) add("x87 stack imbalance");
  return text;
}

}  // namespace quorvel
