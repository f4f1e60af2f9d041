// The size of an exported PNG: as the screen shows the plot (the view's
// size at the screen's pixel density), twice that, or a width and height in
// pixels. The dialog asks; the file dialog that follows asks where.
#pragma once

#include <QDialog>
#include <QSize>

class QComboBox;
class QLabel;
class QSpinBox;

namespace quorvel {

class TPlotExportDialog : public QDialog {
  Q_OBJECT

 public:
  enum TChoice { AsShown, Double, Custom };

  // Shown: the plot's size on screen in device pixels.
  explicit TPlotExportDialog(QSize Shown, QWidget* Parent = nullptr);

  void Choose(TChoice Choice, QSize CustomPixels = {});
  TChoice Choice() const;
  // The PNG's size in pixels.
  QSize Pixels() const;

  static constexpr int kLargestSide = 8000;

 private:
  QSize shown_;
  QComboBox* choice_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
};

}  // namespace quorvel
