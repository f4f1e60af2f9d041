// The number keypad (TFormskeybord, object name "Formskeybord"): a
// borderless tool window of twenty buttons that stays above other windows
// and never takes the keyboard focus. It only asks; the main window does
// the editing.
#pragma once

#include <QWidget>

namespace quorvel {

class Keypad : public QWidget {
  Q_OBJECT

 public:
  explicit Keypad(QWidget* Owner = nullptr);

 signals:
  // A key whose caption goes to the end of the caret's line.
  void AppendRequested(const QString& Caption);
  // The key that empties the worksheet.
  void ClearRequested();

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  void Retranslate();
};

}  // namespace quorvel
