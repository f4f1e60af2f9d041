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
//   quorvel-codedump --short-if every text again with IF short-circuiting:
//                               a text without IF must give the same bytes;
//                               one with IF, run at a few points, the value
//                               of the eager form wherever that form runs
//                               without a fault (neither branch faults
//                               there). Prints what it compared and every
//                               difference; exit status 1 on any.
#include <algorithm>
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

namespace {

constexpr std::size_t kArrayCount = 64;

// A small generator of its own, so that the set is the same with every
// standard library.
class TRandom {
 public:
  explicit TRandom(std::uint64_t Seed) : state_(Seed) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::size_t Below(std::size_t Count) { return Next() % Count; }
  template <class T, std::size_t N>
  const T& Pick(const T (&Items)[N]) {
    return Items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

const char* const kUnary[] = {
    "Bracket", "Sqr",     "Sqr3",
    "Sqr4",    "Sqrt",    "Rev",
    "Sin",     "Cos",     "Tan",
    "tg",      "ArcSin",  "ArcCos",
    "ArcTan",  "Arctg",   "Ln",
    "Log",     "Log10",   "Log2",
    "Abs",     "Floor",   "Int",
    "Trunc",   "Round",   "Ceil",
    "Sgn",     "Exp",     "Ctg",
    "Cot",     "Sec",     "Csc",
    "SinH",    "CosH",    "TanH",
    "tgH",     "ArcCosH", "ArcSinH",
    "ArcTanH", "ArctgH",  "SecH",
    "CscH",    "CtgH",    "CotH",
    "ArcSec",  "ArcCsc",  "ArcCtg",
    "ArcCot",  "ArcSecH", "ASecH",
    "ArcCscH", "ACscH",   "ArcCotH",
    "ACotH",   "RND",     "Rand",
    "Random",  "NOT",     "TCmSYS_Fld_Value",
    "ArcCtgH", "sin",     "SIN",
    "sQrT",
};
const char* const kBinaryCalls[] = {
    "Add",
    "Sub",
    "Mul",
    "Div",
    "DivE",
    "Mod",
    "Power",
    "IntPower",
    "Max",
    "Min",
    "ArcTan2",
    "Arctg2",
    "Hypot",
    "SqrAdd",
    "AND",
    "OR",
    "XOR",
    "max",
    "hypot",
    "TCmSYS_BooleanEQ",
    "TCmSYS_BooleanLE",
    "TCmSYS_Fstp_Value",
};
const char* const kOperators[] = {"+", "-",  "*",  "/", "\\", "%", "^", "=", "<>", "<",
                                  ">", "<=", ">=", "+", "-",  "*", "/", "+", "*",  "-"};
const char* const kInfixWords[] = {")AND(", ")OR(", ")XOR(", ")MAX(", ")MIN(", ")POWER("};
const char* const kNames[] = {"x", "y", "z", "a", "PI", "E", "TRUE", "FALSE", "abc", "X", "e", "pi", "_t1"};
const char* const kLiterals[] = {"0",     "1",     "2",          "3",      "0.5",  "1e3", "2.5",
                                 ".5",    "3.",    "10",         "1000",   "1E-3", "7",   "0.1",
                                 "1e18",  "65536", "1e308",      "0.0",    "100",  "4",   "1e-9",
                                 "12.25", "-1",    "2147483648", "1E-300", "0.25"};
const char* const kNoise[] = {"(", ")", ",", "+", "*", "=", " ", "x", "1", "#", ";", "@", "&", "!", "E"};

class TExpressionMaker {
 public:
  explicit TExpressionMaker(std::uint64_t Seed) : random_(Seed) {}

  std::string Make() {
    integrals_ = 0;
    std::string text = Expression(0);
    // One in eight is damaged, so that the error paths are in the set too.
    if (random_.Below(8) == 0 && !text.empty()) {
      const std::size_t at = random_.Below(text.size());
      if (random_.Below(2) == 0)
        text.erase(at, 1);
      else
        text.insert(at, random_.Pick(kNoise));
    }
    return text;
  }

 private:
  // Every part is drawn in its own statement or braced list, which fix the
  // order of the draws: the operands of "+" are not sequenced, and another
  // compiler would make another set.
  static std::string Joined(std::initializer_list<std::string> Parts) {
    std::string text;
    for (const std::string& part : Parts) text += part;
    return text;
  }

  std::string Expression(int Depth) {
    std::string text;
    if (random_.Below(8) == 0) text.push_back(random_.Below(2) == 0 ? '-' : '+');
    text += Term(Depth);
    const std::size_t more = Depth > 2 ? 0 : random_.Below(3);
    for (std::size_t i = 0; i < more; ++i) {
      if (random_.Below(10) == 0) {
        const std::string word = random_.Pick(kInfixWords);
        text = Joined({"(", text, word, Term(Depth + 1), ")"});
      } else {
        const std::string op = random_.Pick(kOperators);
        text += op;
        text += Term(Depth + 1);
      }
    }
    return text;
  }

  std::string Term(int Depth) {
    const std::size_t choice = Depth > 3 ? random_.Below(2) : random_.Below(13);
    switch (choice) {
      case 0:
        return random_.Pick(kLiterals);
      case 1:
        return random_.Pick(kNames);
      case 2:
      case 3:
        return Joined({random_.Pick(kUnary), "(", Expression(Depth + 1), ")"});
      case 4:
        return Joined(
            {random_.Pick(kBinaryCalls), "(", Expression(Depth + 1), ",", Expression(Depth + 1), ")"});
      case 5:
        return Joined({"(", Expression(Depth + 1), ")"});
      case 6:
        return Joined({"(-", Term(Depth + 1), ")"});
      case 7:
        return Joined(
            {"IF(", Expression(Depth + 1), ",", Expression(Depth + 1), ",", Expression(Depth + 1), ")"});
      case 8:
        if (integrals_ < 2) {
          ++integrals_;
          return Joined({"FF(", Term(Depth + 1), ",", Term(Depth + 1), ",", random_.Below(2) == 0 ? "x" : "t",
                         ",", random_.Below(2) == 0 ? "" : Joined({random_.Pick(kLiterals), ","}),
                         Expression(Depth + 1), ")"});
        }
        return random_.Pick(kNames);
      case 9:
        return Joined({"Arr(", Expression(Depth + 1), ")"});
      case 10:
        return Joined({"(+", Term(Depth + 1), ")"});
      case 11:
        return random_.Pick(kNames);
      default:
        return random_.Pick(kLiterals);
    }
  }

  TRandom random_;
  int integrals_ = 0;
};

// Hand-picked texts: the worked examples and the corners the generator
// rarely reaches.
const char* const kFixedTexts[] = {
    "2*x+sin(3)",
    "x+2*3",
    "2+sin(3)",
    "a+b",
    "",
    "   ",
    "1+2*3",
    "1<2+3",
    "2^3^2",
    "8-3-2",
    "1=2=0",
    "A*(B)AND(C)",
    "(A)AND(B)*C",
    "sin(x)+2*max(1,y)",
    "a<=b",
    "MAX(MIN(1,2),3)",
    "F(a,b,c)",
    "1,2",
    "(1,2)",
    "SIN X",
    "2X",
    "a==b",
    "1E400",
    "FF(0,1,x,x*x)",
    "FF(0,1,x,4,x*x)",
    "FF(0,1,y,10,FF(0,y,x,10,x))",
    "IF(1,2,3)",
    "IF(x<0,-x,x^2)",
    "RND(10)",
    "Arr(1)+Arr(x)",
    "(5)TCmSYS_Fstp_Value(8)",
    "0/0",
    "1/0",
    "-0/0",
    "0\\0",
    "x/0",
    "TCMSYS_CONST_1+1",
    "TCmSYS_IF_0(2,3)+1",
    "arcsinh(-1e10)",
    "2^1e30",
    "x^-3",
    "x^0.5",
    "(=3)",
    "(2)AND-3",
    "sin()",
    "1+",
    "; a note",
    "1+2 ; note",
    "{1+2}",
    "[1+2]",
};

struct TOptionSet {
  bool Note, Div, Stack, Const;
  int Binding;  // 0 none, 1 "Arr" bound and memory confined, 2 "x,y" with y exterior
};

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

}  // namespace

int main(int argc, char** argv) {
  const bool digest = argc > 1 && std::strcmp(argv[1], "--digest") == 0;
  const bool run = argc > 1 && std::strcmp(argv[1], "--run") == 0;
  const bool shortIf = argc > 1 && std::strcmp(argv[1], "--short-if") == 0;
  double* array = AllocateBindable(kArrayCount + 1);
  double* exteriorY = AllocateBindable(1);
  if (array == nullptr || exteriorY == nullptr) {
    std::fputs("quorvel-codedump: no memory below 2 GiB\n", stderr);
    return 1;
  }

  std::vector<std::string> texts(std::begin(kFixedTexts), std::end(kFixedTexts));
  TExpressionMaker maker(20261216);
  for (int i = 0; i < 6000; ++i) texts.push_back(maker.Make());

  std::vector<TOptionSet> sets;
  for (int bits = 0; bits < 16; ++bits)
    for (int binding = 0; binding < 3; ++binding)
      sets.push_back({(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0, binding});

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
