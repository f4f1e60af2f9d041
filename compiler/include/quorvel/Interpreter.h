// The interpreter: runs a compiled routine by executing its bytes one
// instruction at a time, as the processor would, on any machine.
//
// The routine is decoded once (DecodeInstruction, the one decoder); an
// instruction the decoder does not know, or a jump that lands anywhere but
// on one of the routine's instructions, ends the run with
// TRunFault::UnsupportedCode when it is reached, never with a guess. The x87
// state (eight registers with their tags, the stack top, the status and
// control words), the integer registers and flags the code uses and the
// machine stack it pushes to are the interpreter's own. Memory is the
// host's, at the same 32-bit addresses as for the native run, but every
// access is checked first against the blocks the routine may touch
// (TCompile::GetRoutineBlocks): anything else ends the run with
// TRunFault::MemoryAccess, so a routine run here can never read or write
// memory its object does not own or was not given.
//
// Each x87 operation is computed by the machine's own x87 unit on x86-64
// (results bit for bit those of the native run) and in software elsewhere.
// A run ends as the guarded native run ends (GuardedRun.h): at an exception
// the control word leaves unmasked, with the same TRunFault; at a stop
// request of its TRunInterrupter, checked at every jump back and every few
// thousand instructions; with StackImbalance when "ret" finds other than
// exactly one register in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quorvel/GuardedRun.h"
#include "quorvel/TCompile.h"

namespace quorvel {

// How an interpreted run ended, with the result as the 80-bit register
// image ("fstp tbyte"), which a long double of another width may not hold.
struct TInterpretedResult {
  TGuardedResult Run;
  std::uint64_t Mantissa = 0;  // 0 unless Run.Ok()
  std::uint16_t SignExponent = 0;
};

// A routine decoded for the interpreter, to be run many times. It reads the
// object's memory when it runs and holds a copy of its code: valid while
// the object lives and until its next SetText, Compile or
// RefreshExeAddressCodeInPointer.
class TInterpretedRoutine {
 public:
  // An object without a routine gives a routine whose runs end with an
  // invalid operation, as GuardedRun of a null routine does.
  explicit TInterpretedRoutine(const TCompile& Compiled);
  // Code that lies at Base, which may touch only Blocks: for code written
  // by hand (tests of single instructions).
  TInterpretedRoutine(std::span<const std::uint8_t> Code, std::uint32_t Base,
                      std::vector<TCompile::TRoutineBlock> Blocks);
  ~TInterpretedRoutine();
  TInterpretedRoutine(TInterpretedRoutine&&) noexcept;
  TInterpretedRoutine& operator=(TInterpretedRoutine&&) noexcept;

  // One run under the x87 control word Control (kRunControlWord for a
  // guarded run; a masked word runs it as a direct call would).
  TInterpretedResult Run(TRunInterrupter* Interrupter = nullptr,
                         std::uint16_t Control = kRunControlWord) const;

  struct TDecoded;  // the interpreter's own

 private:
  std::unique_ptr<const TDecoded> decoded_;
};

// GuardedRun and GuardedRunEach on the interpreter, whatever engine the
// process uses: what a second opinion on the native run calls.
TGuardedResult InterpretedRun(const TCompile& Compiled, TRunInterrupter* Interrupter = nullptr);
void InterpretedRunEach(const TCompile& Compiled, PTCmxFloat Variable, const TCmxFloat* Points,
                        std::size_t Count, long double* Results, TRunFault* Faults,
                        TRunInterrupter* Interrupter = nullptr);

// The routine run as a direct call of GetValue would run it: under the
// calling thread's control word (on machines without one, the default word
// with every exception masked), so a fault goes on as NaN or infinity. The
// value, or 0 when the run ends otherwise (an unmasked exception, a memory
// access outside its blocks).
long double InterpretedCall(const TCompile& Compiled);

}  // namespace quorvel
