// Work done on a worker thread, one piece at a time, that the window can
// stop: Enter and recalculation, the live preview, the plot's sampling.
//
// The work gets its own run interrupter, which Stop and Drop set (a compile
// polls it, GuardedRun answers it at once). Its result comes back on the
// thread that owns the job, through the delivery given to the constructor,
// when that thread's event loop runs again, or at once through Finish. Each
// piece of work is numbered: word of one that has been delivered already,
// or replaced, is ignored when it comes late.
//
// One piece runs at a time. Start while one runs stops it and drops its
// result; the new work waits for it to end and starts then (a later Start
// takes the place of work still waiting), so that two never run together.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include "quorvel/GuardedRun.h"

namespace quorvel {

template <class TResult>
class TStoppableJob {
 public:
  using TWork = std::function<TResult(TRunInterrupter&)>;
  using TDelivery = std::function<void(TResult)>;

  explicit TStoppableJob(TDelivery Deliver) : deliver_(std::move(Deliver)) {}
  // Stops the work under way and waits for it to end; nothing is delivered.
  ~TStoppableJob() {
    waiting_.reset();
    if (run_) {
      run_->Interrupter.Stop();
      run_->Result.wait();
    }
  }
  TStoppableJob(const TStoppableJob&) = delete;
  TStoppableJob& operator=(const TStoppableJob&) = delete;

  void Start(TWork Work) {
    if (run_) {
      waiting_ = TWaiting{std::move(Work), false};
      run_->Interrupter.Stop();
      return;
    }
    Launch(std::move(Work), false);
  }

  // Stops the work under way; what it made is still delivered. Work still
  // waiting starts stopped: it finds its interrupter set.
  void Stop() {
    if (waiting_) waiting_->Stopped = true;
    if (run_) run_->Interrupter.Stop();
  }

  // Stops the work under way and drops its result and the work waiting:
  // nothing is delivered until the next Start.
  void Drop() {
    waiting_.reset();
    if (run_) {
      run_->Dropped = true;
      run_->Interrupter.Stop();
    }
  }

  // From Start until the last result is delivered or dropped; a dropped
  // piece keeps the job busy until it has ended.
  bool Busy() const { return run_ != nullptr; }
  // The number of the piece under way (0 before the first).
  quint64 Generation() const { return generation_; }

  // Waits at most Wait for the work under way; true when it has ended.
  bool WaitFor(std::chrono::milliseconds Wait) const {
    return run_ && run_->Result.wait_for(Wait) == std::future_status::ready;
  }
  // Waits for the work under way to end and delivers its result here and
  // now (or starts the work waiting, as its late word would).
  void Finish() {
    if (!run_) return;
    run_->Result.wait();
    Complete(run_->Id);
  }

 private:
  struct TRun {
    quint64 Id = 0;
    bool Dropped = false;
    TRunInterrupter Interrupter;
    std::future<TResult> Result;
  };
  struct TWaiting {
    TWork Work;
    bool Stopped = false;
  };

  void Launch(TWork Work, bool Stopped) {
    run_ = std::make_unique<TRun>();
    run_->Id = ++generation_;
    if (Stopped) run_->Interrupter.Stop();
    TRunInterrupter* interrupter = &run_->Interrupter;
    run_->Result = std::async(std::launch::async, [this, id = run_->Id, interrupter, work = std::move(Work)] {
      TResult result = work(*interrupter);
      // receiver_ lives on the owner's thread; the destructor waits for
      // this before receiver_ goes, and its posted events go with it.
      QMetaObject::invokeMethod(
          &receiver_, [this, id] { Complete(id); }, Qt::QueuedConnection);
      return result;
    });
  }

  // Runs once per piece: from Finish or from the worker's queued word,
  // whichever comes first.
  void Complete(quint64 Id) {
    if (!run_ || run_->Id != Id) return;
    const std::unique_ptr<TRun> run = std::move(run_);
    TResult result = run->Result.get();
    if (waiting_) {
      TWaiting next = std::move(*waiting_);
      waiting_.reset();
      Launch(std::move(next.Work), next.Stopped);
      return;
    }
    if (!run->Dropped) deliver_(std::move(result));
  }

  TDelivery deliver_;
  QObject receiver_;
  std::unique_ptr<TRun> run_;
  std::optional<TWaiting> waiting_;
  quint64 generation_ = 0;
};

}  // namespace quorvel
