#include "quorvel/LowMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace quorvel::lowmem {
namespace {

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

struct TPooledBlock {
  void* address;
  bool executable;
};

// Freed blocks by size. Bounded, so that a burst of large expressions does not
// pin memory for the life of the process.
class TBlockPool {
 public:
  void* Take(std::size_t bytes) {
    TPooledBlock block{nullptr, false};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = free_.find(bytes);
      if (it != free_.end() && !it->second.empty()) {
        block = it->second.back();
        it->second.pop_back();
        pooledBytes_ -= bytes;
      }
    }
    if (block.address == nullptr) return MapNew(bytes);
    if (block.executable && mprotect(block.address, bytes, PROT_READ | PROT_WRITE) != 0) {
      munmap(block.address, bytes);
      return MapNew(bytes);
    }
    return block.address;
  }

  void Give(void* address, std::size_t bytes, bool executable) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pooledBytes_ + bytes <= kMaxPooledBytes) {
        free_[bytes].push_back({address, executable});
        pooledBytes_ += bytes;
        return;
      }
    }
    munmap(address, bytes);
  }

 private:
  static void* MapNew(std::size_t bytes) {
    void* address =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (address == MAP_FAILED) return nullptr;
    if (!IsAddressable(address, bytes)) {
      munmap(address, bytes);
      return nullptr;
    }
    return address;
  }

  static constexpr std::size_t kMaxPooledBytes = std::size_t{32} << 20;
  std::mutex mutex_;
  std::map<std::size_t, std::vector<TPooledBlock>> free_;
  std::size_t pooledBytes_ = 0;
};

TBlockPool& Pool() {
  static TBlockPool* pool = new TBlockPool;  // never destroyed: used until exit
  return *pool;
}

void FreeBlockWithState(void* block, std::size_t bytes, bool executable) {
  if (block != nullptr) Pool().Give(block, RoundToBlockSize(bytes), executable);
}

}  // namespace

bool IsAddressable(const void* address, std::size_t bytes) {
  const auto start = reinterpret_cast<std::uintptr_t>(address);
  return start < kAddressLimit && bytes <= kAddressLimit - start;
}

void* AllocateBlock(std::size_t bytes, bool zeroed) {
  if (bytes == 0 || bytes > kAddressLimit) return nullptr;
  const std::size_t size = RoundToBlockSize(bytes);
  void* block = Pool().Take(size);
  if (block != nullptr && zeroed) std::memset(block, 0, size);
  return block;
}

void FreeBlock(void* block, std::size_t bytes) { FreeBlockWithState(block, bytes, false); }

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
  auto* block = static_cast<std::uint8_t*>(AllocateBlock(capacity, false));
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

bool TLowBytes::MakeExecutable() {
  if (executable_ || data_ == nullptr) return data_ != nullptr;
  if (mprotect(data_, capacity_, PROT_READ | PROT_EXEC) != 0) return false;
  executable_ = true;
  return true;
}

bool TLowBytes::MakeWritable() {
  if (!executable_) return true;
  if (mprotect(data_, capacity_, PROT_READ | PROT_WRITE) != 0) return false;
  executable_ = false;
  return true;
}

}  // namespace quorvel::lowmem
