/*
 * Builds the worksheet context a line is evaluated in, one line at a time. AddSheetLine appends
 * each line's result to Results and that line's names to a TSheetNames object shared through
 * Context.Names, created at the first line. A line's result comes from its evaluation, its kept
 * result, or the number written at its end. Its names come from the expression part only.
 * BuildWorksheetContext adds the lines in order and then sets the line being evaluated, counted
 * from 1.
 */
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
  // For an evaluated line, only the kept result counts, whatever the text ends in.
  if (Line.Evaluated) return Line.Kept ? std::optional<double>(Line.Kept->Value) : std::nullopt;
  const TClassifiedLine line = ClassifyLine(Line.Text, Separator);
  if (line.Kind != TLineKind::Result) return std::nullopt;
  // The full-precision kept value is used only while the text still shows exactly the digits
  // written with it; after a hand edit, the number in the text is used.
  if (Line.Kept && Line.Kept->Text == line.Written.Text) return Line.Kept->Value;
  return line.Written.Value;
}

// The line's names: those of the expression, without a result written after it.
TLineNames NamesOf(const TSheetLine& Line, char Separator) {
  if (Line.Evaluated) {
    // An evaluated line that is not an expression adds no names; it counts as blank only when its
    // text is empty.
    if (!IsExpressionLine(Line.Text)) return ReadLineNames({}, Line.Text.empty());
    return ReadLineNames(Line.Text, false);
  }
  const TClassifiedLine line = ClassifyLine(Line.Text, Separator);
  switch (line.Kind) {
    case TLineKind::Blank:
      return ReadLineNames({}, true);
    case TLineKind::Note:
      return {};
    case TLineKind::Expression:
      return ReadLineNames(Line.Text, false);
    case TLineKind::Result:
      break;
  }
  // Only the bytes before the written result are read, so the "= result" tail is not read as part
  // of a definition.
  return ReadLineNames(std::string_view(Line.Text).substr(0, line.Written.ExpressionBytes), false);
}

}  // namespace

void AddSheetLine(TWorksheetContext& Context, const TSheetLine& Line, char Separator) {
  Context.Results.push_back(ResultOf(Line, Separator));
  if (Context.Names == nullptr) Context.Names = std::make_shared<TSheetNames>();
  Context.Names->Add(NamesOf(Line, Separator));
}

std::shared_ptr<TSheetNames> SheetNames(const std::vector<std::string>& Lines, char Separator) {
  auto names = std::make_shared<TSheetNames>();
  names->Marks.reserve(Lines.size());
  // Plain text lines carry no kept result and are not evaluated, so each is classified from its
  // text.
  for (const std::string& line : Lines) names->Add(NamesOf({line, std::nullopt, false}, Separator));
  return names;
}

TWorksheetContext BuildWorksheetContext(std::span<const TSheetLine> Sheet, int Line, char Separator) {
  TWorksheetContext context;
  context.Results.reserve(Sheet.size());
  for (const TSheetLine& line : Sheet) AddSheetLine(context, line, Separator);
  // Sheet indices count from 0 and Context.Line from 1.
  context.Line = Line + 1;
  return context;
}

}  // namespace quorvel
