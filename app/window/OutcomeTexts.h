// The status pane's words for what became of an evaluated line: the compile
// error's message, the floating-point fault or the stop, in the language of
// the window.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <vector>

#include "LineEvaluation.h"
#include "WorksheetResults.h"

namespace quorvel {

class TOutcomeTexts {
  Q_DECLARE_TR_FUNCTIONS(quorvel::TOutcomeTexts)

 public:
  // Why the line got no result ("除数为零", the compile error's message...);
  // empty for a result and for a line that was not evaluated.
  static QString Failure(const TLineEvaluation& Evaluation);
  // The failure with the line's number (counted from 1), and what is wrong
  // (before a compile error's message) or the line's notice (after the
  // failure); empty when there is none of them.
  static QString LineReport(int LineNumber, const TLineEvaluation& Evaluation);
  // The preview of a line: "= result", the failure (what is wrong first,
  // then a compile error's message), or "…" for a run that was stopped
  // because it took too long.
  static QString Preview(const TLineEvaluation& Evaluation);
  // What a recalculation of the whole worksheet did: how many lines got a
  // new result, and which line failed first, and how many others did.
  static QString Recalculation(const std::vector<TRecalculatedLine>& Recalculated);
};

}  // namespace quorvel
