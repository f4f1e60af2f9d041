// libFuzzer harness: arbitrary text, options, parameter lists and definitions
// through TCompile, and every routine that compiles run under the guarded run
// (faults trapped where they happen) with the memory functions confined to a
// small array. The interpreter runs each routine again from the same
// memory, and must give the same value (bit for bit), the same fault and
// the same array: any difference aborts.
//
// Input layout: byte 0 holds the option bits (128: IF short-circuits, as
// the calculator compiles it); the rest is split at NUL bytes
// into expression, parameter list, Define key, Define value, DefineConst key
// and DefineConst value (missing pieces are empty).
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quorvel/GuardedRun.h"
#include "quorvel/Interpreter.h"
#include "quorvel/TCompile.h"

namespace {

constexpr std::size_t kArrayCount = 64;

std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(static_cast<char>(data[i]));
    }
  }
  pieces.resize(std::max<std::size_t>(pieces.size(), 6));
  return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static PTCmxFloat array = AllocateBindable(kArrayCount);
  if (array == nullptr) return 0;
  const std::uint8_t options = data[0];
  const std::vector<std::string> piece = SplitAtNul(data + 1, size - 1);

  // The time limit covers the definitions, the compile and the run.
  quorvel::TRunInterrupter interrupter;
  quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(200));
  TCompile compiler;
  compiler.SetStopRequest(interrupter.StopFlag());
  compiler.SetEnabledNote(options & 1);
  compiler.SetEnabledOptimizeConst(options & 2);
  compiler.SetEnabledOptimizeDiv(options & 4);
  compiler.SetEnabledOptimizeStack(options & 8);
  compiler.SetEnabledShortCircuitIf(options & 128);
  compiler.RestrictMemoryAccess(array, kArrayCount);
  compiler.SetText(piece[0], piece[1], false);
  if (options & 16) compiler.SetExteriorArrayParameter("Arr", array);
  if (options & 32) compiler.Define(piece[2], piece[3]);
  if (options & 64) compiler.DefineConst(piece[4], piece[5]);
  const bool compiled = compiler.Compile();
  // A place is one of the text given to SetText, and only a failure has one.
  const int position = compiler.GetErrorPosition();
  if (position != -1 &&
      (position < 0 || static_cast<std::size_t>(position) >= piece[0].size() || compiler.GetErrorCode() <= 0))
    std::abort();
  if (compiled) {
    compiler.RefreshExeAddressCodeInPointer();
    const std::vector<double> before(array, array + kArrayCount);
    compiler.SetRandomize(1);
    const auto start = std::chrono::steady_clock::now();
    const quorvel::TGuardedResult native = quorvel::GuardedRun(compiler.GetValue, &interrupter);
    // A run the interpreter would take long for is not compared: the
    // fuzzer is after many inputs.
    if (native.Fault != quorvel::TRunFault::Stopped &&
        std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2)) {
      const std::vector<double> after(array, array + kArrayCount);
      std::copy(before.begin(), before.end(), array);
      compiler.SetRandomize(1);
      quorvel::TRunInterrupter second;
      quorvel::TStopTimer secondTimer(second, std::chrono::seconds(10));
      const quorvel::TGuardedResult interpreted = quorvel::InterpretedRun(compiler, &second);
      const bool sameArray = std::memcmp(after.data(), array, kArrayCount * sizeof(double)) == 0;
      if (interpreted.Fault != quorvel::TRunFault::Stopped &&
          (interpreted.Fault != native.Fault || std::memcmp(&interpreted.Value, &native.Value, 10) != 0 ||
           !sameArray))
        std::abort();
    }
  }
  return 0;
}
