// The processor's own x87 unit, one instruction at a time, for checking the
// software unit against it: every exception masked, the status word read
// right after the instruction. x86-64 only.
#pragma once

#include <cstdint>

#include "X87Arithmetic.h"

namespace quorvel::x87::host {

struct TResult {
  TExtended Value;
  std::uint16_t Status = 0;  // the status word after the instruction

  unsigned Flags() const { return Status & 0x3F; }
  std::uint16_t Conditions() const { return Status & (kC0 | kC1 | kC2 | kC3); }
};

enum class TBinary { kAdd, kSubtract, kMultiply, kDivide, kScale, kPartialRemainder, kYLog2X, kArctangent };
enum class TUnary { kSquareRoot, kRoundToInteger, kTwoToXMinusOne, kSine, kCosine, kTangent };

// Binary: ST0 = A, ST1 = B before the instruction (fyl2x: A = X, B = Y;
// fpatan: A = X, B = Y).
TResult Binary(TBinary Op, TExtended A, TExtended B, std::uint16_t Control);
TResult Unary(TUnary Op, TExtended A, std::uint16_t Control);
TResult Compare(TExtended A, TExtended B);
TResult FromFloat(std::uint32_t Bits);
TResult FromDouble(std::uint64_t Bits);
TResult LoadConstant(TConstant Which, std::uint16_t Control);
// The stored bits (sign-extended for integers) and the status word.
std::int64_t ToInteger(TExtended A, int Bytes, std::uint16_t Control, std::uint16_t& Status);
std::uint32_t ToFloat(TExtended A, std::uint16_t Control, std::uint16_t& Status);
std::uint64_t ToDouble(TExtended A, std::uint16_t Control, std::uint16_t& Status);

}  // namespace quorvel::x87::host
