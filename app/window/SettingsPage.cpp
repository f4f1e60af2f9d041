#include "SettingsPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "SettingKeys.h"
#include "SettingsStore.h"
#include "UserReporter.h"

namespace quorvel {
namespace {

QGroupBox* CreateGroup(QWidget* Page, const char* Caption, QRect Geometry) {
  auto* group = new QGroupBox(QString::fromUtf8(Caption), Page);
  group->setGeometry(Geometry);
  return group;
}

QLabel* CreateLabel(QWidget* Group, const char* Caption, QPoint Position) {
  auto* label = new QLabel(QString::fromUtf8(Caption), Group);
  label->move(Position);
  return label;
}

QSpinBox* CreateSpin(QWidget* Group, const char* Name, int Minimum, int Maximum, QRect Geometry) {
  auto* spin = new QSpinBox(Group);
  spin->setObjectName(Name);
  spin->setRange(Minimum, Maximum);
  spin->setGeometry(Geometry);
  return spin;
}

}  // namespace

TSettingsPage::TSettingsPage(TSettingsStore& Store, TUserReporter& Reporter, QWidget* Parent)
    : QWidget(Parent), store_(Store), reporter_(Reporter) {
  setObjectName("TabSheet3");
  CreatePrecisionGroup();
  CreateResultsGroup();
  CreateLookGroup();
}

void TSettingsPage::CreatePrecisionGroup() {
  QGroupBox* group = CreateGroup(this, "计算精度设置", QRect(24, 9, 208, 49));
  CreateLabel(group, "计算结果中小数点位数", QPoint(10, 22));
  precision_ = CreateSpin(group, "RzSpinEdit1", 0, 9, QRect(146, 18, 52, 22));
  connect(precision_, &QSpinBox::valueChanged, this,
          [this](int Value) { Write(keys::kPrecision, QString::number(Value)); });
}

void TSettingsPage::CreateResultsGroup() {
  QGroupBox* group = CreateGroup(this, "计算结果保存及复制设置", QRect(24, 69, 208, 66));
  saveResults_ = CreateSwitch(group, "RzCheckBox2", "保存计算结果", keys::kSave, 16);
  copyToLine_ = CreateSwitch(group, "RzCheckBox3", "复制计算结果", keys::kCopy, 31);
  copyToClip_ = CreateSwitch(group, "RzCheckBox4", "复制到剪贴板", keys::kCoop, 46);
}

void TSettingsPage::CreateLookGroup() {
  QGroupBox* group = CreateGroup(this, "计算界面设置", QRect(24, 141, 208, 46));
  stayOnTop_ = CreateSwitch(group, "RzCheckBox1", "窗口前置", keys::kTop, 20);
  connect(stayOnTop_, &QCheckBox::toggled, this, &TSettingsPage::StayOnTopChanged);
  CreateLabel(group, "字体大小", QPoint(100, 22));
  fontSize_ = CreateSpin(group, "RzSpinEdit2", 12, 20, QRect(146, 18, 52, 22));
  fontSize_->setValue(12);
  connect(fontSize_, &QSpinBox::valueChanged, this, [this](int Value) {
    emit FontSizeChanged(Value);
    Write(keys::kFont, QString::number(Value));
  });
}

QCheckBox* TSettingsPage::CreateSwitch(QWidget* Group, const char* Name, const char* Caption, const char* Key,
                                       int Top) {
  auto* box = new QCheckBox(QString::fromUtf8(Caption), Group);
  box->setObjectName(Name);
  box->move(10, Top);
  box->setChecked(true);
  connect(box, &QCheckBox::toggled, this, [this, Key](bool On) {
    if (!store_.WriteSwitch(Key, On)) ReportWriteFailure(Key);
  });
  return box;
}

void TSettingsPage::Write(const char* Key, const QString& Value) {
  if (!store_.Write(Key, Value.toStdString())) ReportWriteFailure(Key);
}

void TSettingsPage::ReportWriteFailure(const char* Key) {
  reporter_.Tell(window(), QString::fromStdString(store_.NotSavedMessage(Key)));
}

void TSettingsPage::ShowPrecision(int Decimals) {
  const QSignalBlocker quiet(precision_);
  precision_->setValue(Decimals);
}

void TSettingsPage::ShowFontSize(int Points) {
  const QSignalBlocker quiet(fontSize_);
  fontSize_->setValue(Points);
}

void TSettingsPage::ShowSwitches(bool StayOnTop, bool SaveResults, bool CopyToNextLine,
                                 bool CopyToClipboard) {
  const std::pair<QCheckBox*, bool> states[] = {{stayOnTop_, StayOnTop},
                                                {saveResults_, SaveResults},
                                                {copyToLine_, CopyToNextLine},
                                                {copyToClip_, CopyToClipboard}};
  for (const auto& [box, on] : states) {
    const QSignalBlocker quiet(box);
    box->setChecked(on);
  }
}

}  // namespace quorvel
