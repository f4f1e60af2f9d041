// Evaluation of one worksheet line: shared by the window and quorvel-cli.
//
// Two steps, so that the window can run the first off its user-interface
// thread: EvaluateLine compiles and runs the line and formats the result;
// ApplyEvaluation writes the outcome into the worksheet's lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class TSettingsStore;
class TRunInterrupter;

// The three settings an evaluation reads, afresh each time.
struct TLineSettings {
  int Precision = 0;             // 0: general form; 1..9 decimals
  bool CopyToClipboard = false;  // "coop" = "0"
  bool CopyToNextLine = false;   // "copy" = "0"
};

// Reads "precision", "coop" and "copy". nullopt (with a message for the
// user in Error) when "precision" is missing or not a whole number.
std::optional<TLineSettings> ReadLineSettings(TSettingsStore& Store, std::string* Error);

enum class TMessageLanguage { SimplifiedChinese, TraditionalChinese, English };

enum class TLineOutcome {
  Skipped,       // empty line or a note (";" first): nothing happens
  Result,        // Result holds the formatted value
  CompileError,  // ErrorCode and Message are set
  Fault,         // a floating-point exception (Faults); the line stays as it is
  Stopped,       // stopped from outside before it finished
};

struct TLineEvaluation {
  TLineOutcome Outcome = TLineOutcome::Skipped;
  std::string Result;  // the text written after "="
  int ErrorCode = 0;
  std::string Message;  // the compile error's message
  unsigned Faults = 0;  // TFpFault bits
};

struct TEvaluationOptions {
  char DecimalSeparator = '.';
  TMessageLanguage Language = TMessageLanguage::SimplifiedChinese;
  // When set, another thread can stop the run (outcome Stopped).
  TRunInterrupter* Interrupter = nullptr;
};

// Compiles and runs Line as the worksheet does.
TLineEvaluation EvaluateLine(const std::string& Line, const TLineSettings& Settings,
                             const TEvaluationOptions& Options = {});

struct TWorksheetEdit {
  std::vector<std::string> Lines;        // the worksheet after the evaluation
  int CaretLine = 0;                     // where the caret ends (before the
  int CaretColumn = 0;                   // Enter key's own line break)
  std::optional<std::string> Clipboard;  // text for the clipboard, if any
};

// Writes Evaluation of line LineIndex into Lines: "line=result" (and the
// result on a new line directly below when CopyToNextLine), or the message
// appended as the last line. Skipped, Fault and Stopped change nothing.
TWorksheetEdit ApplyEvaluation(std::vector<std::string> Lines, int LineIndex,
                               const TLineEvaluation& Evaluation, const TLineSettings& Settings);

}  // namespace quorvel
