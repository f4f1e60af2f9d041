/*
 * Runs Enter and the two recalculations as jobs on a worker thread. Each entry point packs the
 * line text, settings and result context into a work function that captures its own copies, then
 * hands it to Start. Start holds the worksheet's input and waits briefly: a quick job is finished
 * inline, while a slow one schedules a status notice and is delivered to Complete later. Complete
 * takes run_, which says which key began the job, writes the outcome through FinishEnter or
 * FinishRecalculation, and releases the input.
 */
#include "LineEnter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTimer>

#include "MultipleUndo.h"
#include "OutcomeTexts.h"
#include "SettingKeys.h"
#include "SettingsStore.h"
#include "UiLanguage.h"
#include "UserReporter.h"
#include "WorksheetEditor.h"

namespace quorvel {
namespace {

// The line's length in UTF-8, counted only as far as the limit.
std::size_t Utf8Size(const QString& Line) {
  // More UTF-16 units than the limit already means more bytes, since each unit takes at least one
  // byte. The conversion is then skipped and the unit count returned; for example, with a limit of
  // 10, a 12-unit line returns 12 at once.
  if (static_cast<std::size_t>(Line.size()) > kMaxLineBytes) return Line.size();
  return static_cast<std::size_t>(Line.toUtf8().size());
}

std::vector<std::string> PlainLines(const QStringList& Lines) {
  std::vector<std::string> plain;
  plain.reserve(static_cast<std::size_t>(Lines.size()));
  for (const QString& line : Lines) plain.push_back(line.toStdString());
  return plain;
}

QStringList QtLines(const std::vector<std::string>& Lines) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(Lines.size()));
  for (const std::string& line : Lines) lines << QString::fromStdString(line);
  return lines;
}

}  // namespace

TLineEnter::TLineEnter(TWorksheetEditor& Sheet, TSettingsStore& Store, TUserReporter& Reporter,
                       QObject* Parent)
    : QObject(Parent),
      sheet_(Sheet),
      store_(Store),
      reporter_(Reporter),
      job_([this](std::vector<TRecalculatedLine> Evaluations) { Complete(std::move(Evaluations)); }) {}

// The job stops the evaluation under way and waits for it.
TLineEnter::~TLineEnter() = default;

void TLineEnter::Enter() {
  // Taken before any branch, so even the plain line break added after a note line can be undone.
  SaveUndoSnapshot(&sheet_);
  const int line = sheet_.CaretLine();
  const QString text = sheet_.LineText(line);
  // Only the first character tells a note or an empty line.
  if (!IsExpressionLine(text.left(1).toStdString())) {
    sheet_.InsertLineBreak();
    emit Finished(QString());
    emit Entered();
    return;
  }
  if (Utf8Size(text) > kMaxLineBytes) {
    sheet_.InsertLineBreak();
    emit Finished(tr("第%1行超过%2字节，不计算").arg(line + 1).arg(kMaxLineBytes));
    emit Entered();
    return;
  }
  auto run = std::make_unique<TRun>();
  run->Kind = TKind::Enter;
  // A cursor rather than a line number: blockNumber is read only when the job completes, so lines
  // added or removed above it meanwhile are accounted for.
  run->LineStart = QTextCursor(sheet_.document()->findBlockByNumber(line));
  // Read afresh for every line, so that a change on the settings page
  // holds from the next Enter on.
  const std::optional<TLineSettings> settings = ReadLineSettings(store_);
  // A bad precision setting does not stop the run; it goes ahead with default settings, and
  // FinishEnter then writes only a compile error.
  if (!settings) run->SettingsError = NotAnIntegerText(store_, keys::kPrecision);
  run->Settings = settings.value_or(TLineSettings{});
  auto work = [expression = text.toStdString(), settings = run->Settings,
               context = sheet_.ContextFor(line, LocaleDecimalSeparator())](TEvaluationOptions Options) {
    Options.Context = &context;
    TRecalculatedLine entry;
    entry.Line = context.Line - 1;
    entry.Expression = expression;
    entry.Evaluation = EvaluateLine(expression, settings, Options);
    return std::vector<TRecalculatedLine>{entry};
  };
  Start(std::move(run), std::move(work));
}

void TLineEnter::RecalculateAll() { Recalculate(TKind::RecalculateAll); }

void TLineEnter::RecalculateCaretLine() { Recalculate(TKind::RecalculateLine); }

void TLineEnter::Recalculate(TKind Kind) {
  const std::optional<TLineSettings> settings = ReadLineSettings(store_);
  if (!settings) {
    // Unlike Enter, a recalculation with an unreadable precision only reports the problem and
    // starts nothing.
    reporter_.Tell(sheet_.window(), NotAnIntegerText(store_, keys::kPrecision));
    return;
  }
  auto run = std::make_unique<TRun>();
  run->Kind = Kind;
  run->Lines = sheet_.Lines();
  run->Settings = *settings;
  int first = 0;
  int last = static_cast<int>(run->Lines.size()) - 1;
  if (Kind == TKind::RecalculateLine) {
    first = last = sheet_.CaretLine();
    run->LineStart = QTextCursor(sheet_.document()->findBlockByNumber(first));
  }
  auto work = [lines = PlainLines(run->Lines),
               results = sheet_.ContextFor(0, LocaleDecimalSeparator()).Results, first, last,
               whole = Kind == TKind::RecalculateLine,
               settings = *settings](const TEvaluationOptions& Options) {
    return RecalculateLines(lines, results, first, last, whole, settings, Options);
  };
  Start(std::move(run), std::move(work));
}

void TLineEnter::Start(std::unique_ptr<TRun> Run, TWork Work) {
  run_ = std::move(Run);
  // Input is held before the job starts; keys typed meanwhile wait until ReleaseInput in Complete.
  sheet_.HoldInput();
  emit Started();

  TEvaluationOptions options;
  options.DecimalSeparator = LocaleDecimalSeparator();
  // The language of the compile error line that Enter appends.
  options.Language = CurrentLanguage();
  job_.Start([work = std::move(Work), options](TRunInterrupter& Interrupter) mutable {
    options.Interrupter = &Interrupter;
    return work(options);
  });
  // The job's generation is captured so that the notice timer can tell whether this job is still
  // the one running.
  const quint64 id = job_.Generation();

  // If the job ends within quickWait_, Finish delivers the result to Complete right here, before
  // Start returns.
  if (job_.WaitFor(quickWait_)) {
    job_.Finish();
    return;
  }
  // The notice appears kNoticeDelay after the start in total. With the default 100 ms quick wait
  // the timer fires 100 ms later, 200 ms in all; a quick wait of 200 ms or more gives a zero
  // delay.
  QTimer::singleShot(kNoticeDelay - std::min(quickWait_, kNoticeDelay), this, [this, id] { ShowNotice(id); });
}

void TLineEnter::Stop() { job_.Stop(); }

void TLineEnter::Settle() {
  job_.Stop();
  job_.Finish();
}

void TLineEnter::ShowNotice(quint64 Id) {
  // An empty run_ means the job has already completed; a different generation means the timer
  // belongs to an earlier job.
  if (!run_ || job_.Generation() != Id) return;
  if (run_->Kind == TKind::RecalculateAll)
    emit Notice(tr("正在重新计算，按Esc停止"));
  else
    emit Notice(tr("正在计算第%1行，按Esc停止").arg(run_->LineStart.blockNumber() + 1));
}

// The job's delivery: once per evaluation, straight from Start or Settle or
// from the event loop, whichever comes first.
void TLineEnter::Complete(std::vector<TRecalculatedLine> Evaluations) {
  // Moved out first so Running() is already false while finishing. ReleaseInput at the end may
  // replay input that starts the next run and sets run_ again.
  const std::unique_ptr<TRun> run = std::move(run_);
  emit Notice(QString());
  if (run->Kind == TKind::Enter)
    FinishEnter(*run, Evaluations);
  else
    FinishRecalculation(*run, Evaluations);
  sheet_.ReleaseInput();
}

void TLineEnter::FinishEnter(TRun& Run, const std::vector<TRecalculatedLine>& Evaluations) {
  // Enter's work always returns exactly one entry, so front() exists.
  const TLineEvaluation& evaluation = Evaluations.front().Evaluation;
  const int line = Run.LineStart.blockNumber();
  sheet_.ClearErrorMarks();
  // A compile error needs no decimals, so it is still written when the precision setting could not
  // be read.
  if (!Run.SettingsError.isEmpty() && evaluation.Outcome != TLineOutcome::CompileError) {
    // The result cannot be formatted without the number of decimals; the
    // Enter key does nothing more.
    reporter_.Tell(sheet_.window(), Run.SettingsError);
    emit Finished(QString());
    emit Entered();
    return;
  }
  if (evaluation.Outcome == TLineOutcome::Result || evaluation.Outcome == TLineOutcome::CompileError) {
    const TWorksheetEdit edit = ApplyEvaluation(PlainLines(sheet_.Lines()), line, evaluation, Run.Settings);
    if (edit.Changed) sheet_.ReplaceLines(QtLines(edit.Lines), edit.CaretLine, edit.CaretColumn);
    if (evaluation.Outcome == TLineOutcome::Result)
      sheet_.KeepResult(line, QString::fromStdString(evaluation.Result),
                        static_cast<double>(evaluation.Value));
    if (edit.Clipboard) QGuiApplication::clipboard()->setText(QString::fromStdString(*edit.Clipboard));
    if (evaluation.ErrorOffset)
      sheet_.MarkError(line, Evaluations.front().Expression, *evaluation.ErrorOffset);
  }
  sheet_.InsertLineBreak();
  emit Finished(TOutcomeTexts::LineReport(line + 1, evaluation));
  emit Entered();
}

void TLineEnter::FinishRecalculation(TRun& Run, const std::vector<TRecalculatedLine>& Evaluations) {
  const QStringList current = sheet_.Lines();
  // A line that changed while the run went on keeps what it holds now.
  std::vector<TRecalculatedLine> unchanged;
  for (const TRecalculatedLine& entry : Evaluations) {
    // An entry is kept only when the line count is unchanged and its line still has the text it
    // had at the start. Any change in line count drops every entry, since line numbers may have
    // shifted.
    if (current.size() == Run.Lines.size() && current[entry.Line] == Run.Lines[entry.Line])
      unchanged.push_back(entry);
  }
  const QStringList written = QtLines(ApplyRecalculation(PlainLines(current), unchanged));
  if (written != current) {
    // The snapshot is taken only when something is written, giving one undo step for the whole
    // recalculation.
    SaveUndoSnapshot(&sheet_);
    const QTextCursor caret = sheet_.textCursor();
    int caretLine = caret.blockNumber();
    int caretColumn = caret.positionInBlock();
    // Ctrl+Enter puts the caret at the end of the recalculated line; recalculating all lines
    // leaves the caret where it was.
    if (Run.Kind == TKind::RecalculateLine && !unchanged.empty()) {
      caretLine = unchanged.front().Line;
      caretColumn = static_cast<int>(written[caretLine].size());
    }
    sheet_.ReplaceLines(written, caretLine, caretColumn);
  }
  sheet_.ClearErrorMarks();
  for (const TRecalculatedLine& entry : unchanged) {
    if (entry.Evaluation.ErrorOffset)
      sheet_.MarkError(entry.Line, entry.Expression, *entry.Evaluation.ErrorOffset);
    if (entry.Evaluation.Outcome == TLineOutcome::Result)
      sheet_.KeepResult(entry.Line, QString::fromStdString(entry.Evaluation.Result),
                        static_cast<double>(entry.Evaluation.Value));
  }
  if (Run.Kind == TKind::RecalculateAll)
    emit Finished(TOutcomeTexts::Recalculation(Evaluations));
  else
    emit Finished(Evaluations.empty() ? QString()
                                      : TOutcomeTexts::LineReport(Evaluations.front().Line + 1,
                                                                  Evaluations.front().Evaluation));
}

}  // namespace quorvel
