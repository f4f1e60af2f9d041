// A readable listing of a compiled routine: each instruction's offset, its
// bytes and, for the instructions the code templates emit, its mnemonic.
// Bytes the decoder (Instruction.h) does not know are listed one by one as
// "db".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/Instruction.h"

namespace quorvel {

struct TListedInstruction {
  int Offset = 0;
  std::vector<std::uint8_t> Bytes;
  // Decoded as if the routine started at address 0, so that a jump's
  // BranchTarget is an offset in the routine; Length 0 for a "db" byte.
  TInstruction Instruction;
  std::string Text;  // "fld qword ptr [eax]", "jb 0x0099", "db 0x40"
};

// Decodes the routine from its first byte to its end.
std::vector<TListedInstruction> DecodeRoutine(const std::vector<std::uint8_t>& Code);

// One line per instruction: "0010  B8 00 10 40 00      mov eax, 0x00401000".
std::string ListRoutine(const std::vector<std::uint8_t>& Code);

}  // namespace quorvel
