#include "LineEvaluation.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "ErrorExplanation.h"
#include "SettingKeys.h"
#include "SettingsStore.h"
#include "Utf8.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/NumberForms.h"
#include "quorvel/TCompile.h"

namespace quorvel {

namespace {

// Ends the evaluation unless the run completed without a fault.
bool Completed(const TGuardedResult& Run, TLineEvaluation& Evaluation) {
  if (Run.Fault == TRunFault::Stopped) {
    Evaluation.Outcome = TLineOutcome::Stopped;
  } else if (!Run.Ok()) {
    Evaluation.Outcome = TLineOutcome::Fault;
    Evaluation.Fault = Run.Fault;
  }
  return Run.Ok();
}

}  // namespace

// By error number, as the compiler's tables; listed in the README.
constexpr const char* kEnglishMessages[] = {
    "",
    "Unknown error",
    "No description for this error number",
    "Invalid instruction code",
    "Instruction code of odd length",
    "Cannot read a variable name",
    "Cannot read a function name",
    "Syntax error: an operator or operand is missing or misplaced",
    "Syntax error: unmatched bracket",
    "Cannot simplify an operation on constants",
    "Function argument out of its domain, or overflow",
    "Malformed function call",
    "Malformed integral: write FF(a,b,x,f) or FF(a,b,x,n,f)",
    "Malformed number",
    "Malformed name",
    "Unknown character",
    "Unmatched comment marks: { } or /* */",
    "Malformed parameter list",
    "Malformed IF: write IF(condition,a,b)",
};

std::string CompileErrorMessage(int Code, TLanguage Language) {
  switch (Language) {
    case TLanguage::TraditionalChinese:
      return TCompile::GetErrorBIG5(Code);
    case TLanguage::English: {
      constexpr unsigned kCount = std::size(kEnglishMessages);
      return kEnglishMessages[static_cast<unsigned>(Code) < kCount ? Code : 2];
    }
    case TLanguage::SimplifiedChinese:
      break;
  }
  return TCompile::GetErrorGB(Code);
}

char LocaleDecimalSeparator() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && point[0] != '\0' && point[1] == '\0' ? point[0] : '.';
}

std::optional<TLineSettings> ReadLineSettings(TSettingsStore& Store) {
  const std::optional<int> precision = Store.ReadInteger(keys::kPrecision);
  if (!precision) return std::nullopt;
  TLineSettings settings;
  settings.Precision = *precision;
  settings.CopyToClipboard = Store.ReadSwitch(keys::kCoop);
  settings.CopyToNextLine = Store.ReadSwitch(keys::kCopy);
  return settings;
}

void TCompiledLine::TArrRelease::operator()(double* Block) const { FreeBindable(Block); }

TCompiledLine::TCompiledLine() : compiler_(std::make_unique<TCompile>()) {}

TCompiledLine::TCompiledLine(const std::string& Line, const TWorksheetContext* Context,
                             const TRunInterrupter* Interrupter)
    : TCompiledLine() {
  if (!Compile(Line, Context, Interrupter)) throw std::bad_alloc();
}

bool TCompiledLine::Compile(const std::string& Line, const TWorksheetContext* Context,
                            const TRunInterrupter* Interrupter) {
  definition_ = ReadDefinition(Line);
  bodyOffset_ = definition_ ? definition_->Definition.BodyOffset : 0;
  const std::string& expression = definition_ ? definition_->Definition.Body : Line;
  names_ = Context != nullptr ? ResolveNames(*Context, Context->Line, UsesTotal(expression), Interrupter)
                              : TNameScope();
  TForgivingReading reading = ReadForgivingly(definition_ ? definition_->Definition.Body : Line);
  // A line that cannot reach the block gets one element: the size of a block
  // it cannot read is of no matter, and filling it would cost a copy of the
  // worksheet's results per line.
  const bool reaches = Context != nullptr && (MayReadWorksheet(reading) || !names_.Functions.empty());
  const std::size_t lines =
      reaches ? std::max(Context->Results.size(), static_cast<std::size_t>(std::max(Context->Line, 0))) : 0;
  const std::size_t elements = lines + 1;
  if (elements > arrCapacity_) {
    // Taken before anything is changed: without it the line held stays.
    std::unique_ptr<double, TArrRelease> grown(AllocateBindable(elements));
    if (grown == nullptr) return false;
    arr_ = std::move(grown);
    arrCapacity_ = elements;
  }
  // The previous line may have written into the block.
  std::fill_n(arr_.get(), elements, 0.0);
  if (reaches) {
    for (std::size_t k = 1; k <= Context->Results.size(); ++k)
      arr_.get()[k] = Context->Results[k - 1].value_or(0.0);
  }
  reading_ = std::move(reading);

  TCompile& c = *compiler_;
  c.SetStopRequest(Interrupter != nullptr ? Interrupter->StopFlag() : nullptr);
  c.SetEnabledNote(false);
  c.SetEnabledOptimizeConst(true);
  c.SetEnabledOptimizeDiv(true);
  c.SetEnabledOptimizeStack(true);
  // IF computes only the branch it takes: IF(x<>0,1/x,0) at 0 is 0, and a
  // piecewise plot has no gap where the other branch has no value.
  c.SetEnabledShortCircuitIf(true);
  // SetText starts the object afresh: no parameter, routine or error of the
  // line before is left.
  c.SetText(reading_.Text(), "", false);
  refusedFunction_ = DefineFunctions(c, names_);
  // After SetText and before Compile: the binding rewrites the text.
  c.SetExteriorArrayParameter("Arr", arr_.get());
  c.RestrictMemoryAccess(arr_.get(), elements);
  // Compile fills in every address of the routine, the binding's included.
  c.Compile();
  // ANS is a parameter like any undefined name, set once it exists.
  if (reaches) c.SetParameter("ANS", NearestResultAbove(*Context));
  SetNameValues(c, names_);
  return true;
}

TCompiledLine::~TCompiledLine() = default;

std::optional<std::size_t> TCompiledLine::TypedErrorOffset() const {
  const int position = compiler_->GetErrorPosition();
  if (position < 0 || static_cast<std::size_t>(position) >= reading_.Text().size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(position);
  const std::size_t typed = reading_.TypedOffset(at);
  if (at > 0 && reading_.TypedOffset(at - 1) == typed) return std::nullopt;
  return bodyOffset_ + typed;
}

bool TLineEvaluator::RefusedByNames(TLineEvaluation& Evaluation, const TEvaluationOptions& Options) const {
  const std::optional<TDefinitionLine>& definition = line_.Definition();
  std::string problem;
  if (definition && definition->Problem != TDefinitionProblem::None) {
    problem = DefinitionProblemMessage(*definition, Options.Language);
  } else if (!line_.RefusedFunction().empty()) {
    problem = ExpansionTooLongMessage(line_.RefusedFunction(), Options.Language);
  } else if (definition && definition->Definition.Function &&
             !ExpandFunctionBody(definition->Definition, line_.Names(), Options.Language, problem)) {
    // problem says why
  } else {
    return false;
  }
  Evaluation.Outcome = TLineOutcome::CompileError;
  Evaluation.Message = std::move(problem);
  return true;
}

TLineEvaluation TLineEvaluator::Evaluate(const std::string& Line, const TLineSettings& Settings,
                                         const TEvaluationOptions& Options) {
  TLineEvaluation evaluation;
  if (!IsExpressionLine(Line)) return evaluation;  // Skipped

  if (!line_.Compile(Line, Options.Context, Options.Interrupter)) {
    evaluation.Outcome = TLineOutcome::Fault;
    return evaluation;
  }
  TCompile& c = line_.Compiler();
  if (Options.Interrupter != nullptr && Options.Interrupter->StopRequested()) {
    evaluation.Outcome = TLineOutcome::Stopped;  // the compile's failure, if any, is the stop's
    return evaluation;
  }
  if (Options.Code != nullptr) {
    Options.Code->clear();
    if (c.GetErrorCode() <= 0 && c.GetValue != nullptr) *Options.Code = c.GetExeCode();
  }
  if (RefusedByNames(evaluation, Options)) return evaluation;
  if (const int code = c.GetErrorCode(); code > 0) {
    evaluation.Outcome = TLineOutcome::CompileError;
    evaluation.ErrorCode = code;
    evaluation.Message = CompileErrorMessage(code, Options.Language);
    evaluation.ErrorOffset = line_.TypedErrorOffset();
    const std::optional<TDefinitionLine>& definition = line_.Definition();
    evaluation.Notice =
        ExplainCompileError(definition ? definition->Definition.Body : Line, line_.Names(), Options.Language);
    return evaluation;
  }
  if (c.GetValue == nullptr) {
    evaluation.Outcome = TLineOutcome::Fault;  // no error number, yet no routine
    return evaluation;
  }
  const std::optional<TDefinitionLine>& definition = line_.Definition();
  if (definition && definition->Definition.Function) {
    // A function definition is not run: its parameters have no values here.
    evaluation.Outcome = TLineOutcome::Defined;
    evaluation.Message = DefinedMessage(definition->Definition.Head, Options.Language);
    return evaluation;
  }

  c.SetRandomize();
  const int precision = std::clamp(Settings.Precision, 0, 9);
  const TGuardedResult first = GuardedRun(c, Options.Interrupter);
  if (!Completed(first, evaluation)) return evaluation;
  long double shown = first.Value;
  bool fixed = false;
  // An infinite value or NAN is written in the general form whatever the
  // decimals: it has no fraction to test (infinity minus its integer part
  // would be an invalid operation of the test's own, not of the line).
  if (precision != 0 && std::isfinite(first.Value)) {
    const long double value = first.Value;
    // Exact for a finite value, so it raises nothing and needs no guard.
    const long double fraction = value - std::trunc(value);
    // A value the general form writes as a whole number is one: ANS/3 of
    // 300 is written as 300/3 is, though the multiplication by 1/3 that
    // the division became leaves it a hair below 100.
    fixed = fraction != 0.0L && FormatGeneral(value).find_first_of(".E") != std::string::npos;
    if (fixed) {
      // A second run is printed: with random functions it differs from the
      // one tested.
      const TGuardedResult second = GuardedRun(c, Options.Interrupter);
      if (!Completed(second, evaluation)) return evaluation;
      shown = second.Value;
    }
  }
  evaluation.Outcome = TLineOutcome::Result;
  evaluation.Value = shown;
  evaluation.WithoutValue =
      NamesWithoutValue(c, line_.Names(), definition ? definition->Definition.Body : Line);
  evaluation.Notice = NoValueNotice(evaluation.WithoutValue, Line, Options.Language);
  if (definition && Options.Context != nullptr)
    KeepDefinedValue(*Options.Context, Options.Context->Line, static_cast<double>(shown));
  evaluation.Result = fixed ? FormatFixed(shown, precision, Options.DecimalSeparator)
                            : FormatGeneral(shown, Options.DecimalSeparator);
  return evaluation;
}

TLineEvaluation EvaluateLine(const std::string& Line, const TLineSettings& Settings,
                             const TEvaluationOptions& Options) {
  if (!IsExpressionLine(Line)) return {};
  TLineEvaluator evaluator;
  return evaluator.Evaluate(Line, Settings, Options);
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
