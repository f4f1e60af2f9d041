// The routine listing: instructions next to their bytes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "codegen/CodegenTestSupport.h"
#include "quorvel/CodeListing.h"

namespace {

using A = TCompileTestAccess;

std::vector<std::uint8_t> Bytes(std::initializer_list<int> List) {
  std::vector<std::uint8_t> bytes;
  for (const int b : List) bytes.push_back(static_cast<std::uint8_t>(b));
  return bytes;
}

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
      {Bytes({0x66, 0x81, 0x4A, 0x02, 0x00, 0x0F}), "or word ptr [edx+2], 0x0F00"},
      {Bytes({0x69, 0x03, 0x04, 0x84, 0x08, 0x08}), "imul eax, dword ptr [ebx], 0x08088404"},
      {Bytes({0x74, 0x0E}), "je 0x0010"},
      {Bytes({0x73, 0xFA}), "jae 0xFFFFFFFC"},
      {Bytes({0x0F, 0x82, 0x8B, 0x00, 0x00, 0x00}), "jb 0x0091"},
      {Bytes({0xC3}), "ret"},
      {Bytes({0x40}), "db 0x40"},
  };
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
  for (const bool restricted : {false, true}) {
    TCompile c;
    if (restricted) {
      ASSERT_TRUE(c.RestrictMemoryAccess(range, 2));
    }
    for (int i = 0; i < A::FunctionCount(c); ++i) {
      const TFunctionList& entry = A::Function(c, i);
      if (entry.FAddress.Emit == nullptr) continue;
      ASSERT_TRUE(c.SetText("0", "", false));
      const auto bytes = A::TemplateBytes(c, entry.FAddress.Emit);
      const auto listing = quorvel::DecodeRoutine(bytes);
      std::set<long> starts = {static_cast<long>(bytes.size())};
      for (const auto& item : listing) starts.insert(item.Offset);
      for (const auto& item : listing) {
        EXPECT_NE(item.Text.substr(0, 2), "db") << entry.FName << " at " << item.Offset;
        if (item.Text[0] == 'j' && item.Text != "jmp rax") {
          const long target = std::stol(item.Text.substr(item.Text.find(' ') + 1), nullptr, 16);
          EXPECT_TRUE(starts.count(target)) << entry.FName << ": " << item.Text << " at " << item.Offset;
        }
      }
    }
  }
  FreeBindable(range);
}

TEST(CodeListing, ListsARoutineLineByLine) {
  TCompile c;
  ASSERT_TRUE(c.SetText("0", "a,b", false));
  ASSERT_TRUE(A::CompileTokens(c, "&A@SUB&B"));
  const std::string text = quorvel::ListRoutine(c.GetExeCode());
  EXPECT_NE(text.find("0000  B9 "), std::string::npos) << text;
  EXPECT_NE(text.find("fsubp st(1), st\n"), std::string::npos) << text;
  EXPECT_NE(text.find("001A  C3                    ret\n"), std::string::npos) << text;
}

}  // namespace
