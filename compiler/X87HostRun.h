// Many operations of the host unit (TArithmetic<THostUnit>) in a row, as
// an interpreted run makes them (x86-64 only).
//
// Clearing the x87 status word's flags costs more than most operations on
// some machines (a hundred nanoseconds under a hypervisor). While a
// THostRun lives on a thread, the thread's control word is the run's with
// every exception masked, and the host unit's operations do not clear the
// flags first: each reports every flag set since the run began, a superset
// of the ones it raised. A caller whose status word is sticky anyway loses
// nothing by that. The run begins with no flag set that Control unmasks,
// and ends with the caller's control word back and, where that word
// unmasks any exception, no flag set.
#pragma once

#include <cstdint>

namespace quorvel::x87 {

class THostRun {
 public:
  explicit THostRun(std::uint16_t Control);
  ~THostRun();
  THostRun(const THostRun&) = delete;
  THostRun& operator=(const THostRun&) = delete;
  // The run's control word changes (an fldcw of the routine).
  void Load(std::uint16_t Control);

 private:
  std::uint16_t saved_ = 0;
  bool outer_ = false;  // the thread's first, which ends the mode
};

}  // namespace quorvel::x87
