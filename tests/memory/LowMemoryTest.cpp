/*
 * These tests check blocks from quorvel::lowmem. They lie below 2 GiB, switch between writable and
 * read+execute but are never both, keep their contents and zero-fill when they grow, and come back
 * from the pool writable. The helpers read /proc/self/maps to find the permissions at an address,
 * and call hand-written x87 routines at a block's executable address. Later tests count protection
 * changes per compile and run compiles on two threads.
 */
#include <gtest/gtest.h>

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

// A mapping covers the half-open range [Start, End). Line keeps the whole text so that failures
// can print it.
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
  // Each line begins "start-end perms ...", with the addresses in hexadecimal.
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    const auto dash = range.find('-');
    // Base 16 parses the hexadecimal addresses on either side of the dash.
    mappings.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                        std::stoull(range.substr(dash + 1), nullptr, 16), perms, line});
  }
  return mappings;
}

// The permission field of the mapping holding address.
std::string MappingPermissions(const void* address) {
  const auto target = reinterpret_cast<std::uintptr_t>(address);
  // The first mapping whose range holds the address wins. An address that no mapping holds gives
  // "".
  for (const TMapping& mapping : Mappings())
    if (target >= mapping.Start && target < mapping.End) return mapping.Permissions;
  return "";
}

// Runs the routine that starts at the first byte of an executable block.
long double RunBlock(const TLowBytes& code) {
  using Routine = long double (*)();
  // The block is called as a function returning long double in st(0), which is where the fld ...
  // ret routines leave their value.
  return reinterpret_cast<Routine>(const_cast<std::uint8_t*>(code.ExecAddress()))();
}

// Every mapping of the process that is writable and executable at once.
std::vector<std::string> WritableAndExecutableMappings() {
  std::vector<std::string> found;
  // A mapping counts only when both the 'w' and the 'x' letters appear in its permissions.
  for (const TMapping& mapping : Mappings())
    if (mapping.Permissions.find('w') != std::string::npos &&
        mapping.Permissions.find('x') != std::string::npos)
      found.push_back(mapping.Line);
  return found;
}

void Emit(TLowBytes& code, std::initializer_list<std::uint8_t> bytes) {
  // SetLength sizes the block to exactly the byte count, and the bytes are then written from index
  // 0.
  ASSERT_TRUE(code.SetLength(bytes.size()));
  std::size_t i = 0;
  for (std::uint8_t b : bytes) code[i++] = b;
}

}  // namespace

TEST(LowMemory, BlocksLieBelowTwoGiB) {
  TLowBytes bytes;
  ASSERT_TRUE(bytes.SetLength(1024));
  EXPECT_TRUE(quorvel::lowmem::IsAddressable(bytes.ExecAddress(), bytes.Length()));
  // 1 << 31 is 2147483648, or 2 GiB. The block's end, not just its start, must lie below it.
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(bytes.ExecAddress()) + bytes.Length(), std::uintptr_t{1} << 31);

  PTCmxFloat doubles = AllocateBindable(1000);
  ASSERT_NE(doubles, nullptr);
  // AllocateBindable counts doubles, so 1000 × 8 = 8000 bytes must be addressable, and every one
  // of the doubles starts at zero.
  EXPECT_TRUE(quorvel::lowmem::IsAddressable(doubles, 1000 * sizeof(double)));
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(doubles[i], 0.0) << i;
  FreeBindable(doubles);
}

TEST(LowMemory, BindableRefusesImpossibleSizes) {
  // Both a zero count and 2^40 doubles, which is 8 TiB, give nullptr.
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
  // substr(0,3) drops the private/shared letter, so only r, w and x are compared.
  EXPECT_EQ(MappingPermissions(code.WriteData()).substr(0, 3), "rw-");
  ASSERT_TRUE(code.MakeExecutable());
  EXPECT_EQ(MappingPermissions(code.ExecAddress()).substr(0, 3), "r-x");
  EXPECT_EQ(RunBlock(code), 0.0L);
  // After switching back to writable, rewriting the first two bytes turns the routine into one
  // that returns 1.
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
  // Since the block is executable before it grows, each growth at 680 must leave it writable
  // instead.
  ASSERT_TRUE(bytes.MakeExecutable());  // growth must also work from read+execute
  for (std::size_t length : {2048u, 8192u, 65536u}) {
    ASSERT_TRUE(bytes.SetLength(length));
    EXPECT_FALSE(bytes.IsExecutable());
    EXPECT_TRUE(quorvel::lowmem::IsAddressable(bytes.ExecAddress(), length));
    for (std::size_t i = 0; i < 1024; ++i) ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 7)) << i;
    // At each larger length, every byte past the original 1024 reads zero.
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
  // Each pass recompiles reused, and also compiles a fresh object that is destroyed at the end of
  // the pass. That hands a block back to the pool 300 times.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(reused.SetText("x*2+1", "x", true));
    // GetValue is the compiled routine's own address, so its mapping's permissions can be looked
    // up.
    ASSERT_EQ(MappingPermissions(reinterpret_cast<const void*>(reused.GetValue)).substr(0, 3), "r-x") << i;
    TCompile fresh;
    ASSERT_TRUE(fresh.SetText("3*4", "", true));
    ASSERT_EQ(fresh.GetValue(), 12.0L);
  }
  ASSERT_TRUE(reused.SetParameter("x", 5.0));
  // With x = 5, x*2+1 gives 11.
  EXPECT_EQ(reused.GetValue(), 11.0L);

  // A kCode block, like a plain data block from AllocateBlock(4096, false), starts out writable.
  TLowBytes code(quorvel::lowmem::TBlockUse::kCode);
  ASSERT_TRUE(code.SetLength(64));
  EXPECT_EQ(MappingPermissions(code.WriteData()).substr(0, 3), "rw-");
  void* data = quorvel::lowmem::AllocateBlock(4096, false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(MappingPermissions(data).substr(0, 3), "rw-");
  // FreeBlock is given the same 4096 bytes that were allocated.
  quorvel::lowmem::FreeBlock(data, 4096);
}

TEST(LowMemory, NoMappingOfTheProcessIsWritableAndExecutable) {
  const char* preload = std::getenv("LD_PRELOAD");
  // The test is skipped when vgpreload appears in LD_PRELOAD.
  if (preload != nullptr && std::string(preload).find("vgpreload") != std::string::npos)
    GTEST_SKIP() << "valgrind keeps its own code in writable and executable mappings";
  std::vector<std::unique_ptr<TCompile>> live;
  for (int i = 0; i < 200; ++i) {
    live.push_back(std::make_unique<TCompile>());
    ASSERT_TRUE(live.back()->SetText("x-" + std::to_string(i), "x", true));
    // On i = 0, 3, 6 and so on, the oldest live compiler is erased, so its block returns to the
    // pool while others are still in use.
    if (i % 3 == 0) live.erase(live.begin());  // given back among live ones
  }
  // Comparing against an empty vector makes a failure print every offending mapping line in full.
  EXPECT_EQ(WritableAndExecutableMappings(), std::vector<std::string>{});
}

// A compile, into a reused object or a fresh one, switches its code to
// read+execute and nothing else; making given-back blocks writable again
// takes one call for a run of many.
TEST(LowMemory, ACompileChangesProtectionOnce) {
  constexpr std::size_t kCompiles = 640;
  TCompile reused;
  ASSERT_TRUE(reused.SetText("x+1", "x", true));
  // The counter is read after the first compile, so only the 640 repeats are counted.
  std::size_t before = quorvel::lowmem::ProtectionChanges();
  for (std::size_t i = 0; i < kCompiles; ++i) ASSERT_TRUE(reused.SetText("x+1", "x", true));
  std::size_t changes = quorvel::lowmem::ProtectionChanges() - before;
  // There is at least one change per compile, and at most 640 / 16 = 40 extra changes for making
  // given-back blocks writable again.
  EXPECT_GE(changes, kCompiles);
  EXPECT_LE(changes, kCompiles + kCompiles / 16);

  before = quorvel::lowmem::ProtectionChanges();
  for (std::size_t i = 0; i < kCompiles; ++i) {
    TCompile fresh;
    ASSERT_TRUE(fresh.SetText("x+1", "x", true));
  }
  changes = quorvel::lowmem::ProtectionChanges() - before;
  EXPECT_GE(changes, kCompiles);
  EXPECT_LE(changes, kCompiles + kCompiles / 16);
}

// Compiles on two threads at once share the pool.
TEST(LowMemory, ThreadsCompileSideBySide) {
  // Each thread compiles 400 texts such as "7*2.000000", since std::to_string gives a double six
  // decimals. Each result is checked against i times factor.
  auto work = [](double factor, int* wrong) {
    for (int i = 0; i < 400; ++i) {
      TCompile compiler;
      const std::string text = std::to_string(i) + "*" + std::to_string(factor);
      // A failed compile and a wrong value both count as one wrong.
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
