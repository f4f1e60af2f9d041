// The plot page: the worksheet's caret line as a curve over x.
//
// The line is shown in a one-line field above the plot; the field is that
// worksheet line, so editing it edits the worksheet (one undo snapshot per
// spell of editing). The page follows the worksheet's caret line and its
// edits, and the curve follows the field, each after a short pause in
// typing. The export menu writes the plot as PNG or SVG.
#pragma once

#include <QSize>
#include <QTextCursor>
#include <QWidget>
#include <chrono>

class QAction;
class QLineEdit;
class QTimer;
class QToolButton;

namespace quorvel {

class TPlotView;
class TUserReporter;
class TWorksheetEditor;

class TPlotPage : public QWidget {
  Q_OBJECT

 public:
  TPlotPage(TWorksheetEditor& Sheet, TUserReporter& Reporter, QWidget* Parent = nullptr);

  TPlotView* View() const { return view_; }
  QLineEdit* LineField() const { return field_; }
  bool Plotting() const;
  void StopPlot();

  // Ask for the size (PNG only) and a file name, then write the plot there.
  void ExportPng();
  void ExportSvg();

  static constexpr std::chrono::milliseconds kFollowPause{300};

 protected:
  void showEvent(QShowEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void Retranslate();
  void FollowSheet();
  // Plots Text as the worksheet line shown, reading that line's worksheet.
  void Plot(const QString& Text);
  void WriteToSheet(const QString& Text);
  // The file the plot is to be written to, asked for; "" when not given.
  QString AskPath(const QString& Suffix, const QString& Filter);
  void TellUnsaved(const QString& Path, const QString& Reason);

  TWorksheetEditor& sheet_;
  TUserReporter& reporter_;
  QLineEdit* field_ = nullptr;
  QToolButton* export_ = nullptr;
  QAction* exportPng_ = nullptr;
  QAction* exportSvg_ = nullptr;
  TPlotView* view_ = nullptr;
  QTimer* followSheet_ = nullptr;
  QTimer* followField_ = nullptr;
  QTextCursor line_;       // in the worksheet line shown; follows edits elsewhere
  int writesWaiting_ = 0;  // field edits not yet in the worksheet
  bool snapshotTaken_ = false;
  int exportChoice_ = 0;  // the size chosen for the last PNG
  QSize exportCustom_;    // its pixels, when chosen by width and height
};

}  // namespace quorvel
