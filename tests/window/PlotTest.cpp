// The plot page, through the real window, widgets and sampler.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "LineEvaluation.h"
#include "PlotExportDialog.h"
#include "PlotPage.h"
#include "PlotView.h"
#include "window/WindowFixture.h"

namespace quorvel::test {
namespace {

class PlotTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Start();
    window_->resize(640, 480);
  }

  TPlotPage& Page() { return *window_->PlotPage(); }
  TPlotView& View() { return *Page().View(); }
  bool OnPlotPage() { return window_->Pages()->currentWidget() == &Page(); }
  void F5() { window_->findChild<QAction*>("PlotAction")->trigger(); }

  // The worksheet holds Text with the caret on line CaretLine; the plot
  // page is shown and its first sampling has ended.
  void PlotSheet(const QString& Text, int CaretLine = 0) {
    window_->ShowWorksheet();
    Sheet().setPlainText(Text);
    QTextCursor caret(Sheet().document()->findBlockByNumber(CaretLine));
    Sheet().setTextCursor(caret);
    F5();
    ASSERT_TRUE(OnPlotPage());
    ASSERT_TRUE(Settle());
  }
  // Plots a line whose every run is endless, within Budget.
  void PlotEndlessLine(std::chrono::milliseconds Budget) {
    View().SetBudget(Budget);
    Sheet().setPlainText(kEndless);
    F5();
    ASSERT_TRUE(View().Plotting());
  }
  static constexpr const char* kEndless = "x+FF(0,1,t,1e12,t)";
  // Waits until no sampling runs; true unless it took too long.
  bool Settle() {
    return WaitFor([&] { return !View().Plotting(); }, 10000);
  }
  const TPlotSamples& Samples() { return *View().Samples(); }

  static QPointF DataAt(const TPlotView& View, QPointF Pixel) {
    return quorvel::DataAt(View.Area(), View.Range(), Pixel);
  }
  void Wheel(QPointF At, int Delta) {
    QWheelEvent wheel(At, View().mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&View(), &wheel);
  }
};

TEST_F(PlotTest, F5PlotsTheCaretLineAndGoesBack) {
  PlotSheet("x^2\n1/x", 1);
  EXPECT_EQ(Page().LineField()->text(), "1/x");
  EXPECT_EQ(View().Line(), "1/x");
  EXPECT_EQ(View().Range().XMin, -10.0);
  EXPECT_EQ(View().Range().XMax, 10.0);
  F5();
  EXPECT_EQ(window_->Pages()->currentWidget(), window_->Worksheet());
  window_->findChild<QToolButton*>("PlotButton")->click();
  EXPECT_TRUE(OnPlotPage());
}

TEST_F(PlotTest, TheSamplesOfXSquaredOverMinusTwoToTwoAreXSquared) {
  PlotSheet("x^2");
  View().SetXRange(-2, 2);
  ASSERT_TRUE(Settle());
  const TPlotSamples& samples = Samples();
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  EXPECT_TRUE(samples.Complete);
  // At least one sample per pixel column of the plot.
  ASSERT_GE(samples.Points.size(), static_cast<std::size_t>(View().Area().width()));
  EXPECT_EQ(samples.Points.front().X, -2.0);
  EXPECT_EQ(samples.Points.back().X, 2.0);
  for (const TPlotPoint& point : samples.Points) {
    ASSERT_TRUE(point.Defined) << point.X;
    EXPECT_DOUBLE_EQ(point.Y, point.X * point.X) << point.X;
  }
  // y is fitted to the values.
  EXPECT_LT(View().Range().YMin, 0.0);
  EXPECT_GT(View().Range().YMax, 4.0);
  EXPECT_TRUE(View().Message().isEmpty());
}

TEST_F(PlotTest, ALineThatHoldsItsResultIsPlottedAsItsExpression) {
  PlotSheet("x^2=0\n");
  EXPECT_EQ(Page().LineField()->text(), "x^2=0");
  EXPECT_EQ(View().Line(), "x^2");
  ASSERT_EQ(Samples().Outcome, TPlotOutcome::Curve);
  for (const TPlotPoint& point : Samples().Points) EXPECT_DOUBLE_EQ(point.Y, point.X * point.X) << point.X;
  // A comparison that is no result of Enter stays a comparison.
  PlotSheet("x=y");
  EXPECT_EQ(View().Line(), "x=y");
}

TEST_F(PlotTest, OneOverXHasAGapAtZeroAndNoError) {
  PlotSheet("1/x");
  const TPlotSamples& samples = Samples();
  ASSERT_EQ(samples.Outcome, TPlotOutcome::Curve);
  int gaps = 0;
  for (const TPlotPoint& point : samples.Points) {
    EXPECT_EQ(point.Defined, point.X != 0.0) << point.X;
    gaps += !point.Defined;
  }
  EXPECT_EQ(gaps, 1);
  EXPECT_TRUE(View().Message().isEmpty());
  EXPECT_TRUE(reporter_.Messages.isEmpty());
  EXPECT_EQ(Sheet().toPlainText(), "1/x");
}

TEST_F(PlotTest, TheWheelZoomsAroundThePointerAndDraggingPans) {
  PlotSheet("sin(x)*x");
  const QPointF pointer = View().Area().center() + QPointF(40, -30);
  const TPlotRange before = View().Range();
  const QPointF under = DataAt(View(), pointer);

  Wheel(pointer, 120);  // one notch in
  TPlotRange after = View().Range();
  EXPECT_NEAR(after.XMax - after.XMin, 0.8 * (before.XMax - before.XMin), 1e-9);
  EXPECT_NEAR(after.YMax - after.YMin, 0.8 * (before.YMax - before.YMin), 1e-9);
  EXPECT_NEAR(DataAt(View(), pointer).x(), under.x(), 1e-9);
  EXPECT_NEAR(DataAt(View(), pointer).y(), under.y(), 1e-9);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Samples().Points.front().X, after.XMin);
  EXPECT_EQ(Samples().Points.back().X, after.XMax);

  Wheel(pointer, -240);  // two notches out
  EXPECT_NEAR(View().Range().XMax - View().Range().XMin, (after.XMax - after.XMin) / 0.64, 1e-9);

  // Dragging carries the point under the pointer along with it.
  const TPlotRange beforeDrag = View().Range();
  const QPoint from = View().Area().center();
  const QPoint to = from + QPoint(60, 25);
  const QPointF grabbed = DataAt(View(), from);
  QTest::mousePress(&View(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(&View(), from + QPoint(20, 5));
  QTest::mouseMove(&View(), to);
  QTest::mouseRelease(&View(), Qt::LeftButton, Qt::NoModifier, to);
  const TPlotRange dragged = View().Range();
  EXPECT_NEAR(DataAt(View(), to).x(), grabbed.x(), 1e-9);
  EXPECT_NEAR(DataAt(View(), to).y(), grabbed.y(), 1e-9);
  EXPECT_NEAR(dragged.XMax - dragged.XMin, beforeDrag.XMax - beforeDrag.XMin, 1e-9);
  EXPECT_LT(dragged.XMin, beforeDrag.XMin);  // the view moved left: the content right
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Samples().Points.front().X, dragged.XMin);

  QTest::mouseDClick(&View(), Qt::LeftButton, Qt::NoModifier, from);
  EXPECT_EQ(View().Range().XMin, -10.0);
  EXPECT_EQ(View().Range().XMax, 10.0);
}

TEST_F(PlotTest, LinesThatAreNoCurveShowWhy) {
  PlotSheet("1+(2*x");
  EXPECT_EQ(Samples().Outcome, TPlotOutcome::CompileError);
  // The message the worksheet would get for the line.
  EXPECT_EQ(View().Message().toStdString(), EvaluateLine("1+(2*x", {}).Message);

  const char* const others[] = {"rnd(x)", "", "; a note", "sqrt(-1-x*x)"};
  for (const char* line : others) {
    PlotSheet(line);
    EXPECT_FALSE(View().Message().isEmpty()) << line;
  }
  EXPECT_TRUE(reporter_.Messages.isEmpty());
}

TEST_F(PlotTest, TheFieldIsTheWorksheetLineAndThePlotFollowsIt) {
  PlotSheet("1+1\nx^2\nlast", 1);
  QTest::keyClick(Page().LineField(), Qt::Key_End);
  QTest::keyClicks(Page().LineField(), "+1");
  EXPECT_EQ(Sheet().toPlainText(), "1+1\nx^2+1\nlast");
  ASSERT_TRUE(WaitFor([&] { return View().Line() == "x^2+1"; }));
  ASSERT_TRUE(Settle());
  EXPECT_DOUBLE_EQ(Samples().Points.front().Y, 101.0);

  // Edits of the worksheet line reach the field and the plot, after a pause.
  Sheet().AppendToLine(1, "-x");
  ASSERT_TRUE(WaitFor([&] { return View().Line() == "x^2+1-x"; }));
  EXPECT_EQ(Page().LineField()->text(), "x^2+1-x");

  // The field's edits were one step of the worksheet's undo.
  F5();
  QTest::keyClick(&Sheet(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Sheet().toPlainText(), "1+1\nx^2\nlast");
}

TEST_F(PlotTest, AnEndlessIntegralIsStoppedByTheBudgetAndTheWindowStaysResponsive) {
  PlotEndlessLine(std::chrono::milliseconds(300));
  // Meanwhile the window takes input.
  QTest::keyClicks(Page().LineField(), " ");
  EXPECT_EQ(Sheet().toPlainText(), QString(kEndless) + " ");
  ASSERT_TRUE(Settle());
  EXPECT_FALSE(Samples().Complete);
  EXPECT_TRUE(Samples().BudgetSpent);
  EXPECT_EQ(terminations_, 0);
}

TEST_F(PlotTest, EscStopsARunningPlotAndNotTheProgram) {
  PlotEndlessLine(std::chrono::minutes(1));
  QTest::keyClick(Page().LineField(), Qt::Key_Escape);
  ASSERT_TRUE(WaitFor([&] { return !View().Plotting(); }, 5000));
  EXPECT_FALSE(Samples().Complete);
  EXPECT_FALSE(Samples().BudgetSpent);
  EXPECT_EQ(terminations_, 0);
  // A second Esc right after the one that stopped the plot was meant for
  // the plot too: it ends nothing.
  QTest::keyClick(Page().LineField(), Qt::Key_Escape);
  EXPECT_EQ(terminations_, 0);
}

TEST_F(PlotTest, LeavingThePageStopsItsPlotAndComingBackPlotsAgain) {
  PlotEndlessLine(std::chrono::minutes(1));
  F5();
  ASSERT_TRUE(WaitFor([&] { return !View().Plotting(); }, 5000));
  QTest::keyClick(&Sheet(), Qt::Key_Escape);
  EXPECT_EQ(terminations_, 1);  // nothing was left running to stop
  F5();
  EXPECT_TRUE(View().Plotting());
  EXPECT_EQ(View().Line(), kEndless);
  QTest::keyClick(Page().LineField(), Qt::Key_Escape);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(terminations_, 1);
}

TEST_F(PlotTest, ThePlotIsExportedAsPngAndSvg) {
  PlotSheet("sin(x)*x");
  const QString png = data_.filePath("plot.png");
  QString reason;
  ASSERT_TRUE(View().SavePng(png, &reason)) << reason.toStdString();
  QImage image;
  ASSERT_TRUE(image.load(png, "PNG"));
  EXPECT_EQ(image.size(), View().size());
  int curvePixels = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      curvePixels += pixel.blue() > 150 && pixel.red() < 100;
    }
  EXPECT_GT(curvePixels, View().Area().width());

  const QString svg = data_.filePath("plot.svg");
  ASSERT_TRUE(View().SaveSvg(svg, &reason)) << reason.toStdString();
  QSvgRenderer renderer(svg);
  ASSERT_TRUE(renderer.isValid());
  EXPECT_EQ(renderer.viewBoxF().size(), QSizeF(View().size()));

  EXPECT_FALSE(View().SavePng(data_.filePath("missing/plot.png"), &reason));
  EXPECT_FALSE(reason.isEmpty());
}

// Exports the PNG through the page's two dialogs: Choose sets the size,
// the file dialog is given Path.
QImage ExportedPng(TPlotPage& Page, const std::function<void(TPlotExportDialog&)>& Choose,
                   const QString& Path) {
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* sizes = qobject_cast<TPlotExportDialog*>(modal)) {
      Choose(*sizes);
      QMetaObject::invokeMethod(sizes, "accept");
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      // A dialog already shown keeps the name it offers against selectFile
      // of a file not there yet; the name is typed into its field instead.
      files->selectFile(Path);
      if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) name->setText(Path);
      QMetaObject::invokeMethod(files, "accept");
    }
  });
  answer.start(10);
  Page.ExportPng();
  return QImage(Path, "PNG");
}

// The mean difference of lightness of two images of one size, 0..255.
double MeanDifference(const QImage& A, const QImage& B) {
  double sum = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x)
      sum += std::abs(A.pixelColor(x, y).lightness() - B.pixelColor(x, y).lightness());
  return sum / (A.width() * A.height());
}

// Also run with QT_SCALE_FACTOR=2, where the screen has twice the density.
TEST_F(PlotTest, ThePngIsWrittenAtTheScreensDensityAndAtTheChosenSize) {
  PlotSheet("sin(x)*x");
  const qreal ratio = View().devicePixelRatioF();
  if (qgetenv("QT_SCALE_FACTOR") == "2") {
    EXPECT_EQ(ratio, 2.0);
  }
  const QSize shown = (QSizeF(View().size()) * ratio).toSize();
  EXPECT_EQ(View().ShownPixels(), shown);

  const auto choose = [](int Index, QSize Custom = {}) {
    return [=](TPlotExportDialog& Sizes) {
      Sizes.findChild<QComboBox*>("PlotExportSize")->setCurrentIndex(Index);
      if (Custom.isValid()) {
        Sizes.findChild<QSpinBox*>("PlotExportWidth")->setValue(Custom.width());
        Sizes.findChild<QSpinBox*>("PlotExportHeight")->setValue(Custom.height());
      }
    };
  };
  const QImage asShown = ExportedPng(Page(), choose(0), data_.filePath("shown.png"));
  EXPECT_EQ(asShown.size(), shown);
  const QImage twice = ExportedPng(Page(), choose(1), data_.filePath("twice.png"));
  ASSERT_EQ(twice.size(), 2 * shown);
  // The same plot, only finer: not the shown one in a corner of a larger picture.
  EXPECT_LT(MeanDifference(asShown, twice.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
            12.0);

  const QImage custom = ExportedPng(Page(), choose(2, {900, 300}), data_.filePath("custom.png"));
  EXPECT_EQ(custom.size(), QSize(900, 300));
  // The curve reaches across the whole width.
  int curveColumns = 0;
  for (int x = 0; x < custom.width(); ++x)
    for (int y = 0; y < custom.height(); ++y) {
      const QColor pixel = custom.pixelColor(x, y);
      if (pixel.blue() > 150 && pixel.red() < 100) {
        ++curveColumns;
        break;
      }
    }
  EXPECT_GT(curveColumns, custom.width() * 3 / 4);

  // The dialog offers the last size chosen.
  ExportedPng(
      Page(), [](TPlotExportDialog& Sizes) { EXPECT_EQ(Sizes.Pixels(), QSize(900, 300)); },
      data_.filePath("again.png"));
}

}  // namespace
}  // namespace quorvel::test
