// The help page (RzMemo2): "readme.txt" from the current directory when it
// exists, otherwise the built-in help lines.
#pragma once

#include <QPlainTextEdit>

namespace quorvel {

class TUserReporter;

class THelpPage : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit THelpPage(QWidget* Parent = nullptr);

  // Fills the page afresh; a "readme.txt" that cannot be read is reported
  // and the built-in lines are shown instead.
  void Fill(TUserReporter& Reporter);

 protected:
  void changeEvent(QEvent* Event) override;

 private:
  void ShowBuiltInHelp();

  bool builtIn_ = false;  // showing the built-in lines, in the language in use
};

}  // namespace quorvel
