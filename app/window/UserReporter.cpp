/*
 * Shows the reporter's message boxes and its save dialog through QMessageBox and QFileDialog, each
 * titled with the application name. It also builds the user-facing texts about settings from a
 * settings store. Each Ask method runs a modal box with its own buttons and maps the clicked
 * button to a choice. Every way of closing the box that is not one of the action buttons falls
 * through to the choice that changes nothing.
 */
#include "UserReporter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "SettingsRepair.h"
#include "SettingsStore.h"

namespace quorvel {
void TUserReporter::Tell(QWidget* Parent, const QString& Text) {
  QMessageBox::warning(Parent, QApplication::applicationName(), Text);
}

TSaveChoice TUserReporter::AskAfterFailedSave(QWidget* Parent, const QString& Text) {
  // NoButton leaves only the buttons added below.
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), Text, QMessageBox::NoButton, Parent);
  QPushButton* again = box.addButton(tr("重试"), QMessageBox::AcceptRole);
  QPushButton* elsewhere = box.addButton(tr("另存到其他文件..."), QMessageBox::ActionRole);
  QPushButton* discard = box.addButton(tr("不保存并关闭"), QMessageBox::DestructiveRole);
  QPushButton* stay = box.addButton(tr("继续工作"), QMessageBox::RejectRole);
  // Enter retries and Esc stays, so closing the box by Esc never discards the worksheet.
  box.setDefaultButton(again);
  box.setEscapeButton(stay);
  box.exec();
  if (box.clickedButton() == again) return TSaveChoice::TryAgain;
  if (box.clickedButton() == elsewhere) return TSaveChoice::SaveElsewhere;
  if (box.clickedButton() == discard) return TSaveChoice::CloseWithoutSaving;
  // Reached for the stay button, Esc, or closing the window, because no other button was clicked.
  return TSaveChoice::Stay;
}

TChangeChoice TUserReporter::AskAfterExternalChange(QWidget* Parent, const QString& Text) {
  QMessageBox box(QMessageBox::Question, QApplication::applicationName(), Text, QMessageBox::NoButton,
                  Parent);
  QPushButton* theirs = box.addButton(tr("载入文件中的版本"), QMessageBox::AcceptRole);
  QPushButton* mine = box.addButton(tr("保留我的版本"), QMessageBox::DestructiveRole);
  QPushButton* later = box.addButton(tr("两个都保留，稍后比较"), QMessageBox::RejectRole);
  // Enter and Esc both pick "keep both". A stray key neither reloads nor overwrites either
  // version.
  box.setDefaultButton(later);
  box.setEscapeButton(later);
  box.exec();
  if (box.clickedButton() == theirs) return TChangeChoice::ReloadTheirs;
  if (box.clickedButton() == mine) return TChangeChoice::KeepMine;
  return TChangeChoice::CompareLater;
}

QString TUserReporter::AskSaveFileName(QWidget* Parent, const QString& Suggested) {
  // The filter lists text files first and then all files. Cancelling the dialog gives an empty
  // string.
  return QFileDialog::getSaveFileName(Parent, tr("保存工作表"), Suggested,
                                      tr("文本文件 (*.txt);;所有文件 (*)"));
}

QString NotAnIntegerText(TSettingsStore& Store, const char* Key) {
  // The multi-argument arg fills markers by number: %1 is the stored text, %2 the key and %3 the
  // file. A translation may therefore place them in any order.
  return TUserReporter::tr("“%1”不是有效的整数值（%3中的设置“%2”）")
      .arg(QString::fromStdString(Store.Read(Key)), QString::fromUtf8(Key),
           QString::fromStdString(Store.Path()));
}

QString NotSavedText(const TSettingsStore& Store, const char* Key) {
  return TUserReporter::tr("设置“%1”无法保存：%2")
      .arg(QString::fromUtf8(Key), QString::fromStdString(Store.LastError()));
}

QString NotSavedText(const TSettingsStore& Store, const QStringList& Keys) {
  QStringList quoted;
  // Each key is quoted on its own, then joined with the translated list separator. For example,
  // keys a and b give “a”、“b”.
  for (const QString& key : Keys) quoted << TUserReporter::tr("“%1”").arg(key);
  return TUserReporter::tr("设置%1无法保存：%2")
      .arg(quoted.join(TUserReporter::tr("、")), QString::fromStdString(Store.LastError()));
}

QString SettingsRepairText(const TSettingsStore& Store, const TSettingsRepair& Repair) {
  const QString file = QString::fromStdString(Store.Path());
  QStringList lines;
  // A non-empty SetAsideAs means the file was renamed and defaults were written. Otherwise only
  // the reason is told.
  if (!Repair.SetAsideAs.empty())
    lines << TUserReporter::tr("设置文件%1无法使用（%2），已保存为%3，并写入新的默认设置。")
                 .arg(file, QString::fromStdString(Repair.Why), QString::fromStdString(Repair.SetAsideAs));
  else if (!Repair.Why.empty())
    lines << TUserReporter::tr("设置文件%1无法使用：%2").arg(file, QString::fromStdString(Repair.Why));
  for (const TSettingRepair& repair : Repair.Repairs) {
    const QString key = QString::fromStdString(repair.Key);
    const QString stored = QString::fromStdString(repair.Stored);
    const QString written = QString::fromStdString(repair.Written);
    switch (repair.Kind) {
      case TSettingRepair::TKind::Missing:
        lines << TUserReporter::tr("缺少设置“%1”，已写入默认值%2。").arg(key, written);
        break;
      case TSettingRepair::TKind::NotAnInteger:
        lines << TUserReporter::tr("“%1”不是有效的整数值（%3中的设置“%2”），已改为默认值%4。")
                     .arg(stored, key, file, written);
        break;
      case TSettingRepair::TKind::Clamped:
        // The two strings fill %1 and %2. Each later arg call then replaces the lowest marker
        // left: %3 is Lowest, %4 Highest and %5 the written value.
        lines << TUserReporter::tr("设置“%1”的值%2超出范围%3至%4，已改为%5。")
                     .arg(key, stored)
                     .arg(repair.Lowest)
                     .arg(repair.Highest)
                     .arg(written);
        break;
      case TSettingRepair::TKind::Dropped:
        lines << TUserReporter::tr("“%1”不是有效的整数值（%3中的设置“%2”），已删除该设置。")
                     .arg(stored, key, file);
        break;
    }
  }
  // A failed write of the repairs is told last, after the repairs it concerns.
  if (!Repair.WriteError.empty())
    lines << TUserReporter::tr("修正无法保存：%1").arg(QString::fromStdString(Repair.WriteError));
  // With no lines, the joined text is empty, which tells the caller that nothing was repaired.
  return lines.join('\n');
}

}  // namespace quorvel
