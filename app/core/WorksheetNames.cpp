/*
 * Reads definitions of the forms "name := body" and "f(params) := body", and records per line
 * whether it is blank, uses TOTAL or defines a name. ResolveNames turns the definitions above a
 * line into a TNameScope. Function bodies are expanded and variable bodies evaluated, each once
 * per line; the results are cached in TSheetNames::Resolved and reused by later lines.
 * ResolveNames also sums TOTAL. DefineFunctions and SetNameValues hand that scope to a TCompile.
 * NamesWithoutValue and NoValueNotice report names that stayed undefined, and the message
 * functions build the texts in the chosen language.
 */
#include "WorksheetNames.h"

#include <algorithm>
#include <array>

#include "LineEvaluation.h"
#include "LineText.h"
#include "WorksheetContext.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/TCompile.h"

namespace quorvel {
namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
// Line breaks count as gaps too, so a call may be split over lines.
bool IsGap(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// ASCII-only, so the length in bytes is unchanged; NamesWithoutValue relies on this when it cuts
// the typed spelling out at the same offset.
std::string Upper(std::string_view Text) {
  std::string upper(Text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Where the next whole-word Name (upper case) stands in Upper, from From on.
std::size_t FindName(const std::string& UpperText, const std::string& Name, std::size_t From) {
  // Skips matches inside longer names: for "X" in "MAX+X", the match at 2 follows 'A' and is
  // skipped, and the one at 4 is returned.
  for (std::size_t at = UpperText.find(Name, From); at != std::string::npos;
       at = UpperText.find(Name, at + 1)) {
    const bool startsWord = at == 0 || !IsNameChar(UpperText[at - 1]);
    const std::size_t end = at + Name.size();
    if (startsWord && (end == UpperText.size() || !IsNameChar(UpperText[end]))) return at;
  }
  return std::string::npos;
}

// Whether Name (upper case) is called in UpperText: followed by gaps and "(".
bool CallsName(const std::string& UpperText, const std::string& Name) {
  // "F (2)" counts as a call of F; "F+1" and "FF(2)" do not.
  for (std::size_t at = FindName(UpperText, Name, 0); at != std::string::npos;
       at = FindName(UpperText, Name, at + 1)) {
    std::size_t p = at + Name.size();
    while (p < UpperText.size() && IsGap(UpperText[p])) ++p;
    if (p < UpperText.size() && UpperText[p] == '(') return true;
  }
  return false;
}

// The ":=" of a definition: ASCII, full-width, or either half full-width.
struct TAssignMark {
  std::size_t At = std::string::npos;
  std::size_t Bytes = 0;
};

// Tries all four colon/equals pairs and keeps the earliest position; its Bytes is the byte length
// of the two marks found there. When none is present, At stays npos.
TAssignMark FindAssignMark(std::string_view Text) {
  constexpr std::string_view kColons[] = {":", "\xEF\xBC\x9A"};  // : ：
  constexpr std::string_view kEquals[] = {"=", "\xEF\xBC\x9D"};  // = ＝
  TAssignMark best;
  for (std::string_view colon : kColons) {
    for (std::size_t at = Text.find(colon); at != std::string_view::npos; at = Text.find(colon, at + 1)) {
      for (std::string_view equals : kEquals) {
        if (Text.substr(at + colon.size()).starts_with(equals) && at < best.At) {
          best = {at, colon.size() + equals.size()};
        }
      }
    }
  }
  return best;
}

// Reads "name" or "name(p1, p2, ...)" with gaps around each part; Head is
// what the compiler is given for it (full-width forms read as ASCII).
bool ReadHead(const std::string& Head, TDefinition& Definition) {
  // Builds Definition.Head without gaps, so "f ( x , y )" becomes "f(x,y)". Definition is expected
  // to have no parameters yet, since parameters are appended.
  std::size_t p = 0;
  const auto skipGaps = [&] {
    while (p < Head.size() && IsGap(Head[p])) ++p;
  };
  const auto readName = [&](std::string& Name) {
    skipGaps();
    if (p >= Head.size() || !IsNameStart(Head[p])) return false;
    const std::size_t start = p;
    while (p < Head.size() && IsNameChar(Head[p])) ++p;
    Name = Head.substr(start, p - start);
    return true;
  };
  if (!readName(Definition.Name)) return false;
  skipGaps();
  Definition.Head = Definition.Name;
  // Nothing after the name: a variable definition.
  if (p == Head.size()) return true;
  if (Head[p] != '(') return false;
  ++p;
  Definition.Function = true;
  Definition.Head += '(';
  for (;;) {
    std::string parameter;
    // An empty list "f()" fails here, since a parameter name is required.
    if (!readName(parameter)) return false;
    if (!Definition.Parameters.empty()) Definition.Head += ',';
    Definition.Head += parameter;
    Definition.Parameters.push_back(parameter);
    skipGaps();
    if (p < Head.size() && Head[p] == ',') {
      ++p;
      continue;
    }
    if (p < Head.size() && Head[p] == ')') break;
    return false;
  }
  ++p;
  skipGaps();
  Definition.Head += ')';
  // Anything left after ")" makes the head invalid.
  return p == Head.size();
}

// The names that stand as the variable of an integral, FF(a,b,x,...): the
// integral gives them their values.
std::vector<std::string> IntegralVariables(const std::string& UpperText) {
  std::vector<std::string> names;
  for (std::size_t at = FindName(UpperText, "FF", 0); at != std::string::npos;
       at = FindName(UpperText, "FF", at + 1)) {
    std::size_t p = at + 2;
    while (p < UpperText.size() && IsGap(UpperText[p])) ++p;
    if (p >= UpperText.size() || UpperText[p] != '(') continue;
    int depth = 0;
    int commas = 0;
    std::size_t start = std::string::npos;
    for (++p; p < UpperText.size(); ++p) {
      const char c = UpperText[p];
      if (c == '(') ++depth;
      // A ")" at depth 0 closes the FF call itself and ends the scan of its arguments.
      if (c == ')' && depth-- == 0) break;
      if (c != ',' || depth != 0) continue;
      if (++commas == 2) start = p + 1;
      if (commas == 3) {
        std::size_t b = start, e = p;
        while (b < e && IsGap(UpperText[b])) ++b;
        while (e > b && IsGap(UpperText[e - 1])) --e;
        names.push_back(UpperText.substr(b, e - b));
        break;
      }
    }
  }
  return names;
}

}  // namespace

// Returns nullopt for a line without ":=". Otherwise it returns the definition with a Problem: the
// head is read forgivingly, and the body is kept as typed with its byte offset. The name is
// checked before the parameters, so the first reserved one found is reported.
std::optional<TDefinitionLine> ReadDefinition(std::string_view Expression) {
  const TAssignMark mark = FindAssignMark(Expression);
  if (mark.At == std::string::npos) return std::nullopt;
  TDefinitionLine line;
  TDefinition& definition = line.Definition;
  definition.BodyOffset = mark.At + mark.Bytes;
  definition.Body = std::string(Expression.substr(definition.BodyOffset));
  // A head that is not a name or a name with a parameter list gives NoName; the body is still
  // filled in.
  if (!ReadHead(ReadForgivingly(std::string(Expression.substr(0, mark.At))).Text(), definition)) {
    line.Problem = TDefinitionProblem::NoName;
    return line;
  }
  if (IsReservedName(definition.Name)) {
    line.Problem = TDefinitionProblem::Reserved;
    line.Offending = definition.Name;
    return line;
  }
  for (const std::string& parameter : definition.Parameters) {
    if (IsReservedName(parameter)) {
      line.Problem = TDefinitionProblem::Reserved;
      line.Offending = parameter;
      return line;
    }
  }
  return line;
}

// Case-insensitive: "pi" and "Pi" are reserved. Besides the fixed list, any name with the
// "TCMSYS_" prefix and any non-internal built-in function of TCompile is refused.
bool IsReservedName(std::string_view Name) {
  const std::string upper = Upper(Name);
  // The forgiving reading's own function names count as functions too.
  constexpr std::array<std::string_view, 17> kReserved = {
      "ANS",  "ARR", "TOTAL", "PI", "E",   "TRUE",      "FALSE", "IF",    "FF",
      "SIGN", "SH",  "CH",    "TH", "CTH", "HEAVISIDE", "RAND",  "RANDOM"};
  if (std::find(kReserved.begin(), kReserved.end(), upper) != kReserved.end()) return true;
  if (upper.starts_with("TCMSYS_")) return true;
  for (const TCompile::TBuiltInFunction& function : TCompile::GetBuiltInFunctions())
    if (!function.Internal && Upper(function.Name) == upper) return true;
  return false;
}

// Same whole-word rule as FindName: "subtotal" and "TOTAL2" do not count, "total+1" does.
bool UsesTotal(std::string_view Expression) {
  // As FindName on the upper-case text, without making it: every line asks.
  constexpr std::string_view kTotal = "TOTAL";
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  // The bound keeps every compared character inside Expression.
  for (std::size_t at = 0; at + kTotal.size() <= Expression.size(); ++at) {
    if (upper(Expression[at]) != 'T') continue;
    bool same = true;
    for (std::size_t k = 1; k < kTotal.size() && same; ++k) same = upper(Expression[at + k]) == kTotal[k];
    const std::size_t end = at + kTotal.size();
    if (same && (at == 0 || !IsNameChar(Expression[at - 1])) &&
        (end == Expression.size() || !IsNameChar(Expression[end])))
      return true;
  }
  return false;
}

// A blank line is only marked blank. Otherwise, a definition with a problem adds no definition,
// but its use of TOTAL still counts.
TLineNames ReadLineNames(std::string_view Expression, bool Blank) {
  TLineNames names;
  names.Blank = Blank;
  if (Blank) return names;
  names.UsesTotal = UsesTotal(Expression);
  if (std::optional<TDefinitionLine> line = ReadDefinition(Expression);
      line && line->Problem == TDefinitionProblem::None)
    names.Definition = std::move(line->Definition);
  return names;
}

// Marks.size() before the push is this line's index from 0, and Definitions stays in line order.
// The name is kept upper-cased so that lookups ignore case.
void TSheetNames::Add(TLineNames Line) {
  const auto mark = static_cast<std::uint8_t>((Line.Blank ? kBlank : 0) | (Line.UsesTotal ? kUsesTotal : 0) |
                                              (Line.Definition ? kDefines : 0));
  if (Line.Definition) {
    std::string name = Upper(Line.Definition->Name);
    Definitions.push_back({Marks.size(), std::move(*Line.Definition), std::move(name)});
  }
  Marks.push_back(mark);
}

namespace {

template <class TList>
void EraseNamed(TList& List, const std::string& Name) {
  // Exact comparison: names in a scope are the upper-case ones kept by Add.
  std::erase_if(List, [&](const auto& Entry) { return Entry.Name == Name; });
}

// Evaluates the body of the variable defined on line Index + 1 (counted from
// 0 here) as that line sees the sheet. nullopt: stopped.
std::optional<std::optional<double>> EvaluateVariable(const TWorksheetContext& Context, std::size_t Index,
                                                      const std::string& Body,
                                                      const TRunInterrupter* Interrupter) {
  // A copy with Line moved to the defining line, so ANS, Arr and TOTAL in the body are read as
  // that line sees the sheet, not as the asking line does.
  TWorksheetContext there = Context;
  there.Line = static_cast<int>(Index) + 1;
  TEvaluationOptions options;
  options.Context = &there;
  options.Interrupter = const_cast<TRunInterrupter*>(Interrupter);
  TLineEvaluator evaluator;
  const TLineEvaluation evaluation = evaluator.Evaluate(Body, TLineSettings{}, options);
  // Three outcomes: nullopt when the run was stopped, an empty value when the body gave no result,
  // else the value.
  if (evaluation.Outcome == TLineOutcome::Stopped) return std::nullopt;
  if (evaluation.Outcome != TLineOutcome::Result) return std::optional<double>();
  return std::optional<double>(static_cast<double>(evaluation.Value));
}

}  // namespace

// Walks the definitions above Line in order, so a later definition of a name replaces an earlier
// one. Functions go to the front of the list, newest first, and variables to the back. Functions
// are expanded against the scope built so far, so they see only the functions defined above them.
TNameScope ResolveNames(const TWorksheetContext& Context, int Line, bool WithTotal,
                        const TRunInterrupter* Interrupter) {
  TNameScope scope;
  if (Context.Names == nullptr) return scope;
  const TSheetNames& names = *Context.Names;
  const std::size_t above = std::min(names.Size(), static_cast<std::size_t>(std::max(Line - 1, 0)));
  // Evaluating a variable adds no line: the list stays as it is meanwhile.
  for (const TSheetNames::TDefined& defined : names.Definitions) {
    const std::size_t k = defined.Index;
    // Definitions is sorted by line, so the first one at or below Line ends the walk.
    if (k >= above) break;
    const TDefinition& definition = defined.Definition;
    const std::string& name = defined.Name;
    TSheetNames::TResolved& resolved = names.Resolved[k];
    if (definition.Function) {
      if (!resolved.Done) {
        std::string problem;
        // The problem text is dropped here. A body that fails to expand is cached as failed, and
        // the name then leaves the scope, hiding an earlier definition of it as well.
        resolved.Body = ExpandFunctionBody(definition, scope, TLanguage::English, problem);
        resolved.Done = true;
      }
      EraseNamed(scope.Functions, name);
      if (resolved.Body)
        scope.Functions.insert(scope.Functions.begin(), {definition.Head, name, *resolved.Body});
      continue;
    }
    if (!resolved.Done) {
      std::optional<std::optional<double>> value = EvaluateVariable(Context, k, definition.Body, Interrupter);
      // A stop returns the scope built so far, without marking this line done, so the next call
      // evaluates it again.
      if (!value) return scope;  // stopped
      resolved.Value = *value;
      resolved.Done = true;
    }
    const std::optional<double> value = resolved.Value;
    EraseNamed(scope.Variables, name);
    // The latest definition decides whether a name is in Variables or in WithoutValue, never both.
    std::erase(scope.WithoutValue, name);
    if (value)
      scope.Variables.push_back({name, *value});
    else
      scope.WithoutValue.push_back(name);
  }
  // TOTAL: the results above, back to a blank line or an earlier TOTAL.
  for (std::size_t k = WithTotal ? above : 0; k > 0; --k) {
    const std::uint8_t mark = names.Marks[k - 1];
    if ((mark & (TSheetNames::kBlank | TSheetNames::kUsesTotal)) != 0) break;
    // Lines beyond the known results are skipped.
    if ((mark & TSheetNames::kDefines) != 0 || k > Context.Results.size()) continue;
    scope.Total += Context.Results[k - 1].value_or(0.0);
  }
  return scope;
}

// Stores the value of line Line's definition (counted from 1), computed elsewhere, so that
// ResolveNames uses it instead of evaluating the body again.
void KeepDefinedValue(const TWorksheetContext& Context, int Line, std::optional<double> Value) {
  if (Context.Names == nullptr || Line < 1) return;
  TSheetNames::TResolved& resolved = Context.Names->Resolved[static_cast<std::size_t>(Line - 1)];
  resolved.Value = Value;
  resolved.Done = true;
}

// Defines the functions in scope order; returns the head of the first one the compiler refuses, or
// "" when it accepts all.
std::string DefineFunctions(TCompile& Compiler, const TNameScope& Scope) {
  for (const TNameScope::TFunction& function : Scope.Functions)
    if (!Compiler.Define(function.Head, function.Body)) return function.Head;
  return {};
}

void SetNameValues(TCompile& Compiler, const TNameScope& Scope) {
  for (const TNameScope::TVariable& variable : Scope.Variables)
    Compiler.SetParameter(variable.Name, variable.Value);
  // TOTAL is always set, 0 when nothing was summed.
  Compiler.SetParameter("TOTAL", Scope.Total);
}

// Runs the body through a compiler holding the scope's functions and takes the compiler's text as
// the expanded body. If that text still calls the function's own name, it is refused: "f(x) :=
// f(x-1)" gives the self-call message.
std::optional<std::string> ExpandFunctionBody(const TDefinition& Definition, const TNameScope& Scope,
                                              TLanguage Language, std::string& Problem) {
  TCompile compiler;
  compiler.SetText(ReadForgivingly(Definition.Body).Text(), "", false);
  if (const std::string refused = DefineFunctions(compiler, Scope); !refused.empty()) {
    Problem = ExpansionTooLongMessage(refused, Language);
    return std::nullopt;
  }
  std::string body = compiler.GetText();
  if (CallsName(Upper(body), Upper(Definition.Name))) {
    Problem = Fill(Say(Language, "%1 调用了自身：函数不能递归定义", "%1 呼叫了自身：函數不能遞迴定義",
                       "%1 calls itself: a function cannot be defined through itself"),
                   Definition.Name);
    return std::nullopt;
  }
  return body;
}

std::vector<std::string> NamesWithoutValue(TCompile& Compiler, const TNameScope& Scope,
                                           const std::string& Typed) {
  // Only names count, and most lines use none: the constants they hold are
  // not copied out of the compiler.
  if (Compiler.GetUserParameterCount() == 0) return {};
  // Returns the names the compiler counts as parameters without a value. Constants, exterior
  // entries and CName values shorter than two characters are skipped, and the first character of
  // CName is cut off. ANS, TOTAL, E, "TCMSYS_" names, defined variables and the variables of
  // integrals are left out too.
  const std::string typedUpper = Upper(Typed);
  const std::vector<std::string> integralVariables = IntegralVariables(Upper(Compiler.GetText()));
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const TParameterList& entry : Compiler.GetParameterList()) {
    if (entry.IsConst || entry.IsExterior || entry.CName.size() < 2) continue;
    const std::string name = entry.CName.substr(1);
    if (name == "ANS" || name == "TOTAL" || name == "E" || name.starts_with("TCMSYS_")) continue;
    const bool defined = std::any_of(Scope.Variables.begin(), Scope.Variables.end(),
                                     [&](const TNameScope::TVariable& v) { return v.Name == name; });
    if (defined ||
        std::find(integralVariables.begin(), integralVariables.end(), name) != integralVariables.end())
      continue;
    const std::size_t at = FindName(typedUpper, name, 0);
    // Each name is spelled as typed and sorted by where it first stands in Typed; a name not found
    // there keeps the compiler's spelling and sorts last.
    found.emplace_back(at, at == std::string::npos ? name : Typed.substr(at, name.size()));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [at, name] : found) names.push_back(std::move(name));
  return names;
}

std::string NoValueNotice(const std::vector<std::string>& Names, const std::string& Typed,
                          TLanguage Language) {
  if (Names.empty()) return {};
  std::string list;
  // Joined with ", "; the English text switches to "have" for more than one name.
  for (const std::string& name : Names) list += (list.empty() ? "" : ", ") + name;
  std::string notice =
      Names.size() == 1
          ? Fill(Say(Language, "%1 没有值，按 0 计算", "%1 沒有值，按 0 計算", "%1 has no value; 0 was used"),
                 list)
          : Fill(
                Say(Language, "%1 没有值，按 0 计算", "%1 沒有值，按 0 計算", "%1 have no value; 0 was used"),
                list);
  // "a=5" for a name without a value: a comparison, where a definition was meant.
  const std::string upper = Upper(Typed);
  for (const std::string& name : Names) {
    std::size_t p = 0;
    while (p < upper.size() && IsGap(upper[p])) ++p;
    // The hint applies only when the line starts with the name; a following "==" is a comparison
    // and gets no hint, so "x = 5" gets it and "x==5" does not. Only the first matching name is
    // named.
    if (upper.compare(p, name.size(), Upper(name)) != 0) continue;
    p += name.size();
    while (p < upper.size() && IsGap(upper[p])) ++p;
    if (p < upper.size() && upper[p] == '=' && (p + 1 >= upper.size() || upper[p + 1] != '=')) {
      notice += Fill(Say(Language, "；定义 %1 请用 :=", "；定義 %1 請用 :=", "; use := to define %1"), name);
      break;
    }
  }
  return notice;
}

std::string DefinedMessage(const std::string& Head, TLanguage Language) {
  return Fill(Say(Language, "已定义 %1", "已定義 %1", "%1 defined"), Head);
}

std::string DefinitionProblemMessage(const TDefinitionLine& Line, TLanguage Language) {
  if (Line.Problem == TDefinitionProblem::Reserved)
    return Fill(Say(Language, "%1 是保留的名称，不能定义", "%1 是保留的名稱，不能定義",
                    "%1 is a reserved name and cannot be defined"),
                Line.Offending);
  // Every problem other than Reserved gets the message about what belongs before ":=".
  return Say(Language, ":= 前面应是一个名称或 f(x) 形式的函数", ":= 前面應是一個名稱或 f(x) 形式的函數",
             "Before := write a name, or a function such as f(x)");
}

std::string ExpansionTooLongMessage(const std::string& Head, TLanguage Language) {
  return Fill(Say(Language, "%1 展开后过长，编译器无法接受", "%1 展開後過長，編譯器無法接受",
                  "%1 expands past the longest text the compiler takes"),
              Head);
}

}  // namespace quorvel
