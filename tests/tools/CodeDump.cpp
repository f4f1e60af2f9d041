// quorvel-codedump: the emitted code of a large, fixed set of expressions
// under every option set, as text, so that two builds of the compiler can be
// compared byte for byte.
//
// Every absolute address in a routine differs from run to run, so each
// 32-bit immediate whose value is an address the routine may hold is written
// as a name instead: {STK} and {TMP} (the operand stack and the scratch area,
// from the prologue), {RND} (the random seed, right after the stack),
// {&NAME} (a parameter's value), {ARR+n} (the bound array) and {CODE+n}
// (a place in the routine itself).
//
//   quorvel-codedump            the dump, one line per expression and set
//   quorvel-codedump --digest   its line count and FNV-1a 64-bit digest
//   quorvel-codedump --run      each line also gets the value and faults of
//                               one guarded run (not part of the digest)
//   quorvel-codedump --forms    the instruction forms the set's routines
//                               hold (numbers written as "n"), with how
//                               often each occurs, short-circuit IF too
//   quorvel-codedump --short-if every text again with IF short-circuiting:
//                               a text without IF must give the same bytes;
//                               one with IF, run at a few points, the value
//                               of the eager form wherever that form runs
//                               without a fault (neither branch faults
//                               there). Prints what it compared and every
//                               difference; exit status 1 on any.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "quorvel/GuardedRun.h"
#include "quorvel/Instruction.h"
#include "quorvel/TCompile.h"
#include "tools/CodeDumpTexts.h"

namespace {

using namespace quorvel::codedump;

std::string Hex(std::uint32_t Value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", Value);
  return text;
}

// The routine's bytes with every address written as its name.
std::string MaskedCode(TCompile& c, const double* Array, const double* ExteriorY) {
  const std::vector<std::uint8_t> code = c.GetExeCode();
  if (code.size() < 10) {
    std::string text;
    for (const std::uint8_t b : code) text += Hex(b).substr(6);
    return text;
  }
  std::map<std::uint32_t, std::string> names;
  auto low = [](const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); };
  std::uint32_t stack = 0, temp = 0;
  std::memcpy(&stack, code.data() + 1, 4);
  std::memcpy(&temp, code.data() + 6, 4);
  names[stack] = "{STK}";
  names[temp] = "{TMP}";
  names[stack + 16384] = "{RND}";
  for (const TParameterList& p : c.GetParameterList()) names.emplace(low(p.CAddress), "{" + p.CName + "}");
  for (std::size_t i = 0; i <= kArrayCount; ++i)
    names.emplace(low(Array + i), "{ARR+" + std::to_string(i) + "}");
  if (ExteriorY != nullptr) names.emplace(low(ExteriorY), "{EXT_Y}");
  const std::uint32_t base = low(reinterpret_cast<const void*>(c.GetValue));
  // The name of an address, or "" when Value is none the routine holds.
  auto name = [&](std::uint32_t Value) -> std::string {
    if (const auto named = names.find(Value); named != names.end()) return named->second;
    if (base != 0 && Value >= base && Value <= base + code.size() + 8)
      return "{CODE+" + std::to_string(Value - base) + "}";
    return "";
  };
  // Addresses stand only in the 32-bit immediates of the instructions (mov
  // r32, imm32 and cmp eax, imm32 end in theirs). Bytes that decode as no
  // instruction are searched window by window.
  std::string text;
  for (std::size_t i = 0; i < code.size();) {
    const quorvel::TInstruction instruction =
        quorvel::DecodeInstruction(std::span(code).subspan(i), static_cast<std::uint32_t>(i));
    std::size_t field = code.size();  // where a 32-bit immediate begins
    if (instruction.Length > 0) {
      for (std::size_t k = 0; k < instruction.OperandCount; ++k) {
        const quorvel::TOperand& operand = instruction.Operands[k];
        if (operand.Kind == quorvel::TOperandKind::kImmediate && operand.Bytes == 4)
          field = i + instruction.Length - 4;
      }
    } else if (i + 4 <= code.size()) {
      field = i;
    }
    const std::size_t end = instruction.Length > 0 ? i + instruction.Length : i + 1;
    for (; i < end; ++i) {
      if (i == field) {
        std::uint32_t value = 0;
        std::memcpy(&value, code.data() + i, 4);
        if (const std::string named = name(value); !named.empty()) {
          text += named;
          i += 3;
          continue;
        }
      }
      text += Hex(code[i]).substr(6);
    }
  }
  return text;
}

std::string RunText(TCompile& c) {
  c.SetRandomize(12345);
  quorvel::TRunInterrupter interrupter;
  quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(500));
  const quorvel::TGuardedResult run = quorvel::GuardedRun(c.GetValue, &interrupter);
  if (run.Fault == quorvel::TRunFault::Stopped) return " run=stopped";
  if (!run.Ok()) return " run=fault:" + std::string(quorvel::RunFaultName(run.Fault));
  char text[64];
  std::snprintf(text, sizeof text, " run=%.17Lg", run.Value);
  return text;
}

void Configure(TCompile& c, const TOptionSet& Set) {
  c.SetEnabledNote(Set.Note);
  c.SetEnabledOptimizeDiv(Set.Div);
  c.SetEnabledOptimizeStack(Set.Stack);
  c.SetEnabledOptimizeConst(Set.Const);
}

std::string DumpLine(const std::string& Text, const TOptionSet& Set, double* Array, double* ExteriorY,
                     bool Run) {
  TCompile c;
  Configure(c, Set);
  c.SetText(Text, Set.Binding == 2 ? "x,y" : "", false);
  if (Set.Binding == 1) {
    c.RestrictMemoryAccess(Array, kArrayCount);
    c.SetExteriorArrayParameter("Arr", Array);
  }
  if (Set.Binding == 2) c.SetExteriorParameter("y", ExteriorY);
  const bool compiled = c.Compile();
  std::string line = "err=" + std::to_string(c.GetErrorCode());
  if (compiled) {
    c.RefreshExeAddressCodeInPointer();
    line += " code=" + MaskedCode(c, Array, Set.Binding == 2 ? ExteriorY : nullptr);
    // Only the confined set may touch memory through the memory functions.
    if (Run && Set.Binding == 1) line += RunText(c);
  }
  return line;
}

bool HoldsIf(const std::string& Text) {
  for (std::size_t i = 0; i + 1 < Text.size(); ++i)
    if ((Text[i] == 'I' || Text[i] == 'i') && (Text[i + 1] == 'F' || Text[i + 1] == 'f')) return true;
  return false;
}

bool HoldsRandom(const std::string& Text) {
  std::string upper;
  for (const char ch : Text) upper += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  return upper.find("RND") != std::string::npos || upper.find("RAND") != std::string::npos;
}

// One text under one option set with the memory confined to Array, eager
// and short-circuit side by side. Returns the number of differences found
// and prints each; Compared counts the comparisons made.
int CompareShortIf(const std::string& Text, const TOptionSet& Set, double* Array, long& Compared) {
  TCompile eager, guarded;
  Configure(eager, Set);
  Configure(guarded, Set);
  guarded.SetEnabledShortCircuitIf(true);
  for (TCompile* c : {&eager, &guarded}) {
    c->SetText(Text, "", false);
    c->RestrictMemoryAccess(Array, kArrayCount);
    c->SetExteriorArrayParameter("Arr", Array);
  }
  const bool eagerCompiled = eager.Compile();
  const bool guardedCompiled = guarded.Compile();
  auto report = [&](const std::string& What) {
    std::printf("%d%d%d%d|%s|%s\n", Set.Note, Set.Div, Set.Stack, Set.Const, Text.c_str(), What.c_str());
    return 1;
  };
  ++Compared;
  if (!HoldsIf(Text)) {
    if (eagerCompiled != guardedCompiled || eager.GetErrorCode() != guarded.GetErrorCode())
      return report("compiles differently without IF");
    if (eagerCompiled && MaskedCode(eager, Array, nullptr) != MaskedCode(guarded, Array, nullptr))
      return report("other bytes without IF");
    return 0;
  }
  // A branch that is not compiled into the code still reports its errors.
  // But a constant condition lets what follows fold through the branch it
  // takes, and a fold that faults is an error (10) where the eager form
  // compiled the same fault into its code (so it must fault wherever it
  // runs).
  // Both refuse a text with two errors, but the condition now comes first,
  // so the error found first may be another.
  if (!guardedCompiled && !eagerCompiled) return 0;
  if (!guardedCompiled && guarded.GetErrorCode() == TCompile::kErrorFunctionDomain) {
    for (const double point : {-1.5, 0.0, 0.5, 2.0}) {
      for (const char* name : {"x", "y", "z", "a", "abc", "_t1"}) eager.SetParameter(name, point);
      quorvel::TRunInterrupter interrupter;
      quorvel::TStopTimer timer(interrupter, std::chrono::milliseconds(200));
      const quorvel::TGuardedResult e = quorvel::GuardedRun(eager.GetValue, &interrupter);
      if (e.Ok()) return report("folds a fault the eager form does not have");
      if (e.Fault == quorvel::TRunFault::Stopped) break;
    }
    return 0;
  }
  if (eagerCompiled != guardedCompiled || eager.GetErrorCode() != guarded.GetErrorCode())
    return report("errors differ: " + std::to_string(eager.GetErrorCode()) + " and " +
                  std::to_string(guarded.GetErrorCode()));
  // The eager form draws random numbers for both branches. Runs are made
  // under all optimisations and under none, not under every set.
  const bool runs = (Set.Div && Set.Stack && Set.Const) || (!Set.Div && !Set.Stack && !Set.Const);
  if (!eagerCompiled || HoldsRandom(Text) || !runs) return 0;
  int differences = 0;
  for (const double point : {-1.5, 0.0, 0.5, 2.0}) {
    for (TCompile* c : {&eager, &guarded})
      for (const char* name : {"x", "y", "z", "a", "abc", "_t1"}) c->SetParameter(name, point);
    quorvel::TRunInterrupter eagerInterrupter, guardedInterrupter;
    quorvel::TGuardedResult e;
    {
      quorvel::TStopTimer timer(eagerInterrupter, std::chrono::milliseconds(200));
      e = quorvel::GuardedRun(eager.GetValue, &eagerInterrupter);
    }
    if (e.Fault == quorvel::TRunFault::Stopped) break;  // too long a run at every point
    if (!e.Ok()) continue;                              // a branch faults here
    // One branch computed where the eager form computes two is no slower:
    // the generous limit only keeps a wrong loop from hanging the dump.
    quorvel::TStopTimer timer(guardedInterrupter, std::chrono::seconds(5));
    const quorvel::TGuardedResult g = quorvel::GuardedRun(guarded.GetValue, &guardedInterrupter);
    ++Compared;
    // The eager form rounds each branch to a double on the operand stack;
    // the branch the short-circuit form keeps stays in the register.
    const double d = static_cast<double>(e.Value), gd = static_cast<double>(g.Value);
    const bool same = g.Ok() && (d == gd || (d != d && gd != gd) ||
                                 std::fabs(d - gd) <= 1e-12 * std::max(1.0, std::fabs(d)));
    if (!same) {
      char text[128];
      std::snprintf(text, sizeof text, "at %g: eager %.17Lg, short-circuit %s %.17Lg", point, e.Value,
                    g.Ok() ? "" : std::string(quorvel::RunFaultName(g.Fault)).c_str(), g.Value);
      differences += report(text);
    }
  }
  return differences;
}

// The instruction's text with every number written as "n".
std::string FormOf(const quorvel::TInstruction& Instruction) {
  const std::string text = quorvel::InstructionText(Instruction);
  std::string form;
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 2, "0x") == 0) {
      form += 'n';
      for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
      }
      continue;
    }
    form += text[i++];
  }
  return form;
}

// Counts the forms of every routine the set compiles to, both IF forms.
int PrintForms(const std::vector<std::string>& Texts, const std::vector<TOptionSet>& Sets, double* Array,
               double* ExteriorY) {
  std::map<std::string, long> forms;
  long unknown = 0;
  for (const std::string& text : Texts) {
    for (const TOptionSet& set : Sets) {
      for (const bool shortIf : {false, true}) {
        TCompile c;
        Configure(c, set);
        c.SetEnabledShortCircuitIf(shortIf);
        c.SetText(text, set.Binding == 2 ? "x,y" : "", false);
        if (set.Binding == 1) {
          c.RestrictMemoryAccess(Array, kArrayCount);
          c.SetExteriorArrayParameter("Arr", Array);
        }
        if (set.Binding == 2) c.SetExteriorParameter("y", ExteriorY);
        if (!c.Compile()) continue;
        std::uint32_t base = 0;
        const std::vector<std::uint8_t> code = c.GetExeCode(&base);
        for (std::size_t i = 0; i < code.size();) {
          const quorvel::TInstruction instruction =
              quorvel::DecodeInstruction(std::span(code).subspan(i), base + static_cast<std::uint32_t>(i));
          if (instruction.Length == 0) {
            ++unknown;
            break;
          }
          ++forms[FormOf(instruction)];
          i += instruction.Length;
        }
      }
    }
  }
  for (const auto& [form, count] : forms) std::printf("%10ld  %s\n", count, form.c_str());
  std::printf("%zu forms, %ld routines with bytes no form decodes\n", forms.size(), unknown);
  return unknown == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool digest = argc > 1 && std::strcmp(argv[1], "--digest") == 0;
  const bool run = argc > 1 && std::strcmp(argv[1], "--run") == 0;
  const bool shortIf = argc > 1 && std::strcmp(argv[1], "--short-if") == 0;
  const bool formsOnly = argc > 1 && std::strcmp(argv[1], "--forms") == 0;
  double* array = AllocateBindable(kArrayCount + 1);
  double* exteriorY = AllocateBindable(1);
  if (array == nullptr || exteriorY == nullptr) {
    std::fputs("quorvel-codedump: no memory below 2 GiB\n", stderr);
    return 1;
  }

  const std::vector<std::string> texts = Texts();
  const std::vector<TOptionSet> sets = OptionSets();

  if (formsOnly) {
    const int status = PrintForms(texts, sets, array, exteriorY);
    FreeBindable(exteriorY);
    FreeBindable(array);
    return status;
  }

  if (shortIf) {
    long compared = 0;
    int differences = 0;
    for (const std::string& text : texts)
      for (const TOptionSet& set : sets)
        if (set.Binding == 1) differences += CompareShortIf(text, set, array, compared);
    std::printf("%ld comparisons, %d differences\n", compared, differences);
    FreeBindable(exteriorY);
    FreeBindable(array);
    return differences == 0 ? 0 : 1;
  }

  std::uint64_t hash = 14695981039346656037ull;
  std::uint64_t lines = 0;
  for (const std::string& text : texts) {
    for (const TOptionSet& set : sets) {
      char head[32];
      std::snprintf(head, sizeof head, "%d%d%d%d%d|", set.Note, set.Div, set.Stack, set.Const, set.Binding);
      const std::string line = head + text + "|" + DumpLine(text, set, array, exteriorY, run) + "\n";
      ++lines;
      if (digest) {
        for (const char ch : line) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
      } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
      }
    }
  }
  if (digest) std::printf("%" PRIu64 " lines, digest %016" PRIX64 "\n", lines, hash);
  FreeBindable(exteriorY);
  FreeBindable(array);
  return 0;
}
