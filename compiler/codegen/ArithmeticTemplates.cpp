// Templates of the arithmetic operators, the two powers, maximum and
// minimum, the logic functions and the six comparisons.
//
// A binary template finds its right operand b in ST(0) and its left operand
// a on the operand stack, and leaves the result alone in their place.
#include "codegen/InstructionTexts.h"
#include "quorvel/TCompile.h"

namespace x87 = quorvel::x87;

// Brings the left operand back: after a successful peephole it never left
// the x87 stack. With KeepOrder the operands always end as ST(0) = a,
// ST(1) = b; without it a true result means they stand swapped.
bool TCompile::PrepareBinaryOperands(bool KeepOrder) {
  if (OptimizeStackCode(KeepOrder)) return true;
  ReloadFromStack();
  return false;
}

// The x87 comparison result into CF and ZF.
void TCompile::EmitFlagsFromStatus() { AddExeCode(x87::kFlagsFromStatus); }

void TCompile::Code_Add() {
  PrepareBinaryOperands(false);
  AddExeCode("dec1");  // faddp st(1), st
}

void TCompile::Code_Sub() {
  if (PrepareBinaryOperands(false))
    AddExeCode("dee9");  // fsubp st(1), st: a - b with b on top
  else
    AddExeCode("dee1");  // fsubrp st(1), st: a - b with a on top
}

void TCompile::Code_Mul() {
  PrepareBinaryOperands(false);
  AddExeCode("dec9");  // fmulp st(1), st
}

void TCompile::Code_Div() {
  if (PrepareBinaryOperands(false))
    AddExeCode("def9");  // fdivp st(1), st
  else
    AddExeCode("def1");  // fdivrp st(1), st
}

void TCompile::Code_DivE() {
  Code_Div();
  Code_Trunc();
}

void TCompile::Code_Mod() {
  PrepareBinaryOperands(true);
  AddExeCode("d9f8");  // fprem: a - q*b, one step
  AddExeCode("ddd9");  // fstp st(1): drop b
}

void TCompile::Code_Max() {
  PrepareBinaryOperands(false);
  AddExeCode("d8d1");  // fcom st(1)
  EmitFlagsFromStatus();
  AddExeCode("7302");  // jae +2: the top is not below, keep it
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("ddd9");  // fstp st(1)
}

void TCompile::Code_Min() {
  PrepareBinaryOperands(false);
  AddExeCode("d8d1");  // fcom st(1)
  EmitFlagsFromStatus();
  AddExeCode("7202");  // jb +2: the top is below, keep it
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("ddd9");  // fstp st(1)
}

// a^b (ST(0) = a, ST(1) = b): e^(b ln a) for a > 0; 1 for b = 0; 0 for
// a = 0 < b; for a < 0 and integral b, (-a)^b negated when b is odd.
void TCompile::Code_Power() {
  PrepareBinaryOperands(true);
  AddExeCode(x87::kCompareZero);  // 0: compare 0 with a
  EmitFlagsFromStatus();
  AddExeCode("0F828B000000");  // 8: jb 153 (a > 0)
  AddExeCode("D9C9");          // 14: fxch st(1): flags of 0 against b
  AddExeCode(x87::kCompareZero);
  AddExeCode("D9C9");  // fxch st(1)
  EmitFlagsFromStatus();
  AddExeCode("750B");             // 26: jne 39 (b != 0)
  AddExeCode("D9E8");             // 28: fld1: result 1
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode("E990000000");       // 34: jmp 183
  AddExeCode(x87::kCompareZero);  // 39: compare 0 with a
  EmitFlagsFromStatus();
  AddExeCode("7512");  // 47: jne 67 (a < 0)
  AddExeCode("D9EE");  // 49: fldz: a = 0, compare 0 with b
  AddExeCode("D8DA");  // fcomp st(2)
  EmitFlagsFromStatus();
  AddExeCode("7308");             // 57: jae 67 (b < 0)
  AddExeCode("D9EE");             // 59: fldz: result 0
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode("EB74");             // 65: jmp 183
  AddExeCode("D9C1");             // 67: fld st(1): f := b rem 1
  AddExeCode("D9E8");             // fld1
  AddExeCode("D9C9");             // fxch st(1)
  AddExeCode("D9F8");             // fprem
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode(x87::kCompareZero);  // 77: compare 0 with f, drop f
  AddExeCode("D9C9");             // fxch st(1)
  AddExeCode("DDD9");             // fstp st(1)
  EmitFlagsFromStatus();
  AddExeCode("753E");  // 89: jne 153 (b not an integer)
  AddExeCode("D9E0");  // 91: fchs: b * ln(-a)
  Code_Ln();
  AddExeCode("D8C9");  // fmul st, st(1)
  Code_Exp();          // 101: (-a)^b
  AddExeCode("D9C9");  // 123: fxch st(1): m := b rem 2
  AddExeCode(x87::kLoadTwo);
  AddExeCode("D9C9");             // fxch st(1)
  AddExeCode("D9F8");             // fprem
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode(x87::kCompareZero);  // 135: compare 0 with m, drop m
  AddExeCode("D9C9");             // fxch st(1)
  AddExeCode("DDD9");             // fstp st(1)
  EmitFlagsFromStatus();
  AddExeCode("7422");  // 147: je 183 (b even)
  AddExeCode("D9E0");  // 149: fchs: odd, negate
  AddExeCode("EB1E");  // 151: jmp 183
  Code_Ln();           // 153: b * ln a
  AddExeCode("DEC9");  // fmulp st(1), st
  Code_Exp();          // 161: e^(b ln a)
}

// a^n, n = b rounded to a 32-bit integer, by binary powering.
void TCompile::Code_IntPower() {
  if (!PrepareBinaryOperands(false)) {
    AddExeCode("D9C9");  // fxch st(1): ST(0) = b, ST(1) = a, as after the peephole
  }
  AddExeCode("DB1A");  // 0: fistp dword ptr [edx]: n := round(b)
  AddExeCode("D9E8");  // 2: fld1: r := 1
  AddExeCode("8B02");  // 4: mov eax, [edx]: n
  AddExeCode("D9C9");  // 6: fxch st(1): [x = a, r]
  AddExeCode("85C0");  // 8: test eax, eax
  AddExeCode("7414");  // 10: je 32 (n = 0)
  AddExeCode("7F0A");  // 12: jg 24 (n > 0)
  Code_Rev();          // 14: x := 1/x
  AddExeCode("F7D8");  // 18: neg eax: n := -n
  AddExeCode("EB02");  // 20: jmp 24
  AddExeCode("D8C8");  // 22: fmul st, st(0): x := x*x
  AddExeCode("D1E8");  // 24: shr eax, 1
  AddExeCode("73FA");  // 26: jae 22
  AddExeCode("DCC9");  // 28: fmul st(1), st: r := r*x
  AddExeCode("75F6");  // 30: jne 22
  AddExeCode("DDD8");  // 32: fstp st(0): drop x
}

void TCompile::Code_AND() {
  PrepareBinaryOperands(false);
  AddExeCode(x87::kCompareZeroAndPop);  // p
  EmitFlagsFromStatus();
  AddExeCode("740E");             // je +14: p = 0, result 0
  AddExeCode(x87::kCompareZero);  // q
  EmitFlagsFromStatus();
  AddExeCode("7404");  // je +4: q = 0, result 0
  AddExeCode("D9E8");  // fld1
  AddExeCode("EB02");  // jmp +2
  AddExeCode("D9EE");  // fldz
  AddExeCode("DDD9");  // fstp st(1): drop q under the result
}

void TCompile::Code_OR() {
  PrepareBinaryOperands(false);
  AddExeCode(x87::kCompareZeroAndPop);  // p
  EmitFlagsFromStatus();
  AddExeCode("750E");             // jne +14: p != 0, result 1
  AddExeCode(x87::kCompareZero);  // q
  EmitFlagsFromStatus();
  AddExeCode("7504");  // jne +4: q != 0, result 1
  AddExeCode("D9Ee");  // fldz
  AddExeCode("EB02");  // jmp +2
  AddExeCode("D9E8");  // fld1
  AddExeCode("DDD9");  // fstp st(1): drop q under the result
}

void TCompile::Code_XOR() {
  PrepareBinaryOperands(false);
  AddExeCode(x87::kCompareZeroAndPop);  // p
  EmitFlagsFromStatus();
  AddExeCode("750E");                   // jne +14: p != 0, the result is (q = 0)
  AddExeCode(x87::kCompareZeroAndPop);  // p = 0: q
  EmitFlagsFromStatus();
  AddExeCode("7412");                   // je +18
  AddExeCode("D9E8");                   // fld1
  AddExeCode("EB10");                   // jmp +16
  AddExeCode(x87::kCompareZeroAndPop);  // p != 0: q
  EmitFlagsFromStatus();
  AddExeCode("7504");  // jne +4
  AddExeCode("D9E8");  // fld1
  AddExeCode("EB02");  // jmp +2
  AddExeCode("D9EE");  // fldz
}

void TCompile::Code_NOT() {
  AddExeCode(x87::kCompareZeroAndPop);
  EmitFlagsFromStatus();
  AddExeCode("7404");  // je +4
  AddExeCode("D9EE");  // fldz
  AddExeCode("EB02");  // jmp +2
  AddExeCode("D9E8");  // fld1
}

namespace {
// Comparison: fcompp, the flags, then 1 or 0 by the jump over the "1".
constexpr quorvel::x87::THexCode kCompareAndPop = "DED9";  // fcompp
constexpr quorvel::x87::THexCode kOneThenSkip =
    "D9E8"
    "EB02";                                       // fld1; jmp +2 over the fldz
constexpr quorvel::x87::THexCode kZero = "D9EE";  // fldz
}  // namespace

// Compares the operands (popping both), then jumps over the 1 to the 0 when
// the relation does not hold: JumpToZero is the comparison's only own text.
void TCompile::EmitComparison(bool KeepOrder, const x87::THexCode& JumpToZero) {
  PrepareBinaryOperands(KeepOrder);
  AddExeCode(kCompareAndPop);
  EmitFlagsFromStatus();
  AddExeCode(JumpToZero);
  AddExeCode(kOneThenSkip);
  AddExeCode(kZero);
}

void TCompile::Code_TCmSYS_BooleanEQ() { EmitComparison(false, "7504"); }  // jne +4: 0
void TCompile::Code_TCmSYS_BooleanNE() { EmitComparison(false, "7404"); }  // je +4: 0
void TCompile::Code_TCmSYS_BooleanGT() { EmitComparison(true, "7604"); }   // jbe +4: 0
void TCompile::Code_TCmSYS_BooleanLT() { EmitComparison(true, "7304"); }   // jae +4: 0
void TCompile::Code_TCmSYS_BooleanGE() { EmitComparison(true, "7204"); }   // jb +4: 0
void TCompile::Code_TCmSYS_BooleanLE() { EmitComparison(true, "7704"); }   // ja +4: 0
