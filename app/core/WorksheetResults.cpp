/*
 * Reads the results written on a worksheet's lines and evaluates chosen lines again.
 * WrittenResults feeds the lines one by one into a fresh context and hands back the results it
 * gathered. RecalculateLines and EvaluateLinesWithoutResult both run EvaluatePicked, differing
 * only in the picker that chooses each line's expression; it builds one context over the whole
 * sheet, so each line sees the results and names above it. ApplyRecalculation then writes the new
 * results into a copy of the lines, matched by index, so it must get the same lines that were
 * recalculated.
 */
#include "WorksheetResults.h"

#include <algorithm>

namespace quorvel {

std::vector<std::optional<double>> WrittenResults(const std::vector<std::string>& Lines, char Separator) {
  // The lines go in order into one context, so what is recorded for a line can depend on the lines
  // before it; the gathered Results are moved out as the answer.
  TWorksheetContext context;
  context.Results.reserve(Lines.size());
  for (const std::string& line : Lines) AddSheetLine(context, {line, std::nullopt, false}, Separator);
  return std::move(context.Results);
}

namespace {

// Evaluates, top to bottom, each of Lines[First..Last] that Which picks (it
// returns the expression to evaluate, or nullopt to pass the line by).
template <typename TWhich>
std::vector<TRecalculatedLine> EvaluatePicked(const std::vector<std::string>& Lines,
                                              std::vector<std::optional<double>> Results, int First, int Last,
                                              const TLineSettings& Settings, TEvaluationOptions Options,
                                              const TWhich& Which) {
  std::vector<TRecalculatedLine> recalculated;
  TWorksheetContext context;
  context.Results = std::move(Results);
  // One result per line: a shorter Results gets nullopt for the lines past its end and a longer
  // one is cut, so indexing by line below stays in range.
  context.Results.resize(Lines.size());
  // Names come from every line, not only First..Last, so a line in the range still sees
  // definitions made above First.
  context.Names = SheetNames(Lines, Options.DecimalSeparator);
  // Options is a by-value copy, so pointing it at this local context touches only these
  // evaluations; this is why a caller's Options.Context is ignored.
  Options.Context = &context;
  const int last = std::min(Last, static_cast<int>(Lines.size()) - 1);
  for (int line = std::max(First, 0); line <= last; ++line) {
    const std::string& text = Lines[static_cast<std::size_t>(line)];
    // An over-long line is passed by without an entry.
    if (text.size() > kMaxLineBytes) continue;
    std::optional<std::string> expression = Which(text);
    if (!expression) continue;
    TRecalculatedLine& entry = recalculated.emplace_back();
    entry.Line = line;
    entry.Expression = std::move(*expression);
    // context.Line counts from 1, one more than the index.
    context.Line = line + 1;
    entry.Evaluation = EvaluateLine(entry.Expression, Settings, Options);
    // Only a result replaces the stored one, so a failed line leaves its old result for the lines
    // below.
    if (entry.Evaluation.Outcome == TLineOutcome::Result)
      context.Results[static_cast<std::size_t>(line)] = static_cast<double>(entry.Evaluation.Value);
    // The stopped line keeps its entry, so the caller still sees it.
    if (entry.Evaluation.Outcome == TLineOutcome::Stopped) break;
  }
  return recalculated;
}

}  // namespace

std::vector<TRecalculatedLine> RecalculateLines(const std::vector<std::string>& Lines,
                                                std::vector<std::optional<double>> Results, int First,
                                                int Last, bool WholeLines, const TLineSettings& Settings,
                                                TEvaluationOptions Options) {
  // The separator is read before Options is moved into EvaluatePicked, so the picker never reads a
  // moved-from object.
  const char separator = Options.DecimalSeparator;
  return EvaluatePicked(Lines, std::move(Results), First, Last, Settings, std::move(Options),
                        [&](const std::string& Text) -> std::optional<std::string> {
                          // A written result is cut off at ExpressionBytes: for "2+3=5" with
                          // ExpressionBytes 3 the line evaluates "2+3". Expression lines count
                          // only with WholeLines; every other kind is passed by.
                          const TClassifiedLine kind = ClassifyLine(Text, separator);
                          if (kind.Kind == TLineKind::Result)
                            return Text.substr(0, kind.Written.ExpressionBytes);
                          if (WholeLines && kind.Kind == TLineKind::Expression) return Text;
                          return std::nullopt;
                        });
}

// Evaluates every expression line of the sheet whole, passing by lines that already hold a result
// and all other kinds.
std::vector<TRecalculatedLine> EvaluateLinesWithoutResult(const std::vector<std::string>& Lines,
                                                          std::vector<std::optional<double>> Results,
                                                          const TLineSettings& Settings,
                                                          TEvaluationOptions Options) {
  const char separator = Options.DecimalSeparator;
  return EvaluatePicked(Lines, std::move(Results), 0, static_cast<int>(Lines.size()) - 1, Settings,
                        std::move(Options), [&](const std::string& Text) -> std::optional<std::string> {
                          if (ClassifyLine(Text, separator).Kind != TLineKind::Expression)
                            return std::nullopt;
                          return Text;
                        });
}

std::vector<std::string> ApplyRecalculation(std::vector<std::string> Lines,
                                            const std::vector<TRecalculatedLine>& Recalculated) {
  for (const TRecalculatedLine& entry : Recalculated) {
    if (entry.Evaluation.Outcome != TLineOutcome::Result) continue;
    // An index outside Lines is passed by.
    if (entry.Line < 0 || static_cast<std::size_t>(entry.Line) >= Lines.size()) continue;
    // Writes "expression=result" with the evaluation's result text, replacing the whole line.
    Lines[static_cast<std::size_t>(entry.Line)] = entry.Expression + "=" + entry.Evaluation.Result;
  }
  return Lines;
}

}  // namespace quorvel
