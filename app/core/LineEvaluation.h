// Evaluation of one worksheet line: shared by the window and quorvel-cli.
//
// Two steps, so that the window can run the first off its user-interface
// thread: EvaluateLine compiles and runs the line and formats the result;
// ApplyEvaluation writes the outcome into the worksheet's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Language.h"
#include "LineKind.h"
#include "LineText.h"
#include "WorksheetContext.h"
#include "quorvel/GuardedRun.h"

class TCompile;

namespace quorvel {

class TSettingsStore;

// The three settings an evaluation reads, afresh each time.
struct TLineSettings {
  int Precision = 0;             // 0: general form; 1..9 decimals (others are clamped into 0..9)
  bool CopyToClipboard = false;  // "coop" = "0"
  bool CopyToNextLine = false;   // "copy" = "0"
};

// Reads "precision", "coop" and "copy". nullopt when "precision" is missing
// or not a whole number.
std::optional<TLineSettings> ReadLineSettings(TSettingsStore& Store);

enum class TLineOutcome {
  Skipped,       // empty line or a note (";" first): nothing happens
  Result,        // Result holds the formatted value
  CompileError,  // ErrorCode and Message are set
  Fault,         // the run ended in a fault (Fault says which); the line stays as it is
  Stopped,       // stopped from outside before it finished compiling or running
  Defined,       // a function definition ("f(x) := ..."): Message says so; the line stays as it is
};

struct TLineEvaluation {
  TLineOutcome Outcome = TLineOutcome::Skipped;
  std::string Result;     // the text written after "="
  long double Value = 0;  // the value Result was formatted from
  int ErrorCode = 0;      // 0 with CompileError: a definition refused (Message says why)
  std::string Message;    // the compile error's message, or what Defined defined
  // The byte of the line at which the compile error was found, when the
  // compiler and the forgiving reading both know it exactly.
  std::optional<std::size_t> ErrorOffset;
  // For Fault: which one; None when the compiler reported no error number
  // yet produced no routine.
  TRunFault Fault = TRunFault::None;
  // For Result: the names the line used that have no value (0 was used), as
  // typed, and the notice that says so ("" when there are none). For
  // CompileError, Notice says what is wrong when the compiler's message
  // does not (ErrorExplanation.h).
  std::vector<std::string> WithoutValue;
  std::string Notice;
};

// The compile error's message in Language: the compiler's own tables for
// the two Chinese ones, plain English messages of our own for English (the
// compiler's English table reads badly). Any number outside 1..18 gets the
// message of code 2, as the compiler's lookups give.
std::string CompileErrorMessage(int Code, TLanguage Language);

// The decimal point of the current LC_NUMERIC locale (the programs call
// setlocale(LC_ALL, "") first), or '.' when the locale's is not one byte.
char LocaleDecimalSeparator();

struct TEvaluationOptions {
  char DecimalSeparator = '.';
  TLanguage Language = TLanguage::SimplifiedChinese;
  // When set, another thread can stop the compile and the run (outcome
  // Stopped).
  TRunInterrupter* Interrupter = nullptr;
  // When set, receives the compiled routine's bytes (empty when the line
  // did not compile).
  std::vector<std::uint8_t>* Code = nullptr;
  // The worksheet around the line; none: ANS and every Arr(k) read 0.
  const TWorksheetContext* Context = nullptr;
};

// Longer lines are not evaluated, by the window nor by quorvel-cli: a
// compile takes over 200 bytes of memory per byte of a line like
// "1+1+...", and this bound keeps it to a few hundred MB. (A long compile
// can be stopped, as a long run can.)
inline constexpr std::size_t kMaxLineBytes = 2097152;

// A worksheet line compiled the way every part of the program reads one
// (Enter, recalculation, the preview, quorvel-cli, the plot): the forgiving
// reading of the typed line (LineText.h) in a fresh TCompile object with
// notes off and the three optimisations on; "Arr" bound to the line's own
// block, which holds element 0 (always 0) and one element per line of the
// context, element k the result of line k (0 where it has none); every
// memory access of the code confined to that block (any other address ends
// the run with an invalid operation); ANS set to the nearest result above
// the line; the functions defined above the line expanded into it, and its
// variables and TOTAL set (WorksheetNames.h). A definition line compiles the
// text after its ":=". The whole line is compiled, however long, unless Interrupter
// stops it (the compile then fails, with kErrorUnknown). The compiler's
// routine, if any, stays valid while this object lives.
class TCompiledLine {
 public:
  // Holds no line until Compile gives it one.
  TCompiledLine();
  // Throws std::bad_alloc only when no memory for the "Arr" block can be had.
  explicit TCompiledLine(const std::string& Line, const TWorksheetContext* Context = nullptr,
                         const TRunInterrupter* Interrupter = nullptr);
  ~TCompiledLine();
  TCompiledLine(const TCompiledLine&) = delete;
  TCompiledLine& operator=(const TCompiledLine&) = delete;

  // Compiles Line in place of the line held, in the same compiler object and
  // "Arr" block (grown when the context needs more): the line starts from
  // the state a new object would give it, nothing of the line before is
  // left. False, with the line held kept, when no memory for a larger block
  // can be had.
  bool Compile(const std::string& Line, const TWorksheetContext* Context = nullptr,
               const TRunInterrupter* Interrupter = nullptr);

  TCompile& Compiler() const { return *compiler_; }
  // What the compiler was given, and the way back to what was typed.
  const TForgivingReading& Reading() const { return reading_; }
  // The names the line sees (from its context), and the definition it makes.
  const TNameScope& Names() const { return names_; }
  const std::optional<TDefinitionLine>& Definition() const { return definition_; }
  // The head of a function whose expansion into the line was refused ("" when
  // none was): the line was then compiled without it.
  const std::string& RefusedFunction() const { return refusedFunction_; }
  // The byte offset in the typed line of the character at which the compile
  // failed; nullopt when the compiler does not know it, or when the reading
  // wrote that place for a typed character it had already begun to write
  // (heaviside's added "+1)/2)" beyond its first byte): no typed character
  // is exactly where the compiler looked.
  std::optional<std::size_t> TypedErrorOffset() const;

 private:
  struct TArrRelease {
    void operator()(double* Block) const;
  };
  TForgivingReading reading_;
  TNameScope names_;
  std::optional<TDefinitionLine> definition_;
  std::size_t bodyOffset_ = 0;  // where the text compiled begins in the line
  std::string refusedFunction_;
  // Declared before the compiler: the block outlives the code that reads it.
  std::unique_ptr<double, TArrRelease> arr_;
  std::size_t arrCapacity_ = 0;  // elements
  std::unique_ptr<TCompile> compiler_;
};

// Evaluates lines one after another in one TCompiledLine, for a batch of
// lines where a new compiler object per line would be wasted work. Each line
// is evaluated exactly as EvaluateLine evaluates it. One thread at a time.
class TLineEvaluator {
 public:
  TLineEvaluation Evaluate(const std::string& Line, const TLineSettings& Settings,
                           const TEvaluationOptions& Options = {});

 private:
  // Ends Evaluation as a CompileError (ErrorCode 0) when the line is a
  // definition that cannot be made, or a function above it could not be
  // expanded into it.
  bool RefusedByNames(TLineEvaluation& Evaluation, const TEvaluationOptions& Options) const;
  TCompiledLine line_;
};

// Compiles Line as a TCompiledLine and runs it, every run under GuardedRun.
// Safe to call from any thread (one evaluation per call). A line for whose
// "Arr" block no memory can be had ends as a Fault without a fault named.
TLineEvaluation EvaluateLine(const std::string& Line, const TLineSettings& Settings,
                             const TEvaluationOptions& Options = {});

struct TWorksheetEdit {
  std::vector<std::string> Lines;  // the worksheet after the evaluation
  bool Changed = false;            // false: Lines as given, caret where it was
  // Where the caret ends when Changed (before the Enter key's own line
  // break): always the end of the line written last. The column counts
  // UTF-16 code units, as text widgets do.
  int CaretLine = 0;
  int CaretColumn = 0;
  std::optional<std::string> Clipboard;  // text for the clipboard, if any
};

// Writes Evaluation of line LineIndex into Lines: "line=result" (and, when
// CopyToNextLine, the result as a new line inserted directly below it; the
// lines that followed move down by one, none is overwritten), or the
// message appended as the last line. Skipped, Fault and Stopped, and a
// LineIndex outside Lines, change nothing.
TWorksheetEdit ApplyEvaluation(std::vector<std::string> Lines, int LineIndex,
                               const TLineEvaluation& Evaluation, const TLineSettings& Settings);

}  // namespace quorvel
