// The x87 arithmetic in software, on 80-bit register images.
//
// The exact operations (the loads and stores, +, -, *, /, square root,
// frndint, fscale, fprem, the compare) work on integers: the significands
// are multiplied, divided or aligned exactly in 128 bits with a sticky bit
// for whatever lies below, and one rounding step gives the processor's
// result and flags. Tininess is judged after rounding, as the x87 unit
// judges it.
//
// The transcendental ones are computed in a 113-bit binary format (the
// long double of aarch64, __float128 elsewhere) and rounded once to the
// 64-bit mantissa. fsin, fcos and fptan first reduce their argument by a
// 66-bit pi, exactly, as the processor does: sin(pi) is then the
// processor's 1.2246...e-16 - 1.6...e-20 rather than the true value.
#include <bit>
#include <cstring>
#include <utility>

#include "X87Arithmetic.h"
#include "X87SoftWide.h"

#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<quadmath.h>)
#include <quadmath.h>
#elif defined(__x86_64__) || defined(__i386__)
// libquadmath's header comes with GCC alone; clang links the same library
// and needs only the declarations of what this unit calls.
__extension__ typedef __float128 TQuad;
extern "C" {
TQuad acosq(TQuad);
TQuad asinq(TQuad);
TQuad atanq(TQuad);
TQuad coshq(TQuad);
TQuad cosq(TQuad);
TQuad expm1q(TQuad);
TQuad expq(TQuad);
TQuad log10q(TQuad);
TQuad log2q(TQuad);
TQuad logq(TQuad);
TQuad sinhq(TQuad);
TQuad sinq(TQuad);
TQuad tanhq(TQuad);
TQuad tanq(TQuad);
TQuad atan2q(TQuad, TQuad);
int isinfq(TQuad);
int isnanq(TQuad);
}
#else
#include <cmath>
#endif

namespace quorvel::x87 {

namespace {

__extension__ typedef unsigned __int128 u128;

#if defined(__x86_64__) || defined(__i386__)
__extension__ typedef __float128 TWide;
TWide WideSin(TWide x) { return sinq(x); }
TWide WideCos(TWide x) { return cosq(x); }
TWide WideTan(TWide x) { return tanq(x); }
TWide WideAtan2(TWide y, TWide x) { return atan2q(y, x); }
TWide WideLog2(TWide x) { return log2q(x); }
TWide WideExpm1(TWide x) { return expm1q(x); }

TWide WideLn2() { return logq(2); }
TWide WideOf(TWideFunction F, TWide x) {
  switch (F) {
    case TWideFunction::kSin:
      return sinq(x);
    case TWideFunction::kCos:
      return cosq(x);
    case TWideFunction::kTan:
      return tanq(x);
    case TWideFunction::kArcSin:
      return asinq(x);
    case TWideFunction::kArcCos:
      return acosq(x);
    case TWideFunction::kArcTan:
      return atanq(x);
    case TWideFunction::kLn:
      return logq(x);
    case TWideFunction::kLog10:
      return log10q(x);
    case TWideFunction::kLog2:
      return log2q(x);
    case TWideFunction::kExp:
      return expq(x);
    case TWideFunction::kSinH:
      return sinhq(x);
    case TWideFunction::kCosH:
      return coshq(x);
    case TWideFunction::kTanH:
      return tanhq(x);
  }
  return x;
}
bool WideIsNaN(TWide x) { return isnanq(x) != 0; }
bool WideIsInfinite(TWide x) { return isinfq(x) != 0; }
#else
static_assert(__LDBL_MANT_DIG__ == 113, "long double must be IEEE binary128 here");
using TWide = long double;
TWide WideSin(TWide x) { return sinl(x); }
TWide WideCos(TWide x) { return cosl(x); }
TWide WideTan(TWide x) { return tanl(x); }
TWide WideAtan2(TWide y, TWide x) { return atan2l(y, x); }
TWide WideLog2(TWide x) { return log2l(x); }
TWide WideExpm1(TWide x) { return expm1l(x); }
TWide WideLn2() { return logl(2.0L); }
TWide WideOf(TWideFunction F, TWide x) {
  switch (F) {
    case TWideFunction::kSin:
      return sinl(x);
    case TWideFunction::kCos:
      return cosl(x);
    case TWideFunction::kTan:
      return tanl(x);
    case TWideFunction::kArcSin:
      return asinl(x);
    case TWideFunction::kArcCos:
      return acosl(x);
    case TWideFunction::kArcTan:
      return atanl(x);
    case TWideFunction::kLn:
      return logl(x);
    case TWideFunction::kLog10:
      return log10l(x);
    case TWideFunction::kLog2:
      return log2l(x);
    case TWideFunction::kExp:
      return expl(x);
    case TWideFunction::kSinH:
      return sinhl(x);
    case TWideFunction::kCosH:
      return coshl(x);
    case TWideFunction::kTanH:
      return tanhl(x);
  }
  return x;
}
bool WideIsNaN(TWide x) { return std::isnan(x); }
bool WideIsInfinite(TWide x) { return std::isinf(x); }
#endif

constexpr int kBias = 16383;
constexpr std::uint16_t kMaxExponent = 0x7FFF;
constexpr std::uint64_t kIntegerBit = 0x8000000000000000ULL;
constexpr std::uint64_t kQuietBit = 0x4000000000000000ULL;
constexpr TExtended kDefaultNaN{0xC000000000000000ULL, 0xFFFF};

enum class TRounding { kNearest, kDown, kUp, kZero };

TRounding RoundingOf(std::uint16_t Control) { return static_cast<TRounding>((Control >> 10) & 3); }

// The significand width the precision field asks for (the reserved value
// 01 behaves as 64 bits).
int PrecisionOf(std::uint16_t Control) {
  switch ((Control >> 8) & 3) {
    case 0:
      return 24;
    case 2:
      return 53;
    default:
      return 64;
  }
}

int BitLength(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// ---- classification -------------------------------------------------------

bool Sign(TExtended A) { return (A.SignExponent & 0x8000) != 0; }
int Exponent(TExtended A) { return A.SignExponent & kMaxExponent; }
bool IsNaN(TExtended A) { return Exponent(A) == kMaxExponent && (A.Mantissa & ~kIntegerBit) != 0; }
bool IsSignalling(TExtended A) { return IsNaN(A) && (A.Mantissa & kQuietBit) == 0; }
bool IsInfinity(TExtended A) { return Exponent(A) == kMaxExponent && A.Mantissa == kIntegerBit; }
bool IsZero(TExtended A) { return Exponent(A) == 0 && A.Mantissa == 0; }
bool IsDenormal(TExtended A) { return Exponent(A) == 0 && A.Mantissa != 0; }
// Encodings the 387 and later refuse: unnormals, pseudo-NaNs and
// pseudo-infinities (the integer bit clear where the exponent is not 0).
bool IsUnsupported(TExtended A) { return Exponent(A) != 0 && (A.Mantissa & kIntegerBit) == 0; }

TExtended Quiet(TExtended A) { return {A.Mantissa | kQuietBit, A.SignExponent}; }
TExtended Zero(bool Negative) { return {0, static_cast<std::uint16_t>(Negative ? 0x8000 : 0)}; }
TExtended Infinity(bool Negative) {
  return {kIntegerBit, static_cast<std::uint16_t>((Negative ? 0x8000 : 0) | kMaxExponent)};
}
TExtended Negated(TExtended A) { return {A.Mantissa, static_cast<std::uint16_t>(A.SignExponent ^ 0x8000)}; }

// A finite nonzero value as Significand * 2^Power, the significand
// normalised to its integer bit (a denormal's exponent is that of the
// smallest normal).
struct TUnpacked {
  bool Negative;
  std::uint64_t Significand;
  int Power;
};

TUnpacked Unpack(TExtended A) {
  const int biased = Exponent(A) == 0 ? 1 : Exponent(A);
  std::uint64_t m = A.Mantissa;
  int power = biased - kBias - 63;
  const int shift = std::countl_zero(m);
  m <<= shift;
  power -= shift;
  return {Sign(A), m, power};
}

// ---- rounding -------------------------------------------------------------

// A destination format: significand width, the exponent of its smallest
// normal and of its largest finite binade.
struct TFormat {
  int Precision;
  int MinExponent;
  int MaxExponent;
};

constexpr TFormat kExtended{64, 1 - kBias, kBias};
constexpr TFormat kDouble{53, -1022, 1023};
constexpr TFormat kFloat{24, -126, 127};

// A rounded result before it is encoded: Kept * 2^Power, or an infinity.
struct TRounded {
  bool Negative = false;
  bool Infinite = false;
  u128 Kept = 0;
  int Power = 0;
};

bool RoundsAway(TRounding Mode, bool Negative, bool Odd, bool Half, bool Below) {
  switch (Mode) {
    case TRounding::kNearest:
      return Half && (Below || Odd);
    case TRounding::kUp:
      return !Negative && (Half || Below);
    case TRounding::kDown:
      return Negative && (Half || Below);
    case TRounding::kZero:
      return false;
  }
  return false;
}

// Rounds Value * 2^Power (Sticky: nonzero bits lie below Value) to Format
// with Precision significant bits at most.
TRounded RoundTo(bool Negative, u128 Value, int Power, bool Sticky, TFormat Format, TRounding Mode,
                 unsigned& Flags) {
  const int length = BitLength(Value);
  const int leading = Power + length - 1;
  const int lowest = Format.MinExponent - Format.Precision + 1;
  // Tininess after rounding: the value rounded with an unbounded exponent
  // is still below the smallest normal.
  auto roundedAt = [&](int LsbPower, bool& Inexact) {
    const int shift = LsbPower - Power;
    if (shift <= 0) {
      Inexact = Sticky;
      u128 kept = Value << -shift;
      if (Sticky && RoundsAway(Mode, Negative, false, false, true)) ++kept;
      return kept;
    }
    if (shift > 128) {  // all of Value lies below half a unit
      Inexact = true;
      return u128{RoundsAway(Mode, Negative, false, false, true) ? 1u : 0u};
    }
    u128 kept = shift == 128 ? 0 : Value >> shift;
    const u128 rest = shift == 128 ? Value : Value & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    const bool isHalf = (rest & half) != 0;
    const bool below = (rest & (half - 1)) != 0 || Sticky;
    Inexact = isHalf || below;
    if (RoundsAway(Mode, Negative, (kept & 1) != 0, isHalf, below)) ++kept;
    return kept;
  };
  bool tiny = false;
  if (leading < Format.MinExponent) {
    bool ignored = false;
    const int unboundedLsb = leading - Format.Precision + 1;
    const u128 kept = roundedAt(unboundedLsb, ignored);
    tiny = unboundedLsb + BitLength(kept) - 1 < Format.MinExponent;
  }
  const int lsb = leading - Format.Precision + 1 > lowest ? leading - Format.Precision + 1 : lowest;
  bool inexact = false;
  TRounded r{Negative, false, roundedAt(lsb, inexact), lsb};
  if (BitLength(r.Kept) > Format.Precision) {  // rounded up into the next binade
    r.Kept >>= 1;
    ++r.Power;
  }
  if (inexact) Flags |= kPrecision;
  if (tiny && inexact) Flags |= kUnderflow;
  if (r.Kept != 0 && r.Power + BitLength(r.Kept) - 1 > Format.MaxExponent) {
    Flags |= kOverflow | kPrecision;
    const bool toInfinity = Mode == TRounding::kNearest || (Mode == TRounding::kUp && !Negative) ||
                            (Mode == TRounding::kDown && Negative);
    if (toInfinity) {
      r.Infinite = true;
    } else {  // the largest finite value
      r.Kept = (u128{1} << Format.Precision) - 1;
      r.Power = Format.MaxExponent - Format.Precision + 1;
    }
  }
  return r;
}

TExtended EncodeExtended(const TRounded& R) {
  if (R.Infinite) return Infinity(R.Negative);
  if (R.Kept == 0) return Zero(R.Negative);
  const int length = BitLength(R.Kept);
  const int leading = R.Power + length - 1;
  const auto sign = static_cast<std::uint16_t>(R.Negative ? 0x8000 : 0);
  if (leading + kBias < 1)  // a denormal: its lowest bit is 2^-16445
    return {static_cast<std::uint64_t>(R.Kept << (R.Power - (1 - kBias - 63))), sign};
  return {static_cast<std::uint64_t>(R.Kept << (64 - length)),
          static_cast<std::uint16_t>(sign | (leading + kBias))};
}

// Encodes into an IEEE interchange format of ExponentBits and Format.
std::uint64_t EncodeInterchange(const TRounded& R, TFormat Format, int ExponentBits) {
  const int fraction = Format.Precision - 1;
  const std::uint64_t sign = std::uint64_t{R.Negative} << (fraction + ExponentBits);
  const std::uint64_t allOnes = (std::uint64_t{1} << ExponentBits) - 1;
  if (R.Infinite) return sign | (allOnes << fraction);
  if (R.Kept == 0) return sign;
  const int length = BitLength(R.Kept);
  const int leading = R.Power + length - 1;
  if (leading < Format.MinExponent)  // denormal
    return sign | static_cast<std::uint64_t>(R.Kept << (R.Power - (Format.MinExponent - fraction)));
  const auto significand = static_cast<std::uint64_t>(R.Kept << (Format.Precision - length));
  const auto biased = static_cast<std::uint64_t>(leading - Format.MinExponent + 1);
  return sign | (biased << fraction) | (significand & ((std::uint64_t{1} << fraction) - 1));
}

TExtended Round(bool Negative, u128 Value, int Power, bool Sticky, std::uint16_t Control, unsigned& Flags,
                bool ObeyPrecision) {
  TFormat format = kExtended;
  if (ObeyPrecision) format.Precision = PrecisionOf(Control);
  if (Value == 0 && !Sticky) return Zero(Negative);
  return EncodeExtended(RoundTo(Negative, Value, Power, Sticky, format, RoundingOf(Control), Flags));
}

// ---- NaN rules ------------------------------------------------------------

// The NaN an operation with a NaN operand gives: with two NaNs the one with
// the larger significand, quieted (a signalling NaN raises Invalid).
TExtended PropagateNaN(TExtended A, TExtended B, unsigned& Flags) {
  if (IsSignalling(A) || IsSignalling(B)) Flags |= kInvalid;
  if (!IsNaN(A) || !IsNaN(B)) return Quiet(IsNaN(A) ? A : B);
  // A quiet NaN wins over a signalling one; else the larger significand.
  if (IsSignalling(A) != IsSignalling(B)) return IsSignalling(A) ? B : A;
  if (A.Mantissa != B.Mantissa) return Quiet(A.Mantissa > B.Mantissa ? A : B);
  return Quiet(Sign(A) ? B : A);
}

// The common checks of a two-operand operation: true when Result holds the
// answer already (a NaN operand or an unsupported encoding); raises
// Denormal for a denormal operand otherwise.
bool SpecialOperands(TExtended A, TExtended B, unsigned& Flags, TExtended& Result) {
  if (IsUnsupported(A) || IsUnsupported(B)) {
    Flags |= kInvalid;
    Result = kDefaultNaN;
    return true;
  }
  if (IsNaN(A) || IsNaN(B)) {
    Result = PropagateNaN(A, B, Flags);
    return true;
  }
  if (IsDenormal(A) || IsDenormal(B)) Flags |= kDenormal;
  return false;
}

bool SpecialOperand(TExtended A, unsigned& Flags, TExtended& Result) {
  return SpecialOperands(A, A, Flags, Result);
}

TExtended InvalidOperation(unsigned& Flags) {
  Flags |= kInvalid;
  return kDefaultNaN;
}

// ---- the binary128 bridge ---------------------------------------------------

TWide ToWide(TExtended A) {
  if (IsZero(A)) return Sign(A) ? -TWide(0) : TWide(0);
  const TUnpacked u = Unpack(A);
  // Exact: 64 significant bits and an exponent within binary128's range (a
  // denormal of the 80-bit format is one of binary128 too).
  const int biased = u.Power + 63 + kBias;
  u128 bits = u128{u.Negative} << 127;
  if (biased >= 1) {
    bits |= (u128(biased) << 112) | ((u128(u.Significand) << 49) & ((u128{1} << 112) - 1));
  } else {
    const int shift = u.Power + 16494;  // the lowest binary128 denormal is 2^-16494
    bits |= shift >= 0 ? u128(u.Significand) << shift : u128(u.Significand >> -shift);
  }
  TWide w;
  std::memcpy(&w, &bits, sizeof w);
  return w;
}

TExtended FromWide(TWide W, std::uint16_t Control, unsigned& Flags) {
  u128 bits = 0;
  std::memcpy(&bits, &W, sizeof bits);
  const bool negative = (bits >> 127) != 0;
  const int biased = static_cast<int>((bits >> 112) & 0x7FFF);
  const u128 fraction = bits & ((u128{1} << 112) - 1);
  if (biased == 0x7FFF) {
    if (fraction != 0) return InvalidOperation(Flags);
    // Past the wide format's range, which is the 80-bit one's: an overflow.
    return Round(negative, 1, kBias + 1, false, Control, Flags, false);
  }
  if (biased == 0 && fraction == 0) {  // vanished in the wide format already
    Flags |= kUnderflow | kPrecision;
    return Zero(negative);
  }
  const u128 significand = biased == 0 ? fraction : (fraction | (u128{1} << 112));
  const int power = (biased == 0 ? 1 : biased) - kBias - 112;
  // The wide value is itself rounded: the result is inexact even when it
  // fits the 64 bits, and tiny means underflow.
  unsigned raised = 0;
  const TExtended result = Round(negative, significand, power, false, Control, raised, false);
  raised |= kPrecision;
  if (Exponent(result) == 0 || (Exponent(result) == 1 && result.Mantissa == kIntegerBit &&
                                raised == kPrecision && power + BitLength(significand) - 1 < 1 - kBias))
    raised |= kUnderflow;
  Flags |= raised;
  return result;
}

// ---- exact helpers ----------------------------------------------------------

TExtended AddFinite(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  const TRounding mode = RoundingOf(Control);
  if (IsZero(A) && IsZero(B)) {
    if (Sign(A) == Sign(B)) return A;
    return Zero(mode == TRounding::kDown);
  }
  if (IsZero(A)) return Round(Sign(B), Unpack(B).Significand, Unpack(B).Power, false, Control, Flags, true);
  if (IsZero(B)) return Round(Sign(A), Unpack(A).Significand, Unpack(A).Power, false, Control, Flags, true);
  TUnpacked a = Unpack(A);
  TUnpacked b = Unpack(B);
  if (a.Power < b.Power || (a.Power == b.Power && a.Significand < b.Significand)) std::swap(a, b);
  // a is the larger in magnitude. Both go 62 bits up, so that an aligned b
  // keeps two bits below a's lowest plus a sticky bit.
  const int shift = a.Power - b.Power;
  const u128 x = u128(a.Significand) << 62;
  u128 y = u128(b.Significand) << 62;
  bool sticky = false;
  if (shift >= 128) {
    sticky = true;
    y = 0;
  } else if (shift > 0) {
    sticky = (y & ((u128{1} << shift) - 1)) != 0;
    y >>= shift;
  }
  const int power = a.Power - 62;
  if (a.Negative == b.Negative) return Round(a.Negative, x + y, power, sticky, Control, Flags, true);
  // x - y - (sticky part): borrow one unit so that the sticky bit stands for
  // the lost fraction of a unit below.
  u128 difference = x - y;
  if (sticky) difference -= 1;
  if (difference == 0 && !sticky) return Zero(mode == TRounding::kDown);
  return Round(a.Negative, difference, power, sticky, Control, Flags, true);
}

// ---- loads and stores -------------------------------------------------------

// An IEEE value of the given layout into the 80-bit image.
TExtended FromInterchange(std::uint64_t Bits, TFormat Format, int ExponentBits, unsigned& Flags) {
  const int fraction = Format.Precision - 1;
  const bool negative = ((Bits >> (fraction + ExponentBits)) & 1) != 0;
  const auto biased = static_cast<int>((Bits >> fraction) & ((std::uint64_t{1} << ExponentBits) - 1));
  const std::uint64_t f = Bits & ((std::uint64_t{1} << fraction) - 1);
  const auto sign = static_cast<std::uint16_t>(negative ? 0x8000 : 0);
  if (biased == (1 << ExponentBits) - 1) {
    if (f == 0) return Infinity(negative);
    TExtended nan{kIntegerBit | (f << (63 - fraction)), static_cast<std::uint16_t>(sign | kMaxExponent)};
    if (IsSignalling(nan)) Flags |= kInvalid;
    return Quiet(nan);
  }
  if (biased == 0 && f == 0) return Zero(negative);
  if (biased == 0) {
    Flags |= kDenormal;
    const std::uint64_t m = f << (63 - fraction);
    const int z = std::countl_zero(m);
    return {m << z, static_cast<std::uint16_t>(sign | (Format.MinExponent - z + kBias))};
  }
  return {kIntegerBit | (f << (63 - fraction)),
          static_cast<std::uint16_t>(sign | (biased - (Format.MaxExponent) + kBias))};
}

std::uint64_t ToInterchange(TExtended A, TFormat Format, int ExponentBits, std::uint16_t Control,
                            unsigned& Flags) {
  const int fraction = Format.Precision - 1;
  const std::uint64_t sign = std::uint64_t{Sign(A)} << (fraction + ExponentBits);
  const std::uint64_t allOnes = (std::uint64_t{1} << ExponentBits) - 1;
  if (IsUnsupported(A)) {
    Flags |= kInvalid;
    return (std::uint64_t{1} << (fraction + ExponentBits)) | (allOnes << fraction) |
           (std::uint64_t{1} << (fraction - 1));
  }
  if (IsNaN(A)) {
    if (IsSignalling(A)) Flags |= kInvalid;
    return sign | (allOnes << fraction) | ((A.Mantissa | kQuietBit) & ~kIntegerBit) >> (63 - fraction);
  }
  if (IsInfinity(A)) return sign | (allOnes << fraction);
  if (IsZero(A)) return sign;
  const TUnpacked u = Unpack(A);
  return EncodeInterchange(
      RoundTo(u.Negative, u.Significand, u.Power, false, Format, RoundingOf(Control), Flags), Format,
      ExponentBits);
}

// The integer nearest A by the rounding mode, as a magnitude; Exact says
// whether nothing was dropped. False when it does not fit 64 bits.
bool RoundedInteger(TExtended A, TRounding Mode, std::uint64_t& Magnitude, bool& Exact) {
  const TUnpacked u = Unpack(A);
  if (u.Power >= 1) return false;
  if (u.Power >= 0) {
    Magnitude = u.Significand;
    Exact = true;
    return true;
  }
  const int shift = -u.Power;
  bool away = false;
  if (shift > 64) {
    Exact = false;
    Magnitude = 0;
    away = RoundsAway(Mode, u.Negative, false, false, true);
  } else {
    const u128 v = u.Significand;
    Magnitude = static_cast<std::uint64_t>(v >> shift);
    const u128 rest = v & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    Exact = rest == 0;
    away = RoundsAway(Mode, u.Negative, (Magnitude & 1) != 0, (rest & half) != 0, (rest & (half - 1)) != 0);
  }
  if (away) {
    if (Magnitude == ~std::uint64_t{0}) return false;
    ++Magnitude;
  }
  return true;
}

TExtended SoftFromFloat(std::uint32_t Bits, unsigned& Flags) {
  return FromInterchange(Bits, kFloat, 8, Flags);
}

TExtended SoftFromDouble(std::uint64_t Bits, unsigned& Flags) {
  return FromInterchange(Bits, kDouble, 11, Flags);
}

TExtended SoftFromInteger(std::int64_t Value) {
  if (Value == 0) return Zero(false);
  const bool negative = Value < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
  const int z = std::countl_zero(magnitude);
  return {magnitude << z, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (63 - z + kBias))};
}

TExtended SoftLoadConstant(TConstant Which, std::uint16_t Control) {
  // Each constant with the two bits that follow its 64-bit significand and
  // whether any later bit is set: the processor rounds the constant by the
  // rounding field.
  struct TRow {
    std::uint64_t Mantissa;
    std::uint16_t Exponent;
    unsigned Next;  // the next two bits, then "more" as bit 0 of a 3-bit tail
  };
  static constexpr TRow kRows[] = {
      {0xD49A784BCD1B8AFEULL, 0x4000, 0b010},  // log2(10): ...AFE 0100 1001...
      {0xB8AA3B295C17F0BBULL, 0x3FFF, 0b101},  // log2(e):  ...0BB 1011 1110...
      {0xC90FDAA22168C234ULL, 0x4000, 0b111},  // pi:       ...234 1100 0100...
      {0x9A209A84FBCFF798ULL, 0x3FFD, 0b101},  // log10(2): ...798 1000 1111...
      {0xB17217F7D1CF79ABULL, 0x3FFE, 0b111},  // ln(2):    ...9AB 1100 1001...
  };
  if (Which == TConstant::kOne) return {kIntegerBit, kBias};
  if (Which == TConstant::kZero) return Zero(false);
  const TRow& row = kRows[static_cast<int>(Which) - 1];
  const bool half = (row.Next & 0b100) != 0;
  const bool below = (row.Next & 0b011) != 0;
  unsigned ignored = 0;
  (void)ignored;
  const bool up = RoundsAway(RoundingOf(Control), false, (row.Mantissa & 1) != 0, half, below);
  return {row.Mantissa + (up ? 1 : 0), row.Exponent};
}

std::uint32_t SoftToFloat(TExtended A, std::uint16_t Control, unsigned& Flags) {
  return static_cast<std::uint32_t>(ToInterchange(A, kFloat, 8, Control, Flags));
}

std::uint64_t SoftToDouble(TExtended A, std::uint16_t Control, unsigned& Flags) {
  return ToInterchange(A, kDouble, 11, Control, Flags);
}

std::int64_t SoftToInteger(TExtended A, int Bytes, std::uint16_t Control, unsigned& Flags) {
  const int bits = Bytes * 8;
  const std::int64_t indefinite = bits == 64 ? INT64_MIN : -(std::int64_t{1} << (bits - 1));
  if (IsNaN(A) || IsInfinity(A) || IsUnsupported(A)) {
    Flags |= kInvalid;
    return indefinite;
  }
  if (IsZero(A)) return 0;
  std::uint64_t magnitude = 0;
  bool exact = true;
  const bool negative = Sign(A);
  const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
  if (!RoundedInteger(A, RoundingOf(Control), magnitude, exact) || magnitude > limit) {
    Flags |= kInvalid;
    return indefinite;
  }
  if (!exact) Flags |= kPrecision;
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// ---- the basic operations -----------------------------------------------------

TExtended SoftAdd(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperands(A, B, Flags, special)) return special;
  if (IsInfinity(A) || IsInfinity(B)) {
    if (IsInfinity(A) && IsInfinity(B) && Sign(A) != Sign(B)) return InvalidOperation(Flags);
    return IsInfinity(A) ? A : B;
  }
  return AddFinite(A, B, Control, Flags);
}

TExtended SoftSubtract(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  if (IsNaN(B) || IsUnsupported(B)) {
    TExtended special;
    if (SpecialOperands(A, B, Flags, special)) return special;
  }
  return SoftAdd(A, Negated(B), Control, Flags);
}

TExtended SoftMultiply(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperands(A, B, Flags, special)) return special;
  const bool negative = Sign(A) != Sign(B);
  if (IsInfinity(A) || IsInfinity(B)) {
    if (IsZero(A) || IsZero(B)) return InvalidOperation(Flags);
    return Infinity(negative);
  }
  if (IsZero(A) || IsZero(B)) return Zero(negative);
  const TUnpacked a = Unpack(A);
  const TUnpacked b = Unpack(B);
  return Round(negative, u128(a.Significand) * b.Significand, a.Power + b.Power, false, Control, Flags, true);
}

TExtended SoftDivide(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperands(A, B, Flags, special)) return special;
  const bool negative = Sign(A) != Sign(B);
  if (IsInfinity(A)) return IsInfinity(B) ? InvalidOperation(Flags) : Infinity(negative);
  if (IsInfinity(B)) return Zero(negative);
  if (IsZero(B)) {
    if (IsZero(A)) return InvalidOperation(Flags);
    Flags |= kZeroDivide;
    return Infinity(negative);
  }
  if (IsZero(A)) return Zero(negative);
  const TUnpacked a = Unpack(A);
  const TUnpacked b = Unpack(B);
  // Long division in two 64-bit steps: q1 has 64 or 65 bits, q2 64 more.
  const u128 first = u128(a.Significand) << 64;
  const u128 q1 = first / b.Significand;
  const u128 r1 = first % b.Significand;
  const u128 second = r1 << 64;
  const u128 q2 = second / b.Significand;
  const bool remainder = second % b.Significand != 0;
  const u128 quotient = (q1 << 62) | (q2 >> 2);
  const bool sticky = remainder || (q2 & 3) != 0;
  return Round(negative, quotient, a.Power - b.Power - 64 - 62, sticky, Control, Flags, true);
}

TExtended SoftSquareRoot(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperand(A, Flags, special)) return special;
  if (IsZero(A)) return A;
  if (Sign(A)) return InvalidOperation(Flags);
  if (IsInfinity(A)) return A;
  const TUnpacked a = Unpack(A);
  u128 radicand = a.Significand;
  int power = a.Power;
  if (power & 1) {
    radicand <<= 1;
    --power;
  }
  // Digit by digit over radicand * 2^70, two bits a step: a root of 68 bits.
  constexpr int kExtra = 70;
  u128 root = 0;
  u128 remainder = 0;
  for (int pair = (66 + kExtra) / 2 - 1; pair >= 0; --pair) {
    const int at = 2 * pair - kExtra;
    const unsigned two = at >= 0 ? static_cast<unsigned>((radicand >> at) & 3) : 0;
    remainder = (remainder << 2) | two;
    const u128 trial = (root << 2) | 1;
    if (remainder >= trial) {
      remainder -= trial;
      root = (root << 1) | 1;
    } else {
      root <<= 1;
    }
  }
  return Round(false, root, (power - kExtra) / 2, remainder != 0, Control, Flags, true);
}

TExtended SoftRoundToInteger(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperand(A, Flags, special)) return special;
  if (IsZero(A) || IsInfinity(A)) return A;
  const TUnpacked a = Unpack(A);
  if (a.Power >= 0) return A;
  std::uint64_t magnitude = 0;
  bool exact = true;
  RoundedInteger(A, RoundingOf(Control), magnitude, exact);  // below 2^64: fits
  if (!exact) Flags |= kPrecision;
  if (magnitude == 0) return Zero(a.Negative);
  return Round(a.Negative, magnitude, 0, false, Control, Flags, false);
}

TExtended SoftScale(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperands(A, B, Flags, special)) return special;
  if (IsInfinity(B)) {
    if (!Sign(B)) return IsZero(A) ? InvalidOperation(Flags) : (IsInfinity(A) ? A : Infinity(Sign(A)));
    return IsInfinity(A) ? InvalidOperation(Flags) : Zero(Sign(A));
  }
  if (IsZero(A) || IsInfinity(A)) return A;
  // trunc(B), held within a range past which every result overflows or
  // vanishes.
  std::int64_t k = 0;
  if (!IsZero(B)) {
    const TUnpacked b = Unpack(B);
    if (b.Power >= -63 + 20) {
      k = 1 << 20;
    } else if (b.Power <= -64) {
      k = 0;
    } else {
      k = static_cast<std::int64_t>(b.Significand >> -b.Power);
      if (k > (1 << 20)) k = 1 << 20;
    }
    if (b.Negative) k = -k;
  }
  const TUnpacked a = Unpack(A);
  return Round(a.Negative, a.Significand, a.Power + static_cast<int>(k), false, Control, Flags, false);
}

TExtended SoftPartialRemainder(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags,
                               std::uint16_t& Conditions) {
  Conditions = 0;
  TExtended special;
  if (SpecialOperands(A, B, Flags, special)) return special;
  if (IsInfinity(A) || IsZero(B)) return InvalidOperation(Flags);
  if (IsInfinity(B) || IsZero(A)) return A;
  const TUnpacked a = Unpack(A);
  const TUnpacked b = Unpack(B);
  // The exponent fields decide, a denormal's counting as 1.
  const int difference = (Exponent(A) == 0 ? 1 : Exponent(A)) - (Exponent(B) == 0 ? 1 : Exponent(B));
  if (difference < 0) return A;
  // Exact when the fields differ by less than 64; else one pass reduces by
  // B * 2^(difference - n) with n from 32 to 63, and C2 asks for another.
  const bool partial = difference >= 64;
  const int n = partial ? (difference - 64) % 32 + 32 : (a.Power - b.Power);
  if (n < 0) return A;
  // A partial pass divides by B's mantissa as it stands (a denormal's too).
  const int divisorPower = partial ? a.Power - n : b.Power;
  const std::uint64_t divisor = partial ? B.Mantissa : b.Significand;
  u128 r = a.Significand % divisor;
  std::uint64_t q = a.Significand / divisor;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    q <<= 1;
    if (r >= divisor) {
      r -= divisor;
      q |= 1;
    }
  }
  if (partial) {
    Conditions = kC2;
  } else {
    if (q & 1) Conditions |= kC1;
    if (q & 2) Conditions |= kC3;
    if (q & 4) Conditions |= kC0;
  }
  if (r == 0) return Zero(a.Negative);
  return Round(a.Negative, r, divisorPower, false, Control, Flags, false);
}

// ---- the transcendental operations ----------------------------------------------

// x reduced by multiples of a quarter of the processor's 66-bit period, with
// the quarter count mod 4; exact (the reduced value has at most 66 bits).
struct TReduced {
  TWide Value;
  unsigned Quarter;
};

TReduced ReduceByPi(TExtended A) {
  const TUnpacked a = Unpack(A);
  // pi/2 = 0x3243F6A8885A308D3 * 2^-65 (66 bits of pi).
  const u128 halfPi = (u128{0x3} << 64) | 0x243F6A8885A308D3ULL;
  if (a.Power + 65 < 0 || (a.Power + 65 < 64 && (u128(a.Significand) << (a.Power + 65)) < halfPi / 2))
    return {ToWide(A), 0};
  // |A| < 2^63, so A * 2^65 is an integer below 2^128.
  const u128 x = u128(a.Significand) << (a.Power + 65);
  u128 quarters = x / halfPi;
  u128 rest = x % halfPi;
  // To nearest, so that the rest lies within a quarter's half.
  bool negativeRest = false;
  if (rest > halfPi / 2) {
    ++quarters;
    rest = halfPi - rest;
    negativeRest = true;
  }
  TWide value = 0;
  if (rest != 0) {
    const int length = BitLength(rest);
    const u128 sig = rest << (113 - length);
    u128 bits = (u128(length - 1 - 65 + kBias) << 112) | (sig & ((u128{1} << 112) - 1));
    std::memcpy(&value, &bits, sizeof value);
  }
  if (negativeRest != a.Negative) value = -value;
  unsigned quarter = static_cast<unsigned>(quarters & 3);
  if (a.Negative) quarter = (4 - quarter) & 3;
  return {value, quarter};
}

// The shared steps of fsin, fcos and fptan: NaNs, infinities and the
// out-of-range argument; true when Result is final.
bool TrigOperand(TExtended A, unsigned& Flags, std::uint16_t& Conditions, TExtended& Result) {
  Conditions = 0;
  if (SpecialOperand(A, Flags, Result)) return true;
  if (IsInfinity(A)) {
    Result = InvalidOperation(Flags);
    return true;
  }
  if (Exponent(A) >= kBias + 63) {
    Conditions = kC2;
    Result = A;
    return true;
  }
  return false;
}

TExtended SoftSine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions) {
  TExtended result;
  if (TrigOperand(A, Flags, Conditions, result)) return result;
  if (IsZero(A)) return A;
  const TReduced r = ReduceByPi(A);
  const TWide values[] = {WideSin(r.Value), WideCos(r.Value), -WideSin(r.Value), -WideCos(r.Value)};
  return FromWide(values[r.Quarter], Control, Flags);
}

TExtended SoftCosine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions) {
  TExtended result;
  if (TrigOperand(A, Flags, Conditions, result)) return result;
  if (IsZero(A)) return {kIntegerBit, kBias};
  const TReduced r = ReduceByPi(A);
  const TWide values[] = {WideCos(r.Value), -WideSin(r.Value), -WideCos(r.Value), WideSin(r.Value)};
  return FromWide(values[r.Quarter], Control, Flags);
}

TExtended SoftPartialTangent(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions) {
  TExtended result;
  if (TrigOperand(A, Flags, Conditions, result)) return result;
  if (IsZero(A)) return A;
  const TReduced r = ReduceByPi(A);
  const TWide t = (r.Quarter & 1) != 0 ? -WideCos(r.Value) / WideSin(r.Value) : WideTan(r.Value);
  return FromWide(t, Control, Flags);
}

TExtended SoftPartialArctangent(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperands(Y, X, Flags, special)) return special;
  if ((IsZero(Y) && !Sign(X)) || (IsInfinity(X) && !Sign(X) && !IsInfinity(Y))) return Zero(Sign(Y));
  return FromWide(WideAtan2(ToWide(Y), ToWide(X)), Control, Flags);
}

TExtended SoftYLog2X(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperands(X, Y, Flags, special)) return special;
  if (Sign(X) && !IsZero(X)) return InvalidOperation(Flags);
  if (IsZero(X)) {
    if (IsZero(Y)) return InvalidOperation(Flags);
    if (!IsInfinity(Y)) Flags |= kZeroDivide;
    return Infinity(!Sign(Y));
  }
  if (IsInfinity(X)) return IsZero(Y) ? InvalidOperation(Flags) : Infinity(Sign(Y));
  const bool one = X.Mantissa == kIntegerBit && Exponent(X) == kBias;
  if (IsInfinity(Y)) {
    if (one) return InvalidOperation(Flags);
    return Infinity(Sign(Y) != (Exponent(X) < kBias));
  }
  if (one || IsZero(Y)) return Zero(Sign(Y) != (Exponent(X) < kBias));
  return FromWide(ToWide(Y) * WideLog2(ToWide(X)), Control, Flags);
}

TExtended SoftTwoToXMinusOne(TExtended A, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperand(A, Flags, special)) return special;
  if (IsZero(A)) return A;
  if (IsInfinity(A)) return Sign(A) ? TExtended{kIntegerBit, 0xBFFF} : A;
  return FromWide(WideExpm1(ToWide(A) * WideLn2()), Control, Flags);
}

// ---- compare ------------------------------------------------------------------

std::uint16_t SoftCompare(TExtended A, TExtended B, unsigned& Flags) {
  if (IsNaN(A) || IsNaN(B) || IsUnsupported(A) || IsUnsupported(B)) {
    Flags |= kInvalid;
    return kC3 | kC2 | kC0;
  }
  if (IsDenormal(A) || IsDenormal(B)) Flags |= kDenormal;
  if (IsZero(A) && IsZero(B)) return kC3;
  // Magnitudes order as (exponent, mantissa), a denormal at exponent 1.
  auto magnitude = [](TExtended X) {
    return (u128(Exponent(X) == 0 ? 1 : Exponent(X)) << 64) | (IsZero(X) ? 0 : X.Mantissa);
  };
  auto key = [&](TExtended X) { return IsZero(X) ? 0 : (Sign(X) ? -1 : 1); };
  if (key(A) != key(B)) return key(A) < key(B) ? kC0 : 0;
  const u128 a = IsZero(A) ? 0 : magnitude(A);
  const u128 b = IsZero(B) ? 0 : magnitude(B);
  if (a == b) return kC3;
  return (a < b) != Sign(A) ? kC0 : 0;
}

}  // namespace

// ---- the interface --------------------------------------------------------------

using Soft = TArithmetic<TSoftwareUnit>;

namespace {

// The processor reports a denormal operand only when the operation goes on
// to a result: an invalid operation or a division by zero hides it.
unsigned Reported(unsigned Raised) {
  return (Raised & (kInvalid | kZeroDivide)) != 0 ? Raised & ~kDenormal : Raised;
}

}  // namespace

template <>
TExtended Soft::FromFloat(std::uint32_t Bits, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftFromFloat(Bits, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::FromDouble(std::uint64_t Bits, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftFromDouble(Bits, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
std::uint32_t Soft::ToFloat(TExtended A, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftToFloat(A, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
std::uint64_t Soft::ToDouble(TExtended A, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftToDouble(A, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
std::int64_t Soft::ToInteger(TExtended A, int Bytes, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftToInteger(A, Bytes, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::Add(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftAdd(A, B, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::Subtract(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftSubtract(A, B, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::Multiply(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftMultiply(A, B, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::Divide(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftDivide(A, B, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::Scale(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftScale(A, B, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::SquareRoot(TExtended A, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftSquareRoot(A, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::RoundToInteger(TExtended A, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftRoundToInteger(A, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::TwoToXMinusOne(TExtended A, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftTwoToXMinusOne(A, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::PartialRemainder(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags,
                                 std::uint16_t& Conditions) {
  unsigned raised = 0;
  const auto result = SoftPartialRemainder(A, B, Control, raised, Conditions);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::Sine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions) {
  unsigned raised = 0;
  const auto result = SoftSine(A, Control, raised, Conditions);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::Cosine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions) {
  unsigned raised = 0;
  const auto result = SoftCosine(A, Control, raised, Conditions);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::PartialTangent(TExtended A, std::uint16_t Control, unsigned& Flags,
                               std::uint16_t& Conditions) {
  unsigned raised = 0;
  const auto result = SoftPartialTangent(A, Control, raised, Conditions);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::PartialArctangent(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftPartialArctangent(X, Y, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::YLog2X(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftYLog2X(X, Y, Control, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
std::uint16_t Soft::Compare(TExtended A, TExtended B, unsigned& Flags) {
  unsigned raised = 0;
  const auto result = SoftCompare(A, B, raised);
  Flags |= Reported(raised);
  return result;
}

template <>
TExtended Soft::FromInteger(std::int64_t Value) {
  return SoftFromInteger(Value);
}

template <>
TExtended Soft::LoadConstant(TConstant Which, std::uint16_t Control) {
  return SoftLoadConstant(Which, Control);
}

// ---- library functions in binary128 ---------------------------------------------

namespace {

// A wide result rounded, with the faults judged from what it is: a NaN from
// numbers is an invalid operation, an infinity from finite operands a pole
// (Pole) or an overflow.
TExtended FromWideResult(TWide W, bool FiniteOperands, bool Pole, std::uint16_t Control, unsigned& Flags) {
  if (WideIsNaN(W)) return InvalidOperation(Flags);
  if (WideIsInfinite(W) && FiniteOperands) {
    if (Pole) {
      Flags |= kZeroDivide;
      return Infinity(W < 0);
    }
    Flags |= kOverflow | kPrecision;
  }
  return FromWide(W, Control, Flags);
}

}  // namespace

TExtended WideFunction(TWideFunction F, TExtended A, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperand(A, Flags, special)) return special;
  const bool logarithm = F == TWideFunction::kLn || F == TWideFunction::kLog10 || F == TWideFunction::kLog2;
  return FromWideResult(WideOf(F, ToWide(A)), !IsInfinity(A), logarithm && IsZero(A), Control, Flags);
}

TExtended WideArcTangent2(TExtended Y, TExtended X, std::uint16_t Control, unsigned& Flags) {
  TExtended special;
  if (SpecialOperands(Y, X, Flags, special)) return special;
  return FromWideResult(WideAtan2(ToWide(Y), ToWide(X)), true, false, Control, Flags);
}

}  // namespace quorvel::x87
