#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quorvel/LowMemory.h"
#include "quorvel/TCompile.h"

using quorvel::lowmem::TLowBytes;

namespace {

struct TMapping {
  std::uintptr_t Start = 0, End = 0;
  std::string Permissions;  // "r-xp", "rw-p", ...
  std::string Line;
};

// The mappings of this process, from /proc/self/maps.
std::vector<TMapping> Mappings() {
  std::vector<TMapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    const auto dash = range.find('-');
    mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16), perms, line});
  }
  return mappings;
}

// The mapping holding address (an empty one when none does).
TMapping MappingOf(const void* address) {
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  for (const TMapping& mapping : Mappings())
    if (target >= mapping.Start && target < mapping.End) return mapping;
  return {};
}

// The permission field of the mapping holding address.
std::string MappingPermissions(const void* address) { return MappingOf(address).Permissions; }

// Runs the routine that starts at the first byte of an executable block.
long double RunBlock(const TLowBytes& code) {
  using Routine = long double (*)();
  return reinterpret_cast<Routine>(const_cast<std::uint8_t*>(code.ExecAddress()))();
}

// Every mapping of the process that is writable and executable at once.
std::vector<std::string> WritableAndExecutableMappings() {
  std::vector<std::string> found;
  for (const TMapping& mapping : Mappings())
    if (mapping.Permissions.find('w') != std::string::npos &&
        mapping.Permissions.find('x') != std::string::npos)
      found.push_back(mapping.Line);
  return found;
}

void Emit(TLowBytes& code, std::initializer_list<std::uint8_t> bytes) {
  ASSERT_TRUE(code.SetLength(bytes.size()));
  std::size_t i = 0;
  for (std::uint8_t b : bytes) code[i++] = b;
}

}  // namespace

TEST(LowMemory, BlocksLieBelowTwoGiB) {
  TLowBytes bytes;
  ASSERT_TRUE(bytes.SetLength(1024));
  EXPECT_TRUE(quorvel::lowmem::IsAddressable(bytes.ExecAddress(), bytes.Length()));
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(bytes.ExecAddress()) + bytes.Length(), std::uintptr_t{1} << 31);

  PTCmxFloat doubles = AllocateBindable(1000);
  ASSERT_NE(doubles, nullptr);
  EXPECT_TRUE(quorvel::lowmem::IsAddressable(doubles, 1000 * sizeof(double)));
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(doubles[i], 0.0) << i;
  FreeBindable(doubles);
}

TEST(LowMemory, BindableRefusesImpossibleSizes) {
  EXPECT_EQ(AllocateBindable(0), nullptr);
  EXPECT_EQ(AllocateBindable(std::size_t{1} << 40), nullptr);
  FreeBindable(nullptr);  // ignored
}

TEST(LowMemory, HandWrittenRoutineReturnsOne) {
  TLowBytes code;
  Emit(code, {0xD9, 0xE8, 0xC3});  // fld1; ret
  ASSERT_TRUE(code.MakeExecutable());
  EXPECT_EQ(RunBlock(code), 1.0L);
}

TEST(LowMemory, NeverWritableAndExecutableAtOnce) {
  TLowBytes code;
  Emit(code, {0xD9, 0xEE, 0xC3});  // fldz; ret
  EXPECT_EQ(MappingPermissions(code.WriteData()).substr(0, 3), "rw-");
  ASSERT_TRUE(code.MakeExecutable());
  EXPECT_EQ(MappingPermissions(code.ExecAddress()).substr(0, 3), "r-x");
  EXPECT_EQ(RunBlock(code), 0.0L);
  ASSERT_TRUE(code.MakeWritable());
  EXPECT_EQ(MappingPermissions(code.WriteData()).substr(0, 3), "rw-");
  code[0] = 0xD9;
  code[1] = 0xE8;  // fld1
  ASSERT_TRUE(code.MakeExecutable());
  EXPECT_EQ(MappingPermissions(code.ExecAddress()).substr(0, 3), "r-x");
  EXPECT_EQ(RunBlock(code), 1.0L);
}

TEST(LowMemory, GrowthKeepsContentsAndZeroFillsTheRest) {
  TLowBytes bytes;
  ASSERT_TRUE(bytes.SetLength(1024));
  for (std::size_t i = 0; i < 1024; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(bytes.MakeExecutable());  // growth must also work from read+execute
  for (std::size_t length : {2048u, 8192u, 65536u}) {
    ASSERT_TRUE(bytes.SetLength(length));
    EXPECT_FALSE(bytes.IsExecutable());
    EXPECT_TRUE(quorvel::lowmem::IsAddressable(bytes.ExecAddress(), length));
    for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 7)) << i;
    for (std::size_t i = 1024; i < length; ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
}

TEST(LowMemory, ReleasedBlocksAreReusedWithoutStaleProtection) {
  const void* first = nullptr;
  {
    TLowBytes code;
    Emit(code, {0xC3});
    ASSERT_TRUE(code.MakeExecutable());
    first = code.ExecAddress();
  }
  TLowBytes again;
  ASSERT_TRUE(again.SetLength(16));
  // Whether or not the pool handed back the same block, it must be writable.
  again[0] = 0x90;
  EXPECT_EQ(MappingPermissions(again.WriteData()).substr(0, 3), "rw-");
  (void)first;
}

// The states a compiled routine's block goes through, with many routines
// given back so that the pool makes pending blocks writable in runs.
TEST(LowMemory, CodeBlocksAreWritableOrExecutableNeverBoth) {
  TCompile reused;
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(reused.SetText("x*2+1", "x", true));
    ASSERT_EQ(MappingPermissions(reinterpret_cast<const void*>(reused.GetValue)).substr(0, 3), "r-x") << i;
    TCompile fresh;
    ASSERT_TRUE(fresh.SetText("3*4", "", true));
    ASSERT_EQ(fresh.GetValue(), 12.0L);
  }
  ASSERT_TRUE(reused.SetParameter("x", 5.0));
  EXPECT_EQ(reused.GetValue(), 11.0L);

  TLowBytes code(quorvel::lowmem::TBlockUse::kCode);
  ASSERT_TRUE(code.SetLength(64));
  EXPECT_EQ(MappingPermissions(code.WriteData()).substr(0, 3), "rw-");
  void* data = quorvel::lowmem::AllocateBlock(4096, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(MappingPermissions(data).substr(0, 3), "rw-");
  quorvel::lowmem::FreeBlock(data, 4096);
}

TEST(LowMemory, NoMappingOfTheProcessIsWritableAndExecutable) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos)
    GTEST_SKIP() << "valgrind keeps its own code in writable and executable mappings";
  std::vector<std::unique_ptr<TCompile>> live;
  for (int i = 0; i < 200; ++i) {
    live.push_back(std::make_unique<TCompile>());
    ASSERT_TRUE(live.back()->SetText("x-" + std::to_string(i), "x", true));
    if (i % 3 == 0) live.erase(live.begin());  // given back among live ones
  }
  EXPECT_EQ(WritableAndExecutableMappings(), std::vector<std::string>{});
}

bool DualMapped() {
  return quorvel::lowmem::CodeMemoryScheme() == quorvel::lowmem::TCodeMemoryScheme::kDualMapped;
}

// A compile, into a reused object or a fresh one, publishes its code without
// a system call when code memory is dual-mapped, recycling given-back blocks
// with one barrier for many; under the protection change it switches its
// code to read+execute and nothing else, and making given-back blocks
// writable again takes one call for a run of many.
TEST(LowMemory, ACompileChangesProtectionOnceOrNotAtAll) {
  constexpr std::size_t kCompiles = 640;
  const std::size_t perCompile = DualMapped() ? 0 : 1;
  TCompile reused;
  ASSERT_TRUE(reused.SetText("x+1", "x", true));
  for (const bool fresh : {false, true}) {
    const std::size_t changesBefore = quorvel::lowmem::ProtectionChanges();
    const std::size_t barriersBefore = quorvel::lowmem::CoreSerialisations();
    for (std::size_t i = 0; i < kCompiles; ++i) {
      if (fresh) {
        TCompile c;
        ASSERT_TRUE(c.SetText("x+1", "x", true));
      } else {
        ASSERT_TRUE(reused.SetText("x+1", "x", true));
      }
    }
    const std::size_t changes = quorvel::lowmem::ProtectionChanges() - changesBefore;
    const std::size_t barriers = quorvel::lowmem::CoreSerialisations() - barriersBefore;
    EXPECT_GE(changes, kCompiles * perCompile) << "fresh " << fresh;
    EXPECT_LE(changes, kCompiles * perCompile + kCompiles / 16) << "fresh " << fresh;
    EXPECT_LE(barriers, DualMapped() ? kCompiles / 16 : 0) << "fresh " << fresh;
  }
}

// QUORVEL_CODE_MEMORY=mprotect, which the suite sets for a second run of
// these tests, forces the protection change; without it this machine's
// kernel gives dual-mapped code memory.
TEST(LowMemory, TheCodeMemorySchemeIsTheOneAskedFor) {
  const char* forced = std::getenv("QUORVEL_CODE_MEMORY");
  const bool protect = forced != nullptr && std::string(forced) == "mprotect";
  EXPECT_EQ(DualMapped(), !protect) << quorvel::lowmem::CodeMemorySchemeName(
      quorvel::lowmem::CodeMemoryScheme());
  TCompile c;
  ASSERT_TRUE(c.SetText("2+3", "", true));
  const auto exec = reinterpret_cast<const void*>(c.GetValue);
  EXPECT_EQ(MappingPermissions(exec).substr(0, 3), "r-x");
  if (DualMapped()) {
    EXPECT_NE(MappingOf(exec).Line.find("memfd:quorvel-code"), std::string::npos) << MappingOf(exec).Line;
  }
}

// Routines written through one view and run through the other stay right
// while blocks are recycled again and again and another thread runs its own
// routines meanwhile; at no point is any mapping writable and executable.
TEST(LowMemory, RecycledCodeBlocksRunWhatWasWrittenLast) {
  std::atomic<bool> done{false};
  std::atomic<int> wrongOnOtherThread{0};
  std::thread other([&] {
    for (int i = 0; !done.load(); ++i) {
      TCompile c;
      const std::string text = std::to_string(i % 1000) + "+0.5";
      if (!c.SetText(text, "", true) || c.GetValue() != static_cast<long double>(i % 1000) + 0.5L)
        wrongOnOtherThread.fetch_add(1);
    }
  });
  TCompile reused;
  // Objects that live across many recycling rounds, with the value each gives.
  std::vector<std::pair<std::unique_ptr<TCompile>, long double>> held;
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(reused.SetText("x*" + std::to_string(i), "x", true));
    ASSERT_TRUE(reused.SetParameter("x", 2.0));
    ASSERT_EQ(reused.GetValue(), 2.0L * i) << i;
    if (i % 7 == 0) {
      held.emplace_back(std::make_unique<TCompile>(), i - 1);
      ASSERT_TRUE(held.back().first->SetText(std::to_string(i) + "-1", "", true));
    }
    if (held.size() > 20) held.erase(held.begin());
    if (i % 500 == 0) {
      EXPECT_EQ(WritableAndExecutableMappings(), std::vector<std::string>{}) << i;
    }
  }
  for (const auto& [c, value] : held) EXPECT_EQ(c->GetValue(), value);
  done = true;
  other.join();
  EXPECT_EQ(wrongOnOtherThread.load(), 0);
}

// Compiles on two threads at once share the pool.
TEST(LowMemory, ThreadsCompileSideBySide) {
  auto work = [](double factor, int* wrong) {
    for (int i = 0; i < 400; ++i) {
      TCompile compiler;
      const std::string text = std::to_string(i) + "*" + std::to_string(factor);
      if (!compiler.SetText(text, "", true) || compiler.GetValue() != static_cast<long double>(i * factor))
        ++*wrong;
    }
  };
  int wrongA = 0, wrongB = 0;
  std::thread a(work, 2.0, &wrongA), b(work, 3.0, &wrongB);
  a.join();
  b.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
}
