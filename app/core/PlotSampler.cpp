#include "PlotSampler.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "LineText.h"
#include "quorvel/GuardedRun.h"
#include "quorvel/TCompile.h"

namespace quorvel {
namespace {

// An interval is split while the curve moves more than this across it.
constexpr double kSteepPixels = 2.0;
// Each split halves an interval: six of them reach 1/64 of a column.
constexpr int kRefinePasses = 6;

// Runs a compiled line at chosen values of its parameter x, all of them in
// one guarded region.
class TLineFunction {
 public:
  TLineFunction(TCompile& Compiler, TRunInterrupter& Interrupter)
      : compiler_(Compiler), x_(Compiler.GetParameterAddress("x")), interrupter_(Interrupter) {}

  bool UsesX() const { return x_ != nullptr; }

  // The points at Xs, in their order, up to where a stop came; false when
  // one did. A line without x is run once and its value repeated.
  bool At(const std::vector<double>& Xs, std::vector<TPlotPoint>& Points) {
    Points.clear();
    Points.reserve(Xs.size());
    if (Xs.empty()) return true;
    if (x_ == nullptr) {
      const TGuardedResult run = GuardedRun(compiler_, &interrupter_);
      if (run.Fault == TRunFault::Stopped) return false;
      for (double x : Xs) Points.push_back(Point(x, run.Value, run.Fault));
      return true;
    }
    // In pieces, so that the values' buffer stays small whatever the count.
    for (std::size_t first = 0; first < Xs.size(); first += kPiece) {
      const std::size_t count = std::min(kPiece, Xs.size() - first);
      GuardedRunEach(compiler_, x_, Xs.data() + first, count, values_.data(), faults_.data(), &interrupter_);
      for (std::size_t i = 0; i < count; ++i) {
        if (faults_[i] == TRunFault::Stopped) return false;
        Points.push_back(Point(Xs[first + i], values_[i], faults_[i]));
      }
    }
    return true;
  }

 private:
  const TCompile& compiler_;
  PTCmxFloat x_;
  TRunInterrupter& interrupter_;
  static constexpr std::size_t kPiece = 256;
  std::array<long double, kPiece> values_;
  std::array<TRunFault, kPiece> faults_;

  static TPlotPoint Point(double X, long double Value, TRunFault Fault) {
    TPlotPoint point;
    point.X = X;
    point.Y = static_cast<double>(Value);
    point.Defined = Fault == TRunFault::None && std::isfinite(point.Y);
    return point;
  }
};

// One sample per column, left to right, and one at x = 0 where the range
// holds it, since so many lines have a pole or a gap exactly there. False
// when stopped (Points then hold the samples done).
bool SampleColumns(TLineFunction& Function, const TPlotRequest& Request, std::vector<TPlotPoint>& Points) {
  const int count = std::max(Request.Columns, 2);
  const double width = Request.XMax - Request.XMin;
  std::vector<double> xs;
  xs.reserve(static_cast<std::size_t>(count) + 1);
  bool zeroAhead = Request.XMin < 0 && Request.XMax > 0;
  for (int i = 0; i < count; ++i) {
    const double x = i == count - 1 ? Request.XMax : Request.XMin + width * i / (count - 1);
    if (zeroAhead && x >= 0) {
      zeroAhead = false;
      if (x > 0) xs.push_back(0.0);
    }
    xs.push_back(x);
  }
  return Function.At(xs, Points);
}

bool Steep(const TPlotPoint& A, const TPlotPoint& B, const TYRange& Y, double PixelsPerUnit) {
  if (A.Defined != B.Defined) return true;  // the edge of a gap
  if (!A.Defined) return false;
  if ((A.Y > Y.Max && B.Y > Y.Max) || (A.Y < Y.Min && B.Y < Y.Min)) return false;  // out of sight
  return std::fabs(A.Y - B.Y) * PixelsPerUnit > kSteepPixels;
}

// Splits the steep intervals in passes, as long as a whole pass fits into
// the extra samples left, so that every part of the curve is refined alike.
// False when stopped; Points then hold the last whole pass.
bool Refine(TLineFunction& Function, const TPlotRequest& Request, const TYRange& Y,
            std::vector<TPlotPoint>& Points) {
  const double pixelsPerUnit = Request.Rows / (Y.Max - Y.Min);
  long long left = static_cast<long long>(Request.ExtraPerColumn) * std::max(Request.Columns, 2);
  std::vector<TPlotPoint> added;
  for (int pass = 0; pass < kRefinePasses; ++pass) {
    std::vector<bool> split(Points.size(), false);
    long long count = 0;
    for (std::size_t i = 0; i + 1 < Points.size(); ++i) {
      const double middle = Points[i].X + (Points[i + 1].X - Points[i].X) / 2;
      split[i] = middle > Points[i].X && middle < Points[i + 1].X &&
                 Steep(Points[i], Points[i + 1], Y, pixelsPerUnit);
      count += split[i];
    }
    if (count == 0 || count > left) return true;
    std::vector<double> middles;
    middles.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i + 1 < Points.size(); ++i)
      if (split[i]) middles.push_back(Points[i].X + (Points[i + 1].X - Points[i].X) / 2);
    if (!Function.At(middles, added)) return false;
    std::vector<TPlotPoint> refined;
    refined.reserve(Points.size() + added.size());
    for (std::size_t i = 0, next = 0; i < Points.size(); ++i) {
      refined.push_back(Points[i]);
      if (split[i]) refined.push_back(added[next++]);
    }
    Points = std::move(refined);
    left -= count;
  }
  return true;
}

}  // namespace

TYRange FitYRange(const std::vector<TPlotPoint>& Points) {
  std::vector<double> values;
  values.reserve(Points.size());
  for (const TPlotPoint& point : Points)
    if (point.Defined) values.push_back(point.Y);
  if (values.empty()) return {};
  // Four order statistics of the values: the least, the greatest and two
  // quantiles, each found in linear time.
  const auto quantile = [&values](double Q) {
    const auto at = values.begin() + std::lround(Q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
  };
  const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
  const double lowest = *least, highest = *greatest;
  const double bulkLow = quantile(0.05), bulkHigh = quantile(0.95);
  const double bulk = bulkHigh - bulkLow;
  const double low = std::max(lowest, bulkLow - 2 * bulk);
  const double high = std::min(highest, bulkHigh + 2 * bulk);
  if (!(high - low > std::max(std::fabs(low), std::fabs(high)) * 1e-12)) {
    const double around = std::max(1.0, std::fabs(low) / 2);
    return {low - around, high + around};
  }
  // Written so that it cannot overflow where low and high are both huge.
  const double margin = high * 0.05 - low * 0.05;
  return {low - margin, high + margin};
}

TPlotSamples SamplePlot(const std::string& Line, const TPlotRequest& Request, TRunInterrupter& Interrupter) {
  TPlotSamples samples;
  samples.Y = Request.Y;
  if (!IsExpressionLine(Line)) return samples;
  // Stopped before it starts, the sampling still compiles the line, to tell
  // its outcome; a stop while it compiles ends it unfinished.
  const bool stoppedBefore = Interrupter.StopRequested();
  const TCompiledLine compiled(Line, Request.Context.get(), stoppedBefore ? nullptr : &Interrupter);
  TCompile& c = compiled.Compiler();
  if (!stoppedBefore && Interrupter.StopRequested() && c.GetErrorCode() > 0) {
    samples.Outcome = TPlotOutcome::Curve;
    samples.Complete = false;
    return samples;
  }
  if (const int code = c.GetErrorCode(); code > 0) {
    samples.Outcome = TPlotOutcome::CompileError;
    samples.ErrorCode = code;
    return samples;
  }
  if (UsesRandomFunction(Line)) {
    samples.Outcome = TPlotOutcome::Random;
    return samples;
  }

  samples.Outcome = TPlotOutcome::Curve;
  const TStopTimer budget(Interrupter, Request.Budget);
  TLineFunction function(c, Interrupter);
  samples.UsesX = function.UsesX();
  samples.Complete = SampleColumns(function, Request, samples.Points);
  if (Request.FitY) samples.Y = FitYRange(samples.Points);
  if (samples.Complete && samples.UsesX && Request.ExtraPerColumn > 0 && samples.Y.Max > samples.Y.Min)
    samples.Complete = Refine(function, Request, samples.Y, samples.Points);
  samples.BudgetSpent = !samples.Complete && budget.Fired();
  return samples;
}

}  // namespace quorvel
