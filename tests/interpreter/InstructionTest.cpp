// Single instructions and short hand-written sequences on edge operands,
// run by the processor and by the interpreter: the same bits and the same
// fault from both, or the interpreter's own faults where the processor
// would leave the routine.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "RunFaultPrinter.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/Interpreter.h"
#include "quorvel/LowMemory.h"

using quorvel::TGuardedResult;
using quorvel::TInterpretedResult;
using quorvel::TInterpretedRoutine;
using quorvel::TRunFault;
using quorvel::lowmem::TBlockUse;
using quorvel::lowmem::TLowBytes;

namespace {

using TBytes = std::vector<std::uint8_t>;

// The low 32 bits of a pointer, used as an imm32 operand; exact only for blocks below 4 GiB, such
// as the low blocks here.
std::uint32_t Low(const void* Address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Address));
}

// Takes A by value and appends B, so a chain a + b + c builds a new sequence without changing its
// operands.
TBytes operator+(TBytes A, const TBytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// The opcode byte followed by Value, least significant byte first.
TBytes Imm32(std::uint8_t Opcode, std::uint32_t Value) {
  return {Opcode, static_cast<std::uint8_t>(Value), static_cast<std::uint8_t>(Value >> 8),
          static_cast<std::uint8_t>(Value >> 16), static_cast<std::uint8_t>(Value >> 24)};
}

// Doubles a routine loads, and a scratch slot, in one low data block.
class TOperands {
 public:
  // 4096 bytes: 8-byte slots from offset 0 and the scratch at 4000, so more than 500 loads would
  // overlap the scratch.
  TOperands() { EXPECT_TRUE(block_.SetLength(4096)); }
  // mov eax, &slot; fld qword ptr [eax]
  TBytes Load(double Value) {
    // Each Load takes the next 8-byte slot, so successive operands do not overwrite one another.
    std::memcpy(block_.WriteData() + 8 * next_, &Value, 8);
    return Imm32(0xB8, Low(block_.WriteData() + 8 * next_++)) + TBytes{0xDD, 0x00};
  }
  // EAX with the status word in AX as the routine's value: push ebx; mov
  // ebx, &scratch; fnstsw ax; mov [ebx], eax; fild qword ptr [ebx] (the
  // scratch's high half is 0); pop ebx, which the caller keeps.
  TBytes StatusAsValue() {
    // Zeroed here so the 64-bit integer load reads 0 in the half the status store leaves
    // untouched.
    std::memset(block_.WriteData() + 4000, 0, 8);
    return TBytes{0x53} + Imm32(0xBB, Low(block_.WriteData() + 4000)) +
           TBytes{0xDF, 0xE0, 0x89, 0x03, 0xDF, 0x2B, 0x5B};
  }
  // The data block by low address and length; it is the only memory the interpreter is given.
  TCompile::TRoutineBlock Block() const { return {Low(block_.WriteData()), 4096}; }

 private:
  TLowBytes block_;
  int next_ = 0;
};

// The 10 bytes written most significant first as hex; comparing these strings compares bits, so
// signed zeros and NaN payloads count as different.
std::string Image(long double Value) {
  unsigned char bytes[10];
  std::memcpy(bytes, &Value, 10);
  std::string text;
  for (int i = 9; i >= 0; --i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    text += digits;
  }
  return text;
}

struct TBoth {
  TGuardedResult Native;
  TInterpretedResult Interpreted;
};

// Copies the bytes into an executable low block, runs them natively, then interprets the same
// bytes given the executable copy's address as base, with only the operand block reachable.
TBoth RunBoth(const TBytes& Code, const TOperands& Operands) {
  TLowBytes code(TBlockUse::kCode);
  EXPECT_TRUE(code.SetLength(Code.size()));
  std::memcpy(code.WriteData(), Code.data(), Code.size());
  EXPECT_TRUE(code.MakeExecutable());
  TBoth both;
  {
    quorvel::TRunInterrupter interrupter;
    // Each engine gets its own interrupter and five-second timer, so an endless run in either
    // stops instead of hanging the test.
    quorvel::TStopTimer timer(interrupter, std::chrono::seconds(5));
    both.Native = quorvel::GuardedRun(
        reinterpret_cast<TCompile::TGetValue>(const_cast<std::uint8_t*>(code.ExecAddress())), &interrupter);
  }
  const TInterpretedRoutine routine(Code, Low(code.ExecAddress()), {Operands.Block()});
  quorvel::TRunInterrupter interrupter;
  quorvel::TStopTimer timer(interrupter, std::chrono::seconds(5));
  both.Interpreted = routine.Run(&interrupter);
  return both;
}

void ExpectSame(const TBoth& Both, const std::string& What) {
  EXPECT_EQ(Both.Interpreted.Run.Fault, Both.Native.Fault) << What;
  EXPECT_EQ(Image(Both.Interpreted.Run.Value), Image(Both.Native.Value)) << What;
}

const TBytes kRet = {0xC3};

// Edges: signed zeros, a tiny and a huge value, a denormal, both infinities, a NaN, and 1e19,
// above the largest 64-bit signed integer.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kDenormal = std::numeric_limits<double>::denorm_min();
const double kEdges[] = {0.0, -0.0, 1.0, -3.0, 0.1, 1e300, -1e-300, kDenormal, kInf, -kInf, kNaN, 1e19, 0.75};

}  // namespace

TEST(InterpreterInstructions, BinaryArithmeticOnEdgeOperandsMatchesTheProcessor) {
  struct TForm {
    const char* Name;
    TBytes Bytes;
  };
  // ST(0) = a, ST(1) = b; each form leaves one value or two (then fstp st(1)).
  const TForm forms[] = {
      {"fadd st, st(1)", {0xD8, 0xC1, 0xDD, 0xD9}},
      {"fsub st, st(1)", {0xD8, 0xE1, 0xDD, 0xD9}},
      {"fsubr st, st(1)", {0xD8, 0xE9, 0xDD, 0xD9}},
      {"fmul st, st(1)", {0xD8, 0xC9, 0xDD, 0xD9}},
      {"fdiv st, st(1)", {0xD8, 0xF1, 0xDD, 0xD9}},
      {"fdivr st, st(1)", {0xD8, 0xF9, 0xDD, 0xD9}},
      {"fsub st(1), st", {0xDC, 0xE9, 0xDD, 0xD8}},
      {"fdivr st(1), st", {0xDC, 0xF1, 0xDD, 0xD8}},
      {"faddp st(1), st", {0xDE, 0xC1}},
      {"fsubp st(1), st", {0xDE, 0xE9}},
      {"fsubrp st(1), st", {0xDE, 0xE1}},
      {"fmulp st(1), st", {0xDE, 0xC9}},
      {"fdivp st(1), st", {0xDE, 0xF9}},
      {"fdivrp st(1), st", {0xDE, 0xF1}},
      {"fscale", {0xD9, 0xFD, 0xDD, 0xD9}},
      {"fprem", {0xD9, 0xF8, 0xDD, 0xD9}},
      {"fyl2x", {0xD9, 0xF1}},
      {"fpatan", {0xD9, 0xF3}},
      {"fcom st(1) (status)", {0xD8, 0xD1, 0xDD, 0xD8, 0xDD, 0xD8}},
  };
  // Counts native outcomes per form and operand pair, checked by the two bounds at the end.
  int faults = 0, values = 0;
  for (const TForm& form : forms) {
    for (const double a : kEdges) {
      for (const double b : kEdges) {
        TOperands operands;
        // b is loaded first, so a ends on top: ST(0) = a and ST(1) = b.
        TBytes code = operands.Load(b) + operands.Load(a) + form.Bytes;
        // Forms whose name contains "status" return the status word as the routine's value instead
        // of a result.
        if (std::string(form.Name).find("status") != std::string::npos)
          code = code + operands.StatusAsValue();
        const TBoth both = RunBoth(code + kRet, operands);
        ExpectSame(both, std::string(form.Name) + " a=" + std::to_string(a) + " b=" + std::to_string(b));
        (both.Native.Ok() ? values : faults) += 1;
      }
    }
  }
  // The table reaches both outcomes, often.
  EXPECT_GT(values, 500);
  EXPECT_GT(faults, 200);
}

TEST(InterpreterInstructions, UnaryArithmeticOnEdgeOperandsMatchesTheProcessor) {
  struct TForm {
    const char* Name;
    TBytes Bytes;
  };
  const TForm forms[] = {
      {"fsqrt", {0xD9, 0xFA}},
      {"frndint", {0xD9, 0xFC}},
      {"f2xm1", {0xD9, 0xF0}},
      {"fsin", {0xD9, 0xFE}},
      {"fcos", {0xD9, 0xFF}},
      {"fptan", {0xD9, 0xF2, 0xDD, 0xD8}},  // the 1.0 dropped (when pushed)
      {"fchs", {0xD9, 0xE0}},
      {"fabs", {0xD9, 0xE1}},
      {"fistp dword, fild qword", {}},  // filled in below
      {"fldz; fcompp (status)", {0xD9, 0xEE, 0xDE, 0xD9}},
  };
  for (const TForm& form : forms) {
    // 3e9 and -2147483648.5 lie just outside the 32-bit integer range, and 1e19 lies outside the
    // 64-bit one.
    for (const double a : {0.0, -0.0, 0.5, -2.0, 3e9, -2147483648.5, 1e19, -1e30, kDenormal, kInf, kNaN}) {
      TOperands operands;
      TBytes code = operands.Load(a);
      // The empty form is assembled here because it needs the scratch address, which differs for
      // each TOperands.
      if (form.Bytes.empty()) {
        // fistp dword [ebx]; fild qword [ebx], in the scratch whose high
        // half StatusAsValue zeroes (its value dropped), ebx kept.
        code = operands.StatusAsValue() + TBytes{0xDD, 0xD8, 0x53} +
               Imm32(0xBB, operands.Block().First + 4000) + code + TBytes{0xDB, 0x1B, 0xDF, 0x2B, 0x5B};
      } else {
        code = code + form.Bytes;
      }
      // The "status" form returns the status word, as in the binary table.
      if (std::string(form.Name).find("status") != std::string::npos) code = code + operands.StatusAsValue();
      ExpectSame(RunBoth(code + kRet, operands), std::string(form.Name) + " a=" + std::to_string(a));
    }
  }
}

TEST(InterpreterInstructions, ConstantsAndRoundingModesMatchTheProcessor) {
  // Each of seven second bytes after 0xD9 in the code below is run under all four values of the
  // rounding field, bits 10 and 11 of the control word.
  for (const std::uint8_t constant : {0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE}) {
    for (const std::uint16_t rounding : {0x0000, 0x0400, 0x0800, 0x0C00}) {
      TOperands operands;
      // Holds the saved and the changed control word; it is the only block the interpreter may
      // touch in this test.
      TLowBytes scratch;
      ASSERT_TRUE(scratch.SetLength(4096));
      // As the rounding templates do: mov edx, scratch; fnstcw [edx];
      // fnstcw [edx+2]; or word [edx+2], r; fldcw [edx+2]; the constant;
      // fwait; fldcw [edx].
      const TBytes code = Imm32(0xBA, Low(scratch.WriteData())) + TBytes{0xD9, 0x3A, 0xD9, 0x7A, 0x02} +
                          TBytes{0x66,
                                 0x81,
                                 0x4A,
                                 0x02,
                                 static_cast<std::uint8_t>(rounding),
                                 static_cast<std::uint8_t>(rounding >> 8)} +
                          TBytes{0xD9, 0x6A, 0x02, 0xD9, constant, 0x9B, 0xD9, 0x2A} + kRet;
      TLowBytes codeBlock(TBlockUse::kCode);
      ASSERT_TRUE(codeBlock.SetLength(code.size()));
      std::memcpy(codeBlock.WriteData(), code.data(), code.size());
      ASSERT_TRUE(codeBlock.MakeExecutable());
      // The final restore of the saved word keeps the changed rounding from outlasting the routine
      // in the native run.
      const TGuardedResult native = quorvel::GuardedRun(
          reinterpret_cast<TCompile::TGetValue>(const_cast<std::uint8_t*>(codeBlock.ExecAddress())));
      const TInterpretedRoutine routine(code, Low(codeBlock.ExecAddress()),
                                        {{Low(scratch.WriteData()), 4096}});
      const TInterpretedResult interpreted = routine.Run();
      EXPECT_EQ(interpreted.Run.Fault, native.Fault) << int{constant} << " " << rounding;
      EXPECT_EQ(Image(interpreted.Run.Value), Image(native.Value)) << int{constant} << " " << rounding;
    }
  }
}

TEST(InterpreterInstructions, RegisterStackFaultsMatchTheProcessor) {
  const TBytes fld1 = {0xD9, 0xE8};
  TBytes nine;
  // Nine pushes, one more than the eight registers.
  for (int i = 0; i < 9; ++i) nine = nine + fld1;
  struct TCase {
    const char* What;
    TBytes Code;
    TRunFault Fault;
  };
  const TCase cases[] = {
      {"a ninth push overflows the stack", nine, TRunFault::InvalidOperation},
      {"an operand from an empty register", fld1 + TBytes{0xD8, 0xC1}, TRunFault::InvalidOperation},
      {"fxch with an empty register", fld1 + TBytes{0xD9, 0xC9}, TRunFault::InvalidOperation},
      {"a store from an empty stack", fld1 + TBytes{0xDD, 0xD8, 0xDD, 0xD9}, TRunFault::InvalidOperation},
      {"nothing left to return", fld1 + TBytes{0xDD, 0xD8}, TRunFault::StackImbalance},
      {"two values left", fld1 + fld1, TRunFault::StackImbalance},
      {"ffree leaves one of two", fld1 + fld1 + TBytes{0xDD, 0xC1}, TRunFault::None},
      {"0/0 raised at the return", TBytes{0xD9, 0xEE, 0xD9, 0xEE, 0xDE, 0xF9}, TRunFault::InvalidOperation},
      {"1/0", TBytes{0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9}, TRunFault::DivisionByZero},
  };
  for (const TCase& c : cases) {
    TOperands operands;
    // The native fault is checked against the table first, so each expected fault is the
    // processor's own before the interpreter is compared with it.
    const TBoth both = RunBoth(c.Code + kRet, operands);
    EXPECT_EQ(both.Native.Fault, c.Fault) << c.What;
    ExpectSame(both, c.What);
  }
}

TEST(InterpreterInstructions, OverflowOnTheWayToADoubleFaultsBeforeTheStore) {
  TOperands operands;
  TLowBytes target;
  ASSERT_TRUE(target.SetLength(4096));
  const double sentinel = 42.0;
  std::memcpy(target.WriteData(), &sentinel, 8);
  // 1e300 * 1e300 in the register is fine; stored as a double it overflows:
  // mov ecx, target; fst... via fstp qword [ecx]; fld qword [ecx]
  const TBytes code = operands.Load(1e300) + operands.Load(1e300) + TBytes{0xDE, 0xC9} +
                      Imm32(0xB9, Low(target.WriteData())) + TBytes{0xDD, 0x19, 0xDD, 0x01} + kRet;
  // Interpreted only, at base 0x1000; the target block is reachable, so the fault comes from the
  // overflow, not from the access check.
  const TInterpretedRoutine routine(code, 0x1000, {operands.Block(), {Low(target.WriteData()), 4096}});
  const TInterpretedResult run = routine.Run();
  EXPECT_EQ(run.Run.Fault, TRunFault::Overflow);
  double stored = 0;
  std::memcpy(&stored, target.WriteData(), 8);
  // The sentinel must survive: the store is refused before any byte is written.
  EXPECT_EQ(stored, sentinel) << "an unmasked overflow stores nothing";
}

TEST(InterpreterInstructions, AMaskedControlWordGivesTheMaskedResponses) {
  TOperands operands;
  // 0/0 and 1/0 under a word that masks everything: the default NaN and +inf.
  const TBytes zeroByZero = TBytes{0xD9, 0xEE, 0xD9, 0xEE, 0xDE, 0xF9} + kRet;
  const TBytes oneByZero = TBytes{0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9} + kRet;
  // The second argument is the starting control word; a NaN never compares equal, so its raw
  // mantissa and sign-exponent fields are checked.
  const TInterpretedResult nan = TInterpretedRoutine(zeroByZero, 0x1000, {}).Run(nullptr, 0x037F);
  ASSERT_TRUE(nan.Run.Ok());
  EXPECT_EQ(nan.Mantissa, 0xC000000000000000ull);
  EXPECT_EQ(nan.SignExponent, 0xFFFF);
  const TInterpretedResult inf = TInterpretedRoutine(oneByZero, 0x1000, {}).Run(nullptr, 0x037F);
  ASSERT_TRUE(inf.Run.Ok());
  EXPECT_EQ(inf.Run.Value, std::numeric_limits<long double>::infinity());
}

TEST(InterpreterInstructions, RefusesWhatItCannotRunInsteadOfGuessing) {
  TOperands operands;
  TLowBytes outside;
  ASSERT_TRUE(outside.SetLength(4096));
  // An arbitrary base for the routines; none of these cases depends on its value.
  const std::uint32_t base = 0x10000;
  struct TCase {
    const char* What;
    TBytes Code;
    TRunFault Fault;
  };
  const TCase cases[] = {
      {"a load outside the blocks", Imm32(0xB8, Low(outside.WriteData())) + TBytes{0xDD, 0x00},
       TRunFault::MemoryAccess},
      {"a store outside the blocks",
       TBytes{0xD9, 0xE8} + Imm32(0xB8, Low(outside.WriteData())) + TBytes{0xDD, 0x18, 0xD9, 0xE8},
       TRunFault::MemoryAccess},
      {"a load that runs past a block's end",
       Imm32(0xB8, operands.Block().First + operands.Block().Bytes - 4) + TBytes{0xDD, 0x00},
       TRunFault::MemoryAccess},
      {"an instruction the decoder does not know (nop)", TBytes{0xD9, 0xE8, 0x90},
       TRunFault::UnsupportedCode},
      {"running off the end", TBytes{0xD9, 0xE8}, TRunFault::UnsupportedCode},
      {"a jump into the middle of an instruction", TBytes{0xEB, 0x01, 0xD9, 0xE8},
       TRunFault::UnsupportedCode},
      {"jmp rax out of the routine", Imm32(0xB8, 0x1234) + TBytes{0xFF, 0xE0}, TRunFault::UnsupportedCode},
      {"a pop of nothing", TBytes{0xD9, 0xE8, 0x58}, TRunFault::UnsupportedCode},
      {"a return that leaves a push behind", TBytes{0xD9, 0xE8, 0x50}, TRunFault::UnsupportedCode},
  };
  for (const TCase& c : cases) {
    // Only this case must lack a return, so it alone is left unterminated.
    const TBytes code = std::string(c.What) == "running off the end" ? c.Code : c.Code + kRet;
    const TInterpretedRoutine routine(code, base, {operands.Block()});
    EXPECT_EQ(routine.Run().Run.Fault, c.Fault) << c.What;
  }
  // A pending fault is reported before the access that would fault.
  const TBytes code = TBytes{0xD9, 0xEE, 0xD9, 0xEE, 0xDE, 0xF9} + Imm32(0xB8, Low(outside.WriteData())) +
                      TBytes{0xDD, 0x00} + kRet;
  // The 0/0 fault is still pending when the load outside the blocks comes, and it is the one
  // reported.
  EXPECT_EQ(TInterpretedRoutine(code, base, {operands.Block()}).Run().Run.Fault, TRunFault::InvalidOperation);
}

TEST(InterpreterInstructions, StopsAnEndlessLoopAndHonoursAnEarlierRequest) {
  const TBytes endless = {0xD9, 0xE8, 0xDD, 0xD8, 0xEB, 0xFA};  // L: fld1; fstp st(0); jmp L
  const TInterpretedRoutine routine(endless, 0x1000, {});
  quorvel::TRunInterrupter interrupter;
  {
    quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(50));
    // The timer is destroyed when this block ends, but its request stays in the interrupter.
    EXPECT_EQ(routine.Run(&interrupter).Run.Fault, TRunFault::Stopped);
  }
  const TInterpretedRoutine one(TBytes{0xD9, 0xE8, 0xC3}, 0x1000, {});
  EXPECT_EQ(one.Run(&interrupter).Run.Fault, TRunFault::Stopped) << "the request stays until Reset";
  interrupter.Reset();
  // After Reset the same one-instruction routine runs and returns 1.
  EXPECT_EQ(one.Run(&interrupter).Run.Value, 1.0L);
}
