// Running a compiled routine with floating-point faults reported, not raised.
//
// The compiler never touches the x87 control word; its owners run each
// routine with every x87 exception masked (control word 0x037F: 64-bit
// mantissa, round to nearest), clear the status word before and read it
// after. An invalid operation, a division by zero or an overflow flagged
// there means the routine faulted; the x87 unit is then reset.
#pragma once

#include <cstdint>
#include <string>

#include "TCompile.h"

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
  unsigned Faults = 0;  // TFpFault bits
  bool Ok() const { return Faults == 0; }
};

// The control word the owners run routines under.
inline constexpr std::uint16_t kMaskedControlWord = 0x037F;

// Runs the routine under the masked control word and reports its faults.
// The caller's control word is restored afterwards.
TGuardedResult GuardedRun(TCompile::TGetValue Routine);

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
