// Running compiled routines in the code generator's tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "CodegenAccess.h"
#include "RunFaultPrinter.h"
#include "quorvel/GuardedRun.h"

namespace codegen_test {

using quorvel::TRunFault;

// Routines run the way the programs run them: under the guarded run, which
// ends a routine at its first fault and reports a register stack that holds
// more or less than the result.
using quorvel::GuardedRun;
using quorvel::TGuardedResult;

// The three optimisation switches a row runs under.
struct TOptions {
  bool Stack = true;
  bool Const = true;
  bool Div = true;
};
inline std::string Describe(const TOptions& o) {
  return std::string("stack ") + (o.Stack ? "on" : "off") + ", fold " + (o.Const ? "on" : "off") + ", div " +
         (o.Div ? "on" : "off");
}
inline const std::vector<TOptions>& StackVariants() {
  static const std::vector<TOptions> variants = {{true, true, true}, {false, true, true}};
  return variants;
}
inline const std::vector<TOptions>& AllVariants() {
  static const std::vector<TOptions> variants = {
      {true, true, true}, {false, true, true}, {true, false, true}, {false, false, false}};
  return variants;
}

struct TOutcome {
  bool Compiled = false;
  int Error = 0;
  long double Value = 0.0L;
  TRunFault Fault = TRunFault::None;
};

inline void Apply(TCompile& c, const TOptions& o) {
  c.SetEnabledOptimizeStack(o.Stack);
  c.SetEnabledOptimizeConst(o.Const);
  c.SetEnabledOptimizeDiv(o.Div);
}

// Literals of a hand-written token stream, registered as the front end
// registers them: K(2) is the token of the constant 2.
struct TLiterals {
  TCompile& C;
  std::string K(double Value) const { return TCompileTestAccess::Const(C, Value); }
};

// Declares the named parameters (upper-case names, in order) with their
// values, builds the token stream (after SetText, which clears all
// parameters), compiles it and runs it.
template <class Build>
TOutcome RunBuilt(TCompile& c, Build&& BuildTokens,
                  const std::vector<std::pair<std::string, double>>& Parameters, const TOptions& o) {
  Apply(c, o);
  std::string list;
  for (const auto& p : Parameters) list += (list.empty() ? "" : ",") + p.first;
  TOutcome out;
  if (!c.SetText("0", list, false)) return out;
  for (const auto& p : Parameters) c.SetParameter(p.first, p.second);
  const std::string tokens = BuildTokens(TLiterals{c});
  out.Compiled = TCompileTestAccess::CompileTokens(c, tokens);
  out.Error = c.GetErrorCode();
  if (!out.Compiled) return out;
  const TGuardedResult r = GuardedRun(c);
  out.Value = r.Value;
  out.Fault = r.Fault;
  return out;
}

template <class Build>
TOutcome RunBuilt(Build&& BuildTokens, const std::vector<std::pair<std::string, double>>& Parameters = {},
                  const TOptions& o = {}) {
  TCompile c;
  return RunBuilt(c, BuildTokens, Parameters, o);
}

inline TOutcome RunTokens(TCompile& c, const std::string& Tokens,
                          const std::vector<std::pair<std::string, double>>& Parameters, const TOptions& o) {
  return RunBuilt(
      c, [&](const TLiterals&) { return Tokens; }, Parameters, o);
}

inline TOutcome RunTokens(const std::string& Tokens,
                          const std::vector<std::pair<std::string, double>>& Parameters,
                          const TOptions& o = {}) {
  return RunBuilt([&](const TLiterals&) { return Tokens; }, Parameters, o);
}

// Compiles an expression text through the whole compiler and runs it.
inline TOutcome RunText(TCompile& c, const std::string& Text,
                        const std::vector<std::pair<std::string, double>>& Parameters, const TOptions& o) {
  Apply(c, o);
  std::string list;
  for (const auto& p : Parameters) list += (list.empty() ? "" : ",") + p.first;
  TOutcome out;
  if (!c.SetText(Text, list, false)) return out;
  for (const auto& p : Parameters) c.SetParameter(p.first, p.second);
  out.Compiled = c.Compile();
  out.Error = c.GetErrorCode();
  if (!out.Compiled) return out;
  const TGuardedResult r = GuardedRun(c);
  out.Value = r.Value;
  out.Fault = r.Fault;
  return out;
}

inline TOutcome RunText(const std::string& Text,
                        const std::vector<std::pair<std::string, double>>& Parameters = {},
                        const TOptions& o = {}) {
  TCompile c;
  return RunText(c, Text, Parameters, o);
}

// Equal within a relative tolerance (for results of transcendental code).
inline bool Near(long double Actual, long double Expected, long double Relative = 1e-15L) {
  if (std::isnan(static_cast<double>(Expected))) return std::isnan(static_cast<double>(Actual));
  if (Actual == Expected) return true;
  return std::fabs(Actual - Expected) <= Relative * std::fabs(Expected) + 1e-300L;
}

inline std::string Hex(const std::vector<std::uint8_t>& Bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : Bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

}  // namespace codegen_test
