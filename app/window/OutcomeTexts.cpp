/*
 * Turns a line's evaluation into the texts the window shows: Failure picks the text for the
 * outcome, WithNotice joins it with the evaluation's notice, LineReport adds the line number,
 * Preview gives the one-line preview, and Recalculation sums up a run over the whole worksheet.
 * Every text, from the fault table or from tr(), uses the "quorvel::TOutcomeTexts" translation
 * context, so one translation file covers them all.
 */
#include "OutcomeTexts.h"

#include <algorithm>

#include "UiLanguage.h"
#include "quorvel/GuardedRun.h"

namespace quorvel {
namespace {

// The faults a run can end with.
struct TFaultText {
  // Each fault has one entry; the text is marked for translation here but translated only when it
  // is looked up, so it follows the current language.
  TRunFault Fault;
  const char* Text;
};
const TFaultText kFaultTexts[] = {
    {TRunFault::DivisionByZero, QT_TRANSLATE_NOOP("quorvel::TOutcomeTexts", "除数为零")},
    {TRunFault::InvalidOperation, QT_TRANSLATE_NOOP("quorvel::TOutcomeTexts", "无效运算")},
    {TRunFault::Overflow, QT_TRANSLATE_NOOP("quorvel::TOutcomeTexts", "溢出")},
    {TRunFault::StackImbalance, QT_TRANSLATE_NOOP("quorvel::TOutcomeTexts", "运算栈不平衡")},
};

// A linear search of the table; a fault with no entry gets the generic text below.
QString FaultText(TRunFault Fault) {
  for (const TFaultText& entry : kFaultTexts)
    if (entry.Fault == Fault) return QCoreApplication::translate("quorvel::TOutcomeTexts", entry.Text);
  // No fault named: the compiler gave no routine, or no memory could be had.
  return QCoreApplication::translate("quorvel::TOutcomeTexts", "无法计算");
}

// Beside a compile error's message, what is wrong comes first: it is
// what the user needs, and the status pane is narrow enough to cut off
// what follows (the message stands in the worksheet anyway). A notice
// beside a fault or a result follows it.
QString WithNotice(const QString& Failure, const TLineEvaluation& Evaluation) {
  const QString notice = QString::fromStdString(Evaluation.Notice);
  // With no notice the failure comes back as it is, even when it is empty.
  if (notice.isEmpty()) return Failure;
  if (Failure.isEmpty()) return notice;
  // For example, notice "n" and failure "f" give "n; f" for a compile error and "f; n" for a fault
  // or a stop.
  if (Evaluation.Outcome == TLineOutcome::CompileError) return notice + QStringLiteral("; ") + Failure;
  return Failure + QStringLiteral("; ") + notice;
}

}  // namespace

QString TOutcomeTexts::Failure(const TLineEvaluation& Evaluation) {
  switch (Evaluation.Outcome) {
    case TLineOutcome::Skipped:
    case TLineOutcome::Result:
    case TLineOutcome::Defined:
      // These outcomes carry no failure; LineReport and Preview handle the Defined message and the
      // notice themselves.
      return QString();
    case TLineOutcome::CompileError:
      // Error 0: a definition refused, worded by the evaluation.
      if (Evaluation.ErrorCode == 0) return QString::fromStdString(Evaluation.Message);
      // Any other code is worded from its number in the window's current language.
      return QString::fromStdString(CompileErrorMessage(Evaluation.ErrorCode, CurrentLanguage()));
    case TLineOutcome::Fault:
      return FaultText(Evaluation.Fault);
    case TLineOutcome::Stopped:
      return tr("已停止");
  }
  // Reached only when Outcome holds a value outside the listed cases.
  return QString();
}

QString TOutcomeTexts::LineReport(int LineNumber, const TLineEvaluation& Evaluation) {
  // A definition reports its own message, without a line number.
  if (Evaluation.Outcome == TLineOutcome::Defined) return QString::fromStdString(Evaluation.Message);
  const QString failure = WithNotice(Failure(Evaluation), Evaluation);
  // A Result line with a notice still gets a report that holds only the notice; with neither
  // failure nor notice the report is empty.
  return failure.isEmpty() ? QString() : tr("第%1行：%2").arg(LineNumber).arg(failure);
}

QString TOutcomeTexts::Preview(const TLineEvaluation& Evaluation) {
  switch (Evaluation.Outcome) {
    case TLineOutcome::Skipped:
      return QString();
    case TLineOutcome::Result:
      if (!Evaluation.Notice.empty())
        return QStringLiteral("= ") + QString::fromStdString(Evaluation.Result) + QStringLiteral("  (") +
               QString::fromStdString(Evaluation.Notice) + QStringLiteral(")");
      return QStringLiteral("= ") + QString::fromStdString(Evaluation.Result);
    case TLineOutcome::Defined:
      return QString::fromStdString(Evaluation.Message);
    case TLineOutcome::Stopped:
      // A stopped run shows only an ellipsis, with no notice.
      return QStringLiteral("…");
    case TLineOutcome::CompileError:
      return WithNotice(Failure(Evaluation), Evaluation);
    case TLineOutcome::Fault:
      break;
  }
  // A fault's preview is the fault text alone, with no notice added.
  return Failure(Evaluation);
}

QString TOutcomeTexts::Recalculation(const std::vector<TRecalculatedLine>& Recalculated) {
  // An empty list gets its own text rather than a count of zero.
  if (Recalculated.empty()) return tr("没有可重新计算的结果");
  const auto failed = [](const TRecalculatedLine& Entry) {
    // Skipped and Stopped count as failures here, along with compile errors and faults.
    return Entry.Evaluation.Outcome != TLineOutcome::Result &&
           Entry.Evaluation.Outcome != TLineOutcome::Defined;
  };
  const auto firstFailure = std::find_if(Recalculated.begin(), Recalculated.end(), failed);
  if (firstFailure == Recalculated.end()) {
    // %n picks the plural form for the number of lines.
    QString text = tr("已重新计算%n行", nullptr, static_cast<int>(Recalculated.size()));
    const auto noticed =
        std::find_if(Recalculated.begin(), Recalculated.end(),
                     [](const TRecalculatedLine& Entry) { return !Entry.Evaluation.Notice.empty(); });
    // Only the first line with a notice is named; Line counts from 0, so it is shown plus one.
    if (noticed != Recalculated.end())
      text += QStringLiteral("; ") + LineReport(noticed->Line + 1, noticed->Evaluation);
    return text;
  }
  QString text = LineReport(firstFailure->Line + 1, firstFailure->Evaluation);
  const auto others = std::count_if(firstFailure + 1, Recalculated.end(), failed);
  if (others > 0) text += tr("（另有%n行未能计算）", nullptr, static_cast<int>(others));
  return text;
}

}  // namespace quorvel
