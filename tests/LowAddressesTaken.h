// Takes every address below 2 GiB for the life of the object, so that
// anything needing low memory fails as it would on a full machine.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "quorvel/LowMemory.h"

// Fills every hole of the address space below 2 GiB with inaccessible pages
// and takes the blocks that earlier objects gave back to the pool, data and
// code blocks alike, so that no block a routine can address is left; returns
// all when it goes.
class TLowAddressesTaken {
 public:
  TLowAddressesTaken() {
    Take(kPage * 16, quorvel::lowmem::kAddressLimit);
    for (std::size_t size = kPage; size <= (std::size_t{1} << 30); size *= 2)
      while (void* block = quorvel::lowmem::AllocateBlock(size, false)) pooled_.emplace_back(block, size);
    for (std::size_t size = kPage; size <= (std::size_t{1} << 30); size *= 2) {
      for (;;) {
        auto code = std::make_unique<quorvel::lowmem::TLowBytes>(quorvel::lowmem::TBlockUse::kCode);
        if (!code->SetLengthUninitialised(size)) break;
        code_.push_back(std::move(code));
      }
    }
  }
  ~TLowAddressesTaken() {
    code_.clear();
    for (const auto& [start, bytes] : ranges_) munmap(start, bytes);
    for (const auto& [block, bytes] : pooled_) quorvel::lowmem::FreeBlock(block, bytes);
  }
  TLowAddressesTaken(const TLowAddressesTaken&) = delete;
  TLowAddressesTaken& operator=(const TLowAddressesTaken&) = delete;

 private:
  static constexpr std::uintptr_t kPage = 4096;
  // Maps [First, Last) where nothing is mapped, halving around what is.
  void Take(std::uintptr_t First, std::uintptr_t Last) {
    void* wanted = reinterpret_cast<void*>(First);
    void* got = mmap(wanted, Last - First, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == wanted) {
      ranges_.emplace_back(got, Last - First);
      return;
    }
    if (got != MAP_FAILED) munmap(got, Last - First);  // a kernel that took the address as a hint
    if (Last - First == kPage) return;
    const std::uintptr_t middle = First + (Last - First) / kPage / 2 * kPage;
    Take(First, middle);
    Take(middle, Last);
  }
  std::vector<std::pair<void*, std::size_t>> ranges_;
  std::vector<std::pair<void*, std::size_t>> pooled_;
  std::vector<std::unique_ptr<quorvel::lowmem::TLowBytes>> code_;
};
