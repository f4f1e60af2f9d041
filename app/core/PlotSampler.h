// Samples of a worksheet line as a function of x, for the plot.
//
// The line is compiled once, as Enter compiles it (TCompiledLine), and its
// routine is run at every sample with the line's parameter x set in between.
// Each run is guarded: a run that faults is a gap in the curve, never an
// error. The whole sampling is stopped by its time budget or from another
// thread; what was sampled until then is kept.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "LineEvaluation.h"

namespace quorvel {

class TRunInterrupter;

struct TPlotPoint {
  double X = 0.0;
  double Y = 0.0;
  bool Defined = false;  // false: the run faulted here (or gave no finite double)
};

struct TYRange {
  double Min = -1.0;
  double Max = 1.0;
};

struct TPlotRequest {
  double XMin = -10.0;
  double XMax = 10.0;
  // Evenly spaced samples from XMin to XMax, both ends included: one per
  // pixel column of the plot (and x = 0 where the range holds it).
  int Columns = 601;
  // The plot's height in pixels, for deciding where the curve is steep.
  int Rows = 400;
  // The y range shown; when FitY, the sampler fits one to the values.
  bool FitY = true;
  TYRange Y;
  // At most this many samples per column are added between columns where
  // the curve is steep or meets a gap; 0 samples the columns alone.
  int ExtraPerColumn = 4;
  std::chrono::milliseconds Budget{2000};
  // The worksheet the line stands in (ANS and Arr), if any.
  std::shared_ptr<const TWorksheetContext> Context;
};

enum class TPlotOutcome {
  NoExpression,  // empty line or a note
  CompileError,  // ErrorCode (CompileErrorMessage words it)
  Random,        // the line uses a random function: its values are not a curve
  Curve,         // Points
};

struct TPlotSamples {
  TPlotOutcome Outcome = TPlotOutcome::NoExpression;
  int ErrorCode = 0;
  std::vector<TPlotPoint> Points;  // ascending X
  TYRange Y;                       // the fitted range, or the one requested
  bool UsesX = false;              // false: the line is a constant
  // False when the sampling was stopped; Points then end where it stopped
  // (or lack some of the steep places' extra samples).
  bool Complete = true;
  bool BudgetSpent = false;  // stopped by the budget rather than from outside
};

// A y range for the defined points: their extent, or, where a few values
// lie far beyond the bulk of them (near a pole), one that shows the bulk;
// with a margin. A constant gets a range around it.
TYRange FitYRange(const std::vector<TPlotPoint>& Points);

// Samples Line over the request's range. Interrupter stops it from another
// thread, the compile of the line included (a sampling stopped before it
// starts still compiles, to tell the outcome); it is also stopped once the
// budget has passed. Throws std::bad_alloc only when no memory for the
// line's "Arr" block can be had.
TPlotSamples SamplePlot(const std::string& Line, const TPlotRequest& Request, TRunInterrupter& Interrupter);

}  // namespace quorvel
