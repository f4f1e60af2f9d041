#include "UserReporter.h"

#include <QApplication>
#include <QMessageBox>

#include "SettingsStore.h"

namespace quorvel {

void TUserReporter::Tell(QWidget* Parent, const QString& Text) {
  QMessageBox::warning(Parent, QApplication::applicationName(), Text);
}

QString NotAnIntegerText(TSettingsStore& Store, const char* Key) {
  return QCoreApplication::translate("quorvel::TUserReporter", "“%1”不是有效的整数值（%3中的设置“%2”）")
      .arg(QString::fromStdString(Store.Read(Key)), QString::fromUtf8(Key),
           QString::fromStdString(Store.Path()));
}

QString NotSavedText(const TSettingsStore& Store, const char* Key) {
  return QCoreApplication::translate("quorvel::TUserReporter", "设置“%1”无法保存：%2")
      .arg(QString::fromUtf8(Key), QString::fromStdString(Store.LastError()));
}

}  // namespace quorvel
