// A process whose engine is the interpreter from the start (run with
// QUORVEL_ENGINE=interpreter): its code memory never becomes executable,
// the processor cannot be chosen later, and routines still run everywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RunFaultPrinter.h"
#include "quorvel/Engine.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/LowMemory.h"
#include "quorvel/TCompile.h"

using quorvel::TRoutineEngine;
using quorvel::lowmem::TCodeMemoryScheme;

namespace {

// The permissions ("r-xp") of the mapping that holds Address.
std::string MappingPermissions(const void* Address) {
  // Each line of /proc/self/maps is read as start address, end address and a four-character
  // permission field, and the first range that holds Address decides the result.
  const auto at = reinterpret_cast<std::uintptr_t>(Address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::uintptr_t first = 0, last = 0;
    char permissions[5] = {};
    // Lines that do not yield all three fields are skipped, and the range is half-open, so an
    // address equal to a mapping's end belongs to the next mapping.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &first, &last, permissions) == 3 && at >= first && at < last)
      return permissions;
  }
  // An address in no mapping gives an empty string, and its first three characters can never equal
  // "r--".
  return "";
}

// Every executable mapping below 2 GiB.
std::string LowExecutableMappings() {
  std::ifstream maps("/proc/self/maps");
  std::string line, found;
  while (std::getline(maps, line)) {
    std::uintptr_t first = 0, last = 0;
    char permissions[5] = {};
    // A mapping counts when its start lies below kAddressLimit, even if its end passes it; the
    // third permission character is 'x' only for executable mappings.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &first, &last, permissions) == 3 &&
        first < quorvel::lowmem::kAddressLimit && permissions[2] == 'x')
      found += line + "\n";
  }
  // Empty when no low mapping is executable, which is the result the test requires.
  return found;
}

}  // namespace

TEST(DataOnly, RoutinesRunWithoutExecutableMemory) {
  // The test asserts the environment instead of checking whichever engine the process happens to
  // run; an unset variable makes getenv return null, which ASSERT_STREQ treats as unequal.
  ASSERT_STREQ(std::getenv("QUORVEL_ENGINE"), "interpreter");
  ASSERT_EQ(quorvel::RoutineEngine(), TRoutineEngine::Interpreter);
  PTCmxFloat x = AllocateBindable(1);
  TCompile c;
  ASSERT_TRUE(c.SetText("FF(0,x,t,t*t)+IF(x>1,1,0)", "", false));
  ASSERT_TRUE(c.SetExteriorParameter("x", x));
  ASSERT_TRUE(c.RestrictMemoryAccess(x, 1));
  ASSERT_TRUE(c.Compile());
  // Checked after Compile, once a routine has been placed in code memory.
  EXPECT_EQ(quorvel::lowmem::CodeMemoryScheme(), TCodeMemoryScheme::kDataOnly);
  EXPECT_EQ(quorvel::lowmem::CodeMemorySchemeName(TCodeMemoryScheme::kDataOnly), "data only");
  // c.GetValue is the routine's address; a read-only mapping there shows the code is held as plain
  // data.
  EXPECT_EQ(MappingPermissions(reinterpret_cast<const void*>(c.GetValue)).substr(0, 3), "r--")
      << "a published routine is read-only";
  EXPECT_EQ(LowExecutableMappings(), "");
  // Under this scheme the native engine cannot be chosen, and the failed choice leaves the engine
  // unchanged.
  EXPECT_FALSE(quorvel::ChooseRoutineEngine(TRoutineEngine::Native));
  EXPECT_EQ(quorvel::RoutineEngine(), TRoutineEngine::Interpreter);

  *x = 3;
  // At x = 3 the integral of t*t from 0 to 3 is 9 and IF(3>1,1,0) adds 1, giving 10.
  const quorvel::TGuardedResult run = quorvel::GuardedRun(c);
  ASSERT_TRUE(run.Ok()) << quorvel::RunFaultName(run.Fault);
  EXPECT_NEAR(static_cast<double>(run.Value), 10.0, 1e-4);
  // GetFunctionValue goes through the same engine and must give the identical value.
  EXPECT_EQ(c.GetFunctionValue(nullptr), run.Value);
  const double points[] = {-1, 2};
  long double values[2];
  quorvel::TRunFault faults[2];
  // Each point is stored into x before its run: at -1 the integral is -1/3 with no fault, and at 2
  // it is 8/3, plus 1 from the IF.
  quorvel::GuardedRunEach(c, x, points, 2, values, faults);
  EXPECT_EQ(faults[0], quorvel::TRunFault::None);
  EXPECT_NEAR(static_cast<double>(values[1]), 8.0 / 3 + 1, 1e-4);
  // A constant definition runs its text too.
  TCompile defined;
  ASSERT_TRUE(defined.SetText("k*2", "", false));
  ASSERT_TRUE(defined.DefineConst("k", "sqrt(16)"));
  ASSERT_TRUE(defined.Compile());
  // k is sqrt(16) = 4, so k*2 gives exactly 8.
  EXPECT_EQ(quorvel::GuardedRun(defined).Value, 8.0L);
  FreeBindable(x);
}
