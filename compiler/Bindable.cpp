// Owner-facing bindable memory: doubles below 2 GiB.
#include <cstring>
#include <map>
#include <mutex>

#include "quorvel/LowMemory.h"
#include "quorvel/TCompile.h"

namespace {

// Block sizes by address, so that FreeBindable needs only the pointer.
std::mutex& SizesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<PTCmxFloat, std::size_t>& Sizes() {
  // Allocated once and never deleted, so FreeBindable can still find it while static objects are
  // being destroyed.
  static auto* sizes = new std::map<PTCmxFloat, std::size_t>;
  return *sizes;
}

}  // namespace

PTCmxFloat AllocateBindable(std::size_t count) {
  // Dividing the limit by the element size, rather than multiplying count, keeps the byte count
  // from overflowing before the check.
  if (count == 0 || count > quorvel::lowmem::kAddressLimit / sizeof(TCmxFloat)) return nullptr;
  const std::size_t bytes = count * sizeof(TCmxFloat);
  try {
    auto* block = static_cast<PTCmxFloat>(quorvel::lowmem::AllocateBlock(bytes, true));
    if (block == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(SizesMutex());
    // The size is recorded because FreeBlock needs it and callers hand back only the pointer.
    Sizes()[block] = bytes;
    return block;
  } catch (...) {
    return nullptr;
  }
}

void FreeBindable(PTCmxFloat block) {
  if (block == nullptr) return;
  std::size_t bytes = 0;
  {
    std::lock_guard<std::mutex> lock(SizesMutex());
    auto it = Sizes().find(block);
    // A pointer that is not recorded, such as one already freed, is ignored, so a second free does
    // nothing.
    if (it == Sizes().end()) return;
    bytes = it->second;
    Sizes().erase(it);
  }
  quorvel::lowmem::FreeBlock(block, bytes);
}
