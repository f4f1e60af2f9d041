// The arithmetic of constant folding that more than one function shares.
//
// Folds compute in x87 extended precision: long double where that is the
// x87 format (x86-64), the software x87 unit elsewhere (TFoldValue), so that
// a folded constant is the same on every machine. A fault (an invalid
// operation, a division by zero, an overflow) is left in the fold's flags
// (FoldFaults), where operator application reads it.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#if __LDBL_MANT_DIG__ != 64 || defined(QUORVEL_SOFT_FOLDS)
#define QUORVEL_FOLDS_IN_SOFTWARE 1
#include "X87Arithmetic.h"
#endif

namespace quorvel::fold {

#if !defined(QUORVEL_FOLDS_IN_SOFTWARE)

using LD = long double;

inline constexpr LD kInfinity = std::numeric_limits<LD>::infinity();

// The library functions folds call, by name.
inline LD Sqrt(LD r) { return std::sqrt(r); }
inline LD Fabs(LD r) { return std::fabs(r); }
inline LD NearbyInt(LD r) { return std::nearbyintl(r); }
inline LD Sin(LD r) { return std::sin(r); }
inline LD Cos(LD r) { return std::cos(r); }
inline LD Tan(LD r) { return std::tan(r); }
inline LD ArcSin(LD r) { return std::asin(r); }
inline LD ArcCos(LD r) { return std::acos(r); }
inline LD ArcTan(LD r) { return std::atan(r); }
inline LD ArcTan2(LD l, LD r) { return std::atan2(l, r); }
inline LD Ln(LD r) { return std::log(r); }
inline LD Log10(LD r) { return std::log10(r); }
inline LD Log2(LD r) { return std::log2(r); }
inline LD Exp(LD r) { return std::exp(r); }
inline LD SinH(LD r) { return std::sinh(r); }
inline LD CosH(LD r) { return std::cosh(r); }
inline LD TanH(LD r) { return std::tanh(r); }

inline void RaiseInvalid() { std::feraiseexcept(FE_INVALID); }

#else

// An x87 extended value computed by the software unit, round to nearest
// with the 64-bit mantissa, as the x87 unit computes long double on x86-64.
// The faults of every operation gather in FoldFaults (per thread).
class TFoldValue {
 public:
  TFoldValue() = default;
  TFoldValue(double Value);       // NOLINT: exact, as a double widens to long double
  TFoldValue(long double Value);  // NOLINT: the literals of the folds, exact in 64 bits
  explicit TFoldValue(std::int64_t Value);
  explicit TFoldValue(x87::TExtended Bits) : bits_(Bits) {}

  // Toward zero (a C cast); the caller checks the range first.
  explicit operator std::int64_t() const;
  // Rounded to nearest, as the store of a long double to a double.
  explicit operator double() const;
  x87::TExtended Bits() const { return bits_; }

  friend TFoldValue operator+(TFoldValue L, TFoldValue R);
  friend TFoldValue operator-(TFoldValue L, TFoldValue R);
  friend TFoldValue operator*(TFoldValue L, TFoldValue R);
  friend TFoldValue operator/(TFoldValue L, TFoldValue R);
  friend TFoldValue operator-(TFoldValue R);
  TFoldValue& operator*=(TFoldValue R) { return *this = *this * R; }
  // Quiet comparisons: a NaN is unordered, and raises nothing.
  friend bool operator==(TFoldValue L, TFoldValue R);
  friend bool operator!=(TFoldValue L, TFoldValue R) { return !(L == R); }
  friend bool operator<(TFoldValue L, TFoldValue R);
  friend bool operator>(TFoldValue L, TFoldValue R) { return R < L; }
  friend bool operator<=(TFoldValue L, TFoldValue R) { return L < R || L == R; }
  friend bool operator>=(TFoldValue L, TFoldValue R) { return R < L || L == R; }

 private:
  x87::TExtended bits_{};
};

using LD = TFoldValue;

inline const LD kInfinity{x87::TExtended{0x8000000000000000ULL, 0x7FFF}};

LD Sqrt(LD r);
LD Fabs(LD r);
LD NearbyInt(LD r);
LD Sin(LD r);
LD Cos(LD r);
LD Tan(LD r);
LD ArcSin(LD r);
LD ArcCos(LD r);
LD ArcTan(LD r);
LD ArcTan2(LD l, LD r);
LD Ln(LD r);
LD Log10(LD r);
LD Log2(LD r);
LD Exp(LD r);
LD SinH(LD r);
LD CosH(LD r);
LD TanH(LD r);

void RaiseInvalid();

// Clears the fold faults; whether a fold since faulted (invalid operation,
// division by zero or overflow).
void ClearFoldFaults();
bool FoldFaulted();

#endif

inline bool IsTrue(LD v) { return v != 0.0L; }
inline LD Truth(bool b) { return b ? 1.0L : 0.0L; }

// Toward zero, and to nearest with ties to even, through a signed 64-bit
// integer: out of its range (or NaN) is an invalid operation, as the x87
// conversion is.
LD Truncated(LD v);
LD Rounded(LD v);

// Two operands: L left, R right.
LD Div(LD l, LD r);       // +-infinity for R = 0, by the sign of L; 0/0 is invalid
LD DivE(LD l, LD r);      // the quotient truncated; as Div for R = 0
LD Mod(LD l, LD r);       // L - R * (L / R truncated)
LD Power(LD l, LD r);     // by squaring for an integral R, else e^(R ln L)
LD IntPower(LD l, LD r);  // R rounded to a 32-bit integer, by squaring

// One operand.
LD Floor(LD r);
LD Ceil(LD r);
LD ArcSinH(LD r);
LD ArcCosH(LD r);  // R < 1 leaves the domain
LD ArcTanH(LD r);  // +-infinity at +-1

}  // namespace quorvel::fold
