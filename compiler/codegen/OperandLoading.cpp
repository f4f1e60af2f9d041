// Operand loading and the x87 register-stack discipline: between two
// functions exactly one value lives in ST(0); every older pending value lives
// on the operand stack at ECX. Alongside, the compile-time states say which
// pending values are known constants.
#include <cstring>

#include "codegen/InstructionTexts.h"
#include "quorvel/TCompile.h"

using quorvel::x87::kLoadBytes;
using quorvel::x87::kLoadFromEax;
using quorvel::x87::kLoadOpcode;
using quorvel::x87::kSpillBytes;
using quorvel::x87::kZeroSlot;

// Refuses (kErrorBrackets) a value that
// would not fit the operand stack; only nested brackets and calls pile up
// that many pending values.
void TCompile::EmitSpill() {
  if (OperandStackDepth >= kOperandStackSlots) {
    ErrorCode = kErrorBrackets;
    return;
  }
  AddExeCode(quorvel::x87::kSpill);
  ++OperandStackDepth;
}

void TCompile::ReloadFromStack() {
  AddExeCode(quorvel::x87::kReload);
  --OperandStackDepth;
}

void TCompile::LoadParameter(const std::string& Name) {
  // An operand the parameter list does not hold would leave its slot without
  // an address for the fixup pass to write.
  const int index = IndexOfParameter(Name);
  if (index < 0) {
    ErrorCode = kErrorOperandName;
    return;
  }
  if (CompileInPFirst == 0) {
    CompileInPFirst = 1;
  } else {
    ++CompileInPFirst;
    EmitSpill();
    if (ErrorCode > 0) return;
  }
  AddExeCode(kLoadOpcode);
  AddExeAddressPM(Name);
  AddExeCode(kZeroSlot);
  AddExeCode(kLoadFromEax);

  const TParameterList& entry = ParameterList[static_cast<std::size_t>(index)];
  PushPTrue(T_PTrueOld);
  T_PTrueOld = T_PTrueNow;
  if (entry.IsConst) {
    double value = 0.0;
    std::memcpy(&value, entry.CAddress, sizeof value);
    T_PTrueNow = TT_PTrue{true, value};
  } else {
    T_PTrueNow.IsConst = false;
  }
}

// The constant operands are the last loads in the buffer, each with a spill
// before it unless it was the routine's first value.
int TCompile::ConstOperandBytes(int Count) const {
  if (Count == 1) return CompileInPFirst == 1 ? kLoadBytes : kLoadBytes + kSpillBytes;
  return CompileInPFirst == 2 ? 2 * kLoadBytes + kSpillBytes : 2 * (kLoadBytes + kSpillBytes);
}

void TCompile::ReplaceByConst(int Count, double Value) {
  PExeAddressCode -= ConstOperandBytes(Count);
  if (Count == 1) {
    if (CompileInPFirst != 1) --OperandStackDepth;
    PExeAddressPMList -= 1;
    CompileInPFirst -= 1;
  } else {
    OperandStackDepth -= CompileInPFirst == 2 ? 1 : 2;
    PExeAddressPMList -= 2;
    CompileInPFirst -= 2;
  }
  if (CompileInPFirst == 0) {
    CompileInPFirst = 1;
  } else {
    ++CompileInPFirst;
    EmitSpill();
  }
  AddExeLoadConst(Value);
  if (Count != 1) T_PTrueOld = PopPTrue();
  T_PTrueNow = TT_PTrue{true, Value};
}

void TCompile::AddExeLoadConst(double Value) {
  AddExeCode(kLoadOpcode);
  std::string name;
  AddConstParameter(name, Value);
  AddExeAddressPM(name);
  AddExeCode(kZeroSlot);
  AddExeCode(kLoadFromEax);
}

void TCompile::PushPTrue(const TT_PTrue& State) {
  quorvel::AppendGrowing(T_PTrueNowList, PT_PTrueNowList, State);
}

TT_PTrue TCompile::PopPTrue() {
  --PT_PTrueNowList;
  return T_PTrueNowList[static_cast<std::size_t>(PT_PTrueNowList)];
}
