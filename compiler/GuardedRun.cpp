#include "quorvel/GuardedRun.h"

#include <setjmp.h>
#include <signal.h>

namespace {

// The x87 environment as FNSTENV stores it in 32-bit format.
struct TFpuEnvironment {
  std::uint16_t control, unused1, status, unused2, tags, unused3;
  std::uint32_t instructionPointer, instructionSelector, operandPointer, operandSelector;
};
static_assert(sizeof(TFpuEnvironment) == 28);

// Calls the routine with a clean x87 status word and stores the environment
// as it stands right after the routine returned, before anything pops its
// result. Written out in assembly so that nothing is scheduled between the
// call and the store, and because the routine pushes onto the machine stack
// below the stack pointer. (FNSTENV also masks every exception, which the
// routine runs under anyway; the caller's control word is restored after.)
extern "C" long double quorvel_call_routine(TCompile::TGetValue routine, TFpuEnvironment* environment);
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
    fnstenv (%rbx)
    pop %rbx
    ret
    .size quorvel_call_routine, .-quorvel_call_routine
)");

// Registers in use: each has a two-bit tag, 11 meaning empty. Counting tags
// rather than comparing the stack-top field matters: a routine may leave the
// top field rotated (the integral loop's counter test pops one register more
// than it pushes per pass, onto registers that are already empty) while its
// stack holds exactly its result.
int RegistersInUse(std::uint16_t tags) {
  int used = 0;
  for (int i = 0; i < 8; ++i) used += ((tags >> (2 * i)) & 3) != 3;
  return used;
}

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
  TFpuEnvironment environment{};
  result.Value = quorvel_call_routine(Routine, &environment);
  if (Interrupter != nullptr) {
    tInRoutine = 0;
    std::lock_guard<std::mutex> lock(Interrupter->mutex_);
    Interrupter->running_ = false;
  }
  result.Faults = environment.status & kFpFaultMask;
  // The register stack is empty at every call, so the result must be the
  // only register in use.
  if (RegistersInUse(environment.tags) != 1) result.Faults |= kFpStackImbalance;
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
