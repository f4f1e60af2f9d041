// The results a worksheet holds, and their recalculation.
//
// A line holds a result when it ends the way Enter writes one:
// "expression=result", the result in one of the program's two number forms
// (with the decimal separator in use) and the expression a line Enter
// evaluates. Recalculation evaluates such lines again, without their result,
// and puts the new result in its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "LineEvaluation.h"
#include "LineKind.h"
#include "WorksheetContext.h"

namespace quorvel {

// The results of Lines, read from their text, as BuildWorksheetContext
// reads them.
std::vector<std::optional<double>> WrittenResults(const std::vector<std::string>& Lines, char Separator);

struct TRecalculatedLine {
  int Line = 0;            // 0-based index into the worksheet's lines
  std::string Expression;  // what was evaluated: the line without its result, or all of it
  TLineEvaluation Evaluation;
};

// Evaluates again, top to bottom, each of Lines[First..Last] that ends in a
// result, without that result. With WholeLines, a line that holds none is
// evaluated whole. Results (one per line, as WrittenResults gives them, or
// kept at full precision) are what the lines read through ANS and Arr(k);
// each new result replaces its line's for the lines below. Ends after a line
// whose run was stopped. Options.Context is ignored. A line for which no
// memory could be had fails as a fault without fault bits.
std::vector<TRecalculatedLine> RecalculateLines(const std::vector<std::string>& Lines,
                                                std::vector<std::optional<double>> Results, int First,
                                                int Last, bool WholeLines, const TLineSettings& Settings,
                                                TEvaluationOptions Options);

// Lines with each recalculated result written: "expression=result". A line
// whose evaluation gave no result stays as it was.
std::vector<std::string> ApplyRecalculation(std::vector<std::string> Lines,
                                            const std::vector<TRecalculatedLine>& Recalculated);

}  // namespace quorvel
