#include "WorksheetContext.h"

#include <algorithm>

#include "LineKind.h"

namespace quorvel {

double NearestResultAbove(const TWorksheetContext& Context) {
  const std::size_t lineAbove = Context.Line > 1 ? static_cast<std::size_t>(Context.Line - 1) : 0;
  for (std::size_t line = std::min(lineAbove, Context.Results.size()); line > 0; --line)
    if (const std::optional<double>& result = Context.Results[line - 1]) return *result;
  return 0.0;
}

namespace {

std::optional<double> ResultOf(const TSheetLine& Line, char Separator) {
  if (Line.Evaluated) return Line.Kept ? std::optional<double>(Line.Kept->Value) : std::nullopt;
  const TClassifiedLine line = ClassifyLine(Line.Text, Separator);
  if (line.Kind != TLineKind::Result) return std::nullopt;
  if (Line.Kept && Line.Kept->Text == line.Written.Text) return Line.Kept->Value;
  return line.Written.Value;
}

}  // namespace

void AddSheetLine(TWorksheetContext& Context, const TSheetLine& Line, char Separator) {
  Context.Results.push_back(ResultOf(Line, Separator));
}

TWorksheetContext BuildWorksheetContext(std::span<const TSheetLine> Sheet, int Line, char Separator) {
  TWorksheetContext context;
  context.Results.reserve(Sheet.size());
  for (const TSheetLine& line : Sheet) AddSheetLine(context, line, Separator);
  context.Line = Line + 1;
  return context;
}

}  // namespace quorvel
