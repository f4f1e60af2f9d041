// The live preview: what Enter would make of the line being typed, once
// typing pauses, computed on a worker thread through the same evaluation as
// Enter. It writes nothing: not the worksheet, not the clipboard.
//
// No preview for an empty line, a note, a line too long to evaluate or a
// line that draws random numbers. A run that takes longer than the budget
// is stopped and previewed as "…". One run at a time: a newer request stops
// the one under way, and only the newest is shown, and only while the
// worksheet is as it was when the request was made.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <string>

#include "LineEvaluation.h"
#include "StoppableJob.h"

namespace quorvel {

class TSettingsStore;
class TWorksheetEditor;

class TLivePreview : public QObject {
  Q_OBJECT

 public:
  TLivePreview(TWorksheetEditor& Sheet, TSettingsStore& Store, QObject* Parent = nullptr);
  ~TLivePreview() override;

  static constexpr std::chrono::milliseconds kPause{150};
  static constexpr std::chrono::milliseconds kBudget{50};

  // Off, no preview is made and none is shown.
  void SetEnabled(bool On);
  // Drops the preview waiting or under way: the line was just evaluated,
  // and what became of it is being told.
  void Cancel();
  // How long typing pauses before the preview is made.
  void SetPause(std::chrono::milliseconds Pause) { pause_.setInterval(Pause); }
  // True while a preview is waiting for the pause or being computed.
  bool Pending() const { return pause_.isActive() || job_.Busy(); }

 signals:
  // The preview of the caret's line; empty when there is none to show.
  void Shown(const QString& Text);

 private:
  // What a preview was made of, and for which state of the worksheet.
  struct TRequest {
    quint64 Revision = 0;
    int CaretLine = 0;
    std::string Line;
    TLineSettings Settings;
    TWorksheetContext Context;
  };
  struct TPreview {
    quint64 Revision = 0;
    int CaretLine = 0;
    std::string Line;
    TLineEvaluation Evaluation;
  };

  void Edited();
  void Request();
  void Show(const TPreview& Preview);

  TWorksheetEditor& sheet_;
  TSettingsStore& store_;
  QTimer pause_;
  bool enabled_ = true;
  quint64 revision_ = 0;  // counts the user's edits
  TStoppableJob<TPreview> job_;
};

}  // namespace quorvel
