// GoogleTest prints a TRunFault by its name rather than its number.
#pragma once

#include <ostream>

#include "quorvel/GuardedRun.h"

namespace quorvel {

inline void PrintTo(TRunFault Fault, std::ostream* Out) {
  *Out << (Fault == TRunFault::None ? "none" : RunFaultName(Fault));
}

}  // namespace quorvel
