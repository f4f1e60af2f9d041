#include "LivePreview.h"

#include "OutcomeTexts.h"
#include "SettingsStore.h"
#include "WorksheetEditor.h"

namespace quorvel {

TLivePreview::TLivePreview(TWorksheetEditor& Sheet, TSettingsStore& Store, QObject* Parent)
    : QObject(Parent), sheet_(Sheet), store_(Store) {
  pause_.setSingleShot(true);
  pause_.setInterval(kPause);
  connect(&pause_, &QTimer::timeout, this, &TLivePreview::Request);
  connect(&sheet_, &TWorksheetEditor::UserEdited, this, &TLivePreview::Edited);
}

TLivePreview::~TLivePreview() {
  waiting_.reset();
  if (run_) {
    run_->Interrupter.Stop();
    run_->Evaluation.wait();
  }
}

void TLivePreview::SetEnabled(bool On) {
  enabled_ = On;
  if (On) return;
  pause_.stop();
  waiting_.reset();
  if (run_) run_->Interrupter.Stop();
  emit Shown(QString());
}

void TLivePreview::Cancel() {
  ++revision_;
  pause_.stop();
  waiting_.reset();
  if (run_) run_->Interrupter.Stop();
}

void TLivePreview::Edited() {
  ++revision_;
  if (!enabled_) return;
  // Whatever it computes no longer holds.
  if (run_) run_->Interrupter.Stop();
  waiting_.reset();
  pause_.start();
}

void TLivePreview::Request() {
  const int line = sheet_.CaretLine();
  const QString text = sheet_.LineText(line);
  // Characters take one to three UTF-8 bytes each: a line of more
  // characters than the limit has more bytes too.
  std::string plain =
      static_cast<std::size_t>(text.size()) > kMaxLineBytes ? std::string() : text.toStdString();
  const std::optional<TLineSettings> settings = ReadLineSettings(store_);
  if (!IsExpressionLine(plain) || plain.size() > kMaxLineBytes || UsesRandomFunction(plain) || !settings) {
    emit Shown(QString());
    return;
  }
  TRequest request;
  request.Revision = revision_;
  request.CaretLine = line;
  request.Line = std::move(plain);
  request.Settings = *settings;
  request.Context = sheet_.ContextFor(line, LocaleDecimalSeparator());
  if (run_) {
    waiting_ = std::move(request);
    run_->Interrupter.Stop();
    return;
  }
  Launch(std::move(request));
}

void TLivePreview::Launch(TRequest Request) {
  run_ = std::make_unique<TRun>();
  run_->Id = nextId_++;
  run_->Revision = Request.Revision;
  run_->CaretLine = Request.CaretLine;
  run_->Line = Request.Line;
  TRunInterrupter* interrupter = &run_->Interrupter;
  run_->Evaluation =
      std::async(std::launch::async, [this, id = run_->Id, interrupter, request = std::move(Request)] {
        TEvaluationOptions options;
        options.DecimalSeparator = LocaleDecimalSeparator();
        options.Interrupter = interrupter;
        options.Context = &request.Context;
        TLineEvaluation evaluation;
        {
          const TStopTimer budget(*interrupter, kBudget);
          evaluation = EvaluateLine(request.Line, request.Settings, options);
        }
        QMetaObject::invokeMethod(
            this, [this, id] { Complete(id); }, Qt::QueuedConnection);
        return evaluation;
      });
}

void TLivePreview::Complete(quint64 Id) {
  if (!run_ || run_->Id != Id) return;
  const std::unique_ptr<TRun> run = std::move(run_);
  const TLineEvaluation evaluation = run->Evaluation.get();
  if (waiting_) {
    TRequest next = std::move(*waiting_);
    waiting_.reset();
    Launch(std::move(next));
    return;
  }
  if (!enabled_ || run->Revision != revision_ || run->CaretLine != sheet_.CaretLine()) return;
  sheet_.ClearErrorMarks();
  if (evaluation.ErrorOffset) sheet_.MarkError(run->CaretLine, run->Line, *evaluation.ErrorOffset);
  emit Shown(TOutcomeTexts::Preview(evaluation));
}

}  // namespace quorvel
