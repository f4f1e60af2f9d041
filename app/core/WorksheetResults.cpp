#include "WorksheetResults.h"

#include <algorithm>

namespace quorvel {

std::vector<std::optional<double>> WrittenResults(const std::vector<std::string>& Lines, char Separator) {
  TWorksheetContext context;
  context.Results.reserve(Lines.size());
  for (const std::string& line : Lines) AddSheetLine(context, {line, std::nullopt, false}, Separator);
  return std::move(context.Results);
}

std::vector<TRecalculatedLine> RecalculateLines(const std::vector<std::string>& Lines,
                                                std::vector<std::optional<double>> Results, int First,
                                                int Last, bool WholeLines, const TLineSettings& Settings,
                                                TEvaluationOptions Options) {
  std::vector<TRecalculatedLine> recalculated;
  TWorksheetContext context;
  context.Results = std::move(Results);
  context.Results.resize(Lines.size());
  Options.Context = &context;
  const int last = std::min(Last, static_cast<int>(Lines.size()) - 1);
  for (int line = std::max(First, 0); line <= last; ++line) {
    const std::string& text = Lines[static_cast<std::size_t>(line)];
    if (text.size() > kMaxLineBytes) continue;
    const TClassifiedLine kind = ClassifyLine(text, Options.DecimalSeparator);
    const bool written = kind.Kind == TLineKind::Result;
    if (!written && !(WholeLines && kind.Kind == TLineKind::Expression)) continue;
    TRecalculatedLine& entry = recalculated.emplace_back();
    entry.Line = line;
    entry.Expression = written ? text.substr(0, kind.Written.ExpressionBytes) : text;
    context.Line = line + 1;
    entry.Evaluation = EvaluateLine(entry.Expression, Settings, Options);
    if (entry.Evaluation.Outcome == TLineOutcome::Result)
      context.Results[static_cast<std::size_t>(line)] = static_cast<double>(entry.Evaluation.Value);
    if (entry.Evaluation.Outcome == TLineOutcome::Stopped) break;
  }
  return recalculated;
}

std::vector<std::string> ApplyRecalculation(std::vector<std::string> Lines,
                                            const std::vector<TRecalculatedLine>& Recalculated) {
  for (const TRecalculatedLine& entry : Recalculated) {
    if (entry.Evaluation.Outcome != TLineOutcome::Result) continue;
    if (entry.Line < 0 || static_cast<std::size_t>(entry.Line) >= Lines.size()) continue;
    Lines[static_cast<std::size_t>(entry.Line)] = entry.Expression + "=" + entry.Evaluation.Result;
  }
  return Lines;
}

}  // namespace quorvel
