// Templates of the elementary functions: roots, trigonometric, logarithmic,
// exponential and hyperbolic functions and their inverses, rounding, sign,
// and the two array-access functions. A function of one argument finds it
// alone on the x87 stack and leaves its result alone in its place.
#include <bit>
#include <cstdint>

#include "codegen/InstructionTexts.h"
#include "quorvel/TCompile.h"

namespace x87 = quorvel::x87;

namespace {

// Hidden constants of the templates, by their exact double bits.
const double kHalf = std::bit_cast<double>(std::uint64_t{0x3FE0000000000000});
const double kHalfPi = std::bit_cast<double>(std::uint64_t{0x3FF921FB54442D18});
// Limit of the argument of e^(2x), and the inverse hyperbolic tangent at |x| >= 1.
const double kTanHLimit = std::bit_cast<double>(std::uint64_t{0x40B62E38F564D453});
// Above it ln 2x replaces the exact inverse hyperbolic formulas.
const double kLargeArgument = std::bit_cast<double>(std::uint64_t{0x4202A05F20000000});

}  // namespace

// push edx; mov edx, <address of a new hidden constant>. The slot is
// recorded for the fixup pass; it holds zero or the constant's current
// address until then.
void TCompile::EmitConstAddressThroughEdx(double Value, bool WriteCurrentAddress) {
  std::string name;
  AddConstParameter(name, Value);
  AddExeCode("52");  // push edx
  AddExeCode("BA");  // mov edx, imm32
  AddExeAddressPM(name);
  if (WriteCurrentAddress)
    EmitAddressBytes(GetParameterAddress(name));
  else
    AddExeCode(x87::kZeroSlot);
}

void TCompile::Code_Bracket() {}

void TCompile::Code_Sqr() { AddExeCode("d8c8"); }  // fmul st, st(0)

void TCompile::Code_Sqr3() {
  AddExeCode("D9C0");  // fld st(0)
  AddExeCode("D8C8");  // fmul st, st(0)
  AddExeCode("DEC9");  // fmulp st(1), st
}

void TCompile::Code_Sqr4() {
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("d8c8");  // fmul st, st(0)
}

void TCompile::Code_Sqrt() { AddExeCode("d9fa"); }  // fsqrt

void TCompile::Code_Rev() {
  AddExeCode("d9e8");  // fld1
  AddExeCode("def1");  // fdivrp st(1), st
}

void TCompile::Code_Abs() { AddExeCode("d9e1"); }  // fabs

void TCompile::Code_Sgn() {
  AddExeCode(x87::kCompareZero);  // 0: compare 0 with x
  EmitFlagsFromStatus();
  AddExeCode("7306");             // 8: jae 16 (x <= 0)
  AddExeCode("D9E8");             // 10: fld1: 1
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode("EB16");             // 14: jmp 38
  AddExeCode(x87::kCompareZero);  // 16: compare 0 with x
  EmitFlagsFromStatus();
  AddExeCode("7608");  // 24: jbe 34 (x = 0)
  AddExeCode("D9E8");  // 26: fld1: -1
  AddExeCode("D9E0");  // fchs
  AddExeCode("DDD9");  // fstp st(1)
  AddExeCode("EB04");  // 32: jmp 38
  AddExeCode("D9EE");  // 34: fldz: 0
  AddExeCode("DDD9");  // fstp st(1)
}

void TCompile::Code_Sin() { AddExeCode("d9fe"); }  // fsin

void TCompile::Code_Cos() { AddExeCode("d9ff"); }  // fcos

void TCompile::Code_Tan() {
  AddExeCode("d9f2");  // fptan
  AddExeCode("ddd8");  // fstp st(0): drop its 1
}

void TCompile::Code_Ctg() {
  AddExeCode("d9f2");  // fptan
  AddExeCode("def1");  // fdivrp st(1), st: its 1 over tan x
}

void TCompile::Code_Sec() {
  Code_Cos();
  Code_Rev();
}

void TCompile::Code_Csc() {
  Code_Sin();
  Code_Rev();
}

// atan2(x, sqrt(1 - x^2))
void TCompile::Code_ArcSin() {
  AddExeCode("ddd1");  // fst st(1)
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dee1");  // fsubrp st(1), st
  AddExeCode("d9fa");  // fsqrt
  AddExeCode("d9f3");  // fpatan
}

// atan2(sqrt(1 - x^2), x)
void TCompile::Code_ArcCos() {
  AddExeCode("ddd1");  // fst st(1)
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dee1");  // fsubrp st(1), st
  AddExeCode("d9fa");  // fsqrt
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9f3");  // fpatan
}

void TCompile::Code_ArcTan() {
  AddExeCode("d9e8");  // fld1
  AddExeCode("d9f3");  // fpatan
}

// pi/2 at 0, else arctan(1/x).
void TCompile::Code_ArcCtg() {
  AddExeCode(x87::kCompareZero);  // 0: compare 0 with x
  EmitFlagsFromStatus();
  AddExeCode("750B");  // 8: jne 21
  AddExeLoadConst(kHalfPi);
  AddExeCode("DDD9");  // fstp st(1)
  AddExeCode("EB08");  // 19: jmp 29
  Code_Rev();          // 21: 1/x
  AddExeCode("D9E8");  // fld1
  AddExeCode("D9F3");  // fpatan
}

void TCompile::Code_ArcSec() {
  Code_Rev();
  Code_ArcCos();
}

void TCompile::Code_ArcCsc() {
  Code_Rev();
  Code_ArcSin();
}

void TCompile::Code_ArcTan2() {
  if (!PrepareBinaryOperands(false)) AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9f3");                                     // fpatan: atan2(a, b)
}

// ln 2 * log2 x
void TCompile::Code_Ln() {
  AddExeCode("d9ed");  // fldln2
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9f1");  // fyl2x
}

// log10 2 * log2 x
void TCompile::Code_Log() {
  AddExeCode("d9ec");  // fldlg2
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9f1");  // fyl2x
}

void TCompile::Code_Log2() {
  AddExeCode("d9e8");  // fld1
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9f1");  // fyl2x
}

// e^x = 2^(x log2 e): n = round(y), 2^(y - n) by f2xm1, scaled by 2^n.
void TCompile::Code_Exp() {
  AddExeCode("d9ea");  // fldl2e
  AddExeCode("dec9");  // fmulp st(1), st: y
  AddExeCode("d9c0");  // fld st(0)
  AddExeCode("d9fc");  // frndint: n
  AddExeCode("dce9");  // fsub st(1), st: y - n
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9f0");  // f2xm1
  AddExeCode("d9e8");  // fld1
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("d9fd");  // fscale
  AddExeCode("ddd9");  // fstp st(1): drop n
}

void TCompile::Code_SinH() {
  Code_Exp();
  AddExeCode("d9e8");  // fld1
  AddExeCode("d8f1");  // fdiv st, st(1): [1/e^x, e^x]
  AddExeCode("dee9");  // fsubp st(1), st
  AddExeLoadConst(kHalf);
  AddExeCode("dec9");  // fmulp st(1), st
}

void TCompile::Code_CosH() {
  Code_Exp();
  AddExeCode("d9e8");  // fld1
  AddExeCode("d8f1");  // fdiv st, st(1): [1/e^x, e^x]
  AddExeCode("dec1");  // faddp st(1), st
  AddExeLoadConst(kHalf);
  AddExeCode("dec9");  // fmulp st(1), st
}

// 1 above the limit c, -1 below -c, else (e^2x - 1)/(e^2x + 1).
void TCompile::Code_TanH() {
  EmitConstAddressThroughEdx(kTanHLimit, false);  // 0
  AddExeCode("ddd1");                             // 6: fst st(1): compare c with x
  AddExeCode("DD02");                             // fld qword ptr [edx]
  AddExeCode("ded9");                             // fcompp
  EmitFlagsFromStatus();
  AddExeCode("7304");  // 16: jae 22 (x <= c)
  AddExeCode("d9e8");  // 18: fld1: 1
  AddExeCode("eb3a");  // 20: jmp 80
  AddExeCode("ddd1");  // 22: fst st(1): compare -c with x
  AddExeCode("DD02");  // fld qword ptr [edx]
  AddExeCode("d9e0");  // fchs
  AddExeCode("ded9");  // fcompp
  EmitFlagsFromStatus();
  AddExeCode("7606");  // 34: jbe 42 (-c <= x)
  AddExeCode("d9e8");  // 36: fld1: -1
  AddExeCode("d9e0");  // fchs
  AddExeCode("eb26");  // 40: jmp 80
  Code_Exp();          // 42
  AddExeCode("d8c8");  // 64: fmul st, st(0): E; (E - 1)/(E + 1)
  AddExeCode("ddd1");  // fst st(1)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dee9");  // fsubp st(1), st
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("def9");  // fdivp st(1), st
  AddExeCode("ddd9");  // 80: fstp st(1)
  AddExeCode("5a");    // 82: pop edx
}

void TCompile::Code_CtgH() {
  Code_TanH();
  Code_Rev();
}

void TCompile::Code_SecH() {
  Code_CosH();
  Code_Rev();
}

void TCompile::Code_CscH() {
  Code_SinH();
  Code_Rev();
}

// sign(x) ln(1 + |x| + x^2/(1 + sqrt(1 + x^2))), ln 2|x| above 1e10.
void TCompile::Code_ArcSinH() {
  AddExeCode("ddd1");                   // 0: fst st(1)
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with x; the copy remains
  EmitFlagsFromStatus();
  AddExeCode("7504");                                 // 10: jne 16
  AddExeCode("d9ee");                                 // 12: fldz: 0
  AddExeCode("eb4f");                                 // 14: jmp 95
  AddExeCode("ddd1");                                 // 16: fst st(1): save x, keep |x|
  AddExeCode("DD1A");                                 // fstp qword ptr [edx]
  AddExeCode("d9e1");                                 // fabs
  AddExeCode("ddd1");                                 // 22: fst st(1)
  EmitConstAddressThroughEdx(kLargeArgument, false);  // slot at 26
  AddExeCode("DD02");                                 // fld qword ptr [edx]
  AddExeCode("5a");                                   // pop edx
  AddExeCode("ded9");                                 // 33: fcompp: compare L with |x|
  EmitFlagsFromStatus();
  AddExeCode("730a");  // 39: jae 51
  AddExeCode("d8c0");  // 41: fadd st, st(0): ln 2|x|
  Code_Ln();
  AddExeCode("eb1e");  // 49: jmp 81
  AddExeCode("ddd2");  // 51: fst st(2)
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("ddd1");  // fst st(1)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("d9fa");  // fsqrt
  AddExeCode("d9e8");  // fld1
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("def9");  // fdivp st(1), st
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("d9e8");  // fld1
  AddExeCode("dec1");  // faddp st(1), st
  Code_Ln();
  AddExeCode("DD02");                   // 81: fld qword ptr [edx]: the saved x
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with it
  EmitFlagsFromStatus();
  AddExeCode("7602");  // 91: jbe 95
  AddExeCode("d9e0");  // 93: fchs: negate
  AddExeCode("ddd9");  // 95: fstp st(1)
}

// 0 for x <= 1, ln(x + sqrt(x^2 - 1)), ln 2x above 1e10.
void TCompile::Code_ArcCosH() {
  AddExeCode("ddd1");  // 0: fst st(1): compare 1 with x
  AddExeCode("d9e8");  // fld1
  AddExeCode("ded9");  // fcompp
  EmitFlagsFromStatus();
  AddExeCode("7204");                                 // 10: jb 16
  AddExeCode("d9ee");                                 // 12: fldz: 0
  AddExeCode("eb2f");                                 // 14: jmp 63
  AddExeCode("ddd1");                                 // 16: fst st(1)
  EmitConstAddressThroughEdx(kLargeArgument, false);  // slot at 20
  AddExeCode("DD02");                                 // fld qword ptr [edx]
  AddExeCode("5a");                                   // pop edx
  AddExeCode("ded9");                                 // 27: fcompp: compare L with x
  EmitFlagsFromStatus();
  AddExeCode("730a");  // 33: jae 45
  AddExeCode("d8c0");  // 35: fadd st, st(0): ln 2x
  Code_Ln();
  AddExeCode("eb12");  // 43: jmp 63
  AddExeCode("ddd1");  // 45: fst st(1)
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dee9");  // fsubp st(1), st
  AddExeCode("d9fa");  // fsqrt
  AddExeCode("dec1");  // faddp st(1), st
  Code_Ln();
  AddExeCode("ddd9");  // 63: fstp st(1)
}

// sign(x) 0.5 ln((1 + |x|)/(1 - |x|)); sign(x) c for |x| >= 1.
void TCompile::Code_ArcTanH() {
  AddExeCode("ddd1");                   // 0: fst st(1)
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with x; the copy remains
  EmitFlagsFromStatus();
  AddExeCode("7504");  // 10: jne 16
  AddExeCode("d9ee");  // 12: fldz: 0
  AddExeCode("eb47");  // 14: jmp 87
  AddExeCode("ddd1");  // 16: fst st(1): save x, keep |x|
  AddExeCode("DD1A");  // fstp qword ptr [edx]
  AddExeCode("d9e1");  // fabs
  AddExeCode("ddd1");  // 22: fst st(1): compare 1 with |x|
  AddExeCode("d9e8");  // fld1
  AddExeCode("ded9");  // fcompp
  EmitFlagsFromStatus();
  AddExeCode("770b");                            // 32: ja 45 (|x| < 1)
  EmitConstAddressThroughEdx(kTanHLimit, true);  // 34: address at 36
  AddExeCode("DD02");                            // fld qword ptr [edx]
  AddExeCode("5a");                              // pop edx
  AddExeCode("eb1c");                            // 43: jmp 73
  AddExeCode("ddd1");                            // 45: fst st(1)
  AddExeCode("d9e8");                            // fld1
  AddExeCode("d8e1");                            // fsub st, st(1)
  AddExeCode("d9c9");                            // fxch st(1)
  AddExeCode("d8c0");                            // fadd st, st(0)
  AddExeCode("d8f1");                            // fdiv st, st(1)
  AddExeCode("d9e8");                            // fld1
  AddExeCode("dec1");                            // faddp st(1), st
  Code_Ln();
  AddExeCode(x87::kLoadTwo);
  AddExeCode("def9");                   // fdivp st(1), st
  AddExeCode("DD02");                   // 73: fld qword ptr [edx]: the saved x
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with it
  EmitFlagsFromStatus();
  AddExeCode("7602");  // 83: jbe 87
  AddExeCode("d9e0");  // 85: fchs: negate
  AddExeCode("ddd9");  // 87: fstp st(1)
  AddExeCode("ddd9");  // fstp st(1)
}

// 0.5 ln((x + 1)/(x - 1))
void TCompile::Code_ArcCotH() {
  AddExeCode("d9c0");  // fld st(0)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dcea");  // fsub st(2), st
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("def1");  // fdivrp st(1), st
  Code_Ln();
  AddExeLoadConst(kHalf);
  AddExeCode("dec9");  // fmulp st(1), st
}

// ln((1 + sqrt(1 - x^2))/x)
void TCompile::Code_ArcSecH() {
  AddExeCode("D9C0");  // fld st(0)
  AddExeCode("D8C8");  // fmul st, st(0)
  AddExeCode("D9E8");  // fld1
  AddExeCode("DEE1");  // fsubrp st(1), st
  AddExeCode("D9FA");  // fsqrt
  AddExeCode("D9E8");  // fld1
  AddExeCode("DEC1");  // faddp st(1), st
  AddExeCode("DEF1");  // fdivrp st(1), st
  Code_Ln();
}

// ln(1/x + sqrt(1/x^2 + 1))
void TCompile::Code_ArcCscH() {
  Code_Rev();
  AddExeCode("D9C0");  // fld st(0)
  AddExeCode("D8C8");  // fmul st, st(0)
  AddExeCode("D9E8");  // fld1
  AddExeCode("DEC1");  // faddp st(1), st
  AddExeCode("D9FA");  // fsqrt
  AddExeCode("DEC1");  // faddp st(1), st
  Code_Ln();
}

// Rounds the top value with a fixed direction: saves the control word
// twice, ORs SetDirection into the copy, rounds, restores.
void TCompile::EmitRoundingToward(const x87::THexCode& SetDirection) {
  AddExeCode("d93a");    // fnstcw [edx]
  AddExeCode("d97a02");  // fnstcw [edx+2]
  AddExeCode("9b");      // fwait
  AddExeCode(SetDirection);
  AddExeCode("d96a02");  // fldcw [edx+2]
  AddExeCode("d9fc");    // frndint
  AddExeCode("9b");      // fwait
  AddExeCode("d92a");    // fldcw [edx]
}

void TCompile::Code_Floor() { EmitRoundingToward("66814a020007"); }  // or word ptr [edx+2], 0x0700: down
void TCompile::Code_Trunc() { EmitRoundingToward("66814a02000f"); }  // or word ptr [edx+2], 0x0F00: to zero
void TCompile::Code_Round() { AddExeCode("d9fc"); }                  // frndint
void TCompile::Code_Ceil() { EmitRoundingToward("66814a02000B"); }   // or word ptr [edx+2], 0x0B00: up

void TCompile::Code_Hypot() {
  PrepareBinaryOperands(false);
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("dec1");  // faddp st(1), st
  Code_Sqrt();
}

void TCompile::Code_SqrAdd() {
  PrepareBinaryOperands(false);
  AddExeCode("D8C8");  // fmul st, st(0)
  AddExeCode("D9C9");  // fxch st(1)
  AddExeCode("D8C8");  // fmul st, st(0)
  AddExeCode("DEC1");  // faddp st(1), st
}

// With a restricted range, the address (now in EAX) is compared, unsigned,
// with the range's first and last element; outside it the code jumps over
// the GoodPathBytes that follow the checks, to the bad path.
void TCompile::EmitCheckedAddressInEax(int GoodPathBytes) {
  const PTCmxFloat last = MemoryRangeFirst + (MemoryRangeCount - 1);
  AddExeCode("3D");  // cmp eax, first
  EmitAddressBytes(MemoryRangeFirst);
  AddExeCodeByte(0x72);  // jb bad
  AddExeCodeByte(static_cast<std::uint8_t>(5 + 2 + GoodPathBytes));
  AddExeCode("3D");  // cmp eax, last
  EmitAddressBytes(last);
  AddExeCodeByte(0x77);  // ja bad
  AddExeCodeByte(static_cast<std::uint8_t>(GoodPathBytes));
}

void TCompile::Code_TCmSYS_Fld_Value() {
  AddExeCode("DB1A");  // fistp dword ptr [edx]: the address as an integer
  AddExeCode("8B02");  // mov eax, [edx]
  if (MemoryRangeCount == 0) {
    AddExeCode("DD00");  // fld qword ptr [eax]
    return;
  }
  EmitCheckedAddressInEax(4);
  AddExeCode("DD00");  // good: fld qword ptr [eax]
  AddExeCode("EB04");  // jmp +4 to the end
  AddExeCode("D9EE");  // bad: fldz
  AddExeCode("D8F0");  // fdiv st, st(0): 0/0, an invalid operation
}

void TCompile::Code_TCmSYS_Fstp_Value() {
  PrepareBinaryOperands(true);
  AddExeCode("DB1A");  // fistp dword ptr [edx]: the address a as an integer; b remains
  if (MemoryRangeCount == 0) {
    AddExeCode("D9C0");  // fld st(0)
    AddExeCode("8B02");  // mov eax, [edx]
    AddExeCode("DD18");  // fstp qword ptr [eax]: store b, keep a copy
    return;
  }
  AddExeCode("8B02");  // mov eax, [edx]
  EmitCheckedAddressInEax(6);
  AddExeCode("D9C0");  // good: fld st(0)
  AddExeCode("DD18");  // fstp qword ptr [eax]
  AddExeCode("EB06");  // jmp +6 to the end
  AddExeCode("DDD8");  // bad: fstp st(0): drop b
  AddExeCode("D9EE");  // fldz
  AddExeCode("D8F0");  // fdiv st, st(0): 0/0, an invalid operation
}
