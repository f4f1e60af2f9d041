#include "LowMemory.h"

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

// The two views of one shared block of code pages.
struct TCodeViews {
  std::uint8_t* write = nullptr;
  const std::uint8_t* execute = nullptr;
};

// Freed code blocks by size, like TBlockPool: creating a block takes four
// system calls, which the pool saves in the steady state.
class TCodePool {
 public:
  TCodeViews Take(std::size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = free_.find(bytes);
      if (it != free_.end() && !it->second.empty()) {
        const TCodeViews views = it->second.back();
        it->second.pop_back();
        pooledBytes_ -= bytes;
        return views;
      }
    }
    return MapNew(bytes);
  }

  void Give(TCodeViews views, std::size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pooledBytes_ + bytes <= kMaxPooledBytes) {
        free_[bytes].push_back(views);
        pooledBytes_ += bytes;
        return;
      }
    }
    Unmap(views, bytes);
  }

 private:
  static TCodeViews MapNew(std::size_t bytes) {
    const int fd = memfd_create("quorvel-code", MFD_CLOEXEC);
    if (fd < 0) return {};
    TCodeViews views;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
      void* write = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_32BIT, fd, 0);
      void* execute = mmap(nullptr, bytes, PROT_READ | PROT_EXEC, MAP_SHARED | MAP_32BIT, fd, 0);
      views.write = write == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(write);
      views.execute = execute == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(execute);
    }
    close(fd);  // the mappings keep the pages
    if (views.write == nullptr || views.execute == nullptr || !IsAddressable(views.write, bytes) ||
        !IsAddressable(views.execute, bytes)) {
      Unmap(views, bytes);
      return {};
    }
    return views;
  }

  static void Unmap(TCodeViews views, std::size_t bytes) {
    if (views.write != nullptr) munmap(views.write, bytes);
    if (views.execute != nullptr) munmap(const_cast<std::uint8_t*>(views.execute), bytes);
  }

  static constexpr std::size_t kMaxPooledBytes = std::size_t{32} << 20;
  std::mutex mutex_;
  std::map<std::size_t, std::vector<TCodeViews>> free_;
  std::size_t pooledBytes_ = 0;
};

TCodePool& CodePool() {
  static TCodePool* pool = new TCodePool;  // never destroyed: used until exit
  return *pool;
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

TLowCode::~TLowCode() { Release(); }

void TLowCode::Release() {
  if (write_ != nullptr) CodePool().Give({write_, execute_}, capacity_);
  write_ = nullptr;
  execute_ = nullptr;
  length_ = 0;
  capacity_ = 0;
  executable_ = false;
}

bool TLowCode::SetLength(std::size_t length) {
  if (length <= capacity_ && write_ != nullptr) {
    if (length > length_) std::memset(write_ + length_, 0, length - length_);
    length_ = length;
    return true;
  }
  if (length > kAddressLimit) return false;
  const std::size_t capacity = RoundToBlockSize(std::max<std::size_t>(length, 1));
  const TCodeViews views = CodePool().Take(capacity);
  if (views.write == nullptr) return false;
  const std::size_t kept = std::min(length_, length);
  if (kept > 0) std::memcpy(views.write, write_, kept);
  std::memset(views.write + kept, 0, length - kept);
  Release();
  write_ = views.write;
  execute_ = views.execute;
  length_ = length;
  capacity_ = capacity;
  return true;
}

bool TLowCode::MakeExecutable() {
  executable_ = write_ != nullptr;
  return executable_;
}

bool TLowCode::MakeWritable() {
  executable_ = false;
  return true;
}

}  // namespace quorvel::lowmem
