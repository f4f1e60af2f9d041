// Enter in the worksheet: the caret's line is evaluated and the outcome is
// written back to that line, then the Enter key's line break goes in.
//
// The evaluation runs on a worker thread, one at a time. A line that is
// done within a moment is finished at once, as if nothing ran aside; a
// longer one lets the window go on: the worksheet's input waits in its
// queue, the status pane says after a short while that Esc stops it, and
// the result goes to the line that was evaluated however the view moved.
#pragma once

#include <QObject>
#include <QTextCursor>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "LineEvaluation.h"
#include "quorvel/GuardedRun.h"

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
  bool Running() const { return run_ != nullptr; }
  // Stops the running evaluation; its line stays as it was.
  void Stop();
  // Stops the running evaluation and finishes it here and now (the input
  // that waited is replayed, which may start the next one).
  void Settle();

  // How long Enter waits for a result before going on with the run aside.
  void SetQuickWait(std::chrono::milliseconds Wait) { quickWait_ = Wait; }

  // How long before the status pane tells about a running evaluation.
  static constexpr std::chrono::milliseconds kNoticeDelay{200};

 signals:
  // Text for the status pane; empty when the evaluation is over.
  void Notice(const QString& Text);
  // The Enter key's line break went in: the outcome, if any, is written.
  void Entered();

 private:
  struct TRun {
    quint64 Id = 0;
    QTextCursor LineStart;  // follows the line through edits elsewhere
    TLineSettings Settings;
    // "precision" could not be read: only a compile error is written.
    QString SettingsError;
    TRunInterrupter Interrupter;
    std::future<TLineEvaluation> Evaluation;
  };

  void Start(int Line, const QString& Text, const TLineSettings& Settings, const QString& SettingsError);
  void Complete(quint64 Id);
  void Finish(TRun& Run, const TLineEvaluation& Evaluation);
  void ShowNotice(quint64 Id);
  // What the status pane says of a line whose run ended in Fault (not None
  // or Stopped).
  static QString FaultNotice(int Line, TRunFault Fault);

  TWorksheetEditor& sheet_;
  TSettingsStore& store_;
  TUserReporter& reporter_;
  std::unique_ptr<TRun> run_;
  quint64 nextId_ = 1;
  std::chrono::milliseconds quickWait_{100};
};

}  // namespace quorvel
