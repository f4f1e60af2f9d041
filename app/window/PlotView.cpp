/*
 * Plots one worksheet line over a visible range and lets the mouse zoom, pan and reset it. Every
 * change of line, range or size goes through Replot, which turns range_ and the plot area's pixel
 * size into a TPlotRequest for the TPlotJob. The job's Finished signal brings the samples back to
 * ShowSamples, which keeps them, fits y when asked and repaints. The screen, the PNG and the SVG
 * all paint a TPlotScene built by Scene. While the view is hidden, changes only set stale_, and
 * showEvent samples afresh.
 */
#include "PlotView.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "PlotJob.h"
#include "UiLanguage.h"

namespace quorvel {
namespace {

constexpr TPlotRange kStartRange{-10.0, 10.0, -1.0, 1.0};
// One notch of the wheel shows this much of the range.
constexpr double kZoomPerNotch = 0.8;

// A range whose ends the samples and the labels can still tell apart.
bool Usable(double Min, double Max) {
  // A reversed or equal pair gives a span of 0 or less and is refused. The last test refuses spans
  // too small for the ends' size: Min 1e6 and Max 1e6+1e-7 give a span of 1e-7, below 1e6 × 1e-12
  // = 1e-6.
  const double span = Max - Min;
  return std::isfinite(Min) && std::isfinite(Max) && span > 1e-200 && span < 1e100 &&
         span > std::max(std::fabs(Min), std::fabs(Max)) * 1e-12;
}

bool WriteFile(const QString& Path, const QByteArray& Bytes, QString* Error) {
  QSaveFile file(Path);
  // QSaveFile replaces the target only on commit, so a failed open, short write or commit leaves
  // any old file as it was. errorString tells which step failed.
  if (file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size() && file.commit()) return true;
  if (Error != nullptr) *Error = file.errorString();
  return false;
}

}  // namespace

// The range starts from kStartRange with y fitted, since fitY_ starts true.
TPlotView::TPlotView(QWidget* Parent) : QWidget(Parent), range_(kStartRange) {
  setObjectName("PlotView");
  // Tracking makes moves without a button reach mouseMoveEvent, which keeps pointer_ current for
  // the hover label.
  setMouseTracking(true);
  setMinimumSize(120, 90);
  Retranslate();
  job_ = new TPlotJob(this);
  connect(job_, &TPlotJob::Finished, this, &TPlotView::ShowSamples);
  // The single-shot notice timer repaints when it fires. Scene shows the notice only once the
  // timer is no longer active.
  notice_ = new QTimer(this);
  notice_->setSingleShot(true);
  connect(notice_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TPlotView::Retranslate() { setToolTip(tr("滚轮缩放，拖动平移，双击复原")); }

// The messages are worded when painted.
void TPlotView::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::LanguageChange) {
    Retranslate();
    update();
  }
  QWidget::changeEvent(Event);
}

void TPlotView::SetLine(const QString& Line, std::shared_ptr<const TWorksheetContext> Context) {
  // Contexts count as equal by their Line and Results rather than by pointer, so an equal context
  // in a new shared_ptr does not resample. Two nulls are equal; one null is not.
  const auto sameContext = [&] {
    if (Context == nullptr || context_ == nullptr) return Context == context_;
    return Context->Line == context_->Line && Context->Results == context_->Results;
  };
  // lineSet_ lets the first call sample even when Line is empty and equals the initial line_.
  if (Line == line_ && lineSet_ && sameContext()) return;
  line_ = Line;
  context_ = std::move(Context);
  lineSet_ = true;
  Replot();
}

void TPlotView::ResetRange() {
  range_ = kStartRange;
  fitY_ = true;
  Replot();
}

void TPlotView::SetXRange(double Min, double Max) {
  if (!Usable(Min, Max)) return;
  range_.XMin = Min;
  range_.XMax = Max;
  fitY_ = true;
  Replot();
}

// A range of the given spans that puts Data under Pixel. The area's left
// edge moves with the width of the y labels, so y is settled first and x
// placed in the area that y gives.
void TPlotView::ShowAround(QPointF Data, QPointF Pixel, double XSpan, double YSpan) {
  TPlotRange range = range_;
  const QRect area = Area();
  // Pixel rows grow downward, so YMax is found from the distance below the area's top. With top
  // 10, height 200, Pixel.y 110, Data.y 0 and YSpan 2: YMax = 0 + 100/200 × 2 = 1 and YMin = −1.
  range.YMax = Data.y() + (Pixel.y() - area.top()) / area.height() * YSpan;
  range.YMin = range.YMax - YSpan;
  // The area is measured again for the new y range because the width of the y labels moves its
  // left edge.
  const QRect settled = PlotArea(rect(), range, fontMetrics());
  range.XMin = Data.x() - (Pixel.x() - settled.left()) / settled.width() * XSpan;
  range.XMax = range.XMin + XSpan;
  // A zoom or pan that would give an unusable range leaves the view as it was.
  if (!Usable(range.XMin, range.XMax) || !Usable(range.YMin, range.YMax)) return;
  range_ = range;
  // Once the user zooms or pans, later samples no longer refit y.
  fitY_ = false;
  Replot();
}

void TPlotView::ZoomAt(QPointF Pixel, double Factor) {
  // Factor is applied to both spans around the point under Pixel, so that point stays under Pixel.
  ShowAround(DataAt(Area(), range_, Pixel), Pixel, (range_.XMax - range_.XMin) * Factor,
             (range_.YMax - range_.YMin) * Factor);
}

void TPlotView::Drag(QPointF From, QPointF To) {
  // The spans are kept, and the data point under From is placed under To.
  ShowAround(DataAt(Area(), range_, From), To, range_.XMax - range_.XMin, range_.YMax - range_.YMin);
}

QRect TPlotView::Area() const { return PlotArea(rect(), range_, fontMetrics()); }

bool TPlotView::Plotting() const { return job_->Running(); }

void TPlotView::StopPlot() { job_->Stop(); }

QString TPlotView::Message() const {
  if (!samples_) return {};
  switch (samples_->Outcome) {
    case TPlotOutcome::NoExpression:
      return tr("光标所在行没有表达式");
    case TPlotOutcome::CompileError:
      return QString::fromStdString(CompileErrorMessage(samples_->ErrorCode, CurrentLanguage()));
    case TPlotOutcome::Random:
      return tr("含随机函数的行不绘图");
    case TPlotOutcome::Curve:
      break;
  }
  // Only a finished sampling with no defined point says there is nothing to compute. A stopped or
  // partial one shows no message.
  const bool anyDefined = std::any_of(samples_->Points.begin(), samples_->Points.end(),
                                      [](const TPlotPoint& Point) { return Point.Defined; });
  if (samples_->Complete && !anyDefined) return tr("此范围内没有可计算的值");
  return {};
}

void TPlotView::Replot() {
  if (!lineSet_) return;
  // A hidden view defers the work: stale_ makes showEvent call Replot.
  if (!isVisible()) {
    stale_ = true;
    return;
  }
  stale_ = false;
  const QRect area = Area();
  TPlotRequest request;
  request.XMin = range_.XMin;
  request.XMax = range_.XMax;
  // There is one more column than pixels across, for example 401 for an area 400 pixels wide.
  request.Columns = area.width() + 1;
  request.Rows = area.height();
  request.FitY = fitY_;
  request.Y = {range_.YMin, range_.YMax};
  request.Budget = budget_;
  request.Context = context_;
  job_->Start(line_, request);
  // Restarting the timer means a sampling that ends within kNoticeDelay stops it in ShowSamples,
  // so the notice never appears. update keeps the old samples on screen meanwhile.
  notice_->start(kNoticeDelay);
  update();
}

void TPlotView::ShowSamples(const TPlotSamples& Samples, const TPlotRequest& Request) {
  samples_ = Samples;
  // The sampled end comes from the request, because range_ may have moved since it was sent.
  sampledXMax_ = Request.XMax;
  // Both flags must hold. A zoom made while the job ran clears fitY_, so a late result does not
  // override the y the user chose.
  if (Request.FitY && fitY_ && Samples.Outcome == TPlotOutcome::Curve &&
      Usable(Samples.Y.Min, Samples.Y.Max)) {
    range_.YMin = Samples.Y.Min;
    range_.YMax = Samples.Y.Max;
  }
  notice_->stop();
  update();
  emit Plotted();
}

TPlotScene TPlotView::Scene(bool WithPointer) const {
  TPlotScene scene;
  scene.Colours = TPlotColours::From(palette());
  scene.Range = range_;
  scene.Samples = samples_ ? &*samples_ : nullptr;
  scene.SampledXMax = sampledXMax_;
  scene.Message = Message();
  if (WithPointer) {
    if (Plotting() && !notice_->isActive()) scene.Notice = tr("正在绘图，按Esc停止");
    // No hover label is drawn during a drag.
    if (!dragFrom_) scene.Hover = pointer_;
  }
  return scene;
}

QSize TPlotView::ShownPixels() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

bool TPlotView::SavePng(const QString& Path, QString* Error, QSize Pixels) const {
  if (Pixels.isEmpty()) Pixels = ShownPixels();
  // Drawn in a layout of the view's own proportions' scale, so that the
  // labels keep their size next to the curve.
  const qreal ratio = std::max(0.25, std::min(qreal(Pixels.width()) / std::max(width(), 1),
                                              qreal(Pixels.height()) / std::max(height(), 1)));
  QImage image(Pixels, QImage::Format_RGB32);
  // QImage is null when its memory cannot be allocated.
  if (image.isNull()) {
    if (Error != nullptr)
      *Error = tr("%1×%2像素的图像所需的内存不足").arg(Pixels.width()).arg(Pixels.height());
    return false;
  }
  image.setDevicePixelRatio(ratio);
  QPainter painter(&image);
  painter.setFont(font());
  PaintPlot(painter, QRect(QPoint(), (QSizeF(Pixels) / ratio).toSize()), Scene(false));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The PNG is encoded in memory, so the file itself is written in one step by WriteFile.
  image.save(&buffer, "PNG");
  return WriteFile(Path, bytes, Error);
}

bool TPlotView::SaveSvg(const QString& Path, QString* Error) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(size());
  // The view box is the view's own rectangle, so the SVG has the layout seen on screen.
  generator.setViewBox(rect());
  generator.setResolution(logicalDpiX());
  generator.setTitle(line_);
  QPainter painter(&generator);
  painter.setFont(font());
  PaintPlot(painter, rect(), Scene(false));
  painter.end();
  return WriteFile(Path, bytes, Error);
}

void TPlotView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPlot(painter, rect(), Scene(true));
}

void TPlotView::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // A new size changes the area's pixel counts, and with them the request's Columns and Rows.
  Replot();
}

void TPlotView::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (stale_) Replot();
}

// A plot nobody sees is not worth its time (nor should it take Esc from
// the page that is shown); it is done afresh when shown again.
void TPlotView::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  if (!Plotting()) return;
  job_->Stop();
  stale_ = true;
}

void TPlotView::wheelEvent(QWheelEvent* Event) {
  // One notch is 120 units of angleDelta. Finer wheels give fractions of a notch, and
  // horizontal-only scrolling gives 0 and no zoom. Forward 120 gives 0.8 (zoom in); back 120 gives
  // 1.25.
  const double notches = Event->angleDelta().y() / 120.0;
  if (notches != 0) ZoomAt(Event->position(), std::pow(kZoomPerNotch, notches));
  Event->accept();
}

void TPlotView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  dragFrom_ = Event->position();
  setCursor(Qt::ClosedHandCursor);
}

void TPlotView::mouseMoveEvent(QMouseEvent* Event) {
  pointer_ = Event->position();
  // The button state is checked too, so a release that never reached this widget ends the pan.
  if (dragFrom_ && (Event->buttons() & Qt::LeftButton)) {
    Drag(*dragFrom_, Event->position());
    // Moving dragFrom_ to the new position makes each move pan only by its own step.
    dragFrom_ = Event->position();
  }
  update();
}

void TPlotView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  dragFrom_.reset();
  unsetCursor();
  update();
}

void TPlotView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) ResetRange();
}

void TPlotView::leaveEvent(QEvent* Event) {
  QWidget::leaveEvent(Event);
  // Without a pointer, no hover label is painted.
  pointer_.reset();
  update();
}

}  // namespace quorvel
