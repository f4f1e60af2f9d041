#include <cstring>

#include "codegen/CodegenTestSupport.h"

// Calls the routine with clean flags and stores the x87 environment (control,
// status and tag word) right after it returns, then restores it unchanged.
asm(R"(
    .text
    .p2align 4
    .globl codegen_test_call_counted
    .type codegen_test_call_counted, @function
codegen_test_call_counted:
    push %rbx
    mov %rsi, %rbx
    fnclex
    call *%rdi
    fnstenv (%rbx)
    fldenv (%rbx)
    pop %rbx
    ret
    .size codegen_test_call_counted, .-codegen_test_call_counted
)");

namespace codegen_test {

TCountedRun RunCounted(TCompile::TGetValue Routine) {
  TCountedRun run;
  std::uint8_t environment[28] = {};
  const std::uint16_t saved = quorvel::EnterMaskedFpu();
  run.Value = codegen_test_call_counted(Routine, environment);
  std::uint16_t status = 0, tags = 0;
  std::memcpy(&status, environment + 4, 2);
  std::memcpy(&tags, environment + 8, 2);
  for (int r = 0; r < 8; ++r) run.Values += ((tags >> (2 * r)) & 3) != 3 ? 1 : 0;
  // The value returned above has been popped; anything else still there
  // would break the caller's x87 use.
  run.Faults = quorvel::LeaveMaskedFpu(saved);
  if (run.Values != 1) {
    run.Faults |= quorvel::kFpStackImbalance;
    asm volatile("fninit" : : : "memory");
    asm volatile("fldcw %0" : : "m"(saved) : "memory");
  }
  if (run.Faults != 0) run.Value = 0.0L;
  (void)status;
  return run;
}

}  // namespace codegen_test
