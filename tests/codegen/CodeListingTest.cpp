// The routine listing: instructions next to their bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codegen/CodegenTestSupport.h"
#include "quorvel/CodeListing.h"

namespace {

using A = TCompileTestAccess;

// Each int is narrowed with static_cast, so a value outside 0..255 keeps only its low eight bits;
// every row below stays within 0..255.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> List) {
  std::vector<std::uint8_t> bytes;
  for (const int b : List) bytes.push_back(static_cast<std::uint8_t>(b));
  return bytes;
}

// DecodeRoutine starts at offset 0, so relative jumps print absolute targets: 74 0E ends at 2 and
// lands at 2+14 = 0x0010, 73 FA lands at 2-6 = -4, shown as 0xFFFFFFFC, and the six-byte jb lands
// at 6+0x8B = 0x0091. The lone 0x40 is not decoded and comes back as a db line holding the raw
// byte.
TEST(CodeListing, DecodesTheInstructionsNextToTheirBytes) {
  struct TRow {
    std::vector<std::uint8_t> Code;
    const char* Text;
  };
  const TRow rows[] = {
      {Bytes({0xB8, 0x00, 0x10, 0x40, 0x00}), "mov eax, 0x00401000"},
      {Bytes({0xDD, 0x00}), "fld qword ptr [eax]"},
      {Bytes({0xDD, 0x19}), "fstp qword ptr [ecx]"},
      {Bytes({0x83, 0xC1, 0x08}), "add ecx, 0x08"},
      {Bytes({0x83, 0xE9, 0x08}), "sub ecx, 0x08"},
      {Bytes({0xDE, 0xC1}), "faddp st(1), st"},
      {Bytes({0xDE, 0xE9}), "fsubp st(1), st"},
      {Bytes({0xDC, 0xEA}), "fsub st(2), st"},
      {Bytes({0xD9, 0xEE}), "fldz"},
      {Bytes({0xDD, 0xD9}), "fstp st(1)"},
      {Bytes({0xDF, 0xE0}), "fnstsw ax"},
      {Bytes({0xDD, 0x9A, 0x78, 0x00, 0x00, 0x00}), "fstp qword ptr [edx+0x00000078]"},
      {Bytes({0xD9, 0x7A, 0x02}), "fnstcw word ptr [edx+0x02]"},
      {Bytes({0x66, 0x81, 0x4A, 0x02, 0x00, 0x0F}), "or word ptr [edx+0x02], 0x0F00"},
      {Bytes({0x69, 0x03, 0x04, 0x84, 0x08, 0x08}), "imul eax, dword ptr [ebx], 0x08088404"},
      {Bytes({0x74, 0x0E}), "je 0x0010"},
      {Bytes({0x73, 0xFA}), "jae 0xFFFFFFFC"},
      {Bytes({0x0F, 0x82, 0x8B, 0x00, 0x00, 0x00}), "jb 0x0091"},
      {Bytes({0xC3}), "ret"},
      {Bytes({0x40}), "db 0x40"},
  };
  // Exactly one listing item per row shows that the decoder took all of the row's bytes as one
  // instruction, and that item's Bytes must be the whole row.
  for (const TRow& row : rows) {
    const auto listing = quorvel::DecodeRoutine(row.Code);
    ASSERT_EQ(listing.size(), 1u) << row.Text;
    EXPECT_EQ(listing[0].Text, row.Text);
    EXPECT_EQ(listing[0].Bytes, row.Code);
  }
}

// Every template decodes without unknown bytes, and every jump in it lands
// on one of its instructions or at its end.
TEST(CodeListing, EveryTemplateDecodesAndItsJumpsLandOnInstructions) {
  PTCmxFloat range = AllocateBindable(2);
  ASSERT_NE(range, nullptr);
  // Every template is listed twice, once on a plain compiler and once after RestrictMemoryAccess
  // over the two bindable values, so both settings are checked.
  for (const bool restricted : {false, true}) {
    TCompile c;
    if (restricted) {
      ASSERT_TRUE(c.RestrictMemoryAccess(range, 2));
    }
    for (int i = 0; i < A::FunctionCount(c); ++i) {
      const TFunctionList& entry = A::Function(c, i);
      // Entries without an Emit template have no bytes to list.
      if (entry.FAddress.Emit == nullptr) continue;
      ASSERT_TRUE(c.SetText("0", "", false));
      // TemplateBytes starts a routine and keeps only what the template wrote after the routine's
      // opening code, so offsets here are relative to the template's first byte.
      const auto bytes = A::TemplateBytes(c, entry.FAddress.Emit);
      const auto listing = quorvel::DecodeRoutine(bytes);
      // Valid landings are every instruction's offset plus the template's length, so a jump to
      // just past the last instruction also passes.
      std::set<std::uint32_t> starts = {static_cast<std::uint32_t>(bytes.size())};
      for (const auto& item : listing) starts.insert(static_cast<std::uint32_t>(item.Offset));
      for (const auto& item : listing) {
        // A db line marks bytes the decoder refused, which no template may produce.
        EXPECT_NE(item.Text.substr(0, 2), "db") << entry.FName << " at " << item.Offset;
        if (item.Instruction.HasBranchTarget) {
          EXPECT_TRUE(starts.count(item.Instruction.BranchTarget))
              << entry.FName << ": " << item.Text << " at " << item.Offset;
        }
      }
    }
  }
  FreeBindable(range);
}

using quorvel::DecodeInstruction;
using quorvel::TCondition;
using quorvel::TInstruction;
using quorvel::TOperandKind;
using quorvel::TOperation;

// Register is the x86 register number, 2 being edx as noted below; Bytes is the memory width, 8
// for a qword; Displacement is the signed offset.
TEST(DecodeInstruction, GivesOperationOperandsLengthAndTarget) {
  const std::vector<std::uint8_t> fstp = Bytes({0xDD, 0x9A, 0x78, 0x00, 0x00, 0x00});
  TInstruction i = DecodeInstruction(fstp, 0);
  EXPECT_EQ(i.Operation, TOperation::kFstp);
  EXPECT_EQ(i.Length, 6);
  ASSERT_EQ(i.OperandCount, 1);
  EXPECT_EQ(i.Operands[0].Kind, TOperandKind::kMemory);
  EXPECT_EQ(i.Operands[0].Register, 2);  // edx
  EXPECT_EQ(i.Operands[0].Bytes, 8);
  EXPECT_EQ(i.Operands[0].Displacement, 0x78);
  EXPECT_FALSE(i.HasBranchTarget);

  i = DecodeInstruction(Bytes({0xDC, 0xEA}), 0);  // fsub st(2), st
  EXPECT_EQ(i.Operation, TOperation::kFsub);
  ASSERT_EQ(i.OperandCount, 2);
  EXPECT_EQ(i.Operands[0].Kind, TOperandKind::kStackRegister);
  EXPECT_EQ(i.Operands[0].Register, 2);
  EXPECT_EQ(i.Operands[1].Kind, TOperandKind::kStackTop);

  // The imm32 is read little-endian: bytes 04 84 08 08 give 0x08088404.
  i = DecodeInstruction(Bytes({0x69, 0x03, 0x04, 0x84, 0x08, 0x08}), 0);
  EXPECT_EQ(i.Operation, TOperation::kImul);
  ASSERT_EQ(i.OperandCount, 3);
  EXPECT_EQ(i.Operands[1].Kind, TOperandKind::kMemory);
  EXPECT_EQ(i.Operands[2].Immediate, 0x08088404u);

  // The one-byte displacement F8 is sign-extended to -8.
  i = DecodeInstruction(Bytes({0xDD, 0x41, 0xF8}), 0);  // fld qword ptr [ecx-8]
  EXPECT_EQ(i.Operation, TOperation::kFld);
  EXPECT_EQ(i.Operands[0].Displacement, -8);

  // Jump targets are absolute: the instruction's address + its length + the displacement.
  struct TJump {
    std::vector<std::uint8_t> Code;
    std::uint32_t Address;
    TOperation Operation;
    TCondition Condition;
    std::uint32_t Target;
  };
  // Traced: the jb at 0x40001000 is 6 bytes long, so 0x40001006 + 0x8B = 0x40001091; E9 carries
  // rel32 0xFFFFFF00 = -0x100, so 0x1005 - 0x100 = 0x0F05.
  const TJump jumps[] = {
      {Bytes({0x0F, 0x82, 0x8B, 0x00, 0x00, 0x00}), 0x40001000, TOperation::kJcc, TCondition::kB, 0x40001091},
      {Bytes({0x73, 0xFA}), 0x40001010, TOperation::kJcc, TCondition::kAe, 0x4000100C},
      {Bytes({0x7A, 0x05}), 0x20, TOperation::kJcc, TCondition::kP, 0x27},
      {Bytes({0xEB, 0x10}), 0x100, TOperation::kJmp, TCondition::kO, 0x112},
      {Bytes({0xE9, 0x00, 0xFF, 0xFF, 0xFF}), 0x1000, TOperation::kJmp, TCondition::kO, 0x0F05},
  };
  for (const TJump& jump : jumps) {
    i = DecodeInstruction(jump.Code, jump.Address);
    EXPECT_EQ(i.Operation, jump.Operation) << quorvel::InstructionText(i);
    EXPECT_EQ(i.Length, jump.Code.size());
    EXPECT_TRUE(i.HasBranchTarget);
    EXPECT_EQ(i.BranchTarget, jump.Target) << quorvel::InstructionText(i);
    // The condition is compared only for conditional jumps; the kO given in the two jmp rows is
    // never checked.
    if (jump.Operation == TOperation::kJcc) {
      EXPECT_EQ(i.Condition, jump.Condition);
    }
  }
  i = DecodeInstruction(Bytes({0xFF, 0xE0}), 0);  // jmp rax: no target known from the bytes
  EXPECT_EQ(i.Operation, TOperation::kJmp);
  EXPECT_FALSE(i.HasBranchTarget);
}

// What the templates never emit, and forms cut short, are refused, not guessed.
TEST(DecodeInstruction, RefusesUnknownAndTruncatedBytes) {
  // The refused forms are encodings outside what the decoder accepts (no base register, a SIB
  // byte, [esi], fnop) and instructions whose immediate or displacement runs past the end of the
  // bytes.
  const std::vector<std::uint8_t> refused[] = {
      {},
      Bytes({0x40}),                    // inc eax in 32-bit code; a REX prefix here
      Bytes({0xDD, 0x05, 0, 0, 0, 0}),  // fld qword ptr [disp32]: no base register
      Bytes({0xDD, 0x04, 0x24}),        // fld qword ptr [esp]: a SIB byte
      Bytes({0xDD, 0x06}),              // [esi]
      Bytes({0xD9, 0xD0}),              // fnop
      Bytes({0xB8, 0x00, 0x00}),        // mov eax, imm32 cut short
      Bytes({0xDD, 0x9A, 0x78}),        // displacement cut short
      Bytes({0x0F, 0x82, 0x00}),        // jb rel32 cut short
      Bytes({0x66, 0x81, 0x4A, 0x02, 0x00}),
  };
  for (const auto& code : refused) {
    const TInstruction i = DecodeInstruction(code, 0);
    // A zero Length together with empty text is how a refusal is reported.
    EXPECT_EQ(i.Length, 0) << quorvel::InstructionText(i);
    EXPECT_EQ(quorvel::InstructionText(i), "");
  }
}

// GetExeCode says where the routine runs: decoded at that address, the
// integral's self-address slot holds the address of the instruction after it.
TEST(DecodeInstruction, TheRunAddressMatchesTheCodesOwnAddresses) {
  TCompile c;
  ASSERT_TRUE(c.SetText("FF(0,1,x,x*2)", "", false));
  ASSERT_TRUE(c.Compile());
  std::uint32_t address = 0;
  const std::vector<std::uint8_t> code = c.GetExeCode(&address);
  EXPECT_EQ(address, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(c.GetValue)));
  int selfAddresses = 0;
  // Each instruction is decoded with its absolute address, so immediates can be compared with real
  // addresses. A zero length would stop progress, so the assertion both checks decodability and
  // keeps the loop finite.
  for (std::size_t at = 0; at < code.size();) {
    const TInstruction i =
        DecodeInstruction(std::span(code).subspan(at), address + static_cast<std::uint32_t>(at));
    ASSERT_GT(i.Length, 0) << "at " << at;
    const std::uint32_t next = address + static_cast<std::uint32_t>(at + i.Length);
    // A mov whose immediate equals the address right after that mov is the integral's self-address
    // slot; one FF in the text must give exactly one.
    if (i.Operation == TOperation::kMov && i.Operands[1].Kind == TOperandKind::kImmediate &&
        i.Operands[1].Immediate == next)
      ++selfAddresses;
    at += i.Length;
  }
  EXPECT_EQ(selfAddresses, 1);
}

TEST(CodeListing, ListsARoutineLineByLine) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "a,b", false));
  ASSERT_TRUE(A::CompileTokens(c, "&A@SUB&B"));
  // Each listing line holds the offset in four hex digits, two spaces, the bytes in hex padded to
  // a fixed width, then the text and a newline. The routine for A-B opens with B9 and ends with
  // its ret at offset 0x1A.
  const std::string text = quorvel::ListRoutine(c.GetExeCode());
  EXPECT_NE(text.find("0000  B9 "), std::string::npos) << text;
  EXPECT_NE(text.find("fsubp st(1), st\n"), std::string::npos) << text;
  EXPECT_NE(text.find("001A  C3                    ret\n"), std::string::npos) << text;
}

}  // namespace
