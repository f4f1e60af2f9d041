#include "PlotJob.h"

#include <new>
#include <string>

namespace quorvel {

TPlotJob::TPlotJob(QObject* Parent)
    : QObject(Parent),
      job_([this](std::pair<TPlotSamples, TPlotRequest> Done) { emit Finished(Done.first, Done.second); }) {}

void TPlotJob::Start(const QString& Line, const TPlotRequest& Request) {
  // Stopped before it starts, the sampling still compiles the line and
  // tells its outcome.
  job_.Start([line = Line.toStdString(), Request](TRunInterrupter& Interrupter) {
    TPlotSamples samples;
    try {
      samples = SamplePlot(line, Request, Interrupter);
    } catch (const std::bad_alloc&) {
      samples.Outcome = TPlotOutcome::Curve;
      samples.Complete = false;
    }
    return std::pair(std::move(samples), Request);
  });
}

void TPlotJob::Stop() { job_.Stop(); }

}  // namespace quorvel
