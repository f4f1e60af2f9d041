// The stoppable background job that Enter, the preview and the plot share:
// one piece of work at a time, results back on the owner's thread, and no
// word of replaced, dropped or finished work delivered late.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "StoppableJob.h"
#include "window/QtTestApp.h"

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

struct TDone {
  QString Name;
  bool StoppedAtStart = false;  // the interrupter was set before the work began
  bool Stopped = false;         // the work ended because it was stopped
};

// Work that runs until it is stopped (or Limit passes), then takes Linger
// more to end; Running tells whether it is under way.
TStoppableJob<TDone>::TWork Endless(const QString& Name, std::atomic<int>& Running,
                                    std::chrono::milliseconds Linger = 0ms) {
  return [Name, &Running, Linger](TRunInterrupter& Interrupter) {
    ++Running;
    TDone done{Name, Interrupter.StopRequested(), false};
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (!Interrupter.StopRequested() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
    done.Stopped = Interrupter.StopRequested();
    std::this_thread::sleep_for(Linger);
    --Running;
    return done;
  };
}

class StoppableJobTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestApp(); }

  std::vector<TDone> delivered_;
  std::atomic<int> running_{0};
  int overlaps_ = 0;  // work that began while other work was under way
  TStoppableJob<TDone> job_{[this](TDone Done) { delivered_.push_back(Done); }};

  TStoppableJob<TDone>::TWork Quick(const QString& Name) {
    return [this, Name](TRunInterrupter& Interrupter) {
      if (running_.load() != 0) ++overlaps_;
      return TDone{Name, Interrupter.StopRequested(), false};
    };
  }
};

TEST_F(StoppableJobTest, ANewStartStopsAndDropsTheWorkUnderWayAndRunsAfterIt) {
  job_.Start(Endless("first", running_));
  ASSERT_TRUE(WaitFor([&] { return running_.load() == 1; }));
  job_.Start(Quick("second"));
  job_.Start(Quick("third"));  // takes the place of the second, still waiting
  ASSERT_TRUE(WaitFor([&] { return !job_.Busy(); }));
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].Name, "third");
  EXPECT_FALSE(delivered_[0].StoppedAtStart);
  EXPECT_EQ(overlaps_, 0);
}

TEST_F(StoppableJobTest, StopDeliversWhatWasMadeAndWorkWaitingStartsStopped) {
  job_.Start(Endless("alone", running_));
  ASSERT_TRUE(WaitFor([&] { return running_.load() == 1; }));
  job_.Stop();
  ASSERT_TRUE(WaitFor([&] { return !delivered_.empty(); }));
  EXPECT_EQ(delivered_[0].Name, "alone");
  EXPECT_TRUE(delivered_[0].Stopped);

  delivered_.clear();
  job_.Start(Endless("running", running_));
  ASSERT_TRUE(WaitFor([&] { return running_.load() == 1; }));
  job_.Start(Quick("waiting"));
  job_.Stop();
  ASSERT_TRUE(WaitFor([&] { return !job_.Busy(); }));
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].Name, "waiting");
  EXPECT_TRUE(delivered_[0].StoppedAtStart);
}

TEST_F(StoppableJobTest, DropDeliversNothingAndTheJobStaysBusyUntilTheWorkEnds) {
  job_.Start(Endless("dropped", running_, 100ms));
  job_.Start(Quick("waiting"));
  job_.Drop();
  EXPECT_TRUE(job_.Busy());
  ASSERT_TRUE(WaitFor([&] { return !job_.Busy(); }));
  EXPECT_EQ(running_.load(), 0);
  WaitFor([] { return false; }, 100);
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(StoppableJobTest, FinishDeliversAtOnceAndTheWorkersLateWordIsIgnored) {
  job_.Start(Quick("quick"));
  const quint64 first = job_.Generation();
  ASSERT_TRUE(job_.WaitFor(5000ms));
  job_.Finish();
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_FALSE(job_.Busy());
  // The first work's queued word arrives while the next one runs: it is not
  // the next one's.
  job_.Start(Endless("next", running_));
  EXPECT_GT(job_.Generation(), first);
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(delivered_.size(), 1u);
  EXPECT_TRUE(job_.Busy());
  job_.Stop();
  ASSERT_TRUE(WaitFor([&] { return delivered_.size() == 2; }));
  EXPECT_EQ(delivered_[1].Name, "next");
  EXPECT_TRUE(delivered_[1].Stopped);
}

TEST_F(StoppableJobTest, AJobGoneWhileItsWorkRunsStopsItAndDeliversNothing) {
  int deliveries = 0;
  {
    TStoppableJob<TDone> job([&deliveries](TDone) { ++deliveries; });
    job.Start(Endless("orphan", running_));
    ASSERT_TRUE(WaitFor([&] { return running_.load() == 1; }));
  }
  EXPECT_EQ(running_.load(), 0);
  WaitFor([] { return false; }, 100);
  EXPECT_EQ(deliveries, 0);
}

}  // namespace
}  // namespace quorvel::test
