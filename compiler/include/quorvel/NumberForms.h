// The two number forms in which results are written.
//
// The general form is also what DefineConst writes into expression text
// (with "." as the separator), so it lives here, beside the compiler, for the
// window, the batch worksheet and the compiler to share.
#pragma once

#include <string>

namespace quorvel {

// 15 significant digits, trailing zeros dropped; fixed notation for
// 0.0001 <= |v| < 1e15, otherwise d.dddE[-]x; "0", "INF", "-INF", "NAN".
// Examples: 0.0001, 1E-5, 1E15, 100000000000000, 1.5E20, 0.666666666666667.
std::string FormatGeneral(long double Value, char Separator = '.');

// Exactly Decimals (1..9) decimals after the separator; the value is first
// taken to 18 significant digits and then rounded at the last decimal with a
// trailing 5 rounding away from zero; never "-0.00"; |v| >= 1e18 is written in
// the scientific notation of the general form with up to 18 significant
// digits. Decimals outside 1..9 are clamped into that range.
std::string FormatFixed(long double Value, int Decimals, char Separator = '.');

}  // namespace quorvel
