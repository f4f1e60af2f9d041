// White-box access to the code generator of TCompile for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvel/GuardedRun.h"
#include "quorvel/TCompile.h"

struct TCompileTestAccess {
  // Compiles a hand-written token stream (without its "#" run) the way
  // Compile compiles the front end's output.
  static bool CompileTokens(TCompile& c, const std::string& Tokens) {
    try {
      c.BeginRoutine();
      std::string stream = Tokens + "#######";
      return c.CompileTokenStream(stream);
    } catch (...) {
      return false;
    }
  }
  // Registers a literal the way the front end does and returns its token.
  static std::string Const(TCompile& c, double Value) {
    std::string name;
    c.AddConstParameter(name, Value);
    return name;
  }
  static int& ErrorCode(TCompile& c) { return c.ErrorCode; }
  static int& CodeLength(TCompile& c) { return c.PExeAddressCode; }
  static void AddExeCodeByte(TCompile& c, std::uint8_t Byte) { c.AddExeCodeByte(Byte); }
  static std::size_t CodeCapacity(TCompile& c) { return c.ExeAddressCode.Length(); }
  static bool OptimizeStackCode(TCompile& c, bool KeepOrder) { return c.OptimizeStackCode(KeepOrder); }
  static void AddExeAddressPM(TCompile& c, const std::string& Name) { c.AddExeAddressPM(Name); }
  static std::vector<int> SlotPositions(TCompile& c) {
    std::vector<int> positions;
    for (int i = 0; i < c.PExeAddressPMList; ++i)
      positions.push_back(c.ExeAddressPMList[static_cast<std::size_t>(i)].ExeIndex);
    return positions;
  }
  static std::vector<std::string> SlotNames(TCompile& c) {
    std::vector<std::string> names;
    for (int i = 0; i < c.PExeAddressPMList; ++i)
      names.push_back(c.ExeAddressPMList[static_cast<std::size_t>(i)].PName);
    return names;
  }
  static std::vector<std::uint8_t> FFStoreText(int Offset, int N) {
    const auto bytes = TCompile::FFStoreText(Offset, N);
    return {bytes.begin(), bytes.end()};
  }
  static std::vector<std::uint8_t> FFLoadText(int Offset, int N) {
    const auto bytes = TCompile::FFLoadText(Offset, N);
    return {bytes.begin(), bytes.end()};
  }
  static std::size_t FindTokenEnd(const std::string& Stream) { return TCompile::FindTokenEnd(Stream, 1); }
  static bool IsExecutable(TCompile& c) { return c.ExeAddressCode.IsExecutable(); }
  static int OperandStackDepth(TCompile& c) { return c.OperandStackDepth; }
  static const std::uint8_t* StackArea(TCompile& c) { return c.ExeAddressStack; }
  static const std::uint8_t* ScratchArea(TCompile& c) { return c.ExeAddressTempData; }
  static const std::uint64_t* Seed(TCompile& c) { return c.RndSeed; }
  static const double* ParameterStorage(TCompile& c) {
    return reinterpret_cast<const double*>(c.ExeParameter.WriteData());
  }

  // The function table's entries, and the template of an upper-case token.
  static int FunctionCount(TCompile& c) { return c.PFunctionList; }
  static const TFunctionList& Function(TCompile& c, int i) { return c.FunctionList[i]; }
  using TEmit = void (TCompile::*)();
  static TEmit Template(TCompile& c, const std::string& Token) {
    return c.FunctionList[c.FindFunction(Token)].FAddress.Emit;
  }

  // Emits one template alone (after BeginRoutine) and returns its bytes.
  static std::vector<std::uint8_t> TemplateBytes(TCompile& c, void (TCompile::*Emit)()) {
    c.BeginRoutine();
    const int start = c.PExeAddressCode;
    (c.*Emit)();
    const std::vector<std::uint8_t> all = c.GetExeCode();
    return std::vector<std::uint8_t>(all.begin() + start, all.end());
  }
  static void BeginRoutine(TCompile& c) { c.BeginRoutine(); }
  // Walks a token stream without BeginRoutine, so that code written before
  // it stays.
  static bool ContinueTokens(TCompile& c, const std::string& Tokens) {
    try {
      return c.CompileTokenStream(Tokens + "#######");
    } catch (...) {
      return false;
    }
  }
  static int NewLabel(TCompile& c) { return c.NewLabel().Id; }
  static void BindLabel(TCompile& c, int Label) { c.BindLabel(TCompile::TLabel{Label}); }
  static void EmitJumpTo(TCompile& c, std::uint16_t Opcode, int Label) {
    c.EmitJumpTo(Opcode, TCompile::TLabel{Label});
  }
  // ApplyFunction as the compile driver calls it, by upper-case token.
  static void ApplyFunction(TCompile& c, const std::string& Token) {
    c.ApplyFunction(Token, TCompile::FindBuiltIn(Token));
  }
  static void LoadParameter(TCompile& c, const std::string& Name) { c.LoadParameter(Name); }
  static void ReloadFromStack(TCompile& c) { c.ReloadFromStack(); }
  static void Code_Power(TCompile& c) { c.Code_Power(); }
  static void Code_IntPower(TCompile& c) { c.Code_IntPower(); }
  static void Code_IF_1(TCompile& c) { c.Code_TCmSYS_IF_1(); }
};
