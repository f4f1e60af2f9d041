// Which engine runs compiled routines in this process.
//
// A routine's bytes are x87 and x86 instructions. Where the processor has
// an x87 unit (x86-64), it can run them itself: the native engine, the
// default there. Everywhere, the interpreter (Interpreter.h) can execute the
// same bytes instruction by instruction, with the same values and the same
// faults; it is the only engine where no x87 unit exists. The guarded runs
// that take a TCompile (GuardedRun.h) go to the engine chosen here, so a
// host that runs routines only through them works on either.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvel {

enum class TRoutineEngine : std::uint8_t { Native, Interpreter };

// True where the processor can run the routines itself (x86-64).
bool NativeEngineAvailable();

// The engine of this process: Native where available, until changed. The
// environment variable QUORVEL_ENGINE=interpreter makes the interpreter
// the engine from the start.
TRoutineEngine RoutineEngine();

// Makes Engine the engine of the process; false (nothing changes) when it
// cannot be: Native where there is no x87 unit, or once code memory was set
// up without executable pages because the interpreter was the engine when
// the first routine was compiled. Choose before compiling: a routine that is
// running while the engine changes finishes on the engine it began on.
bool ChooseRoutineEngine(TRoutineEngine Engine);

// "native" or "interpreter", as quorvel-cli --engine and the settings spell
// them.
std::string_view RoutineEngineName(TRoutineEngine Engine);
// The engine a name spells; false when it spells none.
bool RoutineEngineFromName(std::string_view Name, TRoutineEngine& Engine);

}  // namespace quorvel
