// Sampling for the plot on a worker thread, one sampling at a time.
//
// A new request stops the sampling under way and drops its samples; the
// newest request is the one that is delivered. A stop from outside (Esc)
// keeps what was sampled and delivers it; a request still waiting for its
// turn is then delivered with nothing sampled.
#pragma once

#include <QObject>
#include <QString>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "PlotSampler.h"
#include "quorvel/GuardedRun.h"

namespace quorvel {

class TPlotJob : public QObject {
  Q_OBJECT

 public:
  explicit TPlotJob(QObject* Parent = nullptr);
  ~TPlotJob() override;

  void Start(const QString& Line, const TPlotRequest& Request);
  void Stop();
  // True from Start until Finished is emitted.
  bool Running() const { return run_ != nullptr; }

 signals:
  void Finished(const quorvel::TPlotSamples& Samples, const quorvel::TPlotRequest& Request);

 private:
  struct TRun {
    quint64 Id = 0;
    TPlotRequest Request;
    TRunInterrupter Interrupter;
    std::future<TPlotSamples> Samples;
  };
  struct TWaiting {
    std::string Line;
    TPlotRequest Request;
    bool Stopped = false;
  };

  void Launch(std::string Line, const TPlotRequest& Request, bool Stopped);
  void Complete(quint64 Id);

  std::unique_ptr<TRun> run_;
  std::optional<TWaiting> waiting_;
  quint64 nextId_ = 1;
};

}  // namespace quorvel
