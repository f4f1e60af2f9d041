#include "UserReporter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "SettingsStore.h"

namespace quorvel {
void TUserReporter::Tell(QWidget* Parent, const QString& Text) {
  QMessageBox::warning(Parent, QApplication::applicationName(), Text);
}

TSaveChoice TUserReporter::AskAfterFailedSave(QWidget* Parent, const QString& Text) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), Text, QMessageBox::NoButton, Parent);
  QPushButton* again = box.addButton(tr("重试"), QMessageBox::AcceptRole);
  QPushButton* elsewhere = box.addButton(tr("另存到其他文件..."), QMessageBox::ActionRole);
  QPushButton* discard = box.addButton(tr("不保存并关闭"), QMessageBox::DestructiveRole);
  QPushButton* stay = box.addButton(tr("继续工作"), QMessageBox::RejectRole);
  box.setDefaultButton(again);
  box.setEscapeButton(stay);
  box.exec();
  if (box.clickedButton() == again) return TSaveChoice::TryAgain;
  if (box.clickedButton() == elsewhere) return TSaveChoice::SaveElsewhere;
  if (box.clickedButton() == discard) return TSaveChoice::CloseWithoutSaving;
  return TSaveChoice::Stay;
}

QString TUserReporter::AskSaveFileName(QWidget* Parent, const QString& Suggested) {
  return QFileDialog::getSaveFileName(Parent, tr("保存工作表"), Suggested,
                                      tr("文本文件 (*.txt);;所有文件 (*)"));
}

QString NotAnIntegerText(TSettingsStore& Store, const char* Key) {
  return TUserReporter::tr("“%1”不是有效的整数值（%3中的设置“%2”）")
      .arg(QString::fromStdString(Store.Read(Key)), QString::fromUtf8(Key),
           QString::fromStdString(Store.Path()));
}

QString NotSavedText(const TSettingsStore& Store, const char* Key) {
  return TUserReporter::tr("设置“%1”无法保存：%2")
      .arg(QString::fromUtf8(Key), QString::fromStdString(Store.LastError()));
}

}  // namespace quorvel
