#include "quorvel/LowMemory.h"

#include <linux/membarrier.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "quorvel/Engine.h"

namespace quorvel::lowmem {
namespace {

std::atomic<std::size_t> protectionChanges{0};
std::atomic<std::size_t> coreSerialisations{0};

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // older headers: executable memory files are the default there
#endif

bool Protect(void* address, std::size_t bytes, int protection) {
  protectionChanges.fetch_add(1, std::memory_order_relaxed);
  return mprotect(address, bytes, protection) == 0;
}

// Where low mappings are sought without MAP_32BIT, and their spacing.
[[maybe_unused]] constexpr std::uintptr_t kLowHintStart = 0x40000000;
[[maybe_unused]] constexpr std::uintptr_t kLowHintStep = 0x10000;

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

#if defined(__x86_64__)
// The kernel places the mapping in the first 2 GiB itself.
void* MmapLow(std::size_t bytes, int protection, int flags, int file) {
  return mmap(nullptr, bytes, protection, flags | MAP_32BIT, file, 0);
}
#else
#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif
// No MAP_32BIT here: address hints from 1 GiB up, each taken only if free
// (MAP_FIXED_NOREPLACE fails with EEXIST where something is mapped), until
// one fits below 2 GiB. The next search starts after the last mapping made
// and wraps around once, so freed space is found again.
std::atomic<std::uintptr_t> nextLowHint{kLowHintStart};

void* MmapLow(std::size_t bytes, int protection, int flags, int file) {
  const std::uintptr_t step = RoundToBlockSize(bytes) < kLowHintStep ? kLowHintStep : RoundToBlockSize(bytes);
  std::uintptr_t at = nextLowHint.load(std::memory_order_relaxed);
  for (int pass = 0; pass < 2; ++pass, at = kLowHintStart) {
    for (; at + bytes <= kAddressLimit; at += step) {
      void* address =
          mmap(reinterpret_cast<void*>(at), bytes, protection, flags | MAP_FIXED_NOREPLACE, file, 0);
      if (address == reinterpret_cast<void*>(at)) {
        nextLowHint.store(at + step, std::memory_order_relaxed);
        return address;
      }
      if (address != MAP_FAILED) {  // a kernel before 4.17 took the flag for a hint and placed it elsewhere
        munmap(address, bytes);
      } else if (errno != EEXIST) {
        return MAP_FAILED;
      }
    }
  }
  errno = ENOMEM;
  return MAP_FAILED;
}
#endif

void* MapLow(std::size_t bytes, int extraFlags) {
  void* address = MmapLow(bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | extraFlags, -1);
  if (address == MAP_FAILED) return nullptr;
  if (!IsAddressable(address, bytes)) {
    munmap(address, bytes);
    return nullptr;
  }
  return address;
}

// A block as the pool hands it out: where it is written and where code in
// it runs (the same address unless the block is dual-mapped).
struct TBlock {
  std::uint8_t* Write = nullptr;
  std::uint8_t* Exec = nullptr;
};

void UnmapDual(TBlock block, std::size_t bytes) {
  munmap(block.Write, bytes);
  munmap(block.Exec, bytes);
}

// One memory file of the given size mapped twice: read+execute below
// 2 GiB, read+write anywhere. Neither view goes to a forked child.
TBlock MapDual(std::size_t bytes, int extraFlags) {
  int file = memfd_create("quorvel-code", MFD_CLOEXEC | MFD_EXEC);
  if (file < 0 && errno == EINVAL) file = memfd_create("quorvel-code", MFD_CLOEXEC);
  if (file < 0) return {};
  TBlock block;
  if (ftruncate(file, static_cast<off_t>(bytes)) == 0) {
    void* exec = MmapLow(bytes, PROT_READ | PROT_EXEC, MAP_SHARED | extraFlags, file);
    void* write = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | extraFlags, file, 0);
    if (exec != MAP_FAILED) block.Exec = static_cast<std::uint8_t*>(exec);
    if (write != MAP_FAILED) block.Write = static_cast<std::uint8_t*>(write);
  }
  close(file);  // the mappings keep the file
  const bool ok = block.Exec != nullptr && block.Write != nullptr && IsAddressable(block.Exec, bytes) &&
                  madvise(block.Exec, bytes, MADV_DONTFORK) == 0 &&
                  madvise(block.Write, bytes, MADV_DONTFORK) == 0;
  if (ok) return block;
  if (block.Exec != nullptr) munmap(block.Exec, bytes);
  if (block.Write != nullptr) munmap(block.Write, bytes);
  return {};
}

bool RegisterCoreSerialisation() {
  return syscall(__NR_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED_SYNC_CORE, 0, 0) == 0;
}

// Every thread of the process executes a serialising instruction before it
// runs user code again.
void SerialiseAllCores() {
  coreSerialisations.fetch_add(1, std::memory_order_relaxed);
  syscall(__NR_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED_SYNC_CORE, 0, 0);
}

std::atomic<bool> schemeChosen{false};

TCodeMemoryScheme ChooseCodeMemoryScheme() {
  schemeChosen.store(true);
  if (quorvel::RoutineEngine() == quorvel::TRoutineEngine::Interpreter) return TCodeMemoryScheme::kDataOnly;
  const char* forced = std::getenv("QUORVEL_CODE_MEMORY");
  if (forced != nullptr && std::string_view(forced) == "mprotect")
    return TCodeMemoryScheme::kProtectionChange;
  if (!RegisterCoreSerialisation()) return TCodeMemoryScheme::kProtectionChange;
  const TBlock probe = MapDual(PageSize(), 0);
  if (probe.Exec == nullptr) return TCodeMemoryScheme::kProtectionChange;
  UnmapDual(probe, PageSize());
  return TCodeMemoryScheme::kDualMapped;
}

bool DualMappedCode() { return CodeMemoryScheme() == TCodeMemoryScheme::kDualMapped; }

// The lowest Count bits set, Count up to 64.
std::uint64_t LowBits(int Count) { return Count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << Count) - 1; }

// One mapping cut into blocks of one size. A free block is either writable
// (ready to hand out) or pending: given back while read+execute, and made
// writable later together with its free neighbours, one mprotect per run.
struct TArena {
  std::uint8_t* Base = nullptr;  // where blocks are written
  std::uint8_t* Exec = nullptr;  // where code in them runs: Base unless dual-mapped
  bool Dual = false;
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
  // Dual: the block is for code and code is dual-mapped.
  TBlock Take(std::size_t bytes, TBlockUse use, bool dual) {
    if (bytes > kArenaBytes) return MapOwn(bytes, dual);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<TArena*>& arenas = classes_[ClassOf(bytes, use)];
      if (TBlock block = TakeWritable(arenas); block.Write != nullptr) return block;
      if (MakePendingWritable(arenas))
        if (TBlock block = TakeWritable(arenas); block.Write != nullptr) return block;
      if (TArena* arena = MapArena(bytes, arenas, dual)) return TakeFrom(*arena);
    }
    return MapOwn(bytes, dual);
  }

  // Pending: code in the block may have run, so that it must be made
  // writable again (or, dual-mapped, serialised) before it is handed out.
  void Give(TBlock block, std::size_t bytes, bool pending) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = arenas_.upper_bound(reinterpret_cast<std::uintptr_t>(block.Write));
      if (it != arenas_.begin()) {
        TArena& arena = (--it)->second;
        const auto offset = static_cast<std::size_t>(block.Write - arena.Base);
        if (offset < kArenaBytes) {
          const std::uint64_t bit = std::uint64_t{1} << (offset / arena.BlockBytes);
          (pending ? arena.Pending : arena.Writable) |= bit;
          if (arena.Idle() && ++idleArenas_ * kArenaBytes > kMaxIdleBytes) Unmap(arena);
          return;
        }
      }
    }
    if (block.Exec != block.Write)
      UnmapDual(block, bytes);
    else
      munmap(block.Write, bytes);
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
  TBlock TakeWritable(std::vector<TArena*>& arenas) {
    for (TArena* arena : arenas)
      if (arena->Writable != 0) return TakeFrom(*arena);
    return {};
  }

  TBlock TakeFrom(TArena& arena) {
    if (arena.Idle()) --idleArenas_;
    const int index = std::countr_zero(arena.Writable);
    arena.Writable &= arena.Writable - 1;
    const std::size_t offset = static_cast<std::size_t>(index) * arena.BlockBytes;
    return {arena.Base + offset, arena.Exec + offset};
  }

  static TBlock MapOwn(std::size_t bytes, bool dual) {
    if (dual) return MapDual(bytes, 0);
    auto* block = static_cast<std::uint8_t*>(MapLow(bytes, 0));
    return {block, block};
  }

  // Dual-mapped arenas: one barrier for every pending block of the class.
  // Others: one mprotect per run of adjacent pending blocks. False when none
  // was made writable.
  static bool MakePendingWritable(std::vector<TArena*>& arenas) {
    if (!arenas.empty() && arenas.front()->Dual) {
      bool any = false;
      for (const TArena* arena : arenas) any = any || arena->Pending != 0;
      if (!any) return false;
      SerialiseAllCores();
      for (TArena* arena : arenas) {
        arena->Writable |= arena->Pending;
        arena->Pending = 0;
      }
      return true;
    }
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

  TArena* MapArena(std::size_t blockBytes, std::vector<TArena*>& arenas, bool dual) {
    TBlock mapping;
    if (dual) {
      mapping = MapDual(kArenaBytes, MAP_POPULATE);
    } else {
      mapping.Write = mapping.Exec = static_cast<std::uint8_t*>(MapLow(kArenaBytes, MAP_POPULATE));
    }
    std::uint8_t* const base = mapping.Write;
    if (base == nullptr) return nullptr;
    TArena arena;
    arena.Base = base;
    arena.Exec = mapping.Exec;
    arena.Dual = dual;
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
    if (arena.Dual)
      UnmapDual({arena.Base, arena.Exec}, kArenaBytes);
    else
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

void FreeBlockWithState(TBlock block, std::size_t bytes, bool pending) {
  if (block.Write != nullptr) Pool().Give(block, RoundToBlockSize(bytes), pending);
}

TBlock TakeBlock(std::size_t bytes, TBlockUse use) {
  if (bytes == 0 || bytes > kAddressLimit) return {};
  return Pool().Take(RoundToBlockSize(bytes), use, use == TBlockUse::kCode && DualMappedCode());
}

}  // namespace

bool IsAddressable(const void* address, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  return start < kAddressLimit && bytes <= kAddressLimit - start;
}

void* AllocateBlock(std::size_t bytes, bool zeroed) {
  void* block = TakeBlock(bytes, TBlockUse::kData).Write;
  if (block != nullptr && zeroed) std::memset(block, 0, RoundToBlockSize(bytes));
  return block;
}

void FreeBlock(void* block, std::size_t bytes) {
  auto* address = static_cast<std::uint8_t*>(block);
  FreeBlockWithState({address, address}, bytes, false);
}

std::size_t ProtectionChanges() { return protectionChanges.load(std::memory_order_relaxed); }

std::size_t CoreSerialisations() { return coreSerialisations.load(std::memory_order_relaxed); }

TCodeMemoryScheme CodeMemoryScheme() {
  static const TCodeMemoryScheme scheme = ChooseCodeMemoryScheme();
  return scheme;
}

bool CodeMemorySchemeChosen() { return schemeChosen.load(); }

std::string_view CodeMemorySchemeName(TCodeMemoryScheme Scheme) {
  switch (Scheme) {
    case TCodeMemoryScheme::kDualMapped:
      return "dual-mapped";
    case TCodeMemoryScheme::kProtectionChange:
      return "mprotect";
    case TCodeMemoryScheme::kDataOnly:
      return "data only";
  }
  return "";
}

TLowBytes::~TLowBytes() { Release(); }

bool TLowBytes::DualMapped() const { return use_ == TBlockUse::kCode && exec_ != data_; }

void TLowBytes::Release() {
  FreeBlockWithState({data_, exec_}, capacity_, DualMapped() ? published_ : executable_);
  data_ = nullptr;
  exec_ = nullptr;
  length_ = 0;
  capacity_ = 0;
  executable_ = false;
  published_ = false;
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
  const TBlock block = TakeBlock(capacity, use_);
  if (block.Write == nullptr) return false;
  const std::size_t kept = std::min(length_, length);
  if (kept > 0) std::memcpy(block.Write, data_, kept);
  // Only the logical length is zeroed; bytes beyond it are zeroed when a later
  // SetLength takes them in.
  if (zeroFill) std::memset(block.Write + kept, 0, length - kept);
  Release();
  data_ = block.Write;
  exec_ = block.Exec;
  length_ = length;
  capacity_ = capacity;
  return true;
}

bool TLowBytes::Renew() {
  if (!(DualMapped() ? published_ : executable_)) return true;
  const TBlock block = TakeBlock(capacity_, use_);
  if (block.Write == nullptr) return false;
  const std::size_t length = length_, capacity = capacity_;
  Release();
  data_ = block.Write;
  exec_ = block.Exec;
  length_ = length;
  capacity_ = capacity;
  return true;
}

bool TLowBytes::MakeExecutable() {
  if (executable_ || data_ == nullptr) return data_ != nullptr;
  const bool dataOnly = use_ == TBlockUse::kCode && CodeMemoryScheme() == TCodeMemoryScheme::kDataOnly;
  if (!DualMapped() && !Protect(data_, capacity_, dataOnly ? PROT_READ : PROT_READ | PROT_EXEC)) return false;
  executable_ = true;
  published_ = true;
  return true;
}

bool TLowBytes::MakeWritable() {
  if (!executable_) return true;
  if (!DualMapped() && !Protect(data_, capacity_, PROT_READ | PROT_WRITE)) return false;
  executable_ = false;
  return true;
}

}  // namespace quorvel::lowmem
