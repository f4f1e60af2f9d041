// Memory that generated routines can address with 32-bit absolute addresses.
//
// The code templates of TCompile are 32-bit x86 code run unchanged in long
// mode: every address they hold is a zero-extended imm32, so everything a
// routine touches lives below 2 GiB. Blocks come from mmap(MAP_32BIT) and are
// recycled through a process-wide pool, so that creating and releasing a
// compiler object costs no system call once the pool is warm.
//
// No page is ever writable and executable at once, at any address. The pool
// hands out writable blocks only; a block given back while executable waits
// until it can be made writable together with its neighbours, so that a
// compile costs one protection change: the switch to read+execute.
#pragma once

#include <cstddef>
#include <cstdint>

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
// of this block). Today both are the same mapping; code blocks may later be
// one memory object mapped twice, writable at one address and executable at
// another. Data blocks (TBlockUse::kData) are never mapped twice: for them
// the two are always equal.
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
  const std::uint8_t* ExecAddress() const { return data_; }
  // The bytes at WriteData, read only.
  const std::uint8_t* Data() const { return data_; }
  // Byte i at WriteData.
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }

  // Protection switches; both are cheap no-ops when already in that state.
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

  std::uint8_t* data_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;  // bytes of the mapping, a whole number of pages
  bool executable_ = false;
  TBlockUse use_ = TBlockUse::kData;
};

}  // namespace quorvel::lowmem
