// Instruction texts that more than one part of the code generator emits,
// each named once, with the lengths and places that code reckons with. A
// template's own texts stay in the template, each with its mnemonic.
#pragma once

#include <string_view>

namespace quorvel::x87 {

// The prologue, the routine's first bytes: the operand stack's and the
// scratch area's addresses into ECX and EDX. The fixup pass writes the two
// addresses at kStackSlot and kScratchSlot.
inline constexpr std::string_view kSetStackPointer = "b900000000";    // mov ecx, imm32
inline constexpr std::string_view kSetScratchPointer = "ba00000000";  // mov edx, imm32
inline constexpr int kStackSlot = 1;
inline constexpr int kScratchSlot = 6;
inline constexpr int kPrologueBytes = 10;

// The load of an operand, kLoadBytes long: its address slot follows the
// opcode and stays zero until the fixup pass.
inline constexpr std::string_view kLoadOpcode = "B8";      // mov eax, imm32
inline constexpr std::string_view kZeroSlot = "00000000";  // the imm32, written later
inline constexpr std::string_view kLoadFromEax = "DD00";   // fld qword ptr [eax]
inline constexpr int kLoadBytes = 7;

// The operand stack: the top value onto it, and the last value back.
inline constexpr std::string_view kSpill =
    "DD19"
    "83c1"
    "08";  // fstp qword ptr [ecx]; add ecx, 8
inline constexpr std::string_view kReload =
    "83e9"
    "08"
    "DD01";  // sub ecx, 8; fld qword ptr [ecx]
inline constexpr int kSpillBytes = 5;

// After a comparison: C0 ("below") into CF and C3 ("equal") into ZF.
inline constexpr std::string_view kFlagsFromStatus =
    "9B"
    "DFE0"
    "9E";  // fwait; fnstsw ax; sahf

// Compares 0 with the top value, which stays: fldz; fcomp st(1).
inline constexpr std::string_view kCompareZero =
    "D9EE"
    "D8D9";
// Compares 0 with the top value and drops it: fldz; fcompp.
inline constexpr std::string_view kCompareZeroAndPop =
    "D9EE"
    "DED9";

// Pushes 2: fld1; fadd st, st(0).
inline constexpr std::string_view kLoadTwo =
    "D9E8"
    "D8C0";

}  // namespace quorvel::x87
