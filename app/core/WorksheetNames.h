// Names on the worksheet: variables ("r := 2"), functions ("f(x) := x^2+1")
// and TOTAL, the sum of the results above a line back to the nearest blank
// line or earlier TOTAL.
//
// A definition holds from its own line down, until a later definition of the
// same name (case ignored) takes over. The compiler's language is unchanged:
// a line sees its functions through TCompile::Define, and its variables and
// TOTAL as parameters whose values are set after the compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Language.h"

class TCompile;

namespace quorvel {

struct TWorksheetContext;
class TRunInterrupter;

// What stands before the ":=" of a definition line, and after it.
struct TDefinition {
  bool Function = false;
  std::string Name;                     // as typed
  std::vector<std::string> Parameters;  // as typed; functions only
  std::string Head;                     // "f(x,y)": the name and its parameters, without gaps
  std::string Body;                     // the text after ":=", as typed
  std::size_t BodyOffset = 0;           // where Body begins in the line
};

enum class TDefinitionProblem {
  None,
  NoName,    // what stands before ":=" is no name nor a function head
  Reserved,  // a built-in or reserved name (Offending says which)
};

struct TDefinitionLine {
  TDefinition Definition;
  TDefinitionProblem Problem = TDefinitionProblem::None;
  std::string Offending;  // the reserved name, as typed
};

// The definition Expression makes (a line without its written result), or
// nullopt when it holds no ":=" (nor the full-width "：＝", or either half
// full-width).
std::optional<TDefinitionLine> ReadDefinition(std::string_view Expression);

// Whether a definition may not take Name: a function of the language, ANS,
// Arr, TOTAL, PI, E, TRUE, FALSE, IF, FF and the compiler's own names.
bool IsReservedName(std::string_view Name);

// Whether Expression names TOTAL as a whole word (any case).
bool UsesTotal(std::string_view Expression);

// What the lines below a line need to know of it.
struct TLineNames {
  std::optional<TDefinition> Definition;  // a definition without a problem
  bool Blank = false;
  bool UsesTotal = false;
};

// Reads Expression (the line without its written result; Blank for an
// empty line).
TLineNames ReadLineNames(std::string_view Expression, bool Blank);

// The names of every line of a worksheet, and what was worked out of them
// so far. A context is evaluated by one thread at a time: the values are
// filled in as lines are evaluated. A worksheet of a million lines defines
// few names: a line that defines none costs a byte here.
struct TSheetNames {
  // What each line is to TOTAL (Marks[k]: line k + 1).
  enum TMark : std::uint8_t { kBlank = 1, kUsesTotal = 2, kDefines = 4 };
  std::vector<std::uint8_t> Marks;
  // The lines that define a name, in order: what a line sees is found from
  // them, not from every line above it.
  struct TDefined {
    std::size_t Index;  // of the line, as in Marks
    TDefinition Definition;
    std::string Name;  // the defined name in upper case
  };
  std::vector<TDefined> Definitions;
  std::size_t Size() const { return Marks.size(); }
  void Add(TLineNames Line);
  struct TResolved {
    bool Done = false;
    std::optional<double> Value;      // a variable's value; nullopt: none
    std::optional<std::string> Body;  // a function's body with the functions above it expanded;
                                      // nullopt: it calls itself or expands too far
  };
  // By line index, for the definitions worked out so far (and a value kept
  // for a line before it was added). A map: a reference to an entry stays
  // good while an evaluation adds others.
  mutable std::map<std::size_t, TResolved> Resolved;
};

// What line Line (counted from 1) of Context sees: every name defined above
// it, with its value, and TOTAL.
struct TNameScope {
  struct TFunction {
    std::string Head;  // as typed, without gaps: "f(x,y)"
    std::string Name;  // upper case
    std::string Body;  // expanded: it calls no function of the sheet
  };
  std::vector<TFunction> Functions;  // one per name, the nearest definition first
  struct TVariable {
    std::string Name;  // upper case
    double Value = 0.0;
  };
  std::vector<TVariable> Variables;  // one per name that has a value
  double Total = 0.0;
  // Names whose nearest definition above gave no value (upper case).
  std::vector<std::string> WithoutValue;
};

// Evaluates, top to bottom, the variable definitions above Line that were not
// evaluated yet, and expands the function bodies, each once per context.
// Stops early (with the names found so far) once Interrupter asks.
// WithTotal: the line uses TOTAL, which is summed only then (back to a blank
// line, which a long sheet may not have).
TNameScope ResolveNames(const TWorksheetContext& Context, int Line, bool WithTotal,
                        const TRunInterrupter* Interrupter);

// Records the value a variable definition on line Line (counted from 1) gave
// when it was evaluated, so that the lines below need not evaluate it again.
void KeepDefinedValue(const TWorksheetContext& Context, int Line, std::optional<double> Value);

// Expands Text (the compiler's text, as SetText stored it) with Scope's
// functions through Compiler.Define. Returns the head of the function whose
// expansion was refused, or "" when all went through.
std::string DefineFunctions(TCompile& Compiler, const TNameScope& Scope);

// Gives the compiled line its variables and TOTAL.
void SetNameValues(TCompile& Compiler, const TNameScope& Scope);

// The expanded body of a function defined by Definition below the functions
// of Scope; nullopt with Problem set when it calls itself or expands too far.
std::optional<std::string> ExpandFunctionBody(const TDefinition& Definition, const TNameScope& Scope,
                                              TLanguage Language, std::string& Problem);

// The names of the compiled line (Typed: what it compiled) that have no
// value: parameters that are no variable of Scope, nor ANS, TOTAL or E, nor
// bound by the host; spelled as typed, in the order they first appear.
std::vector<std::string> NamesWithoutValue(TCompile& Compiler, const TNameScope& Scope,
                                           const std::string& Typed);

// "a has no value; 0 was used", and the hint "use := to define a" when Typed
// is "a=..." for such a name; "" when Names is empty.
std::string NoValueNotice(const std::vector<std::string>& Names, const std::string& Typed,
                          TLanguage Language);

// The messages of definitions.
std::string DefinedMessage(const std::string& Head, TLanguage Language);
std::string DefinitionProblemMessage(const TDefinitionLine& Line, TLanguage Language);
std::string ExpansionTooLongMessage(const std::string& Head, TLanguage Language);

}  // namespace quorvel
