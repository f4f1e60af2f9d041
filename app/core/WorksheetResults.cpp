#include "WorksheetResults.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quorvel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t Digits(const std::string& Text, std::size_t From) {
  std::size_t p = From;
  while (p < Text.size() && IsDigit(Text[p])) ++p;
  return p - From;
}

// Whether Text is a number as FormatGeneral or FormatFixed writes one:
// [-]digits[<separator>digits][E[-]digits], a whole part without leading
// zeros (one digit before an exponent), "INF", "-INF" or "NAN".
bool InNumberForm(const std::string& Text, char Separator) {
  if (Text == "INF" || Text == "-INF" || Text == "NAN") return true;
  const std::size_t first = Text.starts_with('-') ? 1 : 0;
  const std::size_t whole = Digits(Text, first);
  if (whole == 0 || (whole > 1 && Text[first] == '0')) return false;
  std::size_t p = first + whole;
  if (p < Text.size() && Text[p] == Separator) {
    const std::size_t fraction = Digits(Text, p + 1);
    if (fraction == 0) return false;
    p += 1 + fraction;
  }
  if (p < Text.size() && Text[p] == 'E') {
    std::size_t q = p + 1;
    if (q < Text.size() && Text[q] == '-') ++q;
    const std::size_t exponent = Digits(Text, q);
    // d[.ddd]E[-]x: one digit other than 0 before the point, no leading
    // zeros in the exponent.
    if (whole != 1 || Text[first] == '0' || exponent == 0 || Text[q] == '0') return false;
    p = q + exponent;
  }
  return p == Text.size();
}

double ReadNumber(std::string Text, char Separator) {
  if (Text == "INF") return std::numeric_limits<double>::infinity();
  if (Text == "-INF") return -std::numeric_limits<double>::infinity();
  if (Text == "NAN") return std::numeric_limits<double>::quiet_NaN();
  std::replace(Text.begin(), Text.end(), Separator, '.');
  double value = 0.0;
  // Out of a double's range, from_chars leaves value at 0: a written result
  // that large or small is not one a double held.
  std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return value;
}

}  // namespace

std::optional<TWrittenResult> FindWrittenResult(const std::string& Line, char Separator) {
  const std::size_t equals = Line.rfind('=');
  if (equals == std::string::npos || equals == 0) return std::nullopt;
  // "<=", ">=" and "==" end no expression: Enter never wrote a result after them.
  const char before = Line[equals - 1];
  if (before == '<' || before == '>' || before == '=') return std::nullopt;
  if (!IsExpressionLine(Line)) return std::nullopt;
  std::string text = Line.substr(equals + 1);
  if (!InNumberForm(text, Separator)) return std::nullopt;
  TWrittenResult result;
  result.ExpressionBytes = equals;
  result.Value = ReadNumber(text, Separator);
  result.Text = std::move(text);
  return result;
}

std::vector<std::optional<double>> WrittenResults(const std::vector<std::string>& Lines, char Separator) {
  std::vector<std::optional<double>> results;
  results.reserve(Lines.size());
  for (const std::string& line : Lines) {
    const std::optional<TWrittenResult> written = FindWrittenResult(line, Separator);
    results.push_back(written ? std::optional<double>(written->Value) : std::nullopt);
  }
  return results;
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
  context.Results.resize(Lines.size());
  Options.Context = &context;
  const int last = std::min(Last, static_cast<int>(Lines.size()) - 1);
  for (int line = std::max(First, 0); line <= last; ++line) {
    const std::string& text = Lines[static_cast<std::size_t>(line)];
    if (text.size() > kMaxLineBytes) continue;
    std::optional<std::string> expression = Which(text);
    if (!expression) continue;
    TRecalculatedLine& entry = recalculated.emplace_back();
    entry.Line = line;
    entry.Expression = std::move(*expression);
    context.Line = line + 1;
    entry.Evaluation = EvaluateLine(entry.Expression, Settings, Options);
    if (entry.Evaluation.Outcome == TLineOutcome::Result)
      context.Results[static_cast<std::size_t>(line)] = static_cast<double>(entry.Evaluation.Value);
    if (entry.Evaluation.Outcome == TLineOutcome::Stopped) break;
  }
  return recalculated;
}

}  // namespace

std::vector<TRecalculatedLine> RecalculateLines(const std::vector<std::string>& Lines,
                                                std::vector<std::optional<double>> Results, int First,
                                                int Last, bool WholeLines, const TLineSettings& Settings,
                                                TEvaluationOptions Options) {
  const char separator = Options.DecimalSeparator;
  return EvaluatePicked(Lines, std::move(Results), First, Last, Settings, std::move(Options),
                        [&](const std::string& Text) -> std::optional<std::string> {
                          const std::optional<TWrittenResult> written = FindWrittenResult(Text, separator);
                          if (written) return Text.substr(0, written->ExpressionBytes);
                          if (WholeLines && IsExpressionLine(Text)) return Text;
                          return std::nullopt;
                        });
}

std::vector<TRecalculatedLine> EvaluateLinesWithoutResult(const std::vector<std::string>& Lines,
                                                          std::vector<std::optional<double>> Results,
                                                          const TLineSettings& Settings,
                                                          TEvaluationOptions Options) {
  const char separator = Options.DecimalSeparator;
  return EvaluatePicked(Lines, std::move(Results), 0, static_cast<int>(Lines.size()) - 1, Settings,
                        std::move(Options), [&](const std::string& Text) -> std::optional<std::string> {
                          if (!IsExpressionLine(Text) || FindWrittenResult(Text, separator))
                            return std::nullopt;
                          return Text;
                        });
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
