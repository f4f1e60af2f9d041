// The code buffer, the hex emitter, the stack peephole, the fixup pass and
// the byte layout of whole routines.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen/CodegenTestSupport.h"

namespace {

using codegen_test::Hex;
using A = TCompileTestAccess;

// Expected code as text: literal hex plus addresses, lowest byte first.
struct TExpected {
  // Collects uppercase hex digits in the same form that Hex(c.GetExeCode()) produces, so whole
  // routines can be compared as one string.
  std::string Text;
  TExpected& operator<<(const char* hex) {
    Text += hex;
    return *this;
  }
  // Keeps only the low 32 bits of the pointer and writes them lowest byte first, high nibble
  // before low; for example, 0x12345678 gives "78563412", which matches an imm32 field in the
  // code.
  TExpected& operator<<(const void* address) {
    auto value = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    static const char* digits = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i, value >>= 8) {
      Text.push_back(digits[(value >> 4) & 15]);
      Text.push_back(digits[value & 15]);
    }
    return *this;
  }
};

// The routine's first ten bytes: B9 and BA are mov ecx, imm32 and mov edx, imm32, loading the
// stack area and the scratch area. These 1 + 4 + 1 + 4 bytes are the 20 hex digits that Body and
// the substr(20) calls skip.
TExpected Prologue(TCompile& c) {
  TExpected e;
  e << "B9" << A::StackArea(c) << "BA" << A::ScratchArea(c);
  return e;
}

// SetText leaves the code empty, so 1022 bytes still fit in 1024. The 1023rd byte doubles the
// capacity, and the bytes written before the growth must survive it.
TEST(CodeBuffer, GrowsFrom1024To2048WhenTheByteAt1022IsAppended) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "", false));
  EXPECT_EQ(A::CodeCapacity(c), 1024u);
  for (int i = 0; i < 1022; ++i) A::AddExeCodeByte(c, 0x90);
  EXPECT_EQ(A::CodeCapacity(c), 1024u);
  A::AddExeCodeByte(c, 0xC3);
  EXPECT_EQ(A::CodeCapacity(c), 2048u);
  const auto code = c.GetExeCode();
  ASSERT_EQ(code.size(), 1023u);
  EXPECT_EQ(code[1021], 0x90);
  EXPECT_EQ(code[1022], 0xC3);
}

// The 23 comes from 10 prologue bytes, the 7-byte load of A (B8 imm32, DD00), the 5-byte spill
// (DD19, 83C108), and the B8 opcode of B's load. Removing the spill moves the slot back 5 to 18.
// With keep-order, an fxch (D9C9) is appended so the operands stay in their original order.
TEST(StackPeephole, RewritesSpillAndLoadAndMovesTheSlot) {
  for (const bool keepOrder : {true, false}) {
    TCompile c;
    ASSERT_TRUE(c.SetText("0", "a,b", false));
    A::BeginRoutine(c);
    A::LoadParameter(c, "&A");
    A::LoadParameter(c, "&B");  // spill + load, slot at 10 + 7 + 5 + 1
    ASSERT_EQ(A::SlotPositions(c).back(), 23);
    ASSERT_TRUE(A::OptimizeStackCode(c, keepOrder));
    const std::string tail = Hex(c.GetExeCode()).substr(20);
    EXPECT_EQ(tail, keepOrder ? "B800000000DD00B800000000DD00D9C9" : "B800000000DD00B800000000DD00")
        << "keep-order " << keepOrder;
    EXPECT_EQ(A::SlotPositions(c).back(), 18);
    EXPECT_FALSE(A::OptimizeStackCode(c, keepOrder)) << "the pattern is gone";
  }
}

// With the peephole switched off it must report false and leave every byte as it was, even when
// the spill + load pattern is present.
TEST(StackPeephole, OffOrWithoutThePatternChangesNothing) {
  TCompile c;
  c.SetEnabledOptimizeStack(false);
  ASSERT_TRUE(c.SetText("0", "a,b", false));
  A::BeginRoutine(c);
  A::LoadParameter(c, "&A");
  A::LoadParameter(c, "&B");
  const auto before = c.GetExeCode();
  EXPECT_FALSE(A::OptimizeStackCode(c, true));
  EXPECT_EQ(c.GetExeCode(), before);
  c.SetEnabledOptimizeStack(true);
  A::ReloadFromStack(c);  // the tail is no longer spill + load
  EXPECT_FALSE(A::OptimizeStackCode(c, false));
}

// ---- labels and jumps -------------------------------------------------------

// The bytes after the prologue.
std::string Body(TCompile& c) { return Hex(c.GetExeCode()).substr(20); }

// Appends Count one-byte 0x90 instructions, which gives jumps a known gap and fills the buffer.
void Nops(TCompile& c, int Count) {
  for (int i = 0; i < Count; ++i) A::AddExeCodeByte(c, 0x90);
}

// Displacements count from the end of the jump instruction. Forward over three nops gives 3.
// Backward, EB FB is -5 (three nops plus the 2-byte jump), E9 F8FFFFFF is -8 (3 + 5) and 0F87
// F7FFFFFF is -9 (3 + 6).
TEST(Labels, JumpsGetTheirDisplacementWhetherBoundBeforeOrAfter) {
  // Expected bytes written by hand from the instruction encodings.
  struct TRow {
    const char* What;
    std::uint16_t Opcode;
    bool Backward;
    const char* Bytes;
  };
  const TRow rows[] = {
      {"jne rel8 forward over 3", 0x75, false, "7503909090"},
      {"jb rel32 forward over 3", 0x0F82, false, "0F8203000000909090"},
      {"jmp rel32 forward over 3", 0xE9, false, "E903000000909090"},
      {"jmp rel8 back over 3", 0xEB, true, "909090EBFB"},
      {"jae rel8 back over 3", 0x73, true, "90909073FB"},
      {"jmp rel32 back over 3", 0xE9, true, "909090E9F8FFFFFF"},
      {"ja rel32 back over 3", 0x0F87, true, "9090900F87F7FFFFFF"},
  };
  for (const TRow& row : rows) {
    TCompile c;
    ASSERT_TRUE(c.SetText("0", "", false));
    A::BeginRoutine(c);
    const int label = A::NewLabel(c);
    // Binding first means the jump is emitted against a known target. Binding after means the
    // displacement field is left pending and filled in when the label is bound.
    if (row.Backward) A::BindLabel(c, label);
    if (!row.Backward) A::EmitJumpTo(c, row.Opcode, label);
    Nops(c, 3);
    if (row.Backward) A::EmitJumpTo(c, row.Opcode, label);
    if (!row.Backward) A::BindLabel(c, label);
    EXPECT_EQ(Body(c), row.Bytes) << row.What;
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone) << row.What;
  }
}

// Offsets: the je starts at 10 and ends at 16, the jmp ends at 21, then 2000 nops run to 2021, and
// the last je ends at 2027. Each field must hold 2027 minus the end of its own jump. The first two
// are still pending when the buffer grows and moves.
TEST(Labels, ManyJumpsToOneLabelAndJumpsAcrossTheBuffersGrowth) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "", false));
  A::BeginRoutine(c);
  const int end = A::NewLabel(c);
  A::EmitJumpTo(c, 0x0F84, end);  // 10: je, its field at 12
  A::EmitJumpTo(c, 0xE9, end);    // 16: jmp, its field at 17
  Nops(c, 2000);                  // the buffer grows from 1024 and moves
  ASSERT_EQ(A::CodeCapacity(c), 2048u);
  A::EmitJumpTo(c, 0x0F84, end);  // 2021: je, its field at 2023
  A::BindLabel(c, end);           // 2027
  EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
  const auto code = c.GetExeCode();
  // memcpy reads the unaligned little-endian rel32 fields without casting into the byte buffer.
  std::int32_t displacement[3] = {};
  std::memcpy(&displacement[0], code.data() + 12, 4);
  std::memcpy(&displacement[1], code.data() + 17, 4);
  std::memcpy(&displacement[2], code.data() + 2023, 4);
  EXPECT_EQ(displacement[0], 2027 - 16);
  EXPECT_EQ(displacement[1], 2027 - 21);
  EXPECT_EQ(displacement[2], 0);
}

TEST(Labels, ShortJumpOutOfReachOrUnboundOrMisusedFailsTheCompile) {
  struct TRow {
    const char* What;
    int Gap;  // bytes between the short jump and its label
    bool Ok;
  };
  // A forward rel8 reaches at most 127 bytes past the end of the 2-byte jump. A gap of 128 must
  // set kErrorUnknown.
  for (const TRow& row : {TRow{"127 ahead", 127, true}, TRow{"128 ahead", 128, false}}) {
    TCompile c;
    ASSERT_TRUE(c.SetText("0", "", false));
    A::BeginRoutine(c);
    const int label = A::NewLabel(c);
    A::EmitJumpTo(c, 0xEB, label);
    Nops(c, row.Gap);
    A::BindLabel(c, label);
    EXPECT_EQ(c.GetErrorCode(), row.Ok ? TCompile::kErrorNone : TCompile::kErrorUnknown) << row.What;
  }
  {
    TCompile c;  // 128 back is still in reach, 129 is not
    ASSERT_TRUE(c.SetText("0", "", false));
    A::BeginRoutine(c);
    const int label = A::NewLabel(c);
    A::BindLabel(c, label);
    // After 126 nops, the jump ends 128 bytes past the label, so its displacement is -128 (0x80),
    // the rel8 minimum. The second jump would need -130.
    Nops(c, 126);
    A::EmitJumpTo(c, 0x75, label);
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
    EXPECT_EQ(Body(c).substr(2 * 126), "7580");
    A::EmitJumpTo(c, 0x75, label);
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorUnknown);
  }
  {
    // A jump left pending at the end of compilation must make ContinueTokens fail, leave the error
    // set and produce no callable routine.
    TCompile c;  // a jump whose label is never bound: no routine
    ASSERT_TRUE(c.SetText("0", "x", false));
    A::BeginRoutine(c);
    A::EmitJumpTo(c, 0xE9, A::NewLabel(c));
    EXPECT_FALSE(A::ContinueTokens(c, "&X"));
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorUnknown);
    EXPECT_EQ(c.GetValue, nullptr);
  }
  // Opcodes that are neither jmp nor a conditional jump are rejected before any byte is written,
  // so only the 10 prologue bytes remain.
  for (const std::uint16_t notAJump : {std::uint16_t{0x90}, std::uint16_t{0x0F90}, std::uint16_t{0xE8}}) {
    TCompile c;
    ASSERT_TRUE(c.SetText("0", "", false));
    A::BeginRoutine(c);
    A::EmitJumpTo(c, notAJump, A::NewLabel(c));
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorUnknown) << notAJump;
    EXPECT_EQ(c.GetExeCodeLength(), 10) << "nothing emitted for " << notAJump;
  }
  {
    // A second bind of the same label is an error, not a silent move of its target.
    TCompile c;  // bound twice
    ASSERT_TRUE(c.SetText("0", "", false));
    A::BeginRoutine(c);
    const int label = A::NewLabel(c);
    A::BindLabel(c, label);
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone);
    A::BindLabel(c, label);
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorUnknown);
  }
}

// A label bound right after the operands: the fold, the division rewrite and
// the stack peephole would each take back bytes a jump may lead to.
TEST(Labels, RewindsAndThePeepholeNeverCrossABoundLabel) {
  struct TRow {
    const char* What;
    bool BindLabel;
    const char* Function;
    std::string Tail;  // the last bytes
  };
  // Without a label, sin(2) becomes a single constant load, x/2 becomes a multiply (DEC9), and x-y
  // loses its spill and reload. With a label, the original fsin (D9FE), the spill/reload pair and
  // the DEF1/DEE1 forms stay in place.
  const TRow rows[] = {
      {"sin(2) folds", false, "@SIN", "B800000000DD00"},
      {"sin(2) after a label", true, "@SIN", "B800000000DD00D9FE"},
      {"x/2 becomes x*0.5", false, "@DIV", "B800000000DD00B800000000DD00DEC9"},
      {"x/2 after a label", true, "@DIV", "DD1983C108B800000000DD0083E908DD01DEF1"},
      {"x-y takes the peephole", false, "@SUB", "B800000000DD00B800000000DD00DEE9"},
      {"x-y after a label", true, "@SUB", "DD1983C108B800000000DD0083E908DD01DEE1"},
  };
  for (const TRow& row : rows) {
    TCompile c;
    ASSERT_TRUE(c.SetText("0", "x,y", false));
    const std::string two = A::Const(c, 2);
    A::BeginRoutine(c);
    const std::string function = row.Function;
    // @SIN takes one operand, so only the constant 2 is loaded for it.
    if (function != "@SIN") A::LoadParameter(c, "&X");
    A::LoadParameter(c, function == "@SUB" ? "&Y" : two);
    if (row.BindLabel) A::BindLabel(c, A::NewLabel(c));
    A::ApplyFunction(c, function);
    EXPECT_EQ(c.GetErrorCode(), TCompile::kErrorNone) << row.What;
    const std::string body = Body(c);  // the slots are still zero: no fixup pass ran
    // std::min keeps substr valid if the body is shorter than the expected tail.
    EXPECT_EQ(body.substr(body.size() - std::min(body.size(), row.Tail.size())), row.Tail) << row.What;
  }
}

// DD9A and DD82 are fstp and fld of a qword at [edx+disp32]. The displacement is the first
// argument plus 64 times the second; for example, 56 + 255 * 64 = 16376 = 0x3FF8, written
// F83F0000.
TEST(IntegralTexts, StoreAndLoadWithTheLevelsDisplacement) {
  EXPECT_EQ(Hex(A::FFStoreText(16, 0)), "DD9A10000000");
  EXPECT_EQ(Hex(A::FFLoadText(16, 0)), "DD8210000000");
  EXPECT_EQ(Hex(A::FFStoreText(56, 1)), "DD9A78000000");
  EXPECT_EQ(Hex(A::FFLoadText(56, 1)), "DD8278000000");
  EXPECT_EQ(Hex(A::FFLoadText(56, 255)), "DD82F83F0000");  // 16383 - 7: the last block's last double
}

// The templates that reach a constant through EDX: each records a slot for
// it, and the constant there is the one the template needs. ArcTanH writes
// the constant's address at once, as well as recording it.
TEST(TemplateLayouts, ConstantsReachedThroughEdx) {
  struct TRow {
    const char* Token;
    double Constant;
    bool AddressWritten;
  };
  const TRow rows[] = {
      {"@TANH", 5678.22249441322, false},
      {"@ARCTANH", 5678.22249441322, true},
      {"@ARCSINH", 1e10, false},
      {"@ARCCOSH", 1e10, false},
  };
  for (const TRow& row : rows) {
    TCompile c;
    ASSERT_TRUE(c.SetText("0", "", false));
    // Slot positions count from the start of the whole code, so the 10 prologue bytes are
    // subtracted to index the template's own bytes.
    const auto bytes = A::TemplateBytes(c, A::Template(c, row.Token));
    ASSERT_FALSE(A::SlotNames(c).empty()) << row.Token;  // the constant's slot comes first
    const PTCmxFloat constant = c.GetParameterAddress(A::SlotNames(c)[0]);
    EXPECT_EQ(*constant, row.Constant) << row.Token;
    const int at = A::SlotPositions(c)[0] - 10;  // in the template's bytes
    ASSERT_GE(at, 2) << row.Token;
    // The two bytes before the slot must be push edx (52) and the opcode of mov edx, imm32 (BA),
    // so the slot is that move's immediate.
    EXPECT_EQ(Hex({bytes.begin() + at - 2, bytes.begin() + at}), "52BA")
        << row.Token << ": push edx; mov edx";
    std::uint32_t written = 0;
    std::memcpy(&written, bytes.data() + at, 4);
    EXPECT_EQ(written, row.AddressWritten
                           ? static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(constant))
                           : 0u)
        << row.Token;
  }
}

// ---- whole routines from token streams ------------------------------------

TEST(RoutineBytes, EmptyStreamIsTheTwoSetUpsAndReturn) {
  // With no tokens, the routine is only the prologue followed by ret (C3).
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "", false));
  ASSERT_TRUE(A::CompileTokens(c, ""));
  EXPECT_EQ(Hex(c.GetExeCode()), (Prologue(c) << "C3").Text);
  EXPECT_TRUE(A::IsExecutable(c));
}

TEST(RoutineBytes, SumOfTwoParametersWithAndWithoutThePeephole) {
  for (const bool stack : {true, false}) {
    TCompile c;
    c.SetEnabledOptimizeStack(stack);
    ASSERT_TRUE(c.SetText("0", "a,b", false));
    ASSERT_TRUE(A::CompileTokens(c, "&A@ADD&B"));
    const PTCmxFloat a = c.GetParameterAddress("A");
    const PTCmxFloat b = c.GetParameterAddress("B");
    TExpected e = Prologue(c);
    // With the peephole: load a, load b, faddp (DEC1). Without it, a is spilled through ECX (DD19,
    // add ecx 8), b is loaded, then a is reloaded (sub ecx 8, DD01) before the add.
    if (stack)
      e << "B8" << a << "DD00"
        << "B8" << b << "DD00"
        << "DEC1"
        << "C3";
    else
      e << "B8" << a << "DD00"
        << "DD1983C108"
        << "B8" << b << "DD00"
        << "83E908DD01"
        << "DEC1"
        << "C3";
    EXPECT_EQ(Hex(c.GetExeCode()), e.Text) << "stack " << stack;
    // The first slot is at 10 + 1. The second is at 18 after one 7-byte load, or at 23 when the
    // 5-byte spill sits in between.
    EXPECT_EQ(A::SlotPositions(c), (stack ? std::vector<int>{11, 18} : std::vector<int>{11, 23}));
  }
}

TEST(RoutineBytes, WorkedExampleTwoTimesXPlusSinOfThree) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "x", false));
  const std::string two = A::Const(c, 2), three = A::Const(c, 3);
  ASSERT_TRUE(A::CompileTokens(c, two + "@MUL&X@ADD@SIN" + three + "@)"));
  // 36 = 10 prologue + three 7-byte loads + two 2-byte operations + 1 ret. The sin(3) call is
  // gone, replaced by the third slot's constant.
  ASSERT_EQ(c.GetExeCodeLength(), 36);
  const auto names = A::SlotNames(c);
  ASSERT_EQ(names.size(), 3u);
  const PTCmxFloat folded = c.GetParameterAddress(names[2]);
  EXPECT_EQ(*folded, 0.1411200080598672);
  TExpected e = Prologue(c);
  e << "B8" << c.GetParameterAddress(two) << "DD00"
    << "B8" << c.GetParameterAddress("X") << "DD00"
    << "DEC9"
    << "B8" << folded << "DD00"
    << "DEC1"
    << "C3";
  EXPECT_EQ(Hex(c.GetExeCode()), e.Text);
}

TEST(RoutineBytes, FoldsShortenTheRoutine) {
  struct TRow {
    bool Stack;
    int Bytes;
  };
  // The product 2*3 folds to 6, so x+6 takes 10 + 7 + 7 + 2 + 1 = 27 bytes, or 37 with the 5-byte
  // spill and 5-byte reload.
  for (const TRow row : {TRow{true, 27}, TRow{false, 37}}) {
    TCompile c;
    c.SetEnabledOptimizeStack(row.Stack);
    ASSERT_TRUE(c.SetText("0", "x", false));
    const std::string two = A::Const(c, 2), three = A::Const(c, 3);
    ASSERT_TRUE(A::CompileTokens(c, "&X@ADD" + two + "@MUL" + three));
    EXPECT_EQ(c.GetExeCodeLength(), row.Bytes) << "x+2*3, stack " << row.Stack;
    EXPECT_EQ(*c.GetParameterAddress(A::SlotNames(c).back()), 6.0);
  }
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "", false));
  const std::string two = A::Const(c, 2), three = A::Const(c, 3);
  ASSERT_TRUE(A::CompileTokens(c, two + "@ADD@SIN" + three + "@)"));
  // The whole of 2+sin(3) folds into one constant: 10 + 7 + 1 = 18 bytes.
  EXPECT_EQ(c.GetExeCodeLength(), 18) << "2+sin(3)";
  ASSERT_EQ(A::SlotNames(c).size(), 1u);
  EXPECT_EQ(*c.GetParameterAddress(A::SlotNames(c)[0]), 2.1411200080598674);
}

TEST(FixupPass, RunsTwiceToTheSameBytesAndFollowsMovedStorage) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "a", false));
  ASSERT_TRUE(A::CompileTokens(c, "&A@MUL&A"));
  const auto once = c.GetExeCode();
  // Rerunning the fixup pass over unchanged storage must rewrite the same addresses, so the bytes
  // stay identical.
  c.RefreshExeAddressCodeInPointer();
  EXPECT_EQ(c.GetExeCode(), once);
  EXPECT_TRUE(A::IsExecutable(c));
  // Enough new parameters to move the storage; the slot then follows A.
  const PTCmxFloat old = c.GetParameterAddress("A");
  // The loop adds constants until A's storage is reallocated, bounded so the test cannot spin
  // forever.
  for (int i = 0; i < 1000000 && c.GetParameterAddress("A") == old; ++i) A::Const(c, i);
  ASSERT_NE(c.GetParameterAddress("A"), old);
  c.SetParameter("A", 3.0);
  c.RefreshExeAddressCodeInPointer();
  EXPECT_NE(c.GetExeCode(), once);
  const auto r = quorvel::GuardedRun(c);
  EXPECT_EQ(r.Fault, quorvel::TRunFault::None);
  // After the refresh the code points at A's new storage, so A * A with A = 3 gives 9. Each
  // parameter occupies 8 bytes of storage.
  EXPECT_EQ(r.Value, 9.0L);
  EXPECT_EQ(c.GetExeParameterLength(), 8 * c.GetParameterCount());
}

}  // namespace
