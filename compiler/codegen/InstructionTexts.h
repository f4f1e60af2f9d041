// Instruction texts that more than one part of the code generator emits,
// each named once, with the lengths and places that code reckons with. A
// template's own texts stay in the template, each with its mnemonic.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorvel::x87 {

// Machine code written as hex text ("DD19"), decoded into bytes when the
// program is built: a template's texts cost no decoding when it emits them.
// A text of odd length, or with a character that is no hex digit, does not
// build.
class THexCode {
 public:
  consteval THexCode(const char* Hex) {
    std::size_t length = 0;
    while (Hex[length] != '\0') ++length;
    if (length % 2 != 0 || length / 2 > bytes_.size()) throw "hex text of odd length, or too long";
    for (std::size_t i = 0; i < length / 2; ++i)
      bytes_[i] = static_cast<std::uint8_t>(Digit(Hex[2 * i]) * 16 + Digit(Hex[2 * i + 1]));
    size_ = static_cast<std::uint8_t>(length / 2);
  }
  std::span<const std::uint8_t> Bytes() const { return {bytes_.data(), size_}; }

 private:
  static consteval int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw "not a hex digit";
  }
  std::array<std::uint8_t, 31> bytes_{};
  std::uint8_t size_ = 0;
};

// The prologue, the routine's first bytes: the operand stack's and the
// scratch area's addresses into ECX and EDX. The fixup pass writes the two
// addresses at kStackSlot and kScratchSlot.
inline constexpr THexCode kSetStackPointer = "b900000000";    // mov ecx, imm32
inline constexpr THexCode kSetScratchPointer = "ba00000000";  // mov edx, imm32
inline constexpr int kStackSlot = 1;
inline constexpr int kScratchSlot = 6;
inline constexpr int kPrologueBytes = 10;

// The load of an operand, kLoadBytes long: its address slot follows the
// opcode and stays zero until the fixup pass.
inline constexpr THexCode kLoadOpcode = "B8";      // mov eax, imm32
inline constexpr THexCode kZeroSlot = "00000000";  // the imm32, written later
inline constexpr THexCode kLoadFromEax = "DD00";   // fld qword ptr [eax]
inline constexpr int kLoadBytes = 7;

// The operand stack: the top value onto it, and the last value back.
inline constexpr THexCode kSpill =
    "DD19"
    "83c1"
    "08";  // fstp qword ptr [ecx]; add ecx, 8
inline constexpr THexCode kReload =
    "83e9"
    "08"
    "DD01";  // sub ecx, 8; fld qword ptr [ecx]
inline constexpr int kSpillBytes = 5;

// After a comparison: C0 ("below") into CF and C3 ("equal") into ZF.
inline constexpr THexCode kFlagsFromStatus =
    "9B"
    "DFE0"
    "9E";  // fwait; fnstsw ax; sahf

// Compares 0 with the top value, which stays: fldz; fcomp st(1).
inline constexpr THexCode kCompareZero =
    "D9EE"
    "D8D9";
// Compares 0 with the top value and drops it: fldz; fcompp.
inline constexpr THexCode kCompareZeroAndPop =
    "D9EE"
    "DED9";

// Pushes 2: fld1; fadd st, st(0).
inline constexpr THexCode kLoadTwo =
    "D9E8"
    "D8C0";

// Jump opcodes for TCompile::EmitJumpTo, in their short form (rel8); NearJump
// gives the near form (rel32) of the same jump. After a comparison and
// kFlagsFromStatus, "below" is ST(0) < the operand compared with.
inline constexpr std::uint16_t kJb = 0x72;   // jb: CF
inline constexpr std::uint16_t kJae = 0x73;  // jae: not CF
inline constexpr std::uint16_t kJe = 0x74;   // je: ZF
inline constexpr std::uint16_t kJne = 0x75;  // jne: not ZF
inline constexpr std::uint16_t kJbe = 0x76;  // jbe: CF or ZF
inline constexpr std::uint16_t kJa = 0x77;   // ja: neither
inline constexpr std::uint16_t kJg = 0x7F;   // jg: signed greater
inline constexpr std::uint16_t kJmp = 0xEB;  // jmp
constexpr std::uint16_t NearJump(std::uint16_t ShortJump) {
  return ShortJump == kJmp ? std::uint16_t{0xE9} : static_cast<std::uint16_t>(0x0F10 + ShortJump);
}

}  // namespace quorvel::x87
