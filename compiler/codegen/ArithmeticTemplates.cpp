// Templates of the arithmetic operators, the two powers, maximum and
// minimum, the logic functions and the six comparisons.
//
// A binary template finds its right operand b in ST(0) and its left operand
// a on the operand stack, and leaves the result alone in their place.
#include "quorvel/TCompile.h"

// Brings the left operand back: after a successful peephole it never left
// the x87 stack. With KeepOrder the operands always end as ST(0) = a,
// ST(1) = b; without it a true result means they stand swapped.
bool TCompile::PrepareBinaryOperands(bool KeepOrder) {
  if (OptimizeStackCode(KeepOrder)) return true;
  ReloadFromStack();
  return false;
}

// fwait; fnstsw ax; sahf: the x87 comparison result into CF and ZF.
void TCompile::EmitFlagsFromStatus() {
  AddExeCode("9B");
  AddExeCode("DFE0");
  AddExeCode("9E");
}

void TCompile::Code_Add() {
  PrepareBinaryOperands(false);
  AddExeCode("dec1");  // faddp
}

void TCompile::Code_Sub() {
  if (PrepareBinaryOperands(false))
    AddExeCode("dee9");  // fsubp: a - b with b on top
  else
    AddExeCode("dee1");  // fsubrp: a - b with a on top
}

void TCompile::Code_Mul() {
  PrepareBinaryOperands(false);
  AddExeCode("dec9");  // fmulp
}

void TCompile::Code_Div() {
  if (PrepareBinaryOperands(false))
    AddExeCode("def9");  // fdivp
  else
    AddExeCode("def1");  // fdivrp
}

void TCompile::Code_DivE() {
  Code_Div();
  Code_Trunc();
}

void TCompile::Code_Mod() {
  PrepareBinaryOperands(true);
  AddExeCode("d9f8");  // fprem: a - q*b, one step
  AddExeCode("ddd9");  // drop b
}

void TCompile::Code_Max() {
  PrepareBinaryOperands(false);
  AddExeCode("d8d1");  // fcom st(1)
  EmitFlagsFromStatus();
  AddExeCode("7302");  // jae: the top is not below, keep it
  AddExeCode("d9c9");
  AddExeCode("ddd9");
}

void TCompile::Code_Min() {
  PrepareBinaryOperands(false);
  AddExeCode("d8d1");  // fcom st(1)
  EmitFlagsFromStatus();
  AddExeCode("7202");  // jb: the top is below, keep it
  AddExeCode("d9c9");
  AddExeCode("ddd9");
}

// a^b (ST(0) = a, ST(1) = b): e^(b ln a) for a > 0; 1 for b = 0; 0 for
// a = 0 < b; for a < 0 and integral b, (-a)^b negated when b is odd.
void TCompile::Code_Power() {
  PrepareBinaryOperands(true);
  // 0: compare 0 with a
  AddExeCode("D9EE");
  AddExeCode("D8D9");
  EmitFlagsFromStatus();
  AddExeCode("0F828B000000");  // 8: jb 153 (a > 0)
  // 14: flags of 0 against b
  AddExeCode("D9C9");
  AddExeCode("D9EE");
  AddExeCode("D8D9");
  AddExeCode("D9C9");
  EmitFlagsFromStatus();
  AddExeCode("750B");  // 26: jne 39 (b != 0)
  AddExeCode("D9E8");  // 28: result 1
  AddExeCode("DDD9");
  AddExeCode("DDD9");
  AddExeCode("E990000000");  // 34: jmp 183
  // 39: compare 0 with a
  AddExeCode("D9EE");
  AddExeCode("D8D9");
  EmitFlagsFromStatus();
  AddExeCode("7512");  // 47: jne 67 (a < 0)
  // 49: a = 0: compare 0 with b
  AddExeCode("D9EE");
  AddExeCode("D8DA");
  EmitFlagsFromStatus();
  AddExeCode("7308");  // 57: jae 67 (b < 0)
  AddExeCode("D9EE");  // 59: result 0
  AddExeCode("DDD9");
  AddExeCode("DDD9");
  AddExeCode("EB74");  // 65: jmp 183
  // 67: f := b rem 1
  AddExeCode("D9C1");
  AddExeCode("D9E8");
  AddExeCode("D9C9");
  AddExeCode("D9F8");
  AddExeCode("DDD9");
  // 77: compare 0 with f, drop f
  AddExeCode("D9EE");
  AddExeCode("D8D9");
  AddExeCode("D9C9");
  AddExeCode("DDD9");
  EmitFlagsFromStatus();
  AddExeCode("753E");  // 89: jne 153 (b not an integer)
  // 91: b * ln(-a)
  AddExeCode("D9E0");
  AddExeCode("D9ED");
  AddExeCode("D9C9");
  AddExeCode("D9F1");
  AddExeCode("D8C9");
  Code_Exp();  // 101: (-a)^b
  // 123: m := b rem 2
  AddExeCode("D9C9");
  AddExeCode("D9E8");
  AddExeCode("D8C0");
  AddExeCode("D9C9");
  AddExeCode("D9F8");
  AddExeCode("DDD9");
  // 135: compare 0 with m, drop m
  AddExeCode("D9EE");
  AddExeCode("D8D9");
  AddExeCode("D9C9");
  AddExeCode("DDD9");
  EmitFlagsFromStatus();
  AddExeCode("7422");  // 147: je 183 (b even)
  AddExeCode("D9E0");  // 149: odd: negate
  AddExeCode("EB1E");  // 151: jmp 183
  // 153: b * ln a
  AddExeCode("D9ED");
  AddExeCode("D9C9");
  AddExeCode("D9F1");
  AddExeCode("DEC9");
  Code_Exp();  // 161: e^(b ln a)
}

// a^n, n = b rounded to a 32-bit integer, by binary powering.
void TCompile::Code_IntPower() {
  if (!PrepareBinaryOperands(false)) {
    AddExeCode("D9C9");  // ST(0) = b, ST(1) = a, as after the peephole
  }
  AddExeCode("DB1A");  // 0: n := round(b) into [edx]
  AddExeCode("D9E8");  // 2: r := 1
  AddExeCode("8B02");  // 4: eax := n
  AddExeCode("D9C9");  // 6: [x = a, r]
  AddExeCode("85C0");  // 8: test n
  AddExeCode("7414");  // 10: je 32 (n = 0)
  AddExeCode("7F0A");  // 12: jg 24 (n > 0)
  AddExeCode("D9E8");  // 14: x := 1/x
  AddExeCode("DEF1");
  AddExeCode("F7D8");  // 18: n := -n
  AddExeCode("EB02");  // 20: jmp 24
  AddExeCode("D8C8");  // 22: x := x*x
  AddExeCode("D1E8");  // 24: shr n,1
  AddExeCode("73FA");  // 26: jae 22
  AddExeCode("DCC9");  // 28: r := r*x
  AddExeCode("75F6");  // 30: jne 22
  AddExeCode("DDD8");  // 32: drop x
}

void TCompile::Code_AND() {
  PrepareBinaryOperands(false);
  AddExeCode("D9EE");
  AddExeCode("DED9");  // compare 0 with p, drop both
  EmitFlagsFromStatus();
  AddExeCode("740E");  // p = 0: result 0
  AddExeCode("D9EE");
  AddExeCode("D8D9");  // compare 0 with q
  EmitFlagsFromStatus();
  AddExeCode("7404");  // q = 0: result 0
  AddExeCode("D9E8");
  AddExeCode("EB02");
  AddExeCode("D9EE");
  AddExeCode("DDD9");  // drop q under the result
}

void TCompile::Code_OR() {
  PrepareBinaryOperands(false);
  AddExeCode("D9EE");
  AddExeCode("DED9");  // compare 0 with p, drop both
  EmitFlagsFromStatus();
  AddExeCode("750E");  // p != 0: result 1
  AddExeCode("D9EE");
  AddExeCode("D8D9");  // compare 0 with q
  EmitFlagsFromStatus();
  AddExeCode("7504");  // q != 0: result 1
  AddExeCode("D9Ee");
  AddExeCode("EB02");
  AddExeCode("D9E8");
  AddExeCode("DDD9");  // drop q under the result
}

void TCompile::Code_XOR() {
  PrepareBinaryOperands(false);
  AddExeCode("D9EE");
  AddExeCode("DED9");  // compare 0 with p, drop both
  EmitFlagsFromStatus();
  AddExeCode("750E");  // p != 0: result is (q = 0)
  AddExeCode("D9EE");
  AddExeCode("DED9");  // p = 0: compare 0 with q, drop both
  EmitFlagsFromStatus();
  AddExeCode("7412");
  AddExeCode("D9E8");
  AddExeCode("EB10");
  AddExeCode("D9EE");
  AddExeCode("DED9");
  EmitFlagsFromStatus();
  AddExeCode("7504");
  AddExeCode("D9E8");
  AddExeCode("EB02");
  AddExeCode("D9EE");
}

void TCompile::Code_NOT() {
  AddExeCode("D9EE");
  AddExeCode("DED9");  // compare 0 with x, drop both
  EmitFlagsFromStatus();
  AddExeCode("7404");
  AddExeCode("D9EE");
  AddExeCode("EB02");
  AddExeCode("D9E8");
}

namespace {
// Comparison: fcompp, the flags, then 1 or 0 by the jump over the "1".
constexpr const char* kCompareAndPop = "DED9";
constexpr const char* kOneThenSkip =
    "D9E8"
    "EB02";  // fld1; jmp over the fldz
constexpr const char* kZero = "D9EE";
}  // namespace

// Compares the operands (popping both), then jumps over the 1 to the 0 when
// the relation does not hold: JumpToZero is the comparison's only own text.
void TCompile::EmitComparison(bool KeepOrder, const char* JumpToZero) {
  PrepareBinaryOperands(KeepOrder);
  AddExeCode(kCompareAndPop);
  EmitFlagsFromStatus();
  AddExeCode(JumpToZero);
  AddExeCode(kOneThenSkip);
  AddExeCode(kZero);
}

void TCompile::Code_TCmSYS_BooleanEQ() { EmitComparison(false, "7504"); }  // jne: 0
void TCompile::Code_TCmSYS_BooleanNE() { EmitComparison(false, "7404"); }  // je: 0
void TCompile::Code_TCmSYS_BooleanGT() { EmitComparison(true, "7604"); }   // jbe: 0
void TCompile::Code_TCmSYS_BooleanLT() { EmitComparison(true, "7304"); }   // jae: 0
void TCompile::Code_TCmSYS_BooleanGE() { EmitComparison(true, "7204"); }   // jb: 0
void TCompile::Code_TCmSYS_BooleanLE() { EmitComparison(true, "7704"); }   // ja: 0
