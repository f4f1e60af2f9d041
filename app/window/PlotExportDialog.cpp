/*
 * Offers three sizes in a combo box whose item indices are the TChoice values, plus two spin boxes
 * that are enabled only for Custom. Pixels reads the chosen size back, and Choose presets both the
 * choice and the custom width and height.
 */
#include "PlotExportDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

namespace quorvel {

TPlotExportDialog::TPlotExportDialog(QSize Shown, QWidget* Parent) : QDialog(Parent), shown_(Shown) {
  setObjectName("PlotExportDialog");
  setWindowTitle(tr("导出PNG图像"));
  choice_ = new QComboBox;
  choice_->setObjectName("PlotExportSize");
  // With a shown size of 400×300 the items read 400×300 and 800×600.
  choice_->addItem(tr("屏幕上的大小（%1×%2像素）").arg(Shown.width()).arg(Shown.height()));
  choice_->addItem(tr("两倍大小（%1×%2像素）").arg(2 * Shown.width()).arg(2 * Shown.height()));
  choice_->addItem(tr("自定义大小"));
  const auto side = [this](const QString& Name) {
    auto* box = new QSpinBox;
    box->setObjectName(Name);
    box->setRange(16, kLargestSide);
    box->setSuffix(tr(" 像素"));
    return box;
  };
  width_ = side("PlotExportWidth");
  height_ = side("PlotExportHeight");
  // The starting custom size is the shown size held within 16..kLargestSide; a width of 10000
  // starts at 8000.
  width_->setValue(std::clamp(Shown.width(), 16, kLargestSide));
  height_->setValue(std::clamp(Shown.height(), 16, kLargestSide));

  auto* custom = new QHBoxLayout;
  custom->addWidget(width_);
  custom->addWidget(new QLabel("×"));
  custom->addWidget(height_);
  custom->addStretch(1);
  auto* buttons = new QDialogButtonBox;
  QPushButton* save = buttons->addButton(tr("保存(&S)..."), QDialogButtonBox::AcceptRole);
  save->setDefault(true);
  buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);

  auto* form = new QFormLayout(this);
  auto* sizeLabel = new QLabel(tr("大小(&Z)："));
  sizeLabel->setBuddy(choice_);
  form->addRow(sizeLabel, choice_);
  form->addRow(QString(), custom);
  form->addRow(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // This keeps the spin boxes enabled only while the user's choice is Custom.
  connect(choice_, &QComboBox::currentIndexChanged, this, [this](int Index) {
    width_->setEnabled(Index == Custom);
    height_->setEnabled(Index == Custom);
  });
  // Choose also sets the enabled state itself, because setting the index the combo already has (0)
  // emits no currentIndexChanged.
  Choose(AsShown);
}

void TPlotExportDialog::Choose(TChoice Choice, QSize CustomPixels) {
  // The default, invalid size leaves the spin boxes as they are; values out of range are held
  // within it by the spin boxes.
  if (CustomPixels.isValid()) {
    width_->setValue(CustomPixels.width());
    height_->setValue(CustomPixels.height());
  }
  choice_->setCurrentIndex(Choice);
  width_->setEnabled(Choice == TChoice::Custom);
  height_->setEnabled(Choice == TChoice::Custom);
}

TPlotExportDialog::TChoice TPlotExportDialog::Choice() const {
  // The cast relies on the items having been added in TChoice order.
  return static_cast<TChoice>(choice_->currentIndex());
}

QSize TPlotExportDialog::Pixels() const {
  switch (Choice()) {
    case AsShown:
      return shown_;
    case Double:
      return 2 * shown_;
    case Custom:
      break;
  }
  // Custom reads the spin boxes' values, which always lie within 16..kLargestSide.
  return {width_->value(), height_->value()};
}

}  // namespace quorvel
