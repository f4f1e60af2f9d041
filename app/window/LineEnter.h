// The evaluations that write into the worksheet: Enter, which evaluates the
// caret's line and writes the outcome back to it before the Enter key's
// line break goes in, and the recalculation of the lines that hold a
// result (all of them, or the caret's line alone).
//
// Each runs on a worker thread, one at a time. One that is done within a
// moment is finished at once, as if nothing ran aside; a longer one lets
// the window go on: the worksheet's input waits in its queue, the status
// pane says after a short while that Esc stops it, and the outcome goes to
// the lines that were evaluated however the view moved.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTextCursor>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "LineEvaluation.h"
#include "StoppableJob.h"
#include "WorksheetResults.h"

namespace quorvel {

class TSettingsStore;
class TUserReporter;
class TWorksheetEditor;

class TLineEnter : public QObject {
  Q_OBJECT

 public:
  TLineEnter(TWorksheetEditor& Sheet, TSettingsStore& Store, TUserReporter& Reporter,
             QObject* Parent = nullptr);
  ~TLineEnter() override;

  // The worksheet's Enter key, after its key-down snapshot.
  void Enter();
  // Evaluates again, top to bottom, every line that ends in a result, and
  // writes the new results in place: one undo step for all of them. Lines
  // that fail keep their text.
  void RecalculateAll();
  // The same for the caret's line alone; a line without a result is
  // evaluated whole and gets one. The caret ends at the line's end and no
  // line break goes in.
  void RecalculateCaretLine();

  bool Running() const { return run_ != nullptr; }
  // Stops the running evaluation; its line stays as it was.
  void Stop();
  // Stops the running evaluation and finishes it here and now (the input
  // that waited is replayed, which may start the next one).
  void Settle();

  // How long an evaluation is waited for before it goes on aside.
  void SetQuickWait(std::chrono::milliseconds Wait) { quickWait_ = Wait; }

  // How long before the status pane tells about a running evaluation.
  static constexpr std::chrono::milliseconds kNoticeDelay{200};

 signals:
  // An evaluation begins; the worksheet's input waits until it is over.
  void Started();
  // Text for the status pane while an evaluation runs; empty when it is over.
  void Notice(const QString& Text);
  // An evaluation is over and its outcome written. Report names what went
  // wrong, or what a recalculation did; empty when there is nothing to say.
  void Finished(const QString& Report);
  // The Enter key's line break went in (after Finished).
  void Entered();

 private:
  enum class TKind { Enter, RecalculateAll, RecalculateLine };

  struct TRun {
    TKind Kind = TKind::Enter;
    QTextCursor LineStart;  // the line of Enter or Ctrl+Enter; follows it through edits elsewhere
    QStringList Lines;      // the worksheet when the run began
    TLineSettings Settings;
    // "precision" could not be read: only a compile error is written.
    QString SettingsError;
  };

  void Recalculate(TKind Kind);
  // Work runs on the worker with the window's evaluation options.
  using TWork = std::function<std::vector<TRecalculatedLine>(TEvaluationOptions)>;
  void Start(std::unique_ptr<TRun> Run, TWork Work);
  void Complete(std::vector<TRecalculatedLine> Evaluations);
  void FinishEnter(TRun& Run, const std::vector<TRecalculatedLine>& Evaluations);
  void FinishRecalculation(TRun& Run, const std::vector<TRecalculatedLine>& Evaluations);
  void ShowNotice(quint64 Id);

  TWorksheetEditor& sheet_;
  TSettingsStore& store_;
  TUserReporter& reporter_;
  std::unique_ptr<TRun> run_;  // what the job under way evaluates, and for which key
  std::chrono::milliseconds quickWait_{100};
  TStoppableJob<std::vector<TRecalculatedLine>> job_;
};

}  // namespace quorvel
