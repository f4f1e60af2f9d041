#include "LineEvaluation.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <memory>
#include <new>

#include "SettingsStore.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/NumberForms.h"
#include "quorvel/TCompile.h"

namespace quorvel {

namespace {

// The "Arr" block of one evaluation, released on every path.
class TArrBlock {
 public:
  TArrBlock() : data_(AllocateBindable(kArrElements)) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  ~TArrBlock() { FreeBindable(data_); }
  TArrBlock(const TArrBlock&) = delete;
  TArrBlock& operator=(const TArrBlock&) = delete;
  PTCmxFloat Data() const { return data_; }

 private:
  PTCmxFloat data_;
};

std::string CompileMessage(int Code, TMessageLanguage Language) {
  switch (Language) {
    case TMessageLanguage::TraditionalChinese:
      return TCompile::GetErrorBIG5(Code);
    case TMessageLanguage::English:
      return TCompile::GetErrorEnglish(Code);
    case TMessageLanguage::SimplifiedChinese:
      break;
  }
  return TCompile::GetErrorGB(Code);
}

// Ends the evaluation unless the run completed without a fault.
bool Completed(const TGuardedResult& Run, TLineEvaluation& Evaluation) {
  if (Run.Stopped) {
    Evaluation.Outcome = TLineOutcome::Stopped;
  } else if (Run.Faults != 0) {
    Evaluation.Outcome = TLineOutcome::Fault;
    Evaluation.Faults = Run.Faults;
  }
  return Run.Ok();
}

// Text widgets count UTF-16 code units: one per UTF-8 sequence, two for the
// four-byte ones.
int Utf16Length(const std::string& Text) {
  int units = 0;
  for (unsigned char c : Text) {
    if ((c & 0xC0) != 0x80) ++units;
    if (c >= 0xF0) ++units;
  }
  return units;
}

}  // namespace

char LocaleDecimalSeparator() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && point[0] != '\0' && point[1] == '\0' ? point[0] : '.';
}

std::optional<TLineSettings> ReadLineSettings(TSettingsStore& Store, std::string* Error) {
  const std::optional<int> precision = Store.ReadInteger("precision");
  if (!precision) {
    if (Error != nullptr) {
      std::string message = "\"";
      message.append(Store.Read("precision"))
          .append("\" is not a valid integer value (setting \"precision\" in ");
      *Error = message.append(Store.Path()).append(")");
    }
    return std::nullopt;
  }
  TLineSettings settings;
  settings.Precision = *precision;
  settings.CopyToClipboard = Store.ReadSwitch("coop");
  settings.CopyToNextLine = Store.ReadSwitch("copy");
  return settings;
}

TLineEvaluation EvaluateLine(const std::string& Line, const TLineSettings& Settings,
                             const TEvaluationOptions& Options) {
  TLineEvaluation evaluation;
  if (Line.empty() || Line.front() == ';') return evaluation;  // Skipped

  TArrBlock arr;
  auto compiler = std::make_unique<TCompile>();
  TCompile& c = *compiler;
  c.SetEnabledNote(false);
  c.SetEnabledOptimizeConst(true);
  c.SetEnabledOptimizeDiv(true);
  c.SetEnabledOptimizeStack(true);
  c.SetText(Line, "", false);
  c.SetExteriorArrayParameter("Arr", arr.Data());
  c.RestrictMemoryAccess(arr.Data(), kArrElements);
  c.Compile();
  c.RefreshExeAddressCodeInPointer();
  if (Options.Code != nullptr) {
    Options.Code->clear();
    if (c.GetErrorCode() <= 0 && c.GetValue != nullptr) *Options.Code = c.GetExeCode();
  }
  if (const int code = c.GetErrorCode(); code > 0) {
    evaluation.Outcome = TLineOutcome::CompileError;
    evaluation.ErrorCode = code;
    evaluation.Message = CompileMessage(code, Options.Language);
    return evaluation;
  }
  if (c.GetValue == nullptr) {
    evaluation.Outcome = TLineOutcome::Fault;  // no error number, yet no routine
    return evaluation;
  }

  c.SetRandomize();
  const int precision = std::clamp(Settings.Precision, 0, 9);
  const TGuardedResult first = GuardedRun(c.GetValue, Options.Interrupter);
  if (!Completed(first, evaluation)) return evaluation;
  long double shown = first.Value;
  bool fixed = false;
  if (precision != 0) {
    // An infinite value fails here: infinity minus its integer part is an
    // invalid operation.
    const unsigned faults = GuardedCompute([&] {
      volatile long double fraction = first.Value - std::trunc(first.Value);
      fixed = fraction != 0.0L;
    });
    if (faults != 0) {
      evaluation.Outcome = TLineOutcome::Fault;
      evaluation.Faults = faults;
      return evaluation;
    }
    if (fixed) {
      // A second run is printed: with random functions it differs from the
      // one tested.
      const TGuardedResult second = GuardedRun(c.GetValue, Options.Interrupter);
      if (!Completed(second, evaluation)) return evaluation;
      shown = second.Value;
    }
  }
  evaluation.Outcome = TLineOutcome::Result;
  evaluation.Result = fixed ? FormatFixed(shown, precision, Options.DecimalSeparator)
                            : FormatGeneral(shown, Options.DecimalSeparator);
  return evaluation;
}

TWorksheetEdit ApplyEvaluation(std::vector<std::string> Lines, int LineIndex,
                               const TLineEvaluation& Evaluation, const TLineSettings& Settings) {
  TWorksheetEdit edit;
  const bool inRange = LineIndex >= 0 && static_cast<std::size_t>(LineIndex) < Lines.size();
  if (inRange && Evaluation.Outcome == TLineOutcome::CompileError) {
    Lines.push_back(Evaluation.Message);
    edit.Changed = true;
    edit.CaretLine = static_cast<int>(Lines.size()) - 1;
  } else if (inRange && Evaluation.Outcome == TLineOutcome::Result) {
    Lines[LineIndex] += "=" + Evaluation.Result;
    edit.Changed = true;
    edit.CaretLine = LineIndex;
    if (Settings.CopyToNextLine) {
      Lines.insert(Lines.begin() + LineIndex + 1, Evaluation.Result);
      edit.CaretLine = LineIndex + 1;
    }
    if (Settings.CopyToClipboard) edit.Clipboard = Evaluation.Result;
  }
  if (edit.Changed) edit.CaretColumn = Utf16Length(Lines[edit.CaretLine]);
  edit.Lines = std::move(Lines);
  return edit;
}

}  // namespace quorvel
