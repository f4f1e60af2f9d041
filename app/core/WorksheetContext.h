// What a line reads of the worksheet it stands in, built in one place for
// every part of the program that evaluates a line: the window's Enter,
// recalculation, preview and plot, and quorvel-cli's batch.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

// The worksheet around a line: ANS, the nearest result above it, and
// Arr(k), the result of line k.
struct TWorksheetContext {
  // Results[k - 1]: the result of line k (lines counted from 1); nullopt
  // where that line has none.
  std::vector<std::optional<double>> Results;
  // The line evaluated, counted from 1; 0 for a line of no worksheet.
  int Line = 0;
};

// The result of the nearest line above Context.Line that has one, or 0.
double NearestResultAbove(const TWorksheetContext& Context);

// A result the program wrote at the end of a line, kept at full precision:
// the text holds only the digits written.
struct TKeptResult {
  std::string Text;  // as written after the "="
  double Value = 0.0;
};

// One line of a worksheet as the lines below it read it.
struct TSheetLine {
  // As it stands in the worksheet: typed, and with the result Enter wrote,
  // if any.
  std::string Text;
  // The result kept with the line; it counts while Text still ends in it.
  std::optional<TKeptResult> Kept;
  // The line was just evaluated (quorvel-cli's lines): its result is Kept,
  // or none when the evaluation gave none, whatever its text ends in.
  bool Evaluated = false;
};

// Adds Line to Context as the worksheet's next line: its result is the one
// kept with it, else the one written at its end, else none.
void AddSheetLine(TWorksheetContext& Context, const TSheetLine& Line, char Separator);

// The context of line Line (counted from 0) of Sheet: every line of Sheet
// added in order, and Line's number. Separator: the decimal separator
// results are written with.
TWorksheetContext BuildWorksheetContext(std::span<const TSheetLine> Sheet, int Line, char Separator);

}  // namespace quorvel
