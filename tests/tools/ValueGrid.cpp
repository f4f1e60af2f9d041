// quorvel-valuegrid: the value of every expression of the code dump at a
// grid of points, run by the interpreter, as 80-bit register images; and the
// comparison of two such listings in units of the last place. Run on x86-64
// (where the interpreter computes with the processor's own x87 unit) and on
// another machine (where it computes with the software unit), the comparison
// measures how close the software arithmetic comes.
//
//   quorvel-valuegrid > values.txt
//   quorvel-valuegrid --compare reference.txt other.txt
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "quorvel/GuardedRun.h"
#include "quorvel/Interpreter.h"
#include "quorvel/TCompile.h"
#include "tools/CodeDumpTexts.h"

namespace {

using namespace quorvel::codedump;

constexpr double kPoints[] = {-2.5, -1.5, -0.75, 0.0, 0.3, 1.0, 2.0, 3.7};
constexpr const char* kNames[] = {"x", "y", "z", "a", "abc", "_t1"};

// Folding on and off: the constants the compiler folds, and the same
// operations run.
int PrintValues() {
  const std::vector<std::string> texts = Texts();
  quorvel::TRunInterrupter interrupter;
  quorvel::TStopTimerThread watch;
  for (std::size_t t = 0; t < texts.size(); ++t)
    for (const bool fold : {true, false}) {
      TCompile c;
      c.SetEnabledOptimizeConst(fold);
      c.SetText(texts[t], "", false);
      if (!c.Compile()) continue;
      c.SetRandomize(12345);
      const quorvel::TInterpretedRoutine routine(c);
      for (std::size_t p = 0; p < std::size(kPoints); ++p) {
        for (const char* name : kNames) c.SetParameter(name, kPoints[p]);
        interrupter.Reset();
        watch.Arm(interrupter, std::chrono::milliseconds(2000));
        const quorvel::TInterpretedResult r = routine.Run(&interrupter);
        watch.Disarm();
        std::printf("%zu %d %zu ", t, fold ? 1 : 0, p);
        if (r.Run.Ok())
          std::printf("%04X:%016" PRIX64 "\n", r.SignExponent, r.Mantissa);
        else
          std::printf("%s\n", std::string(quorvel::RunFaultName(r.Run.Fault)).c_str());
      }
    }
  return 0;
}

__extension__ typedef __int128 i128;

// Ordinal of a finite 80-bit value: neighbours differ by one.
bool Ordinal(const std::string& Text, i128& Out) {
  unsigned exponent = 0;
  unsigned long long mantissa = 0;
  if (std::sscanf(Text.c_str(), "%4X:%16llX", &exponent, &mantissa) != 2) return false;
  const unsigned biased = exponent & 0x7FFF;
  if (biased == 0x7FFF) return false;
  const i128 magnitude =
      (biased == 0 ? 0 : static_cast<i128>(biased - 1) << 63) + static_cast<i128>(mantissa);
  Out = (exponent & 0x8000) != 0 ? -magnitude : magnitude;
  return true;
}

std::map<std::string, std::string> Read(const char* Path) {
  std::map<std::string, std::string> values;
  std::ifstream in(Path);
  std::string a, b, c, value;
  while (in >> a >> b >> c) {
    std::getline(in, value);
    values[a + " " + b + " " + c] = value.substr(1);
  }
  return values;
}

int Compare(const char* ReferencePath, const char* OtherPath) {
  const auto reference = Read(ReferencePath);
  const auto other = Read(OtherPath);
  long same = 0, within = 0, differentKind = 0, missing = 0;
  i128 worst = 0;
  std::string worstAt;
  std::map<long, long> histogram;
  for (const auto& [key, value] : reference) {
    const auto it = other.find(key);
    if (it == other.end()) {
      ++missing;
      continue;
    }
    if (it->second == value) {
      ++same;
      continue;
    }
    i128 a = 0, b = 0;
    if (!Ordinal(value, a) || !Ordinal(it->second, b)) {
      ++differentKind;
      std::printf("differs: %s: %s against %s\n", key.c_str(), value.c_str(), it->second.c_str());
      continue;
    }
    const i128 ulps = a > b ? a - b : b - a;
    ++within;
    ++histogram[ulps > 1000 ? 1000 : static_cast<long>(ulps)];
    if (ulps > worst) {
      worst = ulps;
      worstAt = key + ": " + value + " against " + it->second;
    }
  }
  std::printf("%zu values: %ld identical, %ld differ in the last places, %ld differ otherwise, %ld missing\n",
              reference.size(), same, within, differentKind, missing);
  for (const auto& [ulps, count] : histogram) std::printf("  %ld ulp: %ld\n", ulps, count);
  if (worst > 0) std::printf("worst: %lld ulp at %s\n", static_cast<long long>(worst), worstAt.c_str());
  return differentKind == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--compare") == 0) return Compare(argv[2], argv[3]);
  if (argc == 1) return PrintValues();
  std::fputs("usage: quorvel-valuegrid [--compare REFERENCE OTHER]\n", stderr);
  return 2;
}
