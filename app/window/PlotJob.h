// Sampling for the plot on a worker thread, one sampling at a time.
//
// A new request stops the sampling under way and drops its samples; the
// newest request is the one that is delivered. A stop from outside (Esc)
// keeps what was sampled and delivers it; a request still waiting for its
// turn is then delivered with nothing sampled.
#pragma once

#include <QObject>
#include <QString>
#include <utility>

#include "PlotSampler.h"
#include "StoppableJob.h"

namespace quorvel {

class TPlotJob : public QObject {
  Q_OBJECT

 public:
  explicit TPlotJob(QObject* Parent = nullptr);

  void Start(const QString& Line, const TPlotRequest& Request);
  void Stop();
  // True from Start until Finished is emitted.
  bool Running() const { return job_.Busy(); }

 signals:
  void Finished(const quorvel::TPlotSamples& Samples, const quorvel::TPlotRequest& Request);

 private:
  TStoppableJob<std::pair<TPlotSamples, TPlotRequest>> job_;
};

}  // namespace quorvel
