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
  const TLabel keep = NewLabel();
  AddExeCode("d8d1");  // fcom st(1)
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJae, keep);  // the top is not below: keep it
  AddExeCode("d9c9");           // fxch st(1)
  BindLabel(keep);
  AddExeCode("ddd9");  // fstp st(1)
}

void TCompile::Code_Min() {
  PrepareBinaryOperands(false);
  const TLabel keep = NewLabel();
  AddExeCode("d8d1");  // fcom st(1)
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJb, keep);  // the top is below: keep it
  AddExeCode("d9c9");          // fxch st(1)
  BindLabel(keep);
  AddExeCode("ddd9");  // fstp st(1)
}

// a^b (ST(0) = a, ST(1) = b): e^(b ln a) for a > 0; 1 for b = 0; 0 for
// a = 0 < b; for a < 0 and integral b, (-a)^b negated when b is odd. The
// numbers are byte offsets in the template; the two jumps over the inlined
// logarithm and exponential are near ones.
void TCompile::Code_Power() {
  const TLabel byRealPower = NewLabel(), bNotZero = NewLabel(), bySign = NewLabel(), done = NewLabel();
  PrepareBinaryOperands(true);
  AddExeCode(x87::kCompareZero);  // 0: compare 0 with a
  EmitFlagsFromStatus();
  EmitJumpTo(x87::NearJump(x87::kJb), byRealPower);  // 8: a > 0
  AddExeCode("D9C9");                                // 14: fxch st(1): flags of 0 against b
  AddExeCode(x87::kCompareZero);
  AddExeCode("D9C9");  // fxch st(1)
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, bNotZero);             // 26
  AddExeCode("D9E8");                          // 28: fld1: result 1
  AddExeCode("DDD9");                          // fstp st(1)
  AddExeCode("DDD9");                          // fstp st(1)
  EmitJumpTo(x87::NearJump(x87::kJmp), done);  // 34
  BindLabel(bNotZero);
  AddExeCode(x87::kCompareZero);  // 39: compare 0 with a
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, bySign);  // 47: a < 0
  AddExeCode("D9EE");             // 49: fldz: a = 0, compare 0 with b
  AddExeCode("D8DA");             // fcomp st(2)
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJae, bySign);  // 57: b < 0
  AddExeCode("D9EE");             // 59: fldz: result 0
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode("DDD9");             // fstp st(1)
  EmitJumpTo(x87::kJmp, done);    // 65
  BindLabel(bySign);
  AddExeCode("D9C1");             // 67: fld st(1): f := b rem 1
  AddExeCode("D9E8");             // fld1
  AddExeCode("D9C9");             // fxch st(1)
  AddExeCode("D9F8");             // fprem
  AddExeCode("DDD9");             // fstp st(1)
  AddExeCode(x87::kCompareZero);  // 77: compare 0 with f, drop f
  AddExeCode("D9C9");             // fxch st(1)
  AddExeCode("DDD9");             // fstp st(1)
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, byRealPower);  // 89: b not an integer
  AddExeCode("D9E0");                  // 91: fchs: b * ln(-a)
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
  EmitJumpTo(x87::kJe, done);   // 147: b even
  AddExeCode("D9E0");           // 149: fchs: odd, negate
  EmitJumpTo(x87::kJmp, done);  // 151
  BindLabel(byRealPower);
  Code_Ln();           // 153: b * ln a
  AddExeCode("DEC9");  // fmulp st(1), st
  Code_Exp();          // 161: e^(b ln a)
  BindLabel(done);     // 183
}

// a^n, n = b rounded to a 32-bit integer, by binary powering.
void TCompile::Code_IntPower() {
  if (!PrepareBinaryOperands(false)) {
    AddExeCode("D9C9");  // fxch st(1): ST(0) = b, ST(1) = a, as after the peephole
  }
  const TLabel square = NewLabel(), shift = NewLabel(), done = NewLabel();
  AddExeCode("DB1A");            // 0: fistp dword ptr [edx]: n := round(b)
  AddExeCode("D9E8");            // 2: fld1: r := 1
  AddExeCode("8B02");            // 4: mov eax, [edx]: n
  AddExeCode("D9C9");            // 6: fxch st(1): [x = a, r]
  AddExeCode("85C0");            // 8: test eax, eax
  EmitJumpTo(x87::kJe, done);    // 10: n = 0
  EmitJumpTo(x87::kJg, shift);   // 12: n > 0
  Code_Rev();                    // 14: x := 1/x
  AddExeCode("F7D8");            // 18: neg eax: n := -n
  EmitJumpTo(x87::kJmp, shift);  // 20
  BindLabel(square);
  AddExeCode("D8C8");  // 22: fmul st, st(0): x := x*x
  BindLabel(shift);
  AddExeCode("D1E8");             // 24: shr eax, 1
  EmitJumpTo(x87::kJae, square);  // 26: the bit shifted out is 0
  AddExeCode("DCC9");             // 28: fmul st(1), st: r := r*x
  EmitJumpTo(x87::kJne, square);  // 30: bits remain
  BindLabel(done);
  AddExeCode("DDD8");  // 32: fstp st(0): drop x
}

void TCompile::Code_AND() {
  PrepareBinaryOperands(false);
  const TLabel zero = NewLabel(), drop = NewLabel();
  AddExeCode(x87::kCompareZeroAndPop);  // p
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJe, zero);
  AddExeCode(x87::kCompareZero);  // q
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJe, zero);
  AddExeCode("D9E8");  // fld1
  EmitJumpTo(x87::kJmp, drop);
  BindLabel(zero);
  AddExeCode("D9EE");  // fldz
  BindLabel(drop);
  AddExeCode("DDD9");  // fstp st(1): drop q under the result
}

void TCompile::Code_OR() {
  PrepareBinaryOperands(false);
  const TLabel one = NewLabel(), drop = NewLabel();
  AddExeCode(x87::kCompareZeroAndPop);  // p
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, one);
  AddExeCode(x87::kCompareZero);  // q
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, one);
  AddExeCode("D9Ee");  // fldz
  EmitJumpTo(x87::kJmp, drop);
  BindLabel(one);
  AddExeCode("D9E8");  // fld1
  BindLabel(drop);
  AddExeCode("DDD9");  // fstp st(1): drop q under the result
}

void TCompile::Code_XOR() {
  PrepareBinaryOperands(false);
  const TLabel pNotZero = NewLabel(), zero = NewLabel(), done = NewLabel();
  AddExeCode(x87::kCompareZeroAndPop);  // p
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, pNotZero);      // the result is then (q = 0)
  AddExeCode(x87::kCompareZeroAndPop);  // p = 0: q
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJe, zero);
  AddExeCode("D9E8");  // fld1
  EmitJumpTo(x87::kJmp, done);
  BindLabel(pNotZero);
  AddExeCode(x87::kCompareZeroAndPop);  // p != 0: q
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJne, zero);
  AddExeCode("D9E8");  // fld1
  EmitJumpTo(x87::kJmp, done);
  BindLabel(zero);
  AddExeCode("D9EE");  // fldz
  BindLabel(done);
}

void TCompile::Code_NOT() {
  const TLabel one = NewLabel(), done = NewLabel();
  AddExeCode(x87::kCompareZeroAndPop);
  EmitFlagsFromStatus();
  EmitJumpTo(x87::kJe, one);
  AddExeCode("D9EE");  // fldz
  EmitJumpTo(x87::kJmp, done);
  BindLabel(one);
  AddExeCode("D9E8");  // fld1
  BindLabel(done);
}

// Compares the operands (popping both), then jumps over the 1 to the 0 when
// the relation does not hold: JumpToZero, a short jump, is the comparison's
// only own part.
void TCompile::EmitComparison(bool KeepOrder, std::uint16_t JumpToZero) {
  const TLabel zero = NewLabel(), done = NewLabel();
  PrepareBinaryOperands(KeepOrder);
  AddExeCode("DED9");  // fcompp
  EmitFlagsFromStatus();
  EmitJumpTo(JumpToZero, zero);
  AddExeCode("D9E8");  // fld1
  EmitJumpTo(x87::kJmp, done);
  BindLabel(zero);
  AddExeCode("D9EE");  // fldz
  BindLabel(done);
}

void TCompile::Code_TCmSYS_BooleanEQ() { EmitComparison(false, x87::kJne); }
void TCompile::Code_TCmSYS_BooleanNE() { EmitComparison(false, x87::kJe); }
void TCompile::Code_TCmSYS_BooleanGT() { EmitComparison(true, x87::kJbe); }
void TCompile::Code_TCmSYS_BooleanLT() { EmitComparison(true, x87::kJae); }
void TCompile::Code_TCmSYS_BooleanGE() { EmitComparison(true, x87::kJb); }
void TCompile::Code_TCmSYS_BooleanLE() { EmitComparison(true, x87::kJa); }
