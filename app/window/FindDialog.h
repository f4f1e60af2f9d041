// A small modeless find dialog: the text to look for, case matching and
// direction. It only asks; the main window searches the editor.
#pragma once

#include <QDialog>
#include <QTextDocument>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFindDialog(QWidget* Parent = nullptr);

  QString Text() const;
  QTextDocument::FindFlags Flags() const;
  // Shows the dialog with its text selected, ready for typing.
  void Open();

 signals:
  void FindNext();

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  void Retranslate();

  QLabel* label_ = nullptr;
  QPushButton* findNext_ = nullptr;
  QLineEdit* text_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QCheckBox* backwards_ = nullptr;
};

}  // namespace quorvel
