#include "quorvel/LowMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace quorvel::lowmem {
namespace {

std::atomic<std::size_t> protectionChanges{0};

bool Protect(void* address, std::size_t bytes, int protection) {
  protectionChanges.fetch_add(1, std::memory_order_relaxed);
  return mprotect(address, bytes, protection) == 0;
}

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Rounds up to a power-of-two number of pages so that freed blocks fit the
// next request of a similar size.
std::size_t RoundToBlockSize(std::size_t bytes) {
  std::size_t size = PageSize();
  while (size < bytes) size *= 2;
  return size;
}

void* MapLow(std::size_t bytes, int extraFlags) {
  void* address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT | extraFlags, -1, 0);
  if (address == MAP_FAILED) return nullptr;
  if (!IsAddressable(address, bytes)) {
    munmap(address, bytes);
    return nullptr;
  }
  return address;
}

// The lowest Count bits set, Count up to 64.
std::uint64_t LowBits(int Count) { return Count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Count) - 1; }

// One mapping cut into blocks of one size. A free block is either writable
// (ready to hand out) or pending: given back while read+execute, and made
// writable later together with its free neighbours, one mprotect per run.
struct TArena {
  std::uint8_t* Base = nullptr;
  std::size_t BlockBytes = 0;
  int Blocks = 0;  // at most 64: one bit each below
  std::uint64_t Writable = 0;
  std::uint64_t Pending = 0;
  bool Idle() const { return std::popcount(Writable | Pending) == Blocks; }
};

// Blocks up to kArenaBytes come from arenas of their size, the code blocks
// (TLowBytes of kCode) from arenas of their own, so that the blocks a
// compiler gives back lie side by side. Arenas are mapped pre-faulted, so a
// block handed out costs no page fault when written. Larger blocks, and
// blocks when no arena can be mapped, are mappings of their own.
//
// Bounded: an arena whose blocks are all free is unmapped once the idle
// arenas hold more than kMaxIdleBytes, so that a burst of large
// expressions does not pin memory for the life of the process.
class TBlockPool {
 public:
  void* Take(std::size_t bytes, TBlockUse use) {
    if (bytes > kArenaBytes) return MapLow(bytes, 0);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<TArena*>& arenas = classes_[ClassOf(bytes, use)];
      if (void* block = TakeWritable(arenas)) return block;
      if (MakePendingWritable(arenas))
        if (void* block = TakeWritable(arenas)) return block;
      if (TArena* arena = MapArena(bytes, arenas)) return TakeFrom(*arena);
    }
    return MapLow(bytes, 0);
  }

  void Give(void* address, std::size_t bytes, bool executable) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = arenas_.upper_bound(reinterpret_cast<std::uintptr_t>(address));
      if (it != arenas_.begin()) {
        TArena& arena = (--it)->second;
        const auto offset = static_cast<std::size_t>(static_cast<std::uint8_t*>(address) - arena.Base);
        if (offset < kArenaBytes) {
          const std::uint64_t bit = std::uint64_t{1} << (offset / arena.BlockBytes);
          (executable ? arena.Pending : arena.Writable) |= bit;
          if (arena.Idle() && ++idleArenas_ * kArenaBytes > kMaxIdleBytes) Unmap(arena);
          return;
        }
      }
    }
    munmap(address, bytes);
  }

 private:
  static constexpr std::size_t kArenaBytes = std::size_t{256} << 10;
  static constexpr std::size_t kMaxIdleBytes = std::size_t{32} << 20;
  static constexpr int kClasses = 2 * 32;

  static int ClassOf(std::size_t bytes, TBlockUse use) {
    return std::countr_zero(bytes) + (use == TBlockUse::kCode ? 32 : 0);
  }

  // The lowest writable block of the lowest arena that has one: a compiler
  // that gives back one block and takes the next moves along an arena, so
  // what it gave back forms runs.
  void* TakeWritable(std::vector<TArena*>& arenas) {
    for (TArena* arena : arenas)
      if (arena->Writable != 0) return TakeFrom(*arena);
    return nullptr;
  }

  void* TakeFrom(TArena& arena) {
    if (arena.Idle()) --idleArenas_;
    const int index = std::countr_zero(arena.Writable);
    arena.Writable &= arena.Writable - 1;
    return arena.Base + static_cast<std::size_t>(index) * arena.BlockBytes;
  }

  // One mprotect per run of adjacent pending blocks. False when none was made
  // writable.
  static bool MakePendingWritable(std::vector<TArena*>& arenas) {
    bool any = false;
    for (TArena* arena : arenas) {
      std::uint64_t pending = arena->Pending;
      while (pending != 0) {
        const int first = std::countr_zero(pending);
        const int length = std::countr_one(pending >> first);
        const std::uint64_t run = LowBits(length) << first;
        pending &= ~run;
        if (!Protect(arena->Base + static_cast<std::size_t>(first) * arena->BlockBytes,
                     static_cast<std::size_t>(length) * arena->BlockBytes, PROT_READ | PROT_WRITE))
          continue;  // they stay pending
        arena->Pending &= ~run;
        arena->Writable |= run;
        any = true;
      }
    }
    return any;
  }

  TArena* MapArena(std::size_t blockBytes, std::vector<TArena*>& arenas) {
    auto* base = static_cast<std::uint8_t*>(MapLow(kArenaBytes, MAP_POPULATE));
    if (base == nullptr) return nullptr;
    TArena arena;
    arena.Base = base;
    arena.BlockBytes = blockBytes;
    arena.Blocks = static_cast<int>(kArenaBytes / blockBytes);
    arena.Writable = LowBits(arena.Blocks);
    TArena* added = &arenas_.emplace(reinterpret_cast<std::uintptr_t>(base), arena).first->second;
    arenas.insert(std::upper_bound(arenas.begin(), arenas.end(), added,
                                   [](const TArena* a, const TArena* b) { return a->Base < b->Base; }),
                  added);
    ++idleArenas_;
    return added;
  }

  // An idle arena goes whole, pending blocks and all.
  void Unmap(TArena& arena) {
    --idleArenas_;
    for (std::vector<TArena*>& arenas : classes_) std::erase(arenas, &arena);
    munmap(arena.Base, kArenaBytes);
    arenas_.erase(reinterpret_cast<std::uintptr_t>(arena.Base));
  }

  std::mutex mutex_;
  std::map<std::uintptr_t, TArena> arenas_;  // by base address
  std::vector<TArena*> classes_[kClasses];   // by block size and use, in address order
  std::size_t idleArenas_ = 0;
};

TBlockPool& Pool() {
  static TBlockPool* pool = new TBlockPool;  // never destroyed: used until exit
  return *pool;
}

void FreeBlockWithState(void* block, std::size_t bytes, bool executable) {
  if (block != nullptr) Pool().Give(block, RoundToBlockSize(bytes), executable);
}

void* TakeBlock(std::size_t bytes, TBlockUse use) {
  if (bytes == 0 || bytes > kAddressLimit) return nullptr;
  return Pool().Take(RoundToBlockSize(bytes), use);
}

}  // namespace

bool IsAddressable(const void* address, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  return start < kAddressLimit && bytes <= kAddressLimit - start;
}

void* AllocateBlock(std::size_t bytes, bool zeroed) {
  void* block = TakeBlock(bytes, TBlockUse::kData);
  if (block != nullptr && zeroed) std::memset(block, 0, RoundToBlockSize(bytes));
  return block;
}

void FreeBlock(void* block, std::size_t bytes) { FreeBlockWithState(block, bytes, false); }

std::size_t ProtectionChanges() { return protectionChanges.load(std::memory_order_relaxed); }

TLowBytes::~TLowBytes() { Release(); }

void TLowBytes::Release() {
  FreeBlockWithState(data_, capacity_, executable_);
  data_ = nullptr;
  length_ = 0;
  capacity_ = 0;
  executable_ = false;
}

bool TLowBytes::SetLength(std::size_t length) { return Resize(length, true); }

bool TLowBytes::SetLengthUninitialised(std::size_t length) { return Resize(length, false); }

bool TLowBytes::Resize(std::size_t length, bool zeroFill) {
  if (length <= capacity_ && data_ != nullptr) {
    if (!MakeWritable()) return false;
    if (zeroFill && length > length_) std::memset(data_ + length_, 0, length - length_);
    length_ = length;
    return true;
  }
  const std::size_t capacity = RoundToBlockSize(std::max<std::size_t>(length, 1));
  auto* block = static_cast<std::uint8_t*>(TakeBlock(capacity, use_));
  if (block == nullptr) return false;
  const std::size_t kept = std::min(length_, length);
  if (kept > 0) std::memcpy(block, data_, kept);
  // Only the logical length is zeroed; bytes beyond it are zeroed when a later
  // SetLength takes them in.
  if (zeroFill) std::memset(block + kept, 0, length - kept);
  FreeBlockWithState(data_, capacity_, executable_);
  data_ = block;
  length_ = length;
  capacity_ = capacity;
  executable_ = false;
  return true;
}

bool TLowBytes::Renew() {
  if (!executable_) return true;
  auto* block = static_cast<std::uint8_t*>(TakeBlock(capacity_, use_));
  if (block == nullptr) return false;
  FreeBlockWithState(data_, capacity_, true);
  data_ = block;
  executable_ = false;
  return true;
}

bool TLowBytes::MakeExecutable() {
  if (executable_ || data_ == nullptr) return data_ != nullptr;
  if (!Protect(data_, capacity_, PROT_READ | PROT_EXEC)) return false;
  executable_ = true;
  return true;
}

bool TLowBytes::MakeWritable() {
  if (!executable_) return true;
  if (!Protect(data_, capacity_, PROT_READ | PROT_WRITE)) return false;
  executable_ = false;
  return true;
}

}  // namespace quorvel::lowmem
