// The growth rule shared by every dynamic array of TCompile: an array starts
// at 1024 entries and doubles when its fill count reaches its length minus 2.
// Arrays and their counts stay separate members (ExeAddressCode and
// PExeAddressCode, ...); this header holds the rule once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "quorvel/LowMemory.h"

namespace quorvel {

inline constexpr std::size_t kInitialArrayLength = 1024;

// A growable array in ordinary memory. Its length is logical: entries are
// materialised (default-constructed) only when first reached through the
// non-const operator[], so that a fresh array of 1024 entries costs no
// allocation until it is used. An entry never reached reads as T{}.
template <class T>
class TDynArray {
 public:
  std::size_t Length() const { return length_; }
  // Shortening drops the entries beyond the new length, as a resize would.
  bool SetLength(std::size_t length) {
    if (items_.size() > length) items_.resize(length);
    length_ = length;
    return true;
  }
  // i < Length().
  T& operator[](std::size_t i) {
    if (i >= items_.size()) Materialise(i);
    return items_[i];
  }
  const T& operator[](std::size_t i) const { return i < items_.size() ? items_[i] : Blank(); }

 private:
  // Room for at least this many entries at the first write, so that a short
  // expression does not reallocate (and move) its entries several times.
  static constexpr std::size_t kFirstCapacity = 64;

  void Materialise(std::size_t i) {
    if (i >= items_.capacity()) items_.reserve(std::max({i + 1, 2 * items_.capacity(), kFirstCapacity}));
    items_.resize(i + 1);
  }

  static const T& Blank() {
    static const T blank{};
    return blank;
  }

  std::vector<T> items_;
  std::size_t length_ = 0;
};

// Resets an array to its initial length (its fill count is reset by the caller).
template <class Array>
void ResetArray(Array& array) {
  if (!array.SetLength(kInitialArrayLength)) throw std::bad_alloc();
}

// Makes room for an entry at index `count`: doubles the array when count is at
// least its length minus 2. Throws std::bad_alloc when memory runs out.
template <class Array>
void GrowForAppend(Array& array, std::size_t count) {
  const std::size_t length = array.Length();
  if (length < 2 || count >= length - 2) {
    const std::size_t grown = length == 0 ? kInitialArrayLength : length * 2;
    if (!array.SetLength(grown)) throw std::bad_alloc();
  }
}

// Appends at index count and increments it.
template <class Array, class T>
void AppendGrowing(Array& array, int& count, const T& value) {
  GrowForAppend(array, static_cast<std::size_t>(count));
  array[static_cast<std::size_t>(count)] = value;
  ++count;
}

}  // namespace quorvel
