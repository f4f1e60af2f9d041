#include "UserReporter.h"

#include <QApplication>
#include <QMessageBox>

namespace quorvel {

void TUserReporter::Tell(QWidget* Parent, const QString& Text) {
  QMessageBox::warning(Parent, QApplication::applicationName(), Text);
}

}  // namespace quorvel
