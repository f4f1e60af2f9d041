// The plot of one worksheet line: y over a visible x range.
//
// The range starts at x in [-10, 10] with y fitted to the values. The mouse
// wheel zooms around the pointer, dragging pans, a double-click goes back
// to the start; once zoomed or panned, y stays where the user put it.
// Hovering shows the curve's point under the pointer. Every change of line,
// range or size samples the line afresh on a worker thread; meanwhile the
// last samples stay on screen.
#pragma once

#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "PlotRender.h"
#include "PlotSampler.h"

class QTimer;

namespace quorvel {

class TPlotJob;

class TPlotView : public QWidget {
  Q_OBJECT

 public:
  explicit TPlotView(QWidget* Parent = nullptr);

  // Samples Line, which reads Context of the worksheet (ANS, Arr), when
  // the two differ from the ones shown.
  void SetLine(const QString& Line, std::shared_ptr<const TWorksheetContext> Context = nullptr);
  QString Line() const { return line_; }

  TPlotRange Range() const { return range_; }
  // x in [-10, 10], y fitted.
  void ResetRange();
  // x in [Min, Max], y fitted.
  void SetXRange(double Min, double Max);
  // Scales both axes by Factor (below 1 zooms in) around the point under Pixel.
  void ZoomAt(QPointF Pixel, double Factor);
  // Moves what is shown so that the point under From comes under To.
  void Drag(QPointF From, QPointF To);
  // The rectangle the curve is drawn in.
  QRect Area() const;

  bool Plotting() const;
  // Stops the sampling under way; what was sampled is shown, with "…".
  void StopPlot();
  // The samples on screen (none before the first sampling ends).
  const std::optional<TPlotSamples>& Samples() const { return samples_; }
  // What is shown in place of a curve, if anything.
  QString Message() const;

  // The view's size in the pixels of the screen its window is on (twice its
  // size on a screen of twice the density).
  QSize ShownPixels() const;
  // The plot as the page shows it (without the pointer's label), Pixels in
  // size (empty: ShownPixels). A size of the view's proportions shows the
  // view's layout scaled; another keeps the text's size in proportion to
  // the smaller of the two scales. The SVG has the view's size as its
  // viewBox. False with the reason in Error when the file cannot be written.
  bool SavePng(const QString& Path, QString* Error, QSize Pixels = {}) const;
  bool SaveSvg(const QString& Path, QString* Error) const;

  void SetBudget(std::chrono::milliseconds Budget) { budget_ = Budget; }
  static constexpr std::chrono::milliseconds kBudget{2000};
  // How long a sampling runs before the view says so.
  static constexpr std::chrono::milliseconds kNoticeDelay{200};

 signals:
  // New samples are on screen.
  void Plotted();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void Retranslate();
  void Replot();
  void ShowSamples(const TPlotSamples& Samples, const TPlotRequest& Request);
  TPlotScene Scene(bool WithPointer) const;
  void ShowAround(QPointF Data, QPointF Pixel, double XSpan, double YSpan);

  TPlotJob* job_ = nullptr;
  QTimer* notice_ = nullptr;
  QString line_;
  std::shared_ptr<const TWorksheetContext> context_;
  bool lineSet_ = false;  // nothing is sampled before the first line
  TPlotRange range_;
  bool fitY_ = true;
  std::optional<TPlotSamples> samples_;
  double sampledXMax_ = 0.0;
  bool stale_ = false;  // changed while hidden
  std::chrono::milliseconds budget_{kBudget};
  std::optional<QPointF> pointer_;
  std::optional<QPointF> dragFrom_;
};

}  // namespace quorvel
