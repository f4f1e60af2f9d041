// Memory that generated routines can address with 32-bit absolute addresses.
//
// The code templates of TCompile are 32-bit x86 code run unchanged in long
// mode: every address they hold is a zero-extended imm32, so everything a
// routine touches lives below 2 GiB. Blocks come from mmap(MAP_32BIT) and are
// recycled through a process-wide pool, so that creating and releasing a
// compiler object costs no system call once the pool is warm.
//
// No page is ever writable and executable at once, at any address. Code
// blocks (TBlockUse::kCode) are made executable in one of two ways, chosen
// once per process (CodeMemoryScheme):
//  - dual-mapped: each code arena is one memory file mapped twice, read+
//    execute below 2 GiB, where routines run, and read+write at an address
//    only the pool knows, where the compiler writes. Publishing a routine
//    makes no system call. A block that held a routine is handed out again
//    only after every thread of the process has serialised its instruction
//    stream (one membarrier for all the blocks recycled at once), so that no
//    thread runs stale instructions from it.
//  - protection change, where the kernel or its security policy refuses
//    executable memory files: the pool hands out writable blocks only, and
//    a compile costs one mprotect, the switch to read+execute; a block given
//    back while executable waits until it can be made writable together with
//    its neighbours.
//  - data only, where the interpreter (Engine.h) was the engine when code
//    memory was first used: no page is ever executable; a published routine
//    is made read-only, for the interpreter to read.
// Data blocks are always single mappings, switched by mprotect if at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvel::lowmem {

// The highest address (exclusive) a 4-byte slot of a routine can reach.
inline constexpr std::uintptr_t kAddressLimit = std::uintptr_t{1} << 31;

// True when [address, address + bytes) lies wholly below kAddressLimit.
bool IsAddressable(const void* address, std::size_t bytes);

// A page-granular block below 2 GiB, readable and writable, or nullptr when
// none can be had. Contents are unspecified unless `zeroed` is set.
void* AllocateBlock(std::size_t bytes, bool zeroed);
// Returns a block from AllocateBlock (or TLowBytes) to the pool.
void FreeBlock(void* block, std::size_t bytes);

// The mprotect calls made so far by the pool and every TLowBytes, for tests
// and benchmarks that count what a compile costs.
std::size_t ProtectionChanges();

// The membarrier calls (sync-core) made so far to recycle code blocks.
std::size_t CoreSerialisations();

enum class TCodeMemoryScheme { kDualMapped, kProtectionChange, kDataOnly };
// The scheme of this process, chosen at the first call: data only when the
// interpreter is the engine then; else dual-mapped where the kernel gives
// executable memory files and core-serialising barriers, else the
// protection change. The environment variable QUORVEL_CODE_MEMORY=mprotect
// forces the protection change.
TCodeMemoryScheme CodeMemoryScheme();
// Whether CodeMemoryScheme has chosen already (without choosing).
bool CodeMemorySchemeChosen();
// "dual-mapped", "mprotect" or "data only", for version texts and benchmark
// headers.
std::string_view CodeMemorySchemeName(TCodeMemoryScheme Scheme);

// What a TLowBytes holds. Code blocks come from blocks of their own, so that
// those that owners give back after running them lie side by side.
enum class TBlockUse { kData, kCode };

// A growable byte array below 2 GiB. Growing moves the bytes to a new block
// (callers re-derive addresses afterwards, which is what the fixup pass of
// the compiler is for). The array can be switched to read+execute; it is
// never writable and executable at the same time.
//
// The bytes have two addresses: WriteData, where the owner writes and reads
// them, and ExecAddress, where a routine finds them when it runs (the
// address it is entered at, and every address that code holds of itself or
// of this block). They differ for code blocks of the dual-mapped scheme;
// for data blocks (TBlockUse::kData), and under the protection change, they
// are the same address.
class TLowBytes {
 public:
  TLowBytes() = default;
  explicit TLowBytes(TBlockUse use) : use_(use) {}
  ~TLowBytes();
  TLowBytes(const TLowBytes&) = delete;
  TLowBytes& operator=(const TLowBytes&) = delete;

  // Sets the logical length, keeping the first min(old, new) bytes; bytes
  // beyond the old length are zero. Returns false (and changes nothing) when
  // no memory can be had.
  bool SetLength(std::size_t length);
  // As SetLength, but bytes beyond the old length are left as they are
  // (possibly another owner's old contents): for storage the owner fully
  // writes before reading, where zeroing would be wasted work.
  bool SetLengthUninitialised(std::size_t length);
  std::size_t Length() const { return length_; }

  // nullptr while the array has no storage. Both change when the array
  // grows or is renewed.
  std::uint8_t* WriteData() { return data_; }
  const std::uint8_t* WriteData() const { return data_; }
  const std::uint8_t* ExecAddress() const { return exec_; }
  // Byte i at WriteData.
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }

  // Publishing and taking back for writing: protection switches, cheap
  // no-ops when already in that state; for a dual-mapped code block, no
  // system call at all (the owner must not write while a routine of the
  // block runs).
  bool MakeExecutable();
  bool MakeWritable();
  // Makes the array writable without keeping its bytes, which become
  // unspecified; the length stays. An executable block is not switched back
  // but given to the pool for a writable one: no protection change.
  bool Renew();
  bool IsExecutable() const { return executable_; }

  // Releases the storage (length 0).
  void Release();

 private:
  bool Resize(std::size_t length, bool zeroFill);

  bool DualMapped() const;

  std::uint8_t* data_ = nullptr;
  std::uint8_t* exec_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // bytes of the mapping, a whole number of pages
  bool executable_ = false;
  // The block has been executable since it was taken: a thread may have run
  // code from it, so the pool recycles it only after a barrier.
  bool published_ = false;
  TBlockUse use_ = TBlockUse::kData;
};

}  // namespace quorvel::lowmem
