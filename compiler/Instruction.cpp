/*
 * Decodes one machine instruction from a byte span into a TInstruction and turns a decoded
 * instruction back into assembler text. Decoding is table-driven: DecodeInstruction tries the x87
 * tables only when the first byte is D8 to DF, then the exact-lead integer forms, then the jump
 * encodings. A result with Length 0 means no table matched or the bytes ran out. InstructionText
 * looks up the mnemonic by the operation's enum value and adds either a branch target or the
 * operands.
 */
#include "quorvel/Instruction.h"

#include <cstdio>
#include <cstring>

namespace quorvel {
namespace {

using Op = TOperation;
using Kind = TOperandKind;

// Register numbers as they appear in a ModRM rm field; the same numbers index the short names in
// RegisterName.
constexpr std::uint8_t kEax = 0, kEcx = 1, kEdx = 2, kEbx = 3;

constexpr TOperand Register(std::uint8_t Number, std::uint8_t Bytes) {
  return {Kind::kRegister, Number, Bytes};
}
// DisplacementBytes records how the displacement was encoded (0, 1 or 4), and OperandText uses it
// to decide whether and how wide to print it.
constexpr TOperand Memory(std::uint8_t Base, std::uint8_t Bytes, std::int32_t Displacement = 0,
                          std::uint8_t DisplacementBytes = 0) {
  return {Kind::kMemory, Base, Bytes, DisplacementBytes, Displacement};
}
// An immediate read from the Bytes after the form's leading bytes.
constexpr TOperand Immediate(std::uint8_t Bytes) { return {Kind::kImmediate, 0, Bytes}; }
// A constant that the opcode itself implies.
constexpr TOperand Implied(std::uint32_t Value) { return {Kind::kImmediate, 0, 0, 0, 0, Value}; }

// Little-endian read of 1 to 4 bytes, starting with the last byte; for example 78 56 34 12 gives
// 0x12345678.
std::uint32_t ReadLittle(const std::uint8_t* At, int Bytes) {
  std::uint32_t value = 0;
  for (int i = Bytes - 1; i >= 0; --i) value = (value << 8) | At[i];
  return value;
}

// A one-byte displacement is sign-extended, so 0xF8 gives -8; any other count reads four bytes.
std::int32_t SignedDisplacement(const std::uint8_t* At, int Bytes) {
  return Bytes == 1 ? static_cast<std::int8_t>(At[0]) : static_cast<std::int32_t>(ReadLittle(At, 4));
}

// Operands are stored in list order and counted in OperandCount, so the list must fit the Operands
// array.
TInstruction Make(Op Operation, int Length, std::initializer_list<TOperand> Operands) {
  TInstruction instruction;
  instruction.Operation = Operation;
  instruction.Length = static_cast<std::uint8_t>(Length);
  for (const TOperand& operand : Operands) instruction.Operands[instruction.OperandCount++] = operand;
  return instruction;
}

// ---- x87 instructions on registers: second byte C0..FF -------------------

enum class TRegisterOrder { kTopFirst, kRegisterFirst, kRegisterOnly };
// Groups of eight, one per ST(i).
struct TRegisterGroup {
  std::uint8_t Opcode, First;
  Op Operation;
  TRegisterOrder Order;
};
// Each row covers eight second bytes, First to First+7, and the ST(i) index is the second byte
// minus First. Order decides where ST goes: D8 C9 gives fmul st, st(1), while DC C9 gives fmul
// st(1), st.
constexpr TRegisterGroup kRegisterGroups[] = {
    {0xD8, 0xC0, Op::kFadd, TRegisterOrder::kTopFirst},
    {0xD8, 0xC8, Op::kFmul, TRegisterOrder::kTopFirst},
    {0xD8, 0xD0, Op::kFcom, TRegisterOrder::kRegisterOnly},
    {0xD8, 0xD8, Op::kFcomp, TRegisterOrder::kRegisterOnly},
    {0xD8, 0xE0, Op::kFsub, TRegisterOrder::kTopFirst},
    {0xD8, 0xE8, Op::kFsubr, TRegisterOrder::kTopFirst},
    {0xD8, 0xF0, Op::kFdiv, TRegisterOrder::kTopFirst},
    {0xD8, 0xF8, Op::kFdivr, TRegisterOrder::kTopFirst},
    {0xD9, 0xC0, Op::kFld, TRegisterOrder::kRegisterOnly},
    {0xD9, 0xC8, Op::kFxch, TRegisterOrder::kRegisterOnly},
    {0xDC, 0xC0, Op::kFadd, TRegisterOrder::kRegisterFirst},
    {0xDC, 0xC8, Op::kFmul, TRegisterOrder::kRegisterFirst},
    {0xDC, 0xE0, Op::kFsubr, TRegisterOrder::kRegisterFirst},
    {0xDC, 0xE8, Op::kFsub, TRegisterOrder::kRegisterFirst},
    {0xDC, 0xF0, Op::kFdivr, TRegisterOrder::kRegisterFirst},
    {0xDC, 0xF8, Op::kFdiv, TRegisterOrder::kRegisterFirst},
    {0xDD, 0xC0, Op::kFfree, TRegisterOrder::kRegisterOnly},
    {0xDD, 0xD0, Op::kFst, TRegisterOrder::kRegisterOnly},
    {0xDD, 0xD8, Op::kFstp, TRegisterOrder::kRegisterOnly},
    {0xDE, 0xC0, Op::kFaddp, TRegisterOrder::kRegisterFirst},
    {0xDE, 0xC8, Op::kFmulp, TRegisterOrder::kRegisterFirst},
    {0xDE, 0xE0, Op::kFsubrp, TRegisterOrder::kRegisterFirst},
    {0xDE, 0xE8, Op::kFsubp, TRegisterOrder::kRegisterFirst},
    {0xDE, 0xF0, Op::kFdivrp, TRegisterOrder::kRegisterFirst},
    {0xDE, 0xF8, Op::kFdivp, TRegisterOrder::kRegisterFirst},
};

// Two-byte x87 instructions without a register field.
struct TFixedX87 {
  std::uint8_t Opcode, Second;
  Op Operation;
};
// Matched on the exact opcode and second byte pair; none of these pairs falls inside a register
// group's eight-byte range.
constexpr TFixedX87 kFixedX87[] = {
    {0xD9, 0xE0, Op::kFchs},    {0xD9, 0xE1, Op::kFabs},   {0xD9, 0xE8, Op::kFld1},
    {0xD9, 0xE9, Op::kFldl2t},  {0xD9, 0xEA, Op::kFldl2e}, {0xD9, 0xEB, Op::kFldpi},
    {0xD9, 0xEC, Op::kFldlg2},  {0xD9, 0xED, Op::kFldln2}, {0xD9, 0xEE, Op::kFldz},
    {0xD9, 0xF0, Op::kF2xm1},   {0xD9, 0xF1, Op::kFyl2x},  {0xD9, 0xF2, Op::kFptan},
    {0xD9, 0xF3, Op::kFpatan},  {0xD9, 0xF8, Op::kFprem},  {0xD9, 0xFA, Op::kFsqrt},
    {0xD9, 0xFC, Op::kFrndint}, {0xD9, 0xFD, Op::kFscale}, {0xD9, 0xFE, Op::kFsin},
    {0xD9, 0xFF, Op::kFcos},    {0xDE, 0xD9, Op::kFcompp}, {0xDF, 0xE0, Op::kFnstsw},
};

// x87 instructions on memory: the ModRM reg field selects the operation.
struct TMemoryForm {
  std::uint8_t Opcode, Reg;
  Op Operation;
  std::uint8_t Bytes;
};
// Reg is the ModRM bits 3 to 5, and Bytes is the memory access width later printed as word, dword
// or qword.
constexpr TMemoryForm kMemoryForms[] = {
    {0xD9, 5, Op::kFldcw, 2}, {0xD9, 7, Op::kFnstcw, 2}, {0xDB, 3, Op::kFistp, 4},
    {0xDD, 0, Op::kFld, 8},   {0xDD, 3, Op::kFstp, 8},   {0xDF, 5, Op::kFild, 8},
};

TInstruction DecodeX87(std::span<const std::uint8_t> Bytes) {
  // An opcode and a ModRM byte are both needed before anything can be matched.
  if (Bytes.size() < 2) return {};
  const std::uint8_t op = Bytes[0], modrm = Bytes[1];
  // A ModRM value of C0 or above selects the register forms; anything lower is a memory operand.
  if (modrm >= 0xC0) {
    for (const TFixedX87& f : kFixedX87) {
      if (f.Opcode != op || f.Second != modrm) continue;
      // fnstsw is the only fixed form with an operand: the 16-bit ax register.
      if (f.Operation == Op::kFnstsw) return Make(f.Operation, 2, {Register(kEax, 2)});
      return Make(f.Operation, 2, {});
    }
    for (const TRegisterGroup& g : kRegisterGroups) {
      if (g.Opcode != op || modrm < g.First || modrm >= g.First + 8) continue;
      const TOperand top{Kind::kStackTop};
      const TOperand other{Kind::kStackRegister, static_cast<std::uint8_t>(modrm - g.First)};
      switch (g.Order) {
        case TRegisterOrder::kTopFirst:
          return Make(g.Operation, 2, {top, other});
        case TRegisterOrder::kRegisterFirst:
          return Make(g.Operation, 2, {other, top});
        case TRegisterOrder::kRegisterOnly:
          return Make(g.Operation, 2, {other});
      }
    }
    return {};
  }
  // [eax], [ecx], [edx] or [ebx], with no, a byte's or a dword's displacement.
  const int mod = modrm >> 6, reg = (modrm >> 3) & 7, rm = modrm & 7;
  // Only rm 0 to 3 is accepted, so no SIB byte or bare 32-bit address ever has to be parsed.
  if (rm > kEbx) return {};
  // mod 1 adds a one-byte displacement, mod 2 a four-byte one and mod 0 none; mod 3 was already
  // handled above. For example, DD 43 08 has mod 1, reg 0 and rm 3, which gives fld qword ptr
  // [ebx+0x08] with length 3.
  const int displacementBytes = mod == 1 ? 1 : (mod == 2 ? 4 : 0);
  const std::size_t length = 2 + static_cast<std::size_t>(displacementBytes);
  // Truncated input fails the whole x87 decode instead of reading past the span.
  if (Bytes.size() < length) return {};
  for (const TMemoryForm& f : kMemoryForms) {
    if (f.Opcode != op || f.Reg != reg) continue;
    const std::int32_t displacement =
        displacementBytes == 0 ? 0 : SignedDisplacement(&Bytes[2], displacementBytes);
    return Make(f.Operation, static_cast<int>(length),
                {Memory(static_cast<std::uint8_t>(rm), f.Bytes, displacement,
                        static_cast<std::uint8_t>(displacementBytes))});
  }
  return {};
}

// ---- integer instructions: exact leading bytes, then an immediate ---------

struct TIntegerForm {
  // Compared byte for byte over LeadBytes with memcmp, so a zero byte inside a lead would still be
  // matched.
  const char* Lead;
  int LeadBytes;
  Op Operation;
  std::array<TOperand, 3> Operands;  // at most one Immediate(n), read after Lead
};
// The first row whose lead matches wins. Any memory operand here is fixed by the lead bytes
// themselves, and only Immediate(n) operands consume bytes after the lead. For example, B8 78 56
// 34 12 gives mov eax, 0x12345678 with length 5.
constexpr TIntegerForm kIntegerForms[] = {
    {"\xB8", 1, Op::kMov, {{Register(kEax, 4), Immediate(4)}}},
    {"\xB9", 1, Op::kMov, {{Register(kEcx, 4), Immediate(4)}}},
    {"\xBA", 1, Op::kMov, {{Register(kEdx, 4), Immediate(4)}}},
    {"\xBB", 1, Op::kMov, {{Register(kEbx, 4), Immediate(4)}}},
    {"\x3D", 1, Op::kCmp, {{Register(kEax, 4), Immediate(4)}}},
    {"\x83\xC1", 2, Op::kAdd, {{Register(kEcx, 4), Immediate(1)}}},
    {"\x83\xE9", 2, Op::kSub, {{Register(kEcx, 4), Immediate(1)}}},
    {"\x69\x03", 2, Op::kImul, {{Register(kEax, 4), Memory(kEbx, 4), Immediate(4)}}},
    {"\x66\x81\x4A\x02", 4, Op::kOr, {{Memory(kEdx, 2, 2, 1), Immediate(2)}}},
    {"\x8B\x02", 2, Op::kMov, {{Register(kEax, 4), Memory(kEdx, 4)}}},
    {"\x89\x03", 2, Op::kMov, {{Memory(kEbx, 4), Register(kEax, 4)}}},
    {"\x11\x03", 2, Op::kAdc, {{Memory(kEbx, 4), Register(kEax, 4)}}},
    {"\x85\xC0", 2, Op::kTest, {{Register(kEax, 4), Register(kEax, 4)}}},
    {"\xF7\xD8", 2, Op::kNeg, {{Register(kEax, 4)}}},
    {"\xD1\xE8", 2, Op::kShr, {{Register(kEax, 4), Implied(1)}}},
    {"\xFF\xE0", 2, Op::kJmp, {{Register(kEax, 8)}}},
    {"\x50", 1, Op::kPush, {{Register(kEax, 8)}}},
    {"\x52", 1, Op::kPush, {{Register(kEdx, 8)}}},
    {"\x53", 1, Op::kPush, {{Register(kEbx, 8)}}},
    {"\x58", 1, Op::kPop, {{Register(kEax, 8)}}},
    {"\x5A", 1, Op::kPop, {{Register(kEdx, 8)}}},
    {"\x5B", 1, Op::kPop, {{Register(kEbx, 8)}}},
    {"\x9B", 1, Op::kFwait, {{}}},
    {"\x9E", 1, Op::kSahf, {{}}},
    {"\xF9", 1, Op::kStc, {{}}},
    {"\xC3", 1, Op::kRet, {{}}},
};

TInstruction DecodeInteger(std::span<const std::uint8_t> Bytes) {
  for (const TIntegerForm& f : kIntegerForms) {
    const auto lead = static_cast<std::size_t>(f.LeadBytes);
    if (Bytes.size() < lead || std::memcmp(Bytes.data(), f.Lead, lead) != 0) continue;
    std::size_t length = lead;
    // Length starts at 0 and is set only after all immediates have been read.
    TInstruction instruction = Make(f.Operation, 0, {});
    // Empty slots in the row's operand array are dropped, so a row written as {{}} yields an
    // instruction with no operands.
    for (const TOperand& operand : f.Operands)
      if (operand.Kind != Kind::kNone) instruction.Operands[instruction.OperandCount++] = operand;
    for (std::size_t i = 0; i < instruction.OperandCount; ++i) {
      TOperand& operand = instruction.Operands[i];
      // Implied constants have Bytes 0 and read nothing from the input.
      if (operand.Kind != Kind::kImmediate || operand.Bytes == 0) continue;
      // If the immediate is cut short, the integer decode returns empty without trying later rows;
      // DecodeInstruction then tries the jumps.
      if (Bytes.size() < length + operand.Bytes) return {};
      operand.Immediate = ReadLittle(&Bytes[length], operand.Bytes);
      length += operand.Bytes;
    }
    instruction.Length = static_cast<std::uint8_t>(length);
    return instruction;
  }
  return {};
}

// ---- jumps with a displacement ---------------------------------------------

TInstruction Jump(Op Operation, int Length, std::int32_t Displacement, std::uint32_t Address) {
  TInstruction instruction = Make(Operation, Length, {});
  instruction.HasBranchTarget = true;
  // The displacement is relative to the end of the instruction, and unsigned wraparound makes a
  // negative displacement subtract. For example, EB FE at 0x0010 gives 0x0010 + 2 - 2 = 0x0010.
  instruction.BranchTarget =
      Address + static_cast<std::uint32_t>(Length) + static_cast<std::uint32_t>(Displacement);
  return instruction;
}

TInstruction ConditionalJump(std::uint8_t Condition, int Length, std::int32_t Displacement,
                             std::uint32_t Address) {
  TInstruction instruction = Jump(Op::kJcc, Length, Displacement, Address);
  // The low four bits of the opcode are the condition, numbered as in kConditionNames.
  instruction.Condition = static_cast<TCondition>(Condition);
  return instruction;
}

TInstruction DecodeJump(std::span<const std::uint8_t> Bytes, std::uint32_t Address) {
  const std::size_t left = Bytes.size();
  // Bytes is read without a size check; DecodeInstruction has already rejected an empty span.
  const std::uint8_t op = Bytes[0];
  if (op >= 0x70 && op <= 0x7F && left >= 2)
    return ConditionalJump(static_cast<std::uint8_t>(op - 0x70), 2, SignedDisplacement(&Bytes[1], 1),
                           Address);
  if (op == 0xEB && left >= 2) return Jump(Op::kJmp, 2, SignedDisplacement(&Bytes[1], 1), Address);
  if (op == 0xE9 && left >= 5) return Jump(Op::kJmp, 5, SignedDisplacement(&Bytes[1], 4), Address);
  // The two-byte conditional form with a four-byte displacement is six bytes long, and its
  // condition comes from the second byte.
  if (op == 0x0F && left >= 6 && Bytes[1] >= 0x80 && Bytes[1] <= 0x8F)
    return ConditionalJump(static_cast<std::uint8_t>(Bytes[1] - 0x80), 6, SignedDisplacement(&Bytes[2], 4),
                           Address);
  return {};
}

// ---- text -------------------------------------------------------------------

constexpr const char* kMnemonics[] = {
    "",       "fld",    "fst",    "fstp",   "fxch",   "ffree", "fild", "fistp", "fld1",    "fldl2t", "fldl2e",
    "fldpi",  "fldlg2", "fldln2", "fldz",   "fadd",   "faddp", "fsub", "fsubp", "fsubr",   "fsubrp", "fmul",
    "fmulp",  "fdiv",   "fdivp",  "fdivr",  "fdivrp", "fchs",  "fabs", "fsqrt", "frndint", "fscale", "fprem",
    "f2xm1",  "fyl2x",  "fptan",  "fpatan", "fsin",   "fcos",  "fcom", "fcomp", "fcompp",  "fnstsw", "fldcw",
    "fnstcw", "fwait",  "mov",    "cmp",    "add",    "sub",   "imul", "or",    "adc",     "test",   "neg",
    "shr",    "push",   "pop",    "sahf",   "stc",    "j",     "jmp",  "ret",
};
// Keeps kMnemonics in step with TOperation, since InstructionText indexes it by the enum value.
static_assert(std::size(kMnemonics) == static_cast<std::size_t>(Op::kRet) + 1, "one mnemonic per operation");

// Indexed by the condition number, so opcode 0x74 gives 4, then "e", then "je".
constexpr const char* kConditionNames[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a",
                                             "s", "ns", "p", "np", "l", "ge", "le", "g"};

std::string HexNumber(std::uint32_t Value, int Digits) {
  char text[16];
  // Digits is a minimum width padded with zeros: 5 with 4 digits prints 0x0005, and wider values
  // simply grow.
  std::snprintf(text, sizeof text, "0x%0*X", Digits, Value);
  return text;
}

std::string RegisterName(std::uint8_t Number, std::uint8_t Bytes) {
  static constexpr const char* kLow[4] = {"ax", "cx", "dx", "bx"};
  // A register number of 4 or more prints as "?" instead of indexing past kLow.
  const std::string low = Number < 4 ? kLow[Number] : "?";
  // Width 8 gives the r-name, width 4 the e-name, and any other width the 16-bit name.
  if (Bytes == 8) return "r" + low;
  if (Bytes == 4) return "e" + low;
  return low;
}

std::string OperandText(const TOperand& Operand) {
  switch (Operand.Kind) {
    case Kind::kNone:
      return {};
    case Kind::kStackTop:
      return "st";
    case Kind::kStackRegister:
      return "st(" + std::to_string(Operand.Register) + ")";
    case Kind::kRegister:
      return RegisterName(Operand.Register, Operand.Bytes);
    case Kind::kImmediate:
      // Implied constants (Bytes 0) print in decimal, and read immediates print in hex with two
      // digits per byte.
      return Operand.Bytes == 0 ? std::to_string(Operand.Immediate)
                                : HexNumber(Operand.Immediate, Operand.Bytes * 2);
    case Kind::kMemory: {
      static constexpr const char* kWidths[9] = {"", "byte", "word", "", "dword", "", "", "", "qword"};
      // The base register is always named at 32 bits, whatever width is being accessed.
      std::string text = std::string(kWidths[Operand.Bytes]) + " ptr [" + RegisterName(Operand.Register, 4);
      if (Operand.DisplacementBytes > 0) {
        const auto bits = static_cast<std::uint32_t>(Operand.Displacement);
        // The displacement is printed as its raw encoded bits after a '+', so a one-byte -8
        // appears as +0xF8, not as a minus.
        const std::uint32_t mask = Operand.DisplacementBytes == 1 ? 0xFFu : 0xFFFFFFFFu;
        text += '+' + HexNumber(bits & mask, Operand.DisplacementBytes * 2);
      }
      return text + ']';
    }
  }
  return {};
}

}  // namespace

TInstruction DecodeInstruction(std::span<const std::uint8_t> Bytes, std::uint32_t Address) {
  if (Bytes.empty()) return {};
  // A failed x87 decode falls through to the integer and jump tables.
  if (Bytes[0] >= 0xD8 && Bytes[0] <= 0xDF) {
    if (TInstruction x87 = DecodeX87(Bytes); x87.Length > 0) return x87;
  }
  if (TInstruction integer = DecodeInteger(Bytes); integer.Length > 0) return integer;
  return DecodeJump(Bytes, Address);
}

std::string InstructionText(const TInstruction& Instruction) {
  // An undecoded instruction gives an empty string.
  if (Instruction.Length == 0) return {};
  std::string text = kMnemonics[static_cast<std::size_t>(Instruction.Operation)];
  if (Instruction.Operation == Op::kJcc)
    text += kConditionNames[static_cast<std::size_t>(Instruction.Condition)];
  // Branches print only their computed target; the operand list is ignored.
  if (Instruction.HasBranchTarget) return text + ' ' + HexNumber(Instruction.BranchTarget, 4);
  for (std::size_t i = 0; i < Instruction.OperandCount; ++i)
    text += (i == 0 ? " " : ", ") + OperandText(Instruction.Operands[i]);
  return text;
}

}  // namespace quorvel
