// The compiler object: construction, the per-expression reset and the small
// public operations that read or write the object's own state.
#include <time.h>

#include <atomic>
#include <cstring>
#include <new>

#include "quorvel/Engine.h"
#include "quorvel/Interpreter.h"
#include "quorvel/TCompile.h"

namespace {

constexpr double kVersion = 1.43;
constexpr std::uint64_t kSeedLowMask = 0xFFFFFFFFull;

// Blank text: empty, or only NUL, LF, CR, space and '#'.
bool IsBlankExpression(const std::string& Value) {
  for (char c : Value)
    if (c != '\0' && c != '\n' && c != '\r' && c != ' ' && c != '#') return false;
  return true;
}

void StoreSeedLow(std::uint64_t* Seed, std::uint32_t Low) {
  if (Seed != nullptr) *Seed = (*Seed & ~kSeedLowMask) | Low;
}

}  // namespace

TCompile::TCompile() {
  InitFunctionList();
  // The scratch area, the operand stack and the seed are addressed by the
  // routine with 32-bit immediates, so they share one low block. Without it
  // the object stays inert: every operation reports failure (kErrorUnknown).
  try {
    // The routine writes the scratch area and the stack before it reads
    // them, so only the seed needs a value.
    if (LowAreas.SetLengthUninitialised(kTempDataBytes + kStackBytes + sizeof(std::uint64_t))) {
      ExeAddressTempData = LowAreas.WriteData();  // a data block: also where the routine finds it
      ExeAddressStack = ExeAddressTempData + kTempDataBytes;
      RndSeed = reinterpret_cast<std::uint64_t*>(ExeAddressStack + kStackBytes);
      *RndSeed = 0;
    }
  } catch (...) {
  }
  if (RndSeed == nullptr) ErrorCode = kErrorUnknown;
}

TCompile::~TCompile() = default;

void TCompile::InitCompileData() {
  ErrorCode = kErrorNone;
  FFunctionPlistCount = 0;
  T_SYS_FF_ConstN = 0;
  // The last routine's block goes back to the pool as it is: switching it
  // back to writable would be a second protection change per compile.
  if (!ExeAddressCode.Renew()) throw std::bad_alloc();
  ResetRoutine();
  quorvel::ResetArray(ExeAddressCode);
  quorvel::ResetArray(ParameterList);
  PParameterList = 0;
  ForgetParameterIndex();
  quorvel::ResetArray(ExeParameter);
  PExeParameter = 0;
  quorvel::ResetArray(ExeAddressList);
  quorvel::ResetArray(ExeAddressPMList);
  quorvel::ResetArray(FunctionStack);
  quorvel::ResetArray(T_PTrueNowList);
}

bool TCompile::SetText(const std::string& Value, const std::string& ParameterListText, bool IfCompile) {
  ErrorSite = TErrorSite();
  ErrorPosition = -1;
  TextOrigins.clear();
  if (RndSeed == nullptr) {
    ErrorCode = kErrorUnknown;
    return false;
  }
  try {
    InitCompileData();
    if (!ParseParameterList(ParameterListText)) {
      ErrorCode = kErrorNone;
      return false;
    }
    FExeText = IsBlankExpression(Value) ? std::string("0.0") : Value;
    return IfCompile ? Compile() : true;
  } catch (...) {
    return false;
  }
}

void TCompile::SetFunctionParameter(const TCmxFloat* Values) {
  if (Values == nullptr) return;
  try {
    for (int k = 0; k < FFunctionPlistCount && k < PParameterList; ++k)
      std::memcpy(ParameterList[static_cast<std::size_t>(k)].CAddress, Values + k, sizeof(TCmxFloat));
  } catch (...) {
  }
}

long double TCompile::GetFunctionValue(const TCmxFloat* Values) {
  SetFunctionParameter(Values);
  // A routine that was never published cannot be run; 0 is the empty answer.
  if (GetValue == nullptr || RndSeed == nullptr) return 0.0L;
  if (quorvel::RoutineEngine() == quorvel::TRoutineEngine::Interpreter)
    return quorvel::InterpretedCall(*this);
  return GetValue();
}

std::string TCompile::GetText() const { return FExeText; }

double TCompile::GetVersion() { return kVersion; }

int TCompile::GetFunctionPlistCount() { return FFunctionPlistCount; }

int TCompile::GetParameterCount() { return PParameterList; }

std::string TCompile::GetError() { return GetErrorGB(ErrorCode); }

int TCompile::GetErrorCode() { return ErrorCode; }

// Seeds from the clock in nanoseconds mixed with a count of the calls, so
// that two evaluations in the same clock tick (a batch, a paste) do not
// repeat one sequence. The seed handed out last, by any object of the
// process, is never handed out again next.
void TCompile::SetRandomize() {
  static std::atomic<std::uint64_t> calls{0};
  static std::atomic<std::uint32_t> last{0};
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t mixed =
      static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
  mixed += calls.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ull;
  // The finaliser of splitmix64: every bit of the input moves the seed.
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
  mixed ^= mixed >> 31;
  auto seed = static_cast<std::uint32_t>(mixed);
  // Thirty-two bits may still repeat the seed before: never twice in a row.
  if (last.exchange(seed, std::memory_order_relaxed) == seed) last.store(++seed, std::memory_order_relaxed);
  StoreSeedLow(RndSeed, seed);
}

void TCompile::SetRandomize(int RandomSeed) { StoreSeedLow(RndSeed, static_cast<std::uint32_t>(RandomSeed)); }
