// Templates of the elementary functions: roots, trigonometric, logarithmic,
// exponential and hyperbolic functions and their inverses, rounding, sign,
// and the two array-access functions. A function of one argument finds it
// alone on the x87 stack and leaves its result alone in its place.
#include <bit>
#include <cstdint>

#include "quorvel/TCompile.h"

namespace {

// Hidden constants of the templates, by their exact double bits.
const double kHalf = std::bit_cast<double>(std::uint64_t{0x3FE0000000000000});
const double kHalfPi = std::bit_cast<double>(std::uint64_t{0x3FF921FB54442D18});
// Limit of the argument of e^(2x), and the inverse hyperbolic tangent at |x| >= 1.
const double kTanHLimit = std::bit_cast<double>(std::uint64_t{0x40B62E38F564D453});
// Above it ln 2x replaces the exact inverse hyperbolic formulas.
const double kLargeArgument = std::bit_cast<double>(std::uint64_t{0x4202A05F20000000});

// Rounding with a fixed direction: save the control word twice, OR the
// direction into the copy, round, restore.
constexpr const char* kSaveControlWord = "d93a";     // fnstcw [edx]
constexpr const char* kCopyControlWord = "d97a02";   // fnstcw [edx+2]
constexpr const char* kLoadModifiedWord = "d96a02";  // fldcw [edx+2]
constexpr const char* kRoundToInteger = "d9fc";      // frndint
constexpr const char* kRestoreControlWord = "d92a";  // fldcw [edx]

}  // namespace

// push edx; mov edx, <address of a new hidden constant>. The slot is
// recorded for the fixup pass; it holds zero or the constant's current
// address until then.
void TCompile::EmitConstAddressThroughEdx(double Value, bool WriteCurrentAddress) {
  std::string name;
  AddConstParameter(name, Value);
  AddExeCode("52");
  AddExeCode("BA");
  AddExeAddressPM(name);
  if (WriteCurrentAddress)
    EmitAddressBytes(GetParameterAddress(name));
  else
    AddExeCode("00000000");
}

void TCompile::Code_Bracket() {}

void TCompile::Code_Sqr() { AddExeCode("d8c8"); }

void TCompile::Code_Sqr3() {
  AddExeCode("D9C0");
  AddExeCode("D8C8");
  AddExeCode("DEC9");
}

void TCompile::Code_Sqr4() {
  AddExeCode("d8c8");
  AddExeCode("d8c8");
}

void TCompile::Code_Sqrt() { AddExeCode("d9fa"); }

void TCompile::Code_Rev() {
  AddExeCode("d9e8");
  AddExeCode("def1");
}

void TCompile::Code_Abs() { AddExeCode("d9e1"); }

void TCompile::Code_Sgn() {
  AddExeCode("D9EE");  // 0: compare 0 with x
  AddExeCode("D8D9");
  EmitFlagsFromStatus();
  AddExeCode("7306");  // 8: jae 16 (x <= 0)
  AddExeCode("D9E8");  // 10: 1
  AddExeCode("DDD9");
  AddExeCode("EB16");  // 14: jmp 38
  AddExeCode("D9EE");  // 16: compare 0 with x
  AddExeCode("D8D9");
  EmitFlagsFromStatus();
  AddExeCode("7608");  // 24: jbe 34 (x = 0)
  AddExeCode("D9E8");  // 26: -1
  AddExeCode("D9E0");
  AddExeCode("DDD9");
  AddExeCode("EB04");  // 32: jmp 38
  AddExeCode("D9EE");  // 34: 0
  AddExeCode("DDD9");
}

void TCompile::Code_Sin() { AddExeCode("d9fe"); }

void TCompile::Code_Cos() { AddExeCode("d9ff"); }

void TCompile::Code_Tan() {
  AddExeCode("d9f2");  // fptan
  AddExeCode("ddd8");  // drop its 1
}

void TCompile::Code_Ctg() {
  AddExeCode("d9f2");
  AddExeCode("def1");
}

void TCompile::Code_Sec() {
  Code_Cos();
  AddExeCode("d9e8");
  AddExeCode("def1");
}

void TCompile::Code_Csc() {
  Code_Sin();
  AddExeCode("d9e8");
  AddExeCode("def1");
}

// atan2(x, sqrt(1 - x^2))
void TCompile::Code_ArcSin() {
  AddExeCode("ddd1");
  AddExeCode("d8c8");
  AddExeCode("d9e8");
  AddExeCode("dee1");
  AddExeCode("d9fa");
  AddExeCode("d9f3");
}

// atan2(sqrt(1 - x^2), x)
void TCompile::Code_ArcCos() {
  AddExeCode("ddd1");
  AddExeCode("d8c8");
  AddExeCode("d9e8");
  AddExeCode("dee1");
  AddExeCode("d9fa");
  AddExeCode("d9c9");
  AddExeCode("d9f3");
}

void TCompile::Code_ArcTan() {
  AddExeCode("d9e8");
  AddExeCode("d9f3");
}

// pi/2 at 0, else arctan(1/x).
void TCompile::Code_ArcCtg() {
  AddExeCode("D9EE");  // 0: compare 0 with x
  AddExeCode("D8D9");
  EmitFlagsFromStatus();
  AddExeCode("750B");  // 8: jne 21
  AddExeLoadConst(kHalfPi);
  AddExeCode("DDD9");
  AddExeCode("EB08");  // 19: jmp 29
  AddExeCode("D9E8");  // 21: 1/x
  AddExeCode("DEF1");
  AddExeCode("D9E8");
  AddExeCode("D9F3");
}

void TCompile::Code_ArcSec() {
  AddExeCode("d9e8");
  AddExeCode("def1");
  Code_ArcCos();
}

void TCompile::Code_ArcCsc() {
  AddExeCode("d9e8");
  AddExeCode("def1");
  Code_ArcSin();
}

void TCompile::Code_ArcTan2() {
  if (!PrepareBinaryOperands(false)) AddExeCode("d9c9");
  AddExeCode("d9f3");  // fpatan: atan2(a, b)
}

void TCompile::Code_Ln() {
  AddExeCode("d9ed");  // ln 2 * log2 x
  AddExeCode("d9c9");
  AddExeCode("d9f1");
}

void TCompile::Code_Log() {
  AddExeCode("d9ec");  // log10 2 * log2 x
  AddExeCode("d9c9");
  AddExeCode("d9f1");
}

void TCompile::Code_Log2() {
  AddExeCode("d9e8");
  AddExeCode("d9c9");
  AddExeCode("d9f1");
}

// e^x = 2^(x log2 e): n = round(y), 2^(y - n) by f2xm1, scaled by 2^n.
void TCompile::Code_Exp() {
  AddExeCode("d9ea");
  AddExeCode("dec9");
  AddExeCode("d9c0");
  AddExeCode("d9fc");
  AddExeCode("dce9");
  AddExeCode("d9c9");
  AddExeCode("d9f0");
  AddExeCode("d9e8");
  AddExeCode("dec1");
  AddExeCode("d9fd");
  AddExeCode("ddd9");
}

void TCompile::Code_SinH() {
  Code_Exp();
  AddExeCode("d9e8");  // [1/e^x, e^x]
  AddExeCode("d8f1");
  AddExeCode("dee9");
  AddExeLoadConst(kHalf);
  AddExeCode("dec9");
}

void TCompile::Code_CosH() {
  Code_Exp();
  AddExeCode("d9e8");  // [1/e^x, e^x]
  AddExeCode("d8f1");
  AddExeCode("dec1");
  AddExeLoadConst(kHalf);
  AddExeCode("dec9");
}

// 1 above the limit c, -1 below -c, else (e^2x - 1)/(e^2x + 1).
void TCompile::Code_TanH() {
  EmitConstAddressThroughEdx(kTanHLimit, false);  // 0
  AddExeCode("ddd1");                             // 6: compare c with x
  AddExeCode("DD02");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("7304");  // 16: jae 22 (x <= c)
  AddExeCode("d9e8");  // 18: 1
  AddExeCode("eb3a");  // 20: jmp 80
  AddExeCode("ddd1");  // 22: compare -c with x
  AddExeCode("DD02");
  AddExeCode("d9e0");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("7606");  // 34: jbe 42 (-c <= x)
  AddExeCode("d9e8");  // 36: -1
  AddExeCode("d9e0");
  AddExeCode("eb26");  // 40: jmp 80
  Code_Exp();          // 42
  AddExeCode("d8c8");  // 64: (E - 1)/(E + 1)
  AddExeCode("ddd1");
  AddExeCode("d9e8");
  AddExeCode("dee9");
  AddExeCode("d9c9");
  AddExeCode("d9e8");
  AddExeCode("dec1");
  AddExeCode("def9");
  AddExeCode("ddd9");  // 80
  AddExeCode("5a");    // 82: pop edx
}

void TCompile::Code_CtgH() {
  Code_TanH();
  AddExeCode("d9e8");
  AddExeCode("def1");
}

void TCompile::Code_SecH() {
  Code_CosH();
  AddExeCode("d9e8");
  AddExeCode("def1");
}

void TCompile::Code_CscH() {
  Code_SinH();
  AddExeCode("d9e8");
  AddExeCode("def1");
}

// sign(x) ln(1 + |x| + x^2/(1 + sqrt(1 + x^2))), ln 2|x| above 1e10.
void TCompile::Code_ArcSinH() {
  AddExeCode("ddd1");  // 0: compare 0 with x
  AddExeCode("d9ee");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("7504");  // 10: jne 16
  AddExeCode("d9ee");  // 12: 0
  AddExeCode("eb4f");  // 14: jmp 95
  AddExeCode("ddd1");  // 16: save x, keep |x|
  AddExeCode("DD1A");
  AddExeCode("d9e1");
  AddExeCode("ddd1");                                 // 22
  EmitConstAddressThroughEdx(kLargeArgument, false);  // slot at 26
  AddExeCode("DD02");
  AddExeCode("5a");
  AddExeCode("ded9");  // 33: compare L with |x|
  EmitFlagsFromStatus();
  AddExeCode("730a");  // 39: jae 51
  AddExeCode("d8c0");  // 41: ln 2|x|
  AddExeCode("d9ed");
  AddExeCode("d9c9");
  AddExeCode("d9f1");
  AddExeCode("eb1e");  // 49: jmp 81
  AddExeCode("ddd2");  // 51
  AddExeCode("d8c8");
  AddExeCode("ddd1");
  AddExeCode("d9e8");
  AddExeCode("dec1");
  AddExeCode("d9fa");
  AddExeCode("d9e8");
  AddExeCode("dec1");
  AddExeCode("def9");
  AddExeCode("dec1");
  AddExeCode("d9e8");
  AddExeCode("dec1");
  AddExeCode("d9ed");
  AddExeCode("d9c9");
  AddExeCode("d9f1");
  AddExeCode("DD02");  // 81: compare 0 with the saved x
  AddExeCode("d9ee");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("7602");  // 91: jbe 95
  AddExeCode("d9e0");  // 93: negate
  AddExeCode("ddd9");  // 95
}

// 0 for x <= 1, ln(x + sqrt(x^2 - 1)), ln 2x above 1e10.
void TCompile::Code_ArcCosH() {
  AddExeCode("ddd1");  // 0: compare 1 with x
  AddExeCode("d9e8");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("7204");                                 // 10: jb 16
  AddExeCode("d9ee");                                 // 12: 0
  AddExeCode("eb2f");                                 // 14: jmp 63
  AddExeCode("ddd1");                                 // 16
  EmitConstAddressThroughEdx(kLargeArgument, false);  // slot at 20
  AddExeCode("DD02");
  AddExeCode("5a");
  AddExeCode("ded9");  // 27: compare L with x
  EmitFlagsFromStatus();
  AddExeCode("730a");  // 33: jae 45
  AddExeCode("d8c0");  // 35: ln 2x
  AddExeCode("d9ed");
  AddExeCode("d9c9");
  AddExeCode("d9f1");
  AddExeCode("eb12");  // 43: jmp 63
  AddExeCode("ddd1");  // 45
  AddExeCode("d8c8");
  AddExeCode("d9e8");
  AddExeCode("dee9");
  AddExeCode("d9fa");
  AddExeCode("dec1");
  AddExeCode("d9ed");
  AddExeCode("d9c9");
  AddExeCode("d9f1");
  AddExeCode("ddd9");  // 63
}

// sign(x) 0.5 ln((1 + |x|)/(1 - |x|)); sign(x) c for |x| >= 1.
void TCompile::Code_ArcTanH() {
  AddExeCode("ddd1");  // 0: compare 0 with x
  AddExeCode("d9ee");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("7504");  // 10: jne 16
  AddExeCode("d9ee");  // 12: 0
  AddExeCode("eb47");  // 14: jmp 87
  AddExeCode("ddd1");  // 16: save x, keep |x|
  AddExeCode("DD1A");
  AddExeCode("d9e1");
  AddExeCode("ddd1");  // 22: compare 1 with |x|
  AddExeCode("d9e8");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("770b");                            // 32: ja 45 (|x| < 1)
  EmitConstAddressThroughEdx(kTanHLimit, true);  // 34: address at 36
  AddExeCode("DD02");
  AddExeCode("5a");
  AddExeCode("eb1c");  // 43: jmp 73
  AddExeCode("ddd1");  // 45
  AddExeCode("d9e8");
  AddExeCode("d8e1");
  AddExeCode("d9c9");
  AddExeCode("d8c0");
  AddExeCode("d8f1");
  AddExeCode("d9e8");
  AddExeCode("dec1");
  AddExeCode("d9ed");
  AddExeCode("d9c9");
  AddExeCode("d9f1");
  AddExeCode("d9e8");
  AddExeCode("d8c0");
  AddExeCode("def9");
  AddExeCode("DD02");  // 73: compare 0 with the saved x
  AddExeCode("d9ee");
  AddExeCode("ded9");
  EmitFlagsFromStatus();
  AddExeCode("7602");  // 83: jbe 87
  AddExeCode("d9e0");  // 85: negate
  AddExeCode("ddd9");  // 87
  AddExeCode("ddd9");
}

// 0.5 ln((x + 1)/(x - 1))
void TCompile::Code_ArcCotH() {
  AddExeCode("d9c0");
  AddExeCode("d9e8");
  AddExeCode("dcea");
  AddExeCode("dec1");
  AddExeCode("def1");
  Code_Ln();
  AddExeLoadConst(kHalf);
  AddExeCode("dec9");
}

// ln((1 + sqrt(1 - x^2))/x)
void TCompile::Code_ArcSecH() {
  AddExeCode("D9C0");
  AddExeCode("D8C8");
  AddExeCode("D9E8");
  AddExeCode("DEE1");
  AddExeCode("D9FA");
  AddExeCode("D9E8");
  AddExeCode("DEC1");
  AddExeCode("DEF1");
  Code_Ln();
}

// ln(1/x + sqrt(1/x^2 + 1))
void TCompile::Code_ArcCscH() {
  AddExeCode("D9E8");
  AddExeCode("DEF1");
  AddExeCode("D9C0");
  AddExeCode("D8C8");
  AddExeCode("D9E8");
  AddExeCode("DEC1");
  AddExeCode("D9FA");
  AddExeCode("DEC1");
  Code_Ln();
}

void TCompile::Code_Floor() {
  AddExeCode(kSaveControlWord);
  AddExeCode(kCopyControlWord);
  AddExeCode("9b");
  AddExeCode("66814a020007");  // or word [edx+2], 0x0700: down
  AddExeCode(kLoadModifiedWord);
  AddExeCode(kRoundToInteger);
  AddExeCode("9b");
  AddExeCode(kRestoreControlWord);
}

void TCompile::Code_Trunc() {
  AddExeCode(kSaveControlWord);
  AddExeCode(kCopyControlWord);
  AddExeCode("9b");
  AddExeCode("66814a02000f");  // or word [edx+2], 0x0F00: toward zero
  AddExeCode(kLoadModifiedWord);
  AddExeCode(kRoundToInteger);
  AddExeCode("9b");
  AddExeCode(kRestoreControlWord);
}

void TCompile::Code_Round() { AddExeCode("d9fc"); }

void TCompile::Code_Ceil() {
  AddExeCode(kSaveControlWord);
  AddExeCode(kCopyControlWord);
  AddExeCode("9b");
  AddExeCode("66814a02000B");  // or word [edx+2], 0x0B00: up
  AddExeCode(kLoadModifiedWord);
  AddExeCode(kRoundToInteger);
  AddExeCode("9b");
  AddExeCode(kRestoreControlWord);
}

void TCompile::Code_Hypot() {
  PrepareBinaryOperands(false);
  AddExeCode("d8c8");
  AddExeCode("d9c9");
  AddExeCode("d8c8");
  AddExeCode("dec1");
  Code_Sqrt();
}

void TCompile::Code_SqrAdd() {
  PrepareBinaryOperands(false);
  AddExeCode("D8C8");
  AddExeCode("D9C9");
  AddExeCode("D8C8");
  AddExeCode("DEC1");
}

// With a restricted range, the address (now in EAX) is compared, unsigned,
// with the range's first and last element; outside it the code jumps over
// the GoodPathBytes that follow the checks, to the bad path.
//   cmp eax, first; jb bad; cmp eax, last; ja bad
void TCompile::EmitCheckedAddressInEax(int GoodPathBytes) {
  const PTCmxFloat last = MemoryRangeFirst + (MemoryRangeCount - 1);
  AddExeCode("3D");
  EmitAddressBytes(MemoryRangeFirst);
  AddExeCodeByte(0x72);
  AddExeCodeByte(static_cast<std::uint8_t>(5 + 2 + GoodPathBytes));
  AddExeCode("3D");
  EmitAddressBytes(last);
  AddExeCodeByte(0x77);
  AddExeCodeByte(static_cast<std::uint8_t>(GoodPathBytes));
}

void TCompile::Code_TCmSYS_Fld_Value() {
  AddExeCode("DB1A");  // fistp dword [edx]: the address as an integer
  AddExeCode("8B02");  // mov eax, [edx]
  if (MemoryRangeCount == 0) {
    AddExeCode("DD00");
    return;
  }
  // good: fld qword [eax]; jmp end.  bad: fldz; fdiv st,st (0/0: NaN, invalid)
  EmitCheckedAddressInEax(4);
  AddExeCode("DD00");
  AddExeCode("EB04");
  AddExeCode("D9EE");
  AddExeCode("D8F0");
}

void TCompile::Code_TCmSYS_Fstp_Value() {
  PrepareBinaryOperands(true);
  AddExeCode("DB1A");  // the address a as an integer; b remains
  if (MemoryRangeCount == 0) {
    AddExeCode("D9C0");
    AddExeCode("8B02");
    AddExeCode("DD18");  // store b, keep a copy
    return;
  }
  // good: fld st; fstp qword [eax]; jmp end.  bad: drop b; 0/0.
  AddExeCode("8B02");
  EmitCheckedAddressInEax(6);
  AddExeCode("D9C0");
  AddExeCode("DD18");
  AddExeCode("EB06");
  AddExeCode("DDD8");
  AddExeCode("D9EE");
  AddExeCode("D8F0");
}
