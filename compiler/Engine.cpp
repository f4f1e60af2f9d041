/*
 * Picks which engine runs compiled routines, either the processor's own x87 unit (x86-64 only) or
 * the interpreter, and sends guarded runs to it. The choice is one process-wide atomic, set on
 * first use from QUORVEL_ENGINE when that names an engine that can run here, otherwise from the
 * platform default. ChooseRoutineEngine replaces it later. GuardedRun and GuardedRunEach read it
 * afresh at every call.
 */
#include "quorvel/Engine.h"

#include <atomic>
#include <cstdlib>

#include "quorvel/GuardedRun.h"
#include "quorvel/Interpreter.h"
#include "quorvel/LowMemory.h"

namespace quorvel {
namespace {

#if defined(__x86_64__)
constexpr TRoutineEngine kDefaultEngine = TRoutineEngine::Native;
#else
constexpr TRoutineEngine kDefaultEngine = TRoutineEngine::Interpreter;
#endif
// The engine until ChooseRoutineEngine: the default, or the one the
// environment variable QUORVEL_ENGINE names where that engine can run.
TRoutineEngine StartingEngine() {
  TRoutineEngine engine = kDefaultEngine;
  const char* named = std::getenv("QUORVEL_ENGINE");
  if (named != nullptr && RoutineEngineFromName(named, engine) &&
      (engine == TRoutineEngine::Interpreter || NativeEngineAvailable()))
    return engine;
  // Not `engine`: RoutineEngineFromName may have written Native into it on a machine where native
  // code cannot run, and an unknown name also lands here.
  return kDefaultEngine;
}

std::atomic<TRoutineEngine>& EngineState() {
  // A function-local static, so it is initialised once and thread-safely on the first call, and
  // the environment is read then; a later change to QUORVEL_ENGINE is never seen.
  static std::atomic<TRoutineEngine> engine{StartingEngine()};
  return engine;
}

}  // namespace

bool NativeEngineAvailable() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

TRoutineEngine RoutineEngine() { return EngineState().load(std::memory_order_relaxed); }

bool ChooseRoutineEngine(TRoutineEngine Engine) {
  if (Engine == TRoutineEngine::Native) {
    if (!NativeEngineAvailable()) return false;
    // Code memory set up for the interpreter has no executable pages.
    if (lowmem::CodeMemorySchemeChosen() &&
        lowmem::CodeMemoryScheme() == lowmem::TCodeMemoryScheme::kDataOnly)
      return false;
  }
  // Relaxed order: readers see the new engine on some later call, with no ordering against other
  // memory. Choosing Interpreter always succeeds.
  EngineState().store(Engine, std::memory_order_relaxed);
  return true;
}

std::string_view RoutineEngineName(TRoutineEngine Engine) {
  // Any value that is not Native gets the name "interpreter".
  return Engine == TRoutineEngine::Native ? "native" : "interpreter";
}

bool RoutineEngineFromName(std::string_view Name, TRoutineEngine& Engine) {
  // The match is exact and case-sensitive: "Native" or "NATIVE" names no engine.
  for (const TRoutineEngine candidate : {TRoutineEngine::Native, TRoutineEngine::Interpreter}) {
    if (Name == RoutineEngineName(candidate)) {
      Engine = candidate;
      return true;
    }
  }
  return false;
}

TGuardedResult GuardedRun(const TCompile& Compiled, TRunInterrupter* Interrupter) {
#if defined(__x86_64__)
  // A change of engine made on another thread while this run is going on takes effect from the
  // next call. On other platforms this branch is compiled out and every run is interpreted.
  if (RoutineEngine() == TRoutineEngine::Native) return GuardedRun(Compiled.GetValue, Interrupter);
#endif
  return InterpretedRun(Compiled, Interrupter);
}

void GuardedRunEach(const TCompile& Compiled, PTCmxFloat Variable, const TCmxFloat* Points, std::size_t Count,
                    long double* Results, TRunFault* Faults, TRunInterrupter* Interrupter) {
#if defined(__x86_64__)
  if (RoutineEngine() == TRoutineEngine::Native)
    return GuardedRunEach(Compiled.GetValue, Variable, Points, Count, Results, Faults, Interrupter);
#endif
  InterpretedRunEach(Compiled, Variable, Points, Count, Results, Faults, Interrupter);
}

}  // namespace quorvel
