#include "PlotJob.h"

namespace quorvel {

TPlotJob::TPlotJob(QObject* Parent) : QObject(Parent) {}

TPlotJob::~TPlotJob() {
  waiting_.reset();
  if (run_) {
    run_->Interrupter.Stop();
    run_->Samples.wait();
  }
}

void TPlotJob::Start(const QString& Line, const TPlotRequest& Request) {
  if (run_) {
    waiting_ = TWaiting{Line.toStdString(), Request, false};
    run_->Interrupter.Stop();
    return;
  }
  Launch(Line.toStdString(), Request, false);
}

void TPlotJob::Stop() {
  if (waiting_) waiting_->Stopped = true;
  if (run_) run_->Interrupter.Stop();
}

void TPlotJob::Launch(std::string Line, const TPlotRequest& Request, bool Stopped) {
  run_ = std::make_unique<TRun>();
  run_->Id = nextId_++;
  run_->Request = Request;
  // Stopped before it starts, the sampling still compiles the line and
  // tells its outcome.
  if (Stopped) run_->Interrupter.Stop();
  TRunInterrupter* interrupter = &run_->Interrupter;
  run_->Samples =
      std::async(std::launch::async, [this, id = run_->Id, line = std::move(Line), Request, interrupter] {
        TPlotSamples samples;
        try {
          samples = SamplePlot(line, Request, *interrupter);
        } catch (const std::bad_alloc&) {
          samples.Outcome = TPlotOutcome::Curve;
          samples.Complete = false;
        }
        QMetaObject::invokeMethod(
            this, [this, id] { Complete(id); }, Qt::QueuedConnection);
        return samples;
      });
}

void TPlotJob::Complete(quint64 Id) {
  if (!run_ || run_->Id != Id) return;
  std::unique_ptr<TRun> run = std::move(run_);
  const TPlotSamples samples = run->Samples.get();
  if (waiting_) {
    TWaiting next = std::move(*waiting_);
    waiting_.reset();
    Launch(std::move(next.Line), next.Request, next.Stopped);
    return;
  }
  emit Finished(samples, run->Request);
}

}  // namespace quorvel
