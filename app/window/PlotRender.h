// Drawing of the plot: axes with their tick labels, the curve with its
// gaps, a message in place of the curve, and the marks for a plot that is
// running or was stopped. The same drawing serves the screen and the
// exported PNG and SVG files.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <optional>

#include "PlotSampler.h"

class QFontMetrics;
class QPainter;
class QPalette;

namespace quorvel {

struct TPlotRange {
  double XMin = -10.0;
  double XMax = 10.0;
  double YMin = -1.0;
  double YMax = 1.0;
};

// The plot's colours; the default ones are for a light background.
struct TPlotColours {
  QColor Background = Qt::white;
  QColor Grid{230, 230, 230};
  QColor Axis{128, 128, 128};
  QColor Label{64, 64, 64};
  QColor Curve{31, 95, 191};
  QColor Error{160, 16, 16};
  QColor Note{96, 96, 96};

  // Colours taken from Palette's base and text: a dark palette gives a dark
  // plot, its curve and error colours lightened to stand out on it.
  static TPlotColours From(const QPalette& Palette);
};

struct TPlotScene {
  TPlotColours Colours;
  TPlotRange Range;
  const TPlotSamples* Samples = nullptr;  // none yet: axes only
  double SampledXMax = 0.0;               // where the samples' request ended
  QString Message;                        // shown instead of a curve
  QString Notice;                         // over the curve, top left (a sampling under way)
  std::optional<QPointF> Hover;           // the pointer, in widget pixels
};

// The rectangle inside Bounds that the curve is drawn in; the axes' labels
// take the rest.
QRect PlotArea(const QRect& Bounds, const TPlotRange& Range, const QFontMetrics& Metrics);

// The data point under a pixel of Area, and the other way round.
QPointF DataAt(const QRect& Area, const TPlotRange& Range, QPointF Pixel);
QPointF PixelOf(const QRect& Area, const TPlotRange& Range, QPointF Data);

void PaintPlot(QPainter& Painter, const QRect& Bounds, const TPlotScene& Scene);

// The number form of the worksheet, for labels: Value rounded to Digits
// significant digits first (0 keeps all 15).
QString PlotNumber(double Value, int Digits = 0);

}  // namespace quorvel
