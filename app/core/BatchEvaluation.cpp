#include "BatchEvaluation.h"

namespace quorvel {

TBatchEvaluation::TBatchEvaluation(const TLineSettings& Settings, const TEvaluationOptions& Options,
                                   std::chrono::milliseconds TimeLimit)
    : settings_(Settings), options_(Options), timeLimit_(TimeLimit) {
  // One timer thread for the whole batch: a thread per line would cost more
  // than most lines.
  if (TimeLimit.count() > 0) stopTimer_.emplace();
}

TLineEvaluation TBatchEvaluation::Evaluate(const std::string& Line, int Number,
                                           std::vector<std::uint8_t>* Code) {
  const char separator = options_.DecimalSeparator;
  // A number skipped is a line without a result.
  while (context_.Results.size() + 1 < static_cast<std::size_t>(Number))
    AddSheetLine(context_, {}, separator);
  context_.Line = Number;
  if (Code != nullptr) Code->clear();
  TSheetLine evaluated{Line, std::nullopt, true};
  if (!IsExpressionLine(Line)) {
    AddSheetLine(context_, evaluated, separator);
    return {};
  }
  TEvaluationOptions options = options_;
  options.Context = &context_;
  options.Code = Code;
  options.Interrupter = nullptr;
  if (stopTimer_) {
    interrupter_.Reset();
    options.Interrupter = &interrupter_;
    stopTimer_->Arm(interrupter_, timeLimit_);
  }
  TLineEvaluation evaluation = evaluator_.Evaluate(Line, settings_, options);  // moved out, not copied
  if (stopTimer_) stopTimer_->Disarm();
  if (evaluation.Outcome == TLineOutcome::Result)
    evaluated.Kept = TKeptResult{evaluation.Result, static_cast<double>(evaluation.Value)};
  AddSheetLine(context_, evaluated, separator);
  return evaluation;
}

}  // namespace quorvel
