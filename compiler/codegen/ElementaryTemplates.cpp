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
  const TLabel notPositive = NewLabel(), zero = NewLabel(), done = NewLabel();
  AddExeCode(x87::kCompareZero);  // 0: compare 0 with x
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJae, notPositive);  // 8: x <= 0
  AddExeCode("D9E8");                  // 10: fld1: 1
  AddExeCode("DDD9");                  // fstp st(1)
  EmitJumpTo(x87::kJmp, done);         // 14
  BindLabel(notPositive);
  AddExeCode(x87::kCompareZero);  // 16: compare 0 with x
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJbe, zero);  // 24: x = 0
  AddExeCode("D9E8");           // 26: fld1: -1
  AddExeCode("D9E0");           // fchs
  AddExeCode("DDD9");           // fstp st(1)
  EmitJumpTo(x87::kJmp, done);  // 32
  BindLabel(zero);
  AddExeCode("D9EE");  // 34: fldz: 0
  AddExeCode("DDD9");  // fstp st(1)
  BindLabel(done);     // 38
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
  const TLabel notZero = NewLabel(), done = NewLabel();
  EmitJumpTo(x87::kJne, notZero);  // 8
  AddExeLoadConst(kHalfPi);
  AddExeCode("DDD9");           // fstp st(1)
  EmitJumpTo(x87::kJmp, done);  // 19
  BindLabel(notZero);
  Code_Rev();          // 21: 1/x
  AddExeCode("D9E8");  // fld1
  AddExeCode("D9F3");  // fpatan
  BindLabel(done);     // 29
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
  const TLabel notAbove = NewLabel(), byExp = NewLabel(), done = NewLabel();
  EmitConstAddressThroughEdx(kTanHLimit, false);  // 0
  AddExeCode("ddd1");                             // 6: fst st(1): compare c with x
  AddExeCode("DD02");                             // fld qword ptr [edx]
  AddExeCode("ded9");                             // fcompp
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJae, notAbove);  // 16: x <= c
  AddExeCode("d9e8");               // 18: fld1: 1
  EmitJumpTo(x87::kJmp, done);      // 20
  BindLabel(notAbove);
  AddExeCode("ddd1");  // 22: fst st(1): compare -c with x
  AddExeCode("DD02");  // fld qword ptr [edx]
  AddExeCode("d9e0");  // fchs
  AddExeCode("ded9");  // fcompp
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJbe, byExp);  // 34: -c <= x
  AddExeCode("d9e8");            // 36: fld1: -1
  AddExeCode("d9e0");            // fchs
  EmitJumpTo(x87::kJmp, done);   // 40
  BindLabel(byExp);
  Code_Exp();          // 42
  AddExeCode("d8c8");  // 64: fmul st, st(0): E; (E - 1)/(E + 1)
  AddExeCode("ddd1");  // fst st(1)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dee9");  // fsubp st(1), st
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("def9");  // fdivp st(1), st
  BindLabel(done);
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
  const TLabel notZero = NewLabel(), notLarge = NewLabel(), withSign = NewLabel(), done = NewLabel();
  AddExeCode("ddd1");                   // 0: fst st(1)
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with x; the copy remains
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, notZero);  // 10
  AddExeCode("d9ee");              // 12: fldz: 0
  EmitJumpTo(x87::kJmp, done);     // 14
  BindLabel(notZero);
  AddExeCode("ddd1");                                 // 16: fst st(1): save x, keep |x|
  AddExeCode("DD1A");                                 // fstp qword ptr [edx]
  AddExeCode("d9e1");                                 // fabs
  AddExeCode("ddd1");                                 // 22: fst st(1)
  EmitConstAddressThroughEdx(kLargeArgument, false);  // slot at 26
  AddExeCode("DD02");                                 // fld qword ptr [edx]
  AddExeCode("5a");                                   // pop edx
  AddExeCode("ded9");                                 // 33: fcompp: compare L with |x|
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJae, notLarge);  // 39
  AddExeCode("d8c0");               // 41: fadd st, st(0): ln 2|x|
  Code_Ln();
  EmitJumpTo(x87::kJmp, withSign);  // 49
  BindLabel(notLarge);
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
  BindLabel(withSign);
  AddExeCode("DD02");                   // 81: fld qword ptr [edx]: the saved x
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with it
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJbe, done);  // 91
  AddExeCode("d9e0");           // 93: fchs: negate
  BindLabel(done);
  AddExeCode("ddd9");  // 95: fstp st(1)
}

// 0 for x <= 1, ln(x + sqrt(x^2 - 1)), ln 2x above 1e10.
void TCompile::Code_ArcCosH() {
  const TLabel aboveOne = NewLabel(), notLarge = NewLabel(), done = NewLabel();
  AddExeCode("ddd1");  // 0: fst st(1): compare 1 with x
  AddExeCode("d9e8");  // fld1
  AddExeCode("ded9");  // fcompp
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJb, aboveOne);  // 10
  AddExeCode("d9ee");              // 12: fldz: 0
  EmitJumpTo(x87::kJmp, done);     // 14
  BindLabel(aboveOne);
  AddExeCode("ddd1");                                 // 16: fst st(1)
  EmitConstAddressThroughEdx(kLargeArgument, false);  // slot at 20
  AddExeCode("DD02");                                 // fld qword ptr [edx]
  AddExeCode("5a");                                   // pop edx
  AddExeCode("ded9");                                 // 27: fcompp: compare L with x
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJae, notLarge);  // 33
  AddExeCode("d8c0");               // 35: fadd st, st(0): ln 2x
  Code_Ln();
  EmitJumpTo(x87::kJmp, done);  // 43
  BindLabel(notLarge);
  AddExeCode("ddd1");  // 45: fst st(1)
  AddExeCode("d8c8");  // fmul st, st(0)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dee9");  // fsubp st(1), st
  AddExeCode("d9fa");  // fsqrt
  AddExeCode("dec1");  // faddp st(1), st
  Code_Ln();
  BindLabel(done);
  AddExeCode("ddd9");  // 63: fstp st(1)
}

// sign(x) 0.5 ln((1 + |x|)/(1 - |x|)); sign(x) c for |x| >= 1.
void TCompile::Code_ArcTanH() {
  const TLabel notZero = NewLabel(), inside = NewLabel(), withSign = NewLabel(), done = NewLabel();
  AddExeCode("ddd1");                   // 0: fst st(1)
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with x; the copy remains
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, notZero);  // 10
  AddExeCode("d9ee");              // 12: fldz: 0
  EmitJumpTo(x87::kJmp, done);     // 14
  BindLabel(notZero);
  AddExeCode("ddd1");  // 16: fst st(1): save x, keep |x|
  AddExeCode("DD1A");  // fstp qword ptr [edx]
  AddExeCode("d9e1");  // fabs
  AddExeCode("ddd1");  // 22: fst st(1): compare 1 with |x|
  AddExeCode("d9e8");  // fld1
  AddExeCode("ded9");  // fcompp
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJa, inside);                  // 32: |x| < 1
  EmitConstAddressThroughEdx(kTanHLimit, true);  // 34: address at 36
  AddExeCode("DD02");                            // fld qword ptr [edx]
  AddExeCode("5a");                              // pop edx
  EmitJumpTo(x87::kJmp, withSign);               // 43
  BindLabel(inside);
  AddExeCode("ddd1");  // 45: fst st(1)
  AddExeCode("d9e8");  // fld1
  AddExeCode("d8e1");  // fsub st, st(1)
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("d8c0");  // fadd st, st(0)
  AddExeCode("d8f1");  // fdiv st, st(1)
  AddExeCode("d9e8");  // fld1
  AddExeCode("dec1");  // faddp st(1), st
  Code_Ln();
  AddExeCode(x87::kLoadTwo);
  AddExeCode("def9");  // fdivp st(1), st
  BindLabel(withSign);
  AddExeCode("DD02");                   // 73: fld qword ptr [edx]: the saved x
  AddExeCode(x87::kCompareZeroAndPop);  // compare 0 with it
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJbe, done);  // 83
  AddExeCode("d9e0");           // 85: fchs: negate
  BindLabel(done);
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
void TCompile::EmitCheckedAddressInEax(TLabel Bad) {
  const PTCmxFloat last = MemoryRangeFirst + (MemoryRangeCount - 1);
  AddExeCode("3D");  // cmp eax, first
  EmitAddressBytes(MemoryRangeFirst);
  EmitJumpTo(x87::kJb, Bad);
  AddExeCode("3D");  // cmp eax, last
  EmitAddressBytes(last);
  EmitJumpTo(x87::kJa, Bad);
}

void TCompile::Code_TCmSYS_Fld_Value() {
  AddExeCode("DB1A");  // fistp dword ptr [edx]: the address as an integer
  AddExeCode("8B02");  // mov eax, [edx]
  if (MemoryRangeCount == 0) {
    AddExeCode("DD00");  // fld qword ptr [eax]
    return;
  }
  const TLabel bad = NewLabel(), done = NewLabel();
  EmitCheckedAddressInEax(bad);
  AddExeCode("DD00");  // fld qword ptr [eax]
  EmitJumpTo(x87::kJmp, done);
  BindLabel(bad);
  AddExeCode("D9EE");  // fldz
  AddExeCode("D8F0");  // fdiv st, st(0): 0/0, an invalid operation
  BindLabel(done);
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
  const TLabel bad = NewLabel(), done = NewLabel();
  EmitCheckedAddressInEax(bad);
  AddExeCode("D9C0");  // fld st(0)
  AddExeCode("DD18");  // fstp qword ptr [eax]
  EmitJumpTo(x87::kJmp, done);
  BindLabel(bad);
  AddExeCode("DDD8");  // fstp st(0): drop b
  AddExeCode("D9EE");  // fldz
  AddExeCode("D8F0");  // fdiv st, st(0): 0/0, an invalid operation
  BindLabel(done);
}
