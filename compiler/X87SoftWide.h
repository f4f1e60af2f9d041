// Functions of the C library the x87 unit has no instruction for, computed
// in binary128 and rounded to the 80-bit image: what constant folding
// needs where long double is not the x87 format.
#pragma once

#include <cstdint>

#include "X87Arithmetic.h"

namespace quorvel::x87 {

enum class TWideFunction : std::uint8_t {
  kSin,
  kCos,
  kTan,
  kArcSin,
  kArcCos,
  kArcTan,
  kLn,
  kLog10,
  kLog2,
  kExp,
  kSinH,
  kCosH,
  kTanH
};

// F(A) rounded by Control. Flags gets Invalid for a NaN from a number
// (outside the domain, or a signalling NaN operand), ZeroDivide for the
// pole of a logarithm, Overflow for an infinity from a finite operand, and
// the inexact and underflow flags of the rounding.
TExtended WideFunction(TWideFunction F, TExtended A, std::uint16_t Control, unsigned& Flags);
// atan2(Y, X), the quadrant by the signs, as the C library's.
TExtended WideArcTangent2(TExtended Y, TExtended X, std::uint16_t Control, unsigned& Flags);

}  // namespace quorvel::x87
