#include "UserReporter.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace quorvel {

void TUserReporter::Tell(QWidget* Parent, const QString& Text) {
  QMessageBox::warning(Parent, QApplication::applicationName(), Text);
}

TSaveChoice TUserReporter::AskAfterFailedSave(QWidget* Parent, const QString& Text) {
  QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), Text, QMessageBox::NoButton, Parent);
  QPushButton* again = box.addButton("Try Again", QMessageBox::AcceptRole);
  QPushButton* elsewhere = box.addButton("Save to Another File...", QMessageBox::ActionRole);
  QPushButton* discard = box.addButton("Close Without Saving", QMessageBox::DestructiveRole);
  QPushButton* stay = box.addButton("Stay", QMessageBox::RejectRole);
  box.setDefaultButton(again);
  box.setEscapeButton(stay);
  box.exec();
  if (box.clickedButton() == again) return TSaveChoice::TryAgain;
  if (box.clickedButton() == elsewhere) return TSaveChoice::SaveElsewhere;
  if (box.clickedButton() == discard) return TSaveChoice::CloseWithoutSaving;
  return TSaveChoice::Stay;
}

QString TUserReporter::AskSaveFileName(QWidget* Parent, const QString& Suggested) {
  return QFileDialog::getSaveFileName(Parent, "Save the Worksheet", Suggested,
                                      "Text files (*.txt);;All files (*)");
}

}  // namespace quorvel
