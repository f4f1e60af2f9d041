// Lines evaluated one after another as the lines of one worksheet, each as
// if typed into it and Enter pressed at its end: what quorvel-cli does with
// its input, and what the batch benchmark measures.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "LineEvaluation.h"
#include "quorvel/GuardedRun.h"

namespace quorvel {

class TBatchEvaluation {
 public:
  // Options.Context and Options.Interrupter are the batch's own; a zero
  // TimeLimit means no limit, otherwise a line whose compile and run take
  // longer is Stopped.
  TBatchEvaluation(const TLineSettings& Settings, const TEvaluationOptions& Options,
                   std::chrono::milliseconds TimeLimit);

  // Starts a new worksheet: the lines that follow read none of the ones
  // before.
  void BeginWorksheet() { context_ = {}; }

  // Evaluates line Number (counted from 1, each number after the one
  // before; a number skipped is a line without a result). ANS and Arr(k)
  // read the results of this worksheet's lines above it. Code as in
  // TEvaluationOptions.
  TLineEvaluation Evaluate(const std::string& Line, int Number, std::vector<std::uint8_t>* Code = nullptr);

 private:
  const TLineSettings settings_;
  const TEvaluationOptions options_;
  const std::chrono::milliseconds timeLimit_;
  TWorksheetContext context_;  // the results of the worksheet's lines so far
  TLineEvaluator evaluator_;
  TRunInterrupter interrupter_;
  std::optional<TStopTimerThread> stopTimer_;  // none without a time limit
};

}  // namespace quorvel
