// White-box access to the front-end stages of TCompile, for tests only.
#pragma once

#include <string>
#include <vector>

#include "quorvel/TCompile.h"

// How the tests' stage helpers report a failure instead of a text: "error "
// and the number, so that an expected failure reads Failure(kError...).
inline std::string Failure(int Code) { return "error " + std::to_string(Code); }

// Static forwarders into TCompile's private fields and stages, so tests can read or set fields and
// run one stage at a time. The references returned point into c and stay usable only while c
// lives.
struct TCompileTestAccess {
  static int& ErrorCode(TCompile& c) { return c.ErrorCode; }
  // The rewriting tests read this as the integral nesting counter and expect it back at 0 after a
  // translation succeeds.
  static int& IntegralDepth(TCompile& c) { return c.T_SYS_FF_ConstN; }
  static std::string& ExeText(TCompile& c) { return c.FExeText; }
  static int PFunctionList(TCompile& c) { return c.PFunctionList; }
  // Indexes FunctionList with no range check; the tests pass 0 to 127.
  static const TFunctionList& FunctionEntry(TCompile& c, int i) { return c.FunctionList[i]; }
  static int PExeParameter(TCompile& c) { return c.PExeParameter; }
  static std::size_t ExeParameterLength(TCompile& c) { return c.ExeParameter.Length(); }
  static const TParameterList& Parameter(TCompile& c, int i) {
    return c.ParameterList[static_cast<std::size_t>(i)];
  }
  static bool FunctionPListIsSet(TCompile& c) { return c.FFunctionPListIsSet; }
  // Dereferences RndSeed, so it must not be called after DropLowAreas.
  static std::uint64_t Seed(TCompile& c) { return *c.RndSeed; }
  static const std::uint8_t* TempData(TCompile& c) { return c.ExeAddressTempData; }
  static const std::uint8_t* Stack(TCompile& c) { return c.ExeAddressStack; }
  static const void* SeedAddress(TCompile& c) { return c.RndSeed; }

  // Makes the object behave as if its low block could not be allocated.
  static void DropLowAreas(TCompile& c) {
    // Only nulls the three pointers and frees nothing, so what they pointed at is left untouched.
    c.ExeAddressTempData = nullptr;
    c.ExeAddressStack = nullptr;
    c.RndSeed = nullptr;
  }
  static bool PrepareExeText(TCompile& c, std::string& text) { return c.PrepareExeText(text); }
  static bool CheckBrackets(TCompile& c, const std::string& text) { return c.CheckBrackets(text); }
  static bool NormaliseText(TCompile& c, std::string& text) { return c.NormaliseText(text); }
  // TranslateArgumentLists, TranslateIf and TranslateIntegral take their input by non-const
  // reference, so callers treat it as possibly changed afterwards.
  static bool TranslateArgumentLists(TCompile& c, std::string& out, std::string& in) {
    return c.TranslateArgumentLists(out, in);
  }
  static bool TranslateToTokens(TCompile& c, std::string& out, const std::string& in) {
    return c.TranslateToTokens(out, in);
  }
  static bool TranslateIf(TCompile& c, std::string& out, std::string& in) { return c.TranslateIf(out, in); }
  static bool TranslateIntegral(TCompile& c, std::string& out, std::string& in) {
    return c.TranslateIntegral(out, in);
  }
  static std::size_t ScanNumber(const std::string& text, std::size_t start) {
    return TCompile::ScanNumber(text, start);
  }
  // Returns the index of the identifier's last character, or npos when none starts at start;
  // IntegralByPasses takes s.substr(i, e - i + 1) as the name on that basis.
  static std::size_t ScanIdentifier(const std::string& text, std::size_t start) {
    return TCompile::ScanIdentifier(text, start);
  }
  static int AddParameter(TCompile& c, const std::string& name) { return c.AddParameter(name); }
  // AddConstParameter reports the generated name through an out parameter; the wrapper hands it
  // back as the return value.
  static std::string AddConstParameter(TCompile& c, double value) {
    std::string name;
    c.AddConstParameter(name, value);
    return name;
  }
  static int FindConstParameter(TCompile& c, const std::string& name) { return c.FindConstParameter(name); }
  static int IndexOfParameter(TCompile& c, const std::string& name) { return c.IndexOfParameter(name); }
  static int FindFunction(TCompile& c, const std::string& name) { return c.FindFunction(name); }
  static bool ReplaceWord(std::string& text, const std::string& key, const std::string& replacement) {
    return TCompile::ReplaceWord(text, key, replacement);
  }
  static bool ParseCallArguments(const std::string& text, std::size_t namePos, std::size_t nameLength,
                                 std::size_t count, std::vector<std::size_t>& positions) {
    return TCompile::ParseCallArguments(text, namePos, nameLength, count, positions);
  }
  // FunctionTableTest pins what these do. The check ignores case, and the short form drops the
  // level suffix and adds '@', as in @TCMSYS_FF_1_0003 to @TCMSYS_FF_1.
  static bool IfSysFFName(const std::string& name) { return TCompile::IfSysFFName(name); }
  static std::string GetSysFFName(const std::string& name) { return TCompile::GetSysFFName(name); }
};
