// The instructions a compiled routine is made of, decoded into data.
//
// The code templates emit a small, fixed set of x87 and x86 instructions:
// DecodeInstruction knows exactly those forms (with every register and
// displacement a form allows) and refuses everything else with Length 0, so
// that a reader of its result never acts on a guess. The routine listing
// prints what it returns; a checker or an executor of the code can switch on
// it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quorvel {

enum class TOperation : std::uint8_t {
  kUnknown,
  // x87 loads, stores and exchanges
  kFld,
  kFst,
  kFstp,
  kFxch,
  kFfree,
  kFild,
  kFistp,
  kFld1,
  kFldl2t,
  kFldl2e,
  kFldpi,
  kFldlg2,
  kFldln2,
  kFldz,
  // x87 arithmetic
  kFadd,
  kFaddp,
  kFsub,
  kFsubp,
  kFsubr,
  kFsubrp,
  kFmul,
  kFmulp,
  kFdiv,
  kFdivp,
  kFdivr,
  kFdivrp,
  kFchs,
  kFabs,
  kFsqrt,
  kFrndint,
  kFscale,
  kFprem,
  kF2xm1,
  kFyl2x,
  kFptan,
  kFpatan,
  kFsin,
  kFcos,
  // x87 comparisons and control
  kFcom,
  kFcomp,
  kFcompp,
  kFnstsw,
  kFldcw,
  kFnstcw,
  kFwait,
  // integer instructions
  kMov,
  kCmp,
  kAdd,
  kSub,
  kImul,
  kOr,
  kAdc,
  kTest,
  kNeg,
  kShr,
  kPush,
  kPop,
  kSahf,
  kStc,
  // control transfer
  kJcc,
  kJmp,
  kRet,
};

enum class TOperandKind : std::uint8_t {
  kNone,
  kStackTop,       // ST(0), named by the opcode itself: "st"
  kStackRegister,  // ST(i), i in Register: "st(i)"
  kRegister,       // a general register, Register in ModRM order (0 eax, 1 ecx, 2 edx, 3 ebx)
  kMemory,         // Bytes at [Register + Displacement]
  kImmediate,      // Immediate, Bytes wide (0: a constant the opcode implies)
};

struct TOperand {
  TOperandKind Kind = TOperandKind::kNone;
  std::uint8_t Register = 0;
  std::uint8_t Bytes = 0;              // width of the register, memory or immediate
  std::uint8_t DisplacementBytes = 0;  // 0, 1 or 4: how the displacement is encoded
  std::int32_t Displacement = 0;
  std::uint32_t Immediate = 0;
};

// The conditions of kJcc, in the order of their opcodes (0x70 + Condition).
enum class TCondition : std::uint8_t {
  kO,
  kNo,
  kB,
  kAe,
  kE,
  kNe,
  kBe,
  kA,
  kS,
  kNs,
  kP,
  kNp,
  kL,
  kGe,
  kLe,
  kG
};

struct TInstruction {
  TOperation Operation = TOperation::kUnknown;
  TCondition Condition = TCondition::kO;  // kJcc only
  std::uint8_t Length = 0;                // bytes; 0 when the bytes are no known form
  std::uint8_t OperandCount = 0;
  std::array<TOperand, 3> Operands{};  // destination first, as written
  // A jump with a displacement: the address it goes to (the instruction's
  // address + Length + displacement, modulo 2^32). "jmp rax" has none.
  bool HasBranchTarget = false;
  std::uint32_t BranchTarget = 0;
};

// Decodes the instruction that starts at Bytes[0], which lies at Address.
// Length 0 when Bytes do not begin with one of the forms the code templates
// use (or end within it).
TInstruction DecodeInstruction(std::span<const std::uint8_t> Bytes, std::uint32_t Address);

// The instruction as assembly text: "fld qword ptr [eax]", "jb 0x0099".
// Empty for an unknown instruction.
std::string InstructionText(const TInstruction& Instruction);

}  // namespace quorvel
