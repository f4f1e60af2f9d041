/*
 * Paints a plot scene into a rectangle. Layout finds the plot area and the tick sets from the
 * range and the font metrics; DrawAxes then draws the grid and the labels. After that comes either
 * the message or the sampled curve, with an ellipsis when the sampling ended short, and then the
 * notice and the hover readout. PixelOf and DataAt are the two inverse maps between data and pixel
 * coordinates; data y grows upward and pixel y downward. The colours are mixed from the palette's
 * base and text colours.
 */
#include "PlotRender.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>

#include "LineEvaluation.h"
#include "quorvel/NumberForms.h"

namespace quorvel {
namespace {

// Margins and minimum tick spacings in pixels; the left and bottom margins come from the label
// sizes.
constexpr int kTopMargin = 8;
constexpr int kRightMargin = 16;
constexpr int kLabelGap = 4;  // between a tick label and the area
constexpr double kMinXSpacing = 64;
constexpr double kMinYSpacing = 32;
// Curve points far outside the area are drawn at this distance from it:
// the visible part keeps its slope, and the painter never meets numbers
// too large for its fixed-point rasteriser.
constexpr double kFarPixels = 1e5;

// Part of the way from From to To.
QColor Mixed(const QColor& From, const QColor& To, double Part) {
  // A straight mix of each channel: Part 0 gives From and Part 1 gives To; alpha is not mixed, so
  // the result is opaque.
  return QColor::fromRgbF(static_cast<float>(From.redF() + (To.redF() - From.redF()) * Part),
                          static_cast<float>(From.greenF() + (To.greenF() - From.greenF()) * Part),
                          static_cast<float>(From.blueF() + (To.blueF() - From.blueF()) * Part));
}

// Ticks at K * Step for K from First to Last (none when First > Last).
struct TTicks {
  // The defaults have First > Last, so ticks that could not be placed draw nothing.
  double Step = 1.0;
  long long First = 1;
  long long Last = 0;
};

// The smallest step of 1, 2 or 5 times a power of ten that leaves at least
// MinSpacing pixels between two ticks.
double NiceStep(double Span, double Pixels, double MinSpacing) {
  // raw is how many data units MinSpacing pixels cover; for example, Span 10, Pixels 400 and
  // MinSpacing 64 give 1.6.
  const double raw = Span * MinSpacing / std::max(Pixels, 1.0);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double multiple : {1.0, 2.0, 5.0})
    if (multiple * power >= raw) return multiple * power;
  // raw above 5 times the power, such as 6, moves up to 10 times it.
  return 10 * power;
}

TTicks Ticks(double Min, double Max, double Pixels, double MinSpacing) {
  TTicks ticks;
  const double step = NiceStep(Max - Min, Pixels, MinSpacing);
  // A range too narrow for its distance from zero gets no labels rather
  // than labels that all read alike.
  if (!(step > 0) || !(std::fabs(Min / step) < 1e15) || !(std::fabs(Max / step) < 1e15)) return ticks;
  ticks.Step = step;
  // Only ticks inside the range: Min -3.2, Max 7.5 and step 2 give K from -1 to 3, that is -2 to
  // 6.
  ticks.First = static_cast<long long>(std::ceil(Min / step));
  ticks.Last = static_cast<long long>(std::floor(Max / step));
  return ticks;
}

int WidestLabel(const TTicks& Ticks, const QFontMetrics& Metrics) {
  int widest = 0;
  // With no ticks the loop does not run and the width is 0.
  for (long long k = Ticks.First; k <= Ticks.Last; ++k)
    widest = std::max(widest, Metrics.horizontalAdvance(PlotNumber(static_cast<double>(k) * Ticks.Step)));
  return widest;
}

struct TLayout {
  QRect Area;
  TTicks X, Y;
};

TLayout Layout(const QRect& Bounds, const TPlotRange& Range, const QFontMetrics& Metrics) {
  TLayout layout;
  // The bottom strip holds one line of x labels with a gap above and below.
  const int bottom = Metrics.height() + 2 * kLabelGap;
  const int height = std::max(1, Bounds.height() - kTopMargin - bottom);
  layout.Y = Ticks(Range.YMin, Range.YMax, height, kMinYSpacing);
  // The y ticks come first because the left margin depends on how wide their labels are; it is at
  // least 24 pixels.
  const int left = std::max(24, WidestLabel(layout.Y, Metrics) + 2 * kLabelGap);
  const int width = std::max(1, Bounds.width() - left - kRightMargin);
  layout.Area = QRect(Bounds.left() + left, Bounds.top() + kTopMargin, width, height);
  layout.X = Ticks(Range.XMin, Range.XMax, width, kMinXSpacing);
  // Labels wider than the spacing would run into each other.
  const double needed = WidestLabel(layout.X, Metrics) + 16;
  // Step / span * width is the pixel distance between x ticks: step 1, span 10 and width 500 give
  // 50; labels 40 wide need 56, so the ticks are chosen again with 56 as the minimum spacing,
  // which gives step 2.
  if (needed > layout.X.Step / (Range.XMax - Range.XMin) * width)
    layout.X = Ticks(Range.XMin, Range.XMax, width, needed);
  return layout;
}

void DrawAxes(QPainter& Painter, const TLayout& Layout, const TPlotRange& Range,
              const TPlotColours& Colours) {
  const QRect& area = Layout.Area;
  const QFontMetrics metrics = Painter.fontMetrics();
  for (long long k = Layout.X.First; k <= Layout.X.Last; ++k) {
    const double x = static_cast<double>(k) * Layout.X.Step;
    const double px = PixelOf(area, Range, {x, Range.YMin}).x();
    // The tick at K = 0 is the data axis itself, so it gets the stronger colour.
    Painter.setPen(k == 0 ? Colours.Axis : Colours.Grid);
    Painter.drawLine(QPointF(px, area.top()), QPointF(px, area.top() + area.height()));
    const QString label = PlotNumber(x);
    const double width = metrics.horizontalAdvance(label);
    // The last labels may not reach past the right edge of the page.
    const double left = std::min(px - width / 2, area.right() + kRightMargin - width);
    Painter.setPen(Colours.Label);
    Painter.drawText(QPointF(left, area.top() + area.height() + kLabelGap + metrics.ascent()), label);
  }
  for (long long k = Layout.Y.First; k <= Layout.Y.Last; ++k) {
    const double y = static_cast<double>(k) * Layout.Y.Step;
    // XMin is used only to get the pixel row; the x mapping plays no part.
    const double py = PixelOf(area, Range, {Range.XMin, y}).y();
    Painter.setPen(k == 0 ? Colours.Axis : Colours.Grid);
    Painter.drawLine(QPointF(area.left(), py), QPointF(area.left() + area.width(), py));
    const QString label = PlotNumber(y);
    Painter.setPen(Colours.Label);
    Painter.drawText(
        QPointF(area.left() - kLabelGap - metrics.horizontalAdvance(label), py + metrics.ascent() / 2.0 - 1),
        label);
  }
  Painter.setPen(Colours.Axis);
  // The half-pixel growth puts the frame just around the area's pixels.
  Painter.drawRect(QRectF(area).adjusted(-0.5, -0.5, 0.5, 0.5));
}

// Breaks the curve at gaps and where it leaves the view on one side and
// comes back on the other between two samples (a pole, not a steep part).
void DrawCurve(QPainter& Painter, const QRect& Area, const TPlotRange& Range, const TPlotSamples& Samples,
               const TPlotColours& Colours) {
  QPainterPath path;
  bool open = false;
  int previousSide = 0;
  for (const TPlotPoint& point : Samples.Points) {
    if (!point.Defined) {
      open = false;
      continue;
    }
    // Side is 1 above the view, -1 below it and 0 within it.
    const int side = point.Y > Range.YMax ? 1 : point.Y < Range.YMin ? -1 : 0;
    // A jump straight from above to below, or back, starts a new subpath, as at a pole of tan x;
    // previousSide is not reset at gaps, so this compares with the last defined sample.
    if (side != 0 && side == -previousSide) open = false;
    previousSide = side;
    QPointF pixel = PixelOf(Area, Range, {point.X, point.Y});
    pixel.setX(std::clamp(pixel.x(), Area.left() - kFarPixels, Area.right() + kFarPixels));
    pixel.setY(std::clamp(pixel.y(), Area.top() - kFarPixels, Area.bottom() + kFarPixels));
    if (open) {
      path.lineTo(pixel);
    } else {
      path.moveTo(pixel);
      open = true;
    }
  }
  Painter.save();
  // The clip keeps the parts of the curve that lie outside the area off the margins and labels.
  Painter.setClipRect(Area);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.strokePath(path, QPen(Colours.Curve, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  Painter.restore();
}

// "…" where the samples end short of the range, or in the corner when
// what is missing are the extra samples of the steep places.
void DrawUnfinished(QPainter& Painter, const QRect& Area, const TPlotRange& Range, const TPlotScene& Scene) {
  const std::vector<TPlotPoint>& points = Scene.Samples->Points;
  double left = Area.left();
  // The unsampled part runs from the last sample, or from the area's left edge when there is none,
  // to SampledXMax, but not past the area.
  if (!points.empty()) left = PixelOf(Area, Range, {points.back().X, 0}).x();
  const double right =
      std::min<double>(Area.left() + Area.width(), PixelOf(Area, Range, {Scene.SampledXMax, 0}).x());
  QFont font = Painter.font();
  font.setPointSizeF(font.pointSizeF() * 3);
  Painter.save();
  Painter.setFont(font);
  Painter.setPen(Scene.Colours.Note);
  const QString ellipsis = QString::fromUtf8("…");
  // When the missing stretch is at least 24 pixels wide, the ellipsis is centred in it; otherwise
  // it goes in the top-right corner.
  if (right - left >= 24) {
    Painter.drawText(QRectF(left, Area.top(), right - left, Area.height()), Qt::AlignCenter, ellipsis);
  } else {
    Painter.drawText(QRectF(Area).adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignTop, ellipsis);
  }
  Painter.restore();
}

void DrawNotice(QPainter& Painter, const QRect& Area, const QString& Text, const QColor& Colour, int Flags) {
  Painter.save();
  Painter.setPen(Colour);
  Painter.drawText(QRectF(Area).adjusted(8, 6, -8, -6), Flags | Qt::TextWordWrap, Text);
  Painter.restore();
}

// The curve's point nearest the pointer, with its coordinates beside it.
void DrawHover(QPainter& Painter, const QRect& Bounds, const QRect& Area, const TPlotRange& Range,
               const TPlotSamples& Samples, QPointF Pointer, const TPlotColours& Colours) {
  const std::vector<TPlotPoint>& points = Samples.Points;
  // No readout when there are no samples or the pointer is outside the area.
  if (points.empty() || !Area.contains(Pointer.toPoint())) return;
  const double x = DataAt(Area, Range, Pointer).x();
  // lower_bound relies on Points being in ascending X.
  auto next = std::lower_bound(points.begin(), points.end(), x,
                               [](const TPlotPoint& Point, double X) { return Point.X < X; });
  // This picks the nearer neighbour: with samples at 1.0 and 2.0 and the pointer at 1.3, next
  // first finds 2.0, and since 0.3 < 0.7 it steps back to 1.0.
  if (next == points.end() || (next != points.begin() && x - (next - 1)->X < next->X - x)) --next;
  // If the nearest sample is undefined there is no readout at all.
  if (!next->Defined) return;
  const QPointF dot = PixelOf(Area, Range, {next->X, next->Y});
  Painter.save();
  Painter.setRenderHint(QPainter::Antialiasing);
  // The dot is drawn only inside the area, but the label is still drawn for a point above or below
  // the view.
  if (Area.contains(dot.toPoint())) {
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Colours.Curve);
    Painter.drawEllipse(dot, 3, 3);
  }
  // Where the decimal separator is a comma, the two coordinates are set apart by a semicolon.
  const QString joint = LocaleDecimalSeparator() == ',' ? QStringLiteral("; ") : QStringLiteral(", ");
  const QString label = "(" + PlotNumber(next->X, 6) + joint + PlotNumber(next->Y, 6) + ")";
  const QFontMetrics metrics = Painter.fontMetrics();
  QRectF box(0, 0, metrics.horizontalAdvance(label) + 8, metrics.height() + 4);
  // The box sits above and right of the pointer, moves left of it past the right edge, and moves
  // below it past the top.
  box.moveBottomLeft(Pointer + QPointF(12, -8));
  if (box.right() > Bounds.right()) box.moveRight(Pointer.x() - 12);
  if (box.top() < Bounds.top()) box.moveTop(Pointer.y() + 16);
  Painter.setPen(Colours.Axis);
  QColor fill = Colours.Background;
  // A slightly translucent fill, so the plot stays faintly visible under the readout.
  fill.setAlpha(230);
  Painter.setBrush(fill);
  Painter.drawRect(box);
  Painter.setPen(Colours.Label);
  Painter.drawText(box, Qt::AlignCenter, label);
  Painter.restore();
}

}  // namespace

TPlotColours TPlotColours::From(const QPalette& Palette) {
  TPlotColours colours;
  const QColor base = Palette.color(QPalette::Base);
  const QColor text = Palette.color(QPalette::Text);
  colours.Background = base;
  colours.Grid = Mixed(base, text, 0.12);
  colours.Axis = Mixed(base, text, 0.5);
  colours.Label = Mixed(base, text, 0.8);
  colours.Note = Mixed(base, text, 0.65);
  // On dark backgrounds the curve and error colours are lighter ones; otherwise TPlotColours' own
  // values stay.
  if (base.lightnessF() < 0.5f) {
    colours.Curve = QColor(110, 170, 255);
    colours.Error = QColor(255, 120, 120);
  }
  return colours;
}

QRect PlotArea(const QRect& Bounds, const TPlotRange& Range, const QFontMetrics& Metrics) {
  // This is the same layout that painting uses, so pointer positions map onto the painted area.
  return Layout(Bounds, Range, Metrics).Area;
}

QPointF DataAt(const QRect& Area, const TPlotRange& Range, QPointF Pixel) {
  // For an area with left edge 50 and width 400 and an x range of -10..10, pixel x 250 gives -10 +
  // 200 / 400 * 20 = 0.
  return {Range.XMin + (Pixel.x() - Area.left()) / Area.width() * (Range.XMax - Range.XMin),
          Range.YMax - (Pixel.y() - Area.top()) / Area.height() * (Range.YMax - Range.YMin)};
}

QPointF PixelOf(const QRect& Area, const TPlotRange& Range, QPointF Data) {
  // For an area with top 8 and height 300 and a y range of -1..1, data y 0 lands at 8 + 0.5 * 300
  // = 158.
  return {Area.left() + (Data.x() - Range.XMin) / (Range.XMax - Range.XMin) * Area.width(),
          Area.top() + (Range.YMax - Data.y()) / (Range.YMax - Range.YMin) * Area.height()};
}

void PaintPlot(QPainter& Painter, const QRect& Bounds, const TPlotScene& Scene) {
  Painter.save();
  Painter.fillRect(Bounds, Scene.Colours.Background);
  const TLayout layout = Layout(Bounds, Scene.Range, Painter.fontMetrics());
  DrawAxes(Painter, layout, Scene.Range, Scene.Colours);
  // The error colour is used only when the line failed to compile; any other message gets the note
  // colour.
  const bool error = Scene.Samples != nullptr && Scene.Samples->Outcome == TPlotOutcome::CompileError;
  // A message takes the place of the curve; the axes are still drawn.
  if (!Scene.Message.isEmpty()) {
    DrawNotice(Painter, layout.Area, Scene.Message, error ? Scene.Colours.Error : Scene.Colours.Note,
               Qt::AlignCenter);
  } else if (Scene.Samples != nullptr && Scene.Samples->Outcome == TPlotOutcome::Curve) {
    DrawCurve(Painter, layout.Area, Scene.Range, *Scene.Samples, Scene.Colours);
    if (!Scene.Samples->Complete) DrawUnfinished(Painter, layout.Area, Scene.Range, Scene);
  }
  // The notice is drawn on top, in the area's top-left corner.
  if (!Scene.Notice.isEmpty())
    DrawNotice(Painter, layout.Area, Scene.Notice, Scene.Colours.Note, Qt::AlignLeft | Qt::AlignTop);
  // No hover readout while a message is shown.
  if (Scene.Hover && Scene.Samples != nullptr && Scene.Message.isEmpty())
    DrawHover(Painter, Bounds, layout.Area, Scene.Range, *Scene.Samples, *Scene.Hover, Scene.Colours);
  Painter.restore();
}

QString PlotNumber(double Value, int Digits) {
  if (Digits > 0 && Value != 0 && std::isfinite(Value)) {
    // The scale moves the last wanted digit to just before the point: 123.456 with Digits 4 gives
    // scale 10, so 1234.56 rounds to 1235 and comes back as 123.5.
    const double scale = std::pow(10.0, Digits - 1 - std::floor(std::log10(std::fabs(Value))));
    // The check skips rounding where pow overflows or underflows, as for values near the ends of
    // the double range.
    if (std::isfinite(scale) && scale > 0) Value = std::round(Value * scale) / scale;
  }
  // With Digits 0 or less, or a zero or non-finite value, the value is formatted as it is.
  return QString::fromStdString(FormatGeneral(Value, LocaleDecimalSeparator()));
}

}  // namespace quorvel
