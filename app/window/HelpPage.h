// The help page (RzMemo2): the text of a "readme.txt" when there is one,
// otherwise the built-in help lines.
#pragma once

#include <QPlainTextEdit>

namespace quorvel {

class TUserReporter;

class THelpPage : public QPlainTextEdit {
  Q_OBJECT

 public:
  // ReadmePath: where a "readme.txt" may be.
  explicit THelpPage(const QString& ReadmePath, QWidget* Parent = nullptr);

  // Fills the page afresh; a "readme.txt" that cannot be read is reported
  // and the built-in lines are shown instead.
  void Fill(TUserReporter& Reporter);

 protected:
  void changeEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  void ApplyColours();
  void ShowBuiltInHelp();

  QString readmePath_;
  bool builtIn_ = false;  // showing the built-in lines, in the language in use
};

}  // namespace quorvel
