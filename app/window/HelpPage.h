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

 private:
  QString readmePath_;
};

}  // namespace quorvel
