// The conditional, the integral loop and the random numbers: the templates
// that need more than straight-line arithmetic.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "IntegralNames.h"
#include "codegen/InstructionTexts.h"
#include "quorvel/TCompile.h"

namespace x87 = quorvel::x87;

namespace {

// The double nearest to 1/(2^32 - 1): 2^-32 + 2^-64.
const double kRandomScale = std::bit_cast<double>(std::uint64_t{0x3DF0000000100000});

// A two-byte opcode followed by a 32-bit displacement, lowest byte first.
std::array<std::uint8_t, 6> WithDisplacement(const x87::THexCode& Opcode, std::uint32_t Displacement) {
  std::array<std::uint8_t, 6> bytes{Opcode.Bytes()[0], Opcode.Bytes()[1]};
  for (int i = 0; i < 4; ++i)
    bytes[static_cast<std::size_t>(2 + i)] = static_cast<std::uint8_t>(Displacement >> (8 * i));
  return bytes;
}

// Offsets in the block of an integral (EDX + 64 * level + offset).
constexpr int kLower = 16, kUpper = 24, kSteps = 32, kStep = 40, kSum = 48, kCounter = 56;

}  // namespace

std::array<std::uint8_t, 6> TCompile::FFStoreText(int Offset, int N) {
  return WithDisplacement("DD9A", static_cast<std::uint32_t>(Offset + 64 * N));  // fstp qword [edx+d]
}

std::array<std::uint8_t, 6> TCompile::FFLoadText(int Offset, int N) {
  return WithDisplacement("DD82", static_cast<std::uint32_t>(Offset + 64 * N));  // fld qword [edx+d]
}

// Joins the two branches: they stand as two loaded operands.
void TCompile::Code_TCmSYS_IF_0() {}

// [c] over the pair (a, b): a when c != 0, else b. Both branches were
// computed before the selection.
void TCompile::Code_TCmSYS_IF_1() {
  PrepareBinaryOperands(true);          // ST(0) = b, ST(1) = c
  PrepareBinaryOperands(true);          // ST(0) = a, ST(1) = b, ST(2) = c
  AddExeCode("D9CA");                   // fxch st(2): [c, b, a]
  AddExeCode(x87::kCompareZeroAndPop);  // c: [b, a]
  EmitFlagsFromStatus();
  const TLabel keepA = NewLabel(), done = NewLabel();
  EmitJumpTo(x87::kJne, keepA);
  AddExeCode("DDD9");  // fstp st(1): c = 0, b replaces a
  EmitJumpTo(x87::kJmp, done);
  BindLabel(keepA);
  AddExeCode("DDD8");  // fstp st(0): c != 0, drop b
  BindLabel(done);
}

// The short-circuit conditional, ((c)TCmSYS_IF_THEN(a)TCmSYS_IF_ELSE(b)):
//
//   c; fldz; fcompp; flags; fldz; je else   at the push of TCmSYS_IF_THEN
//   a (its first load spills the 0)
//   sub ecx, 8; jmp end; else:              TCmSYS_IF_THEN: the 0 dropped
//   b (its first load spills the 0)
//   sub ecx, 8; end:                        TCmSYS_IF_ELSE: the 0 dropped
//
// Whichever branch ran, its value is in ST(0) over the operand stack as it
// was before c. A constant c is taken back instead, and the code of the
// branch it does not take is dropped once compiled.
TCompile::TCodeMark TCompile::MarkCode() const {
  TCodeMark mark;
  mark.Code = PExeAddressCode;
  mark.PMSlots = PExeAddressPMList;
  mark.AddressSlots = PExeAddressList;
  mark.StackDepth = OperandStackDepth;
  mark.Loads = CompileInPFirst;
  mark.Fence = RewindFence;
  mark.PTrueCount = PT_PTrueNowList;
  mark.Now = T_PTrueNow;
  mark.Old = T_PTrueOld;
  return mark;
}

// The code written since Mark is a whole branch: its jumps all lead into it
// and are resolved, so nothing is left pointing at what goes.
void TCompile::RewindToMark(const TCodeMark& Mark) {
  for (const TJumpFixup& jump : JumpFixups)
    if (jump.At >= Mark.Code) SetFirstError(kErrorUnknown);
  PExeAddressCode = Mark.Code;
  PExeAddressPMList = Mark.PMSlots;
  PExeAddressList = Mark.AddressSlots;
  OperandStackDepth = Mark.StackDepth;
  CompileInPFirst = Mark.Loads;
  RewindFence = Mark.Fence;
  PT_PTrueNowList = Mark.PTrueCount;
  T_PTrueNow = Mark.Now;
  T_PTrueOld = Mark.Old;
}

bool TCompile::BeginShortIf() {
  TShortIf entry;
  if (FEnabledOptimizeConst && T_PTrueNow.IsConst && PT_PTrueNowList > 0 && MayRewind(ConstOperandBytes(1))) {
    // A condition that is not a number takes the else-branch, as the jump does.
    const double c = T_PTrueNow.dValue;
    const bool takesThen = !std::isnan(c) && c != 0.0;
    // Take back the condition's load (and the spill before it).
    PExeAddressCode -= ConstOperandBytes(1);
    if (CompileInPFirst != 1) --OperandStackDepth;
    PExeAddressPMList -= 1;
    CompileInPFirst -= 1;
    T_PTrueNow = T_PTrueOld;
    T_PTrueOld = PopPTrue();
    entry.Mode = takesThen ? TShortIf::kOnlyThen : TShortIf::kOnlyElse;
    if (!takesThen) entry.Discard = MarkCode();
  } else {
    AddExeCode(x87::kCompareZeroAndPop);
    EmitFlagsFromStatus();
    // A placeholder takes c's place: the first load of either branch spills
    // it. c itself is never stored, so a value no double holds (an integral
    // of huge limits, for one) cannot fault on the way to the test.
    AddExeCode("D9EE");  // fldz
    entry.Else = NewLabel();
    entry.End = NewLabel();
    EmitJumpTo(x87::NearJump(x87::kJe), entry.Else);  // c = 0, or not a number
  }
  ShortIfs.push_back(entry);
  return ErrorCode == 0;
}

// Both write nothing, and fail, without the conditional the push opened
// (the driver never lets that happen).
void TCompile::Code_TCmSYS_IF_THEN() {
  if (ShortIfs.empty()) {
    SetFirstError(kErrorIfFormat);
    return;
  }
  TShortIf& entry = ShortIfs.back();
  switch (entry.Mode) {
    case TShortIf::kJumps:
      AddExeCode("83E908");  // sub ecx, 8: drop the placeholder
      --OperandStackDepth;
      EmitJumpTo(x87::NearJump(x87::kJmp), entry.End);
      BindLabel(entry.Else);
      PushPTrue(T_PTrueOld);
      T_PTrueOld = T_PTrueNow;
      T_PTrueNow.IsConst = false;
      break;
    case TShortIf::kOnlyThen:
      entry.Discard = MarkCode();  // b goes from here
      break;
    case TShortIf::kOnlyElse:
      RewindToMark(entry.Discard);  // a goes
      break;
  }
  entry.ThenDone = true;
}

void TCompile::Code_TCmSYS_IF_ELSE() {
  if (ShortIfs.empty()) {
    SetFirstError(kErrorIfFormat);
    return;
  }
  const TShortIf entry = ShortIfs.back();
  ShortIfs.pop_back();
  switch (entry.Mode) {
    case TShortIf::kJumps:
      AddExeCode("83E908");  // sub ecx, 8: drop the placeholder
      --OperandStackDepth;
      BindLabel(entry.End);
      PushPTrue(T_PTrueOld);
      T_PTrueOld = T_PTrueNow;
      T_PTrueNow.IsConst = false;
      break;
    case TShortIf::kOnlyThen:
      RewindToMark(entry.Discard);  // b goes; a's value and state stay
      break;
    case TShortIf::kOnlyElse:
      break;
  }
}

// Joins the lower and upper limit: they stand as two loaded operands.
void TCompile::Code_TCmSYS_FF_0(int /*N*/) {}

// The loop header. On entry the operand stack holds a and b, ST(0) the step
// count n. Leaves the loop address on the machine stack and a placeholder 0
// in ST(0), which the integrand's first load spills as its left operand.
void TCompile::Code_TCmSYS_FF_1(int N) {
  AddExeCode("d9fc");  // frndint: n := round(n)
  ReloadFromStack();
  ReloadFromStack();  // [a, b, n]
  AddExeCode(FFStoreText(kLower, N));
  AddExeCode(FFStoreText(kUpper, N));
  AddExeCode(FFStoreText(kSteps, N));
  AddExeCode("53");  // push ebx
  AddExeCode("50");  // push eax

  const std::string variable = quorvel::integral::VariableName(N);
  PTCmxFloat address = GetParameterAddress(variable);
  if (address == nullptr) {
    AddParameter(variable);
    address = GetParameterAddress(variable);
  }
  AddExeCode("BB");  // mov ebx, <variable>
  AddExeAddressPM(variable);
  EmitAddressBytes(address);

  AddExeCode(FFLoadText(kLower, N));
  AddExeCode(FFLoadText(kUpper, N));
  AddExeCode("dee1");  // fsubrp st(1), st: b - a
  AddExeCode(FFLoadText(kSteps, N));
  AddExeCode("def9");  // fdivp st(1), st: h := (b - a)/n
  AddExeCode("ddd1");  // fst st(1)
  AddExeCode(FFStoreText(kStep, N));
  AddExeCode(x87::kLoadTwo);
  AddExeCode("def9");  // fdivp st(1), st: h/2
  AddExeCode(FFLoadText(kLower, N));
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("DD1B");  // fstp qword ptr [ebx]: variable := a + h/2
  AddExeCode("d9ee");  // fldz
  AddExeCode(FFStoreText(kSum, N));
  AddExeCode("d9ee");  // fldz
  AddExeCode(FFStoreText(kCounter, N));

  AddExeAddress();
  AddExeCode(x87::kLoadOpcode);  // mov eax, <loop start>
  AddExeCode(x87::kZeroSlot);
  AddExeCode("50");    // loop start: push eax
  AddExeCode("d9ee");  // fldz: the integrand's placeholder left operand
}

// The loop end: sums f(x), steps the variable, counts, and jumps back while
// the counter is below n; then h * sum.
void TCompile::Code_TCmSYS_FF_2(int N) {
  ReloadFromStack();
  AddExeCode("d9c9");  // fxch st(1)
  AddExeCode("ddd9");  // fstp st(1): [f]
  AddExeCode(FFLoadText(kSum, N));
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode(FFStoreText(kSum, N));
  AddExeCode("DD03");  // fld qword ptr [ebx]: variable := variable + h
  AddExeCode(FFLoadText(kStep, N));
  AddExeCode("dec1");  // faddp st(1), st
  AddExeCode("DD1B");  // fstp qword ptr [ebx]
  AddExeCode(FFLoadText(kCounter, N));
  AddExeCode("d9e8");                    // fld1
  AddExeCode("dec1");                    // faddp st(1), st
  AddExeCode("ddd1");                    // fst st(1)
  AddExeCode(FFStoreText(kCounter, N));  // i := i + 1, a copy stays
  AddExeCode(FFLoadText(kSteps, N));
  AddExeCode("ded9");  // fcompp: compare n with i
  EmitFlagsFromStatus();
  const TLabel done = NewLabel();
  EmitJumpTo(x87::kJbe, done);  // n <= i
  AddExeCode("58");             // pop eax
  AddExeCode("ffe0");           // jmp eax: back to the loop start
  BindLabel(done);
  AddExeCode("58");  // pop eax: drop the loop address
  AddExeCode("58");  // pop eax
  AddExeCode("5b");  // pop ebx
  AddExeCode(FFLoadText(kSum, N));
  AddExeCode(FFLoadText(kStep, N));
  AddExeCode("dec9");  // fmulp st(1), st
}

// x * s * k with the state s advanced: s := s * 134775813 + 1 (mod 2^32).
void TCompile::Code_RND() {
  AddExeCode("53");  // push ebx
  AddExeLoadConst(kRandomScale);
  AddExeCode("BB");  // mov ebx, <RndSeed>; the object does not move
  EmitAddressBytes(RndSeed);
  // The classic "inc eax" is a REX prefix in 64-bit mode; this sequence
  // stores the same state.
  AddExeCode("690304840808");  // imul eax, [ebx], 134775812
  AddExeCode("F9");            // stc
  AddExeCode("1103");          // adc [ebx], eax
  AddExeCode("df2B");          // fild qword ptr [ebx]: s, the high half being 0
  AddExeCode("dec9");          // fmulp st(1), st
  AddExeCode("5b");            // pop ebx
  AddExeCode("dec9");          // fmulp st(1), st
}
