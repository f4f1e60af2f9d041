// The code buffer: the one byte writer, the code emitter, the two slot
// lists, the labels and their jumps, the stack peephole and the fixup pass
// that writes every absolute address into the finished routine.
#include <cstring>
#include <new>

#include "codegen/InstructionTexts.h"
#include "quorvel/TCompile.h"

namespace {

// The peephole's constant table: a spill followed by a load whose slot is
// still zero, then what replaces its first nine bytes.
//   fstp qword [ecx]; add ecx,8; mov eax,0; fld qword [eax]
//   -> mov eax,0; fld qword [eax]; fxch st(1)
constexpr std::uint8_t StackPattern[21] = {
    0xDD, 0x19, 0x83, 0xC1, 0x08, 0xB8, 0x00, 0x00, 0x00, 0x00, 0xDD, 0x00,  // pattern
    0xB8, 0x00, 0x00, 0x00, 0x00, 0xDD, 0x00, 0xD9, 0xC9,                    // replacement
};
constexpr int kPatternBytes = 12;
constexpr int kReplacementBytes = 9;
constexpr int kExchangeBytes = 2;  // the replacement's fxch st(1)

// A self-address slot: mov eax, <the address of the next instruction>.
constexpr std::uint8_t kMovEax = 0xB8;
constexpr int kMovEaxBytes = 5;

std::uint32_t LowAddress(const void* Address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Address));
}

}  // namespace

void TCompile::AddExeCodeByte(std::uint8_t Byte) {
  quorvel::GrowForAppend(ExeAddressCode, static_cast<std::size_t>(PExeAddressCode));
  ExeAddressCode[static_cast<std::size_t>(PExeAddressCode)] = Byte;
  ++PExeAddressCode;
}

// One growth check for the whole run of bytes: an instruction or a template
// text is far shorter than the buffer's headroom of half its length.
void TCompile::AddExeCode(std::span<const std::uint8_t> Bytes) {
  if (Bytes.empty()) return;
  const auto at = static_cast<std::size_t>(PExeAddressCode);
  quorvel::GrowForAppend(ExeAddressCode, at + Bytes.size() - 1);
  std::memcpy(ExeAddressCode.WriteData() + at, Bytes.data(), Bytes.size());
  PExeAddressCode += static_cast<int>(Bytes.size());
}

void TCompile::AddExeCode(const quorvel::x87::THexCode& Code) { AddExeCode(Code.Bytes()); }

void TCompile::AddExeAddressPM(const std::string& Name) {
  quorvel::AppendGrowing(ExeAddressPMList, PExeAddressPMList, TExeAddressPMList{PExeAddressCode, Name});
}

void TCompile::AddExeAddress() { quorvel::AppendGrowing(ExeAddressList, PExeAddressList, PExeAddressCode); }

// Writes the four bytes of an address below 2 GiB, lowest first.
void TCompile::EmitAddressBytes(const void* Address) {
  const std::uint32_t value = LowAddress(Address);
  for (int shift = 0; shift < 32; shift += 8) AddExeCodeByte(static_cast<std::uint8_t>(value >> shift));
}

bool TCompile::OptimizeStackCode(bool KeepOrder) {
  if (!FEnabledOptimizeStack || PExeAddressCode < kPatternBytes || !MayRewind(kPatternBytes)) return false;
  std::uint8_t* tail = ExeAddressCode.WriteData() + PExeAddressCode - kPatternBytes;
  if (std::memcmp(tail, StackPattern, kPatternBytes) != 0) return false;
  std::memcpy(tail, StackPattern + kPatternBytes, kReplacementBytes);
  PExeAddressCode -= kPatternBytes - kReplacementBytes + (KeepOrder ? 0 : kExchangeBytes);
  // The load's slot moved up by the length of the spill before it.
  ExeAddressPMList[static_cast<std::size_t>(PExeAddressPMList - 1)].ExeIndex -= quorvel::x87::kSpillBytes;
  --OperandStackDepth;  // the spill is gone with the pattern
  return true;
}

TCompile::TLabel TCompile::NewLabel() {
  LabelPositions.push_back(-1);
  return TLabel{static_cast<int>(LabelPositions.size()) - 1};
}

void TCompile::BindLabel(TLabel Label) {
  if (Label.Id < 0 || Label.Id >= static_cast<int>(LabelPositions.size()) ||
      LabelPositions[static_cast<std::size_t>(Label.Id)] >= 0) {
    SetFirstError(kErrorUnknown);
    return;
  }
  LabelPositions[static_cast<std::size_t>(Label.Id)] = PExeAddressCode;
  std::erase_if(JumpFixups, [&](const TJumpFixup& jump) {
    if (jump.Label != Label.Id) return false;
    PatchJump(jump.At, jump.Short, PExeAddressCode);
    return true;
  });
  RewindFence = PExeAddressCode;
}

void TCompile::EmitJumpTo(std::uint16_t Opcode, TLabel Label) {
  const bool isShort = (Opcode >= 0x70 && Opcode <= 0x7F) || Opcode == quorvel::x87::kJmp;
  const bool isNear =
      (Opcode >= 0x0F80 && Opcode <= 0x0F8F) || Opcode == quorvel::x87::NearJump(quorvel::x87::kJmp);
  if ((!isShort && !isNear) || Label.Id < 0 || Label.Id >= static_cast<int>(LabelPositions.size())) {
    SetFirstError(kErrorUnknown);
    return;
  }
  if (Opcode > 0xFF) AddExeCodeByte(static_cast<std::uint8_t>(Opcode >> 8));
  AddExeCodeByte(static_cast<std::uint8_t>(Opcode));
  const int at = PExeAddressCode;
  for (int i = isShort ? 1 : 4; i > 0; --i) AddExeCodeByte(0);
  const int target = LabelPositions[static_cast<std::size_t>(Label.Id)];
  if (target >= 0)
    PatchJump(at, isShort, target);
  else
    JumpFixups.push_back({at, Label.Id, isShort});
  RewindFence = PExeAddressCode;
}

void TCompile::PatchJump(int At, bool Short, int Target) {
  const int displacement = Target - (At + (Short ? 1 : 4));
  if (Short && (displacement < -128 || displacement > 127)) {
    SetFirstError(kErrorUnknown);
    return;
  }
  const auto value = static_cast<std::uint32_t>(displacement);
  for (int i = 0; i < (Short ? 1 : 4); ++i)
    ExeAddressCode[static_cast<std::size_t>(At + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void TCompile::RefreshExeAddressCodeInPointer() {
  try {
    if (PExeAddressCode < quorvel::x87::kPrologueBytes) return;
    // Every address the code holds, as (position, value); the buffer's
    // protection is switched only when one of them changes.
    struct TFix {
      int At;
      std::uint32_t Value;
      bool Opcode;  // a self-address slot also writes its opcode
    };
    std::vector<TFix> fixes;
    fixes.reserve(static_cast<std::size_t>(PExeAddressList + PExeAddressPMList + 2));
    for (int i = 0; i < PExeAddressList; ++i) {
      const int at = ExeAddressList[static_cast<std::size_t>(i)];
      fixes.push_back({at, LowAddress(ExeAddressCode.ExecAddress() + at + kMovEaxBytes), true});
    }
    for (int i = 0; i < PExeAddressPMList; ++i) {
      const TExeAddressPMList& slot = ExeAddressPMList[static_cast<std::size_t>(i)];
      const int index = IndexOfParameter(slot.PName);
      if (index < 0) continue;  // every recorded name was registered before its slot
      const TParameterList& entry = ParameterList[static_cast<std::size_t>(index)];
      const void* address = entry.IsExterior ? static_cast<const void*>(entry.CAddress)
                                             : ExeParameter.ExecAddress() + entry.CIndex;
      fixes.push_back({slot.ExeIndex, LowAddress(address), false});
    }
    fixes.push_back({quorvel::x87::kStackSlot, LowAddress(ExeAddressStack), false});
    fixes.push_back({quorvel::x87::kScratchSlot, LowAddress(ExeAddressTempData), false});

    auto differs = [this](const TFix& fix) {
      std::uint8_t* at = ExeAddressCode.WriteData() + fix.At;
      if (fix.Opcode && at[0] != kMovEax) return true;
      std::uint32_t current = 0;
      std::memcpy(&current, at + (fix.Opcode ? 1 : 0), 4);
      return current != fix.Value;
    };
    bool changed = false;
    for (const TFix& fix : fixes) changed = changed || differs(fix);
    if (changed) {
      if (!ExeAddressCode.MakeWritable()) throw std::bad_alloc();
      for (const TFix& fix : fixes) {
        std::uint8_t* at = ExeAddressCode.WriteData() + fix.At;
        if (fix.Opcode) *at++ = kMovEax;
        std::memcpy(at, &fix.Value, 4);  // little-endian, as the code reads it
      }
    }
    if (ExeCodeComplete && !ExeAddressCode.MakeExecutable()) throw std::bad_alloc();
  } catch (...) {
    SetFirstError(kErrorUnknown);
  }
}

int TCompile::GetExeCodeLength() { return PExeAddressCode; }

int TCompile::GetExeParameterLength() { return PParameterList * 8; }

std::vector<std::uint8_t> TCompile::GetExeCode(std::uint32_t* RunAddress) const {
  const std::uint8_t* data = ExeAddressCode.WriteData();
  if (RunAddress != nullptr) *RunAddress = LowAddress(ExeAddressCode.ExecAddress());
  if (data == nullptr) return {};
  return std::vector<std::uint8_t>(data, data + PExeAddressCode);
}

std::vector<TCompile::TRoutineBlock> TCompile::GetRoutineBlocks() const {
  std::vector<TRoutineBlock> blocks;
  if (GetValue == nullptr || ExeAddressTempData == nullptr) return blocks;
  auto add = [&blocks](const void* First, std::size_t Bytes) {
    if (First != nullptr && Bytes > 0 && quorvel::lowmem::IsAddressable(First, Bytes))
      blocks.push_back({LowAddress(First), static_cast<std::uint32_t>(Bytes)});
  };
  add(ExeParameter.ExecAddress(), ExeParameter.Length());
  add(LowAreas.ExecAddress(), LowAreas.Length());
  if (MemoryRangeCount > 0) add(MemoryRangeFirst, MemoryRangeCount * sizeof(TCmxFloat));
  for (int i = 0; i < PParameterList; ++i) {
    const TParameterList& entry = ParameterList[static_cast<std::size_t>(i)];
    if (entry.IsExterior) add(entry.CAddress, sizeof(TCmxFloat));
  }
  return blocks;
}

bool TCompile::RestrictMemoryAccess(PTCmxFloat First, std::size_t Count) {
  if (Count == 0) {
    MemoryRangeFirst = nullptr;
    MemoryRangeCount = 0;
    return true;
  }
  if (First == nullptr || Count > quorvel::lowmem::kAddressLimit / sizeof(TCmxFloat) ||
      !quorvel::lowmem::IsAddressable(First, Count * sizeof(TCmxFloat)))
    return false;
  MemoryRangeFirst = First;
  MemoryRangeCount = Count;
  return true;
}
