// The arithmetic of the x87 unit, operation by operation, on 80-bit register
// images: what an executor of compiled routines needs when it does not hand
// the routine itself to the processor.
//
// TArithmetic<Unit> declares the operations once; two units define them:
//   TArithmetic<THostUnit>      runs each operation on the machine's own x87
//                               unit, so that every result and flag is the
//                               processor's (x86-64 only);
//   TArithmetic<TSoftwareUnit>  computes them in software, rounded to the
//                               64-bit mantissa exactly where the processor
//                               rounds (every machine; on x86-64 it is
//                               checked against the host unit).
//
// Conventions, the same for both:
// - Control is an x87 control word. Its rounding field (bits 10-11) and
//   precision field (bits 8-9) are obeyed; its exception masks are not
//   consulted: every operation returns the masked response (the default NaN,
//   an infinity, a rounded or denormal value) and ORs the exceptions it
//   raised into Flags, as the status word's low six bits. The caller decides
//   what an unmasked flag means (for a run: the fault that ends it).
// - Operands follow the instruction: Add(A, B) is A + B, Subtract(A, B) is
//   A - B, Divide(A, B) is A / B; the caller maps fsubr/fdivr and the popping
//   forms onto these.
// - Condition bits are returned as they stand in the status word:
//   C0 0x0100, C1 0x0200, C2 0x0400, C3 0x4000.
#pragma once

#include <cstdint>

namespace quorvel::x87 {

// One x87 register as stored by "fstp tbyte": the 64-bit significand with
// its explicit integer bit, then the sign (bit 15) and the biased exponent.
struct TExtended {
  std::uint64_t Mantissa = 0;
  std::uint16_t SignExponent = 0;
  friend bool operator==(const TExtended&, const TExtended&) = default;
};

inline constexpr unsigned kInvalid = 0x01;
inline constexpr unsigned kDenormal = 0x02;
inline constexpr unsigned kZeroDivide = 0x04;
inline constexpr unsigned kOverflow = 0x08;
inline constexpr unsigned kUnderflow = 0x10;
inline constexpr unsigned kPrecision = 0x20;

inline constexpr std::uint16_t kC0 = 0x0100;
inline constexpr std::uint16_t kC1 = 0x0200;
inline constexpr std::uint16_t kC2 = 0x0400;
inline constexpr std::uint16_t kC3 = 0x4000;

// The constants of fld1, fldl2t, fldl2e, fldpi, fldlg2, fldln2 and fldz.
enum class TConstant : std::uint8_t { kOne, kLog2Ten, kLog2E, kPi, kLog10Two, kLnTwo, kZero };

struct THostUnit;
struct TSoftwareUnit;

template <class Unit>
struct TArithmetic {
  // Loads: fld m32 and fld m64 (a signalling NaN raises Invalid and is made
  // quiet, a denormal raises Denormal); fild m16/m32/m64, which is exact.
  static TExtended FromFloat(std::uint32_t Bits, unsigned& Flags);
  static TExtended FromDouble(std::uint64_t Bits, unsigned& Flags);
  static TExtended FromInteger(std::int64_t Value);
  static TExtended LoadConstant(TConstant Which, std::uint16_t Control);

  // Stores: fst(p) m32/m64 round by Control; fistp m16/m32/m64 (Bytes 2, 4
  // or 8) rounds by Control, and out of range or NaN stores the integer
  // indefinite (the most negative value) and raises Invalid.
  static std::uint32_t ToFloat(TExtended A, std::uint16_t Control, unsigned& Flags);
  static std::uint64_t ToDouble(TExtended A, std::uint16_t Control, unsigned& Flags);
  static std::int64_t ToInteger(TExtended A, int Bytes, std::uint16_t Control, unsigned& Flags);

  static TExtended Add(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags);
  static TExtended Subtract(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags);
  static TExtended Multiply(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags);
  static TExtended Divide(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags);
  static TExtended SquareRoot(TExtended A, std::uint16_t Control, unsigned& Flags);
  // frndint
  static TExtended RoundToInteger(TExtended A, std::uint16_t Control, unsigned& Flags);
  // fscale with ST0 = A, ST1 = B: A * 2^trunc(B).
  static TExtended Scale(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags);
  // fprem with ST0 = A, ST1 = B; Conditions gets C0-C3 (C2: reduction
  // incomplete, C0 C3 C1: the quotient's low bits).
  static TExtended PartialRemainder(TExtended A, TExtended B, std::uint16_t Control, unsigned& Flags,
                                    std::uint16_t& Conditions);
  // f2xm1
  static TExtended TwoToXMinusOne(TExtended A, std::uint16_t Control, unsigned& Flags);
  // fyl2x with ST0 = X, ST1 = Y: Y * log2(X).
  static TExtended YLog2X(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags);
  // fpatan with ST0 = X, ST1 = Y: atan(Y / X) in the quadrant of (X, Y).
  static TExtended PartialArctangent(TExtended X, TExtended Y, std::uint16_t Control, unsigned& Flags);
  // fptan, fsin, fcos: Conditions gets C2 when |A| >= 2^63, and A comes back
  // unchanged (fptan then pushes nothing; otherwise its caller pushes 1.0).
  static TExtended PartialTangent(TExtended A, std::uint16_t Control, unsigned& Flags,
                                  std::uint16_t& Conditions);
  static TExtended Sine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions);
  static TExtended Cosine(TExtended A, std::uint16_t Control, unsigned& Flags, std::uint16_t& Conditions);

  // fcom, A against B: C0, C2 and C3 as the processor sets them, and Invalid
  // for any NaN operand.
  static std::uint16_t Compare(TExtended A, TExtended B, unsigned& Flags);
};

}  // namespace quorvel::x87
