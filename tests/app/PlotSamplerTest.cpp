// Sampling a worksheet line over x for the plot: values, gaps, outcomes and
// the stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "PlotSampler.h"
#include "quorvel/GuardedRun.h"

namespace {

using quorvel::SamplePlot;
using quorvel::TPlotOutcome;
using quorvel::TPlotPoint;
using quorvel::TPlotRequest;
using quorvel::TPlotSamples;
using quorvel::TRunInterrupter;

// Builds a request over XMin to XMax with Columns evenly spaced samples whose first and last fall
// exactly on the ends. ExtraPerColumn bounds the samples the sampler may add between them; with 0
// only the columns are sampled, as the jump test checks.
TPlotRequest Over(double XMin, double XMax, int Columns, int ExtraPerColumn = 4) {
  TPlotRequest request;
  request.XMin = XMin;
  request.XMax = XMax;
  request.Columns = Columns;
  request.ExtraPerColumn = ExtraPerColumn;
  return request;
}

// A fresh interrupter that nothing stops, so only the request's budget can cut a run short.
TPlotSamples Sample(const std::string& Line, const TPlotRequest& Request) {
  TRunInterrupter interrupter;
  return SamplePlot(Line, Request, interrupter);
}

// Sorted by X only; equal X values still count as ascending.
bool Ascending(const std::vector<TPlotPoint>& Points) {
  return std::is_sorted(Points.begin(), Points.end(),
                        [](const TPlotPoint& A, const TPlotPoint& B) { return A.X < B.X; });
}

TEST(PlotSampler, SquareEqualsXSquaredAtEverySample) {
  // 401 columns over [-2, 2] lie 0.01 apart. The size check is a lower bound because added samples
  // may follow.
  const TPlotSamples samples = Sample("x^2", Over(-2, 2, 401));
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  EXPECT_TRUE(samples.Complete);
  EXPECT_TRUE(samples.UsesX);
  ASSERT_GE(samples.Points.size(), 401u);
  EXPECT_EQ(samples.Points.front().X, -2.0);
  EXPECT_EQ(samples.Points.back().X, 2.0);
  EXPECT_TRUE(Ascending(samples.Points));
  for (const TPlotPoint& point : samples.Points) {
    ASSERT_TRUE(point.Defined) << point.X;
    EXPECT_DOUBLE_EQ(point.Y, point.X * point.X) << point.X;
  }
  // The fitted range holds every value, with a small margin.
  EXPECT_LT(samples.Y.Min, 0.0);
  EXPECT_GT(samples.Y.Max, 4.0);
  EXPECT_LT(samples.Y.Max, 4.5);
}

TEST(PlotSampler, FunctionsAndVariablesDefinedAboveTheLineArePlotted) {
  const std::vector<quorvel::TSheetLine> sheet = {{"k := 3", std::nullopt, false},
                                                  {"f(t) := t^2+k", std::nullopt, false},
                                                  {"f(x)*k", std::nullopt, false}};
  TPlotRequest request = Over(-2, 2, 5, 0);
  request.Context =
      std::make_shared<const quorvel::TWorksheetContext>(quorvel::BuildWorksheetContext(sheet, 2, '.'));
  const TPlotSamples samples = Sample("f(x)*k", request);
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  ASSERT_EQ(samples.Points.size(), 5u);
  // Exact equality holds because every value here is a small integer.
  for (const TPlotPoint& point : samples.Points) EXPECT_EQ(point.Y, (point.X * point.X + 3) * 3) << point.X;
}

TEST(PlotSampler, PiecewiseIfHasNoGap) {
  // Each branch is computed only where it is taken: sqrt never sees x < 0.
  const TPlotSamples samples = Sample("IF(x<0,-x,sqrt(x))", Over(-2, 2, 401));
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  EXPECT_TRUE(samples.Complete);
  ASSERT_GE(samples.Points.size(), 401u);
  for (const TPlotPoint& point : samples.Points) {
    ASSERT_TRUE(point.Defined) << point.X;
    EXPECT_DOUBLE_EQ(point.Y, point.X < 0 ? -point.X : std::sqrt(point.X)) << point.X;
  }
}

TEST(PlotSampler, OneOverXHasAGapAtZeroAndNoError) {
  // No column falls on 0: the sampler adds it.
  const TPlotSamples samples = Sample("1/x", Over(-10, 10, 600));
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  EXPECT_TRUE(samples.Complete);
  EXPECT_TRUE(Ascending(samples.Points));
  double closest = 10;
  for (const TPlotPoint& point : samples.Points) {
    if (point.X == 0.0) {
      EXPECT_FALSE(point.Defined);
      continue;
    }
    ASSERT_TRUE(point.Defined) << point.X;
    EXPECT_DOUBLE_EQ(point.Y, 1 / point.X);
    closest = std::min(closest, std::abs(point.X));
  }
  ASSERT_EQ(std::count_if(samples.Points.begin(), samples.Points.end(),
                          [](const TPlotPoint& Point) { return Point.X == 0.0; }),
            1);
  // The edges of the gap are sought between the samples (1/30 apart).
  EXPECT_LT(closest, 1.0 / 30 / 32);
  // The values near the pole do not flatten the rest of the curve.
  EXPECT_GT(samples.Y.Max, 2.0);
  EXPECT_LT(samples.Y.Max, 20.0);
  EXPECT_LT(samples.Y.Min, -2.0);
}

TEST(PlotSampler, SamplesAreAddedWhereTheCurveJumpsAndNowhereElse) {
  // Eleven columns over [-1, 1] lie 0.2 apart, so the jump falls between the columns at -0.2 and
  // 0.
  const TPlotSamples samples = Sample("IF(x<0,-1,1)", Over(-1, 1, 11));
  ASSERT_TRUE(samples.Complete);
  int between = 0;
  for (const TPlotPoint& point : samples.Points) {
    EXPECT_EQ(point.Y, point.X < 0 ? -1.0 : 1.0) << point.X;
    if (point.X > -0.15 && point.X < 0) ++between;  // no column lies there
  }
  EXPECT_GE(between, 5);
  // The size equals 11 plus the points in (-0.15, 0), so every added point lies beside the jump.
  EXPECT_EQ(samples.Points.size(), 11u + between);

  // With no extra samples allowed, the jump gets no added points.
  EXPECT_EQ(Sample("IF(x<0,-1,1)", Over(-1, 1, 11, 0)).Points.size(), 11u);
}

TEST(PlotSampler, ALineIsCompiledAsEnterCompilesIt) {
  // Without a worksheet "Arr" is bound to a block of one zero; reads outside
  // it fault.
  TPlotSamples samples = Sample("x+Arr(x)", Over(-2, 2, 5, 0));
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  for (const TPlotPoint& point : samples.Points) {
    EXPECT_EQ(point.Defined, point.X == 0) << point.X;
    if (point.Defined) {
      EXPECT_EQ(point.Y, 0);
    }
  }
  // In a worksheet whose line 1 holds 5 and line 2 no result, line 3 reads
  // them through Arr(k) and ANS.
  TPlotRequest request = Over(-2, 2, 5, 0);
  request.Context = std::make_shared<const quorvel::TWorksheetContext>(
      quorvel::TWorksheetContext{{5.0, std::nullopt, 7.0}, 3, nullptr});
  samples = Sample("x+Arr(x)", request);
  // Arr(0), Arr(1) and Arr(2) as this context gives them: the line without a result reads as 0. At
  // x = 1 the line gives 1+5 = 6. Negative x reads outside the block and stays undefined.
  const double arr[] = {0, 5, 0};
  for (const TPlotPoint& point : samples.Points) {
    EXPECT_EQ(point.Defined, point.X >= 0) << point.X;
    if (point.Defined) {
      EXPECT_EQ(point.Y, point.X + arr[static_cast<int>(point.X)]) << point.X;
    }
  }
  // ANS gives 5 here, so each of the five columns yields x+5.
  samples = Sample("x+ANS", request);
  ASSERT_EQ(samples.Points.size(), 5u);
  for (const TPlotPoint& point : samples.Points) EXPECT_EQ(point.Y, point.X + 5) << point.X;

  // A line that fails to compile yields no points. Its code matches what EvaluateLine reports for
  // the same line with default settings.
  const TPlotSamples error = Sample("1+(2", Over(-1, 1, 11));
  EXPECT_EQ(error.Outcome, TPlotOutcome::CompileError);
  EXPECT_TRUE(error.Points.empty());
  const quorvel::TLineEvaluation entered = quorvel::EvaluateLine("1+(2", {});
  EXPECT_EQ(error.ErrorCode, entered.ErrorCode);
}

TEST(PlotSampler, OutcomesOfLinesThatAreNoCurve) {
  struct TCase {
    const char* Line;
    TPlotOutcome Outcome;
  };
  // An empty line and one starting with ";" hold no expression. rnd, Rand and RANDOM count as
  // random in any case, in full-width form or with spaces before "(". Names that only contain
  // them, such as rndx or rand2, still plot.
  const TCase cases[] = {
      {"", TPlotOutcome::NoExpression},         {"; x^2", TPlotOutcome::NoExpression},
      {"rnd(x)", TPlotOutcome::Random},         {"x*Rand(1)", TPlotOutcome::Random},
      {"ｒｎｄ（x）", TPlotOutcome::Random},    {"RANDOM(2)+x", TPlotOutcome::Random},
      {"x+ 2 * rNd (3)", TPlotOutcome::Random}, {"rndx+x", TPlotOutcome::Curve},
      {"x*brand", TPlotOutcome::Curve},         {"random_x+rand2", TPlotOutcome::Curve},
      {"1e5+x", TPlotOutcome::Curve},
  };
  for (const TCase& row : cases) EXPECT_EQ(Sample(row.Line, Over(-1, 1, 5)).Outcome, row.Outcome) << row.Line;
}

TEST(PlotSampler, ALineWithoutXIsAHorizontalLine) {
  // The line has no x, so all 21 samples are 7, and the range is widened to both sides of 7.
  const TPlotSamples samples = Sample("3+4", Over(-1, 1, 21));
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  EXPECT_FALSE(samples.UsesX);
  ASSERT_EQ(samples.Points.size(), 21u);
  for (const TPlotPoint& point : samples.Points) EXPECT_EQ(point.Y, 7.0);
  EXPECT_LT(samples.Y.Min, 7.0);
  EXPECT_GT(samples.Y.Max, 7.0);
}

TEST(PlotSampler, AnEndlessIntegralIsStoppedByTheBudget) {
  // The 1e12-step integral cannot finish even the first column within 100 ms. The outcome stays
  // Curve but holds no points and is marked as budget-spent.
  TPlotRequest request = Over(-1, 1, 101);
  request.Budget = std::chrono::milliseconds(100);
  const TPlotSamples samples = Sample("x+FF(0,1,t,1e12,t)", request);
  EXPECT_EQ(samples.Outcome, TPlotOutcome::Curve);
  EXPECT_FALSE(samples.Complete);
  EXPECT_TRUE(samples.BudgetSpent);
  EXPECT_TRUE(samples.Points.empty());
}

TEST(PlotSampler, AStopFromOutsideKeepsTheColumnsDoneFromTheLeft) {
  // Each run integrates over 200,000 steps: the whole plot takes long.
  TPlotRequest request = Over(-1, 1, 2001);
  request.Budget = std::chrono::minutes(1);
  TRunInterrupter interrupter;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interrupter.Stop();
  });
  const TPlotSamples samples = SamplePlot("FF(0,1,t,200000,t*x)", request, interrupter);
  stopper.join();
  EXPECT_FALSE(samples.Complete);
  EXPECT_FALSE(samples.BudgetSpent);
  ASSERT_FALSE(samples.Points.empty());
  ASSERT_LT(samples.Points.size(), 2001u);
  EXPECT_EQ(samples.Points.front().X, -1.0);
  EXPECT_TRUE(Ascending(samples.Points));
  // The integral of t*x for t from 0 to 1 is x/2, so each kept point must match x/2.
  for (const TPlotPoint& point : samples.Points) EXPECT_NEAR(point.Y, point.X / 2, 1e-6) << point.X;
}

}  // namespace
