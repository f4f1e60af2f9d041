// The arithmetic of constant folding that more than one function shares.
//
// Folds compute in long double (x87 extended precision). A fault of the x87
// unit (an invalid operation, a division by zero, an overflow) is left in
// the floating-point flags, where operator application reads it.
#pragma once

#include <limits>

namespace quorvel::fold {

using LD = long double;

inline constexpr LD kInfinity = std::numeric_limits<LD>::infinity();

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
