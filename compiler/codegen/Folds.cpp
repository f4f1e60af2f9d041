/*
 * Shared constant-folding arithmetic: integer conversions that raise an invalid operation out of
 * the signed 64-bit range, division giving infinities for a zero divisor, powers by repeated
 * squaring or through e^(R ln L), floor and ceiling built on truncation, and inverse hyperbolic
 * formulas. When QUORVEL_FOLDS_IN_SOFTWARE is defined, it also defines TFoldValue's conversions
 * and operators. Each of these goes through the software x87 unit under one fixed control word.
 * Each gathers its flags in a per-thread word, which ClearFoldFaults resets and FoldFaulted tests.
 */
#include "codegen/Folds.h"

#include <cstdint>
#include <cstring>

#if defined(QUORVEL_FOLDS_IN_SOFTWARE)
#include "X87SoftWide.h"
#endif

namespace quorvel::fold {

namespace {

// 2^63, exact in both double and extended precision.
const LD kTwoTo63 = 9223372036854775808.0L;

// Accepts -2^63 and rejects 2^63; a NaN fails both comparisons, so it never fits.
bool FitsInt64(LD v) { return v > -kTwoTo63 - 1.0L && v < kTwoTo63; }

// Binary powering from the lowest bit; a negative exponent gives 1 / x^|k|.
LD PowerBySquaring(LD x, std::int64_t k) {
  // Negating in unsigned arithmetic turns k = -2^63 into 2^63 without signed overflow.
  std::uint64_t n = k < 0 ? 0 - static_cast<std::uint64_t>(k) : static_cast<std::uint64_t>(k);
  LD result = 1.0L;
  while (n != 0) {
    if (n & 1) result *= x;
    n >>= 1;
    // Skips the last squaring, which could overflow needlessly. For k = 5 (binary 101): result =
    // x, x becomes x^2 and then x^4, and result = x * x^4.
    if (n != 0) x *= x;
  }
  return k < 0 ? 1.0L / result : result;
}

}  // namespace

LD Truncated(LD v) {
  if (!FitsInt64(v)) {
    RaiseInvalid();
    return v;
  }
  return static_cast<LD>(static_cast<std::int64_t>(v));
}

LD Rounded(LD v) {
  if (!FitsInt64(v)) {
    RaiseInvalid();
    return v;
  }
  // NearbyInt rounds in the current mode, so the cast to an integer is exact.
  return static_cast<LD>(static_cast<std::int64_t>(NearbyInt(v)));
}

// 0/0 has no value: an invalid operation, as the division itself would
// raise. Any other L over 0 is an infinity of L's sign.
LD Div(LD l, LD r) {
  if (r != 0.0L) return l / r;
  if (l == 0.0L) {
    RaiseInvalid();
    return l;
  }
  return l > 0.0L ? kInfinity : -kInfinity;
}

// For R = 0, going to Div gives an infinity instead of letting Truncated flag it as invalid.
LD DivE(LD l, LD r) { return r != 0.0L ? Truncated(l / r) : Div(l, r); }

// The remainder takes L's sign: 7 and -2 give 7 - (-3)(-2) = 1. R = 0 makes the quotient infinite
// or NaN, which Truncated flags.
LD Mod(LD l, LD r) { return l - Truncated(l / r) * r; }

LD Power(LD l, LD r) {
  const LD k = Rounded(r);
  // k == r holds only for an integral R within range; the 2^31 - 1 bound limits the squaring loop.
  // Otherwise L = 2, R = 0.5 gives Exp(0.5 ln 2).
  if (k == r && Fabs(r) <= 2147483647.0L) return PowerBySquaring(l, static_cast<std::int64_t>(k));
  if (l == 0.0L) return 0.0L;
  return Exp(r * Ln(l));
}

LD IntPower(LD l, LD r) {
  const LD k = Rounded(r);
  if (!FitsInt64(k)) return k;  // already flagged invalid
  // The exponent is the low 32 bits of the rounded value, as a signed integer.
  const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(k)));
  return PowerBySquaring(l, low);
}

LD Floor(LD r) {
  const LD t = Truncated(r);
  // -2.5 truncates to -2, and the negative difference gives -3; 3.7 gives 3.
  return r - t < 0.0L ? t - 1.0L : t;
}

LD Ceil(LD r) {
  const LD t = Truncated(r);
  // 2.1 truncates to 2, and the positive difference gives 3.
  return r - t > 0.0L ? t + 1.0L : t;
}

// ln(R + sqrt(R^2 + 1)), taken at |R| and given R's sign: for R far below 0
// the sum cancels to 0 and its logarithm would be a division by zero.
LD ArcSinH(LD r) {
  const LD a = Fabs(r);
  const LD result = Ln(a + Sqrt(a * a + 1.0L));
  return r < 0.0L ? -result : result;
}

// sqrt((R-1)/(R+1)) * (R+1) equals sqrt(R^2 - 1) for R >= 1, so R = 1 gives ln 1 = 0.
LD ArcCosH(LD r) { return Ln(r + Sqrt((r - 1.0L) / (r + 1.0L)) * (r + 1.0L)); }

LD ArcTanH(LD r) {
  // Exact ±1 would otherwise divide by zero inside the logarithm.
  if (r == 1.0L) return kInfinity;
  if (r == -1.0L) return -kInfinity;
  return 0.5L * Ln((1.0L + r) / (1.0L - r));
}

#if defined(QUORVEL_FOLDS_IN_SOFTWARE)

namespace {

using Soft = x87::TArithmetic<x87::TSoftwareUnit>;

// Round to nearest, 64-bit mantissa, every exception masked: the control
// word folds compute under on x86-64.
constexpr std::uint16_t kFoldControl = 0x037F;
// Precision, underflow and denormal flags are left out, so an inexact result is no fault.
constexpr unsigned kFaults = x87::kInvalid | x87::kZeroDivide | x87::kOverflow;

// Per thread, so folds on separate threads keep separate faults.
thread_local unsigned tFoldFlags = 0;

x87::TExtended FromBinary64(double Value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &Value, sizeof bits);
  return Soft::FromDouble(bits, tFoldFlags);
}

LD Wide(x87::TWideFunction F, LD r) { return LD(x87::WideFunction(F, r.Bits(), kFoldControl, tFoldFlags)); }

}  // namespace

void ClearFoldFaults() { tFoldFlags = 0; }
bool FoldFaulted() { return (tFoldFlags & kFaults) != 0; }
void RaiseInvalid() { tFoldFlags |= x87::kInvalid; }

TFoldValue::TFoldValue(double Value) : bits_(FromBinary64(Value)) {}

// The folds' literals are doubles written with an L: the double's value.
TFoldValue::TFoldValue(long double Value) : bits_(FromBinary64(static_cast<double>(Value))) {}

TFoldValue::TFoldValue(std::int64_t Value) : bits_(Soft::FromInteger(Value)) {}

TFoldValue::operator std::int64_t() const {
  constexpr std::uint16_t kTowardZero = kFoldControl | 0x0C00;
  return Soft::ToInteger(bits_, 8, kTowardZero, tFoldFlags);
}

TFoldValue::operator double() const {
  const std::uint64_t bits = Soft::ToDouble(bits_, kFoldControl, tFoldFlags);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TFoldValue operator+(TFoldValue L, TFoldValue R) {
  return LD(Soft::Add(L.bits_, R.bits_, kFoldControl, tFoldFlags));
}
TFoldValue operator-(TFoldValue L, TFoldValue R) {
  return LD(Soft::Subtract(L.bits_, R.bits_, kFoldControl, tFoldFlags));
}
TFoldValue operator*(TFoldValue L, TFoldValue R) {
  return LD(Soft::Multiply(L.bits_, R.bits_, kFoldControl, tFoldFlags));
}
TFoldValue operator/(TFoldValue L, TFoldValue R) {
  return LD(Soft::Divide(L.bits_, R.bits_, kFoldControl, tFoldFlags));
}
TFoldValue operator-(TFoldValue R) {
  x87::TExtended bits = R.bits_;
  // Flipping the sign bit negates zeros and NaNs too, with no rounding and no flags.
  bits.SignExponent ^= 0x8000;
  return LD(bits);
}

bool operator==(TFoldValue L, TFoldValue R) {
  unsigned quiet = 0;
  // The flags of the comparison go to a local that is then dropped, so comparing never adds to the
  // fold's faults.
  return Soft::Compare(L.bits_, R.bits_, quiet) == x87::kC3;
}
bool operator<(TFoldValue L, TFoldValue R) {
  unsigned quiet = 0;
  return Soft::Compare(L.bits_, R.bits_, quiet) == x87::kC0;
}

LD Sqrt(LD r) { return LD(Soft::SquareRoot(r.Bits(), kFoldControl, tFoldFlags)); }
// Returns +0 for -0; a NaN fails both tests and comes back unchanged.
LD Fabs(LD r) { return r < 0.0L ? -r : (r == 0.0L ? LD(0.0) : r); }
LD NearbyInt(LD r) { return LD(Soft::RoundToInteger(r.Bits(), kFoldControl, tFoldFlags)); }
LD Sin(LD r) { return Wide(x87::TWideFunction::kSin, r); }
LD Cos(LD r) { return Wide(x87::TWideFunction::kCos, r); }
LD Tan(LD r) { return Wide(x87::TWideFunction::kTan, r); }
LD ArcSin(LD r) { return Wide(x87::TWideFunction::kArcSin, r); }
LD ArcCos(LD r) { return Wide(x87::TWideFunction::kArcCos, r); }
LD ArcTan(LD r) { return Wide(x87::TWideFunction::kArcTan, r); }
LD ArcTan2(LD l, LD r) { return LD(x87::WideArcTangent2(l.Bits(), r.Bits(), kFoldControl, tFoldFlags)); }
LD Ln(LD r) { return Wide(x87::TWideFunction::kLn, r); }
LD Log10(LD r) { return Wide(x87::TWideFunction::kLog10, r); }
LD Log2(LD r) { return Wide(x87::TWideFunction::kLog2, r); }
LD Exp(LD r) { return Wide(x87::TWideFunction::kExp, r); }
LD SinH(LD r) { return Wide(x87::TWideFunction::kSinH, r); }
LD CosH(LD r) { return Wide(x87::TWideFunction::kCosH, r); }
LD TanH(LD r) { return Wide(x87::TWideFunction::kTanH, r); }

#endif

}  // namespace quorvel::fold
