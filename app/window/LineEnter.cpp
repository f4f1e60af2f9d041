#include "LineEnter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTimer>

#include "MultipleUndo.h"
#include "SettingKeys.h"
#include "SettingsStore.h"
#include "UiLanguage.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"

namespace quorvel {
namespace {

TLineEvaluation EvaluateAside(const std::string& Line, const TLineSettings& Settings,
                              TEvaluationOptions Options) {
  try {
    return EvaluateLine(Line, Settings, Options);
  } catch (const std::bad_alloc&) {
    TLineEvaluation failed;
    failed.Outcome = TLineOutcome::Fault;
    return failed;
  }
}

// The line's length in UTF-8, counted only as far as the limit.
std::size_t Utf8Size(const QString& Line) {
  if (static_cast<std::size_t>(Line.size()) > kMaxLineBytes) return Line.size();
  return static_cast<std::size_t>(Line.toUtf8().size());
}

}  // namespace

TLineEnter::TLineEnter(TWorksheetEditor& Sheet, TSettingsStore& Store, TUserReporter& Reporter,
                       QObject* Parent)
    : QObject(Parent), sheet_(Sheet), store_(Store), reporter_(Reporter) {}

TLineEnter::~TLineEnter() {
  if (run_) {
    run_->Interrupter.Stop();
    run_->Evaluation.wait();
  }
}

void TLineEnter::Enter() {
  SaveUndoSnapshot(&sheet_);
  const int line = sheet_.CaretLine();
  const QString text = sheet_.LineText(line);
  if (text.isEmpty() || text.startsWith(QLatin1Char(';'))) {
    sheet_.InsertLineBreak();
    emit Entered();
    return;
  }
  if (Utf8Size(text) > kMaxLineBytes) {
    emit Notice(tr("第%1行超过%2字节，不计算").arg(line + 1).arg(kMaxLineBytes));
    sheet_.InsertLineBreak();
    emit Entered();
    return;
  }
  // Read afresh for every line, so that a change on the settings page
  // holds from the next Enter on.
  const std::optional<TLineSettings> settings = ReadLineSettings(store_);
  Start(line, text, settings.value_or(TLineSettings{}),
        settings ? QString() : NotAnIntegerText(store_, keys::kPrecision));
}

void TLineEnter::Start(int Line, const QString& Text, const TLineSettings& Settings,
                       const QString& SettingsError) {
  run_ = std::make_unique<TRun>();
  TRun& run = *run_;
  run.Id = nextId_++;
  run.LineStart = QTextCursor(sheet_.document()->findBlockByNumber(Line));
  run.Settings = Settings;
  run.SettingsError = SettingsError;
  sheet_.HoldInput();

  TEvaluationOptions options;
  options.DecimalSeparator = LocaleDecimalSeparator();
  options.Language = CurrentLanguage();
  options.Interrupter = &run.Interrupter;
  const quint64 id = run.Id;
  run.Evaluation =
      std::async(std::launch::async, [this, id, line = Text.toStdString(), settings = Settings, options] {
        TLineEvaluation evaluation = EvaluateAside(line, settings, options);
        QMetaObject::invokeMethod(
            this, [this, id] { Complete(id); }, Qt::QueuedConnection);
        return evaluation;
      });

  if (run.Evaluation.wait_for(quickWait_) == std::future_status::ready) {
    Complete(id);
    return;
  }
  QTimer::singleShot(kNoticeDelay - std::min(quickWait_, kNoticeDelay), this, [this, id] { ShowNotice(id); });
}

void TLineEnter::Stop() {
  if (run_) run_->Interrupter.Stop();
}

void TLineEnter::Settle() {
  if (!run_) return;
  run_->Interrupter.Stop();
  run_->Evaluation.wait();
  Complete(run_->Id);
}

void TLineEnter::ShowNotice(quint64 Id) {
  if (!run_ || run_->Id != Id) return;
  emit Notice(tr("正在计算第%1行，按Esc停止").arg(run_->LineStart.blockNumber() + 1));
}

// Runs once per evaluation: either straight from Start or from the worker's
// queued call, whichever comes first.
void TLineEnter::Complete(quint64 Id) {
  if (!run_ || run_->Id != Id) return;
  std::unique_ptr<TRun> run = std::move(run_);
  const TLineEvaluation evaluation = run->Evaluation.get();
  emit Notice(QString());
  Finish(*run, evaluation);
  emit Entered();
  sheet_.ReleaseInput();
}

QString TLineEnter::FaultNotice(int Line, TRunFault Fault) {
  QString fault;
  switch (Fault) {
    case TRunFault::InvalidOperation:
      fault = tr("无效运算");
      break;
    case TRunFault::DivisionByZero:
      fault = tr("除以零");
      break;
    case TRunFault::Overflow:
      fault = tr("溢出");
      break;
    case TRunFault::StackImbalance:
      fault = tr("浮点栈不平衡");
      break;
    case TRunFault::None:
    case TRunFault::Stopped:
      break;
  }
  return tr("第%1行计算出错：%2").arg(Line + 1).arg(fault);
}

void TLineEnter::Finish(TRun& Run, const TLineEvaluation& Evaluation) {
  if (!Run.SettingsError.isEmpty() && Evaluation.Outcome != TLineOutcome::CompileError) {
    // The result cannot be formatted without the number of decimals; the
    // Enter key does nothing more.
    reporter_.Tell(sheet_.window(), Run.SettingsError);
    return;
  }
  if (Evaluation.Outcome == TLineOutcome::Result || Evaluation.Outcome == TLineOutcome::CompileError) {
    std::vector<std::string> lines;
    for (const QString& line : sheet_.Lines()) lines.push_back(line.toStdString());
    const TWorksheetEdit edit =
        ApplyEvaluation(std::move(lines), Run.LineStart.blockNumber(), Evaluation, Run.Settings);
    if (edit.Changed) {
      QStringList written;
      for (const std::string& line : edit.Lines) written << QString::fromStdString(line);
      sheet_.ReplaceLines(written, edit.CaretLine, edit.CaretColumn);
    }
    if (edit.Clipboard) QGuiApplication::clipboard()->setText(QString::fromStdString(*edit.Clipboard));
  }
  // The line stays as it was; the pane says which fault ended it. (A stop
  // is the user's own doing, and a fault without a name is no run's.)
  if (Evaluation.Outcome == TLineOutcome::Fault && Evaluation.Fault != TRunFault::None)
    emit Notice(FaultNotice(Run.LineStart.blockNumber(), Evaluation.Fault));
  sheet_.InsertLineBreak();
}

}  // namespace quorvel
