// Messages for the person at the window.
//
// Every message box of the window goes through one reporter, so that tests
// can put a recording one in its place and nothing modal ever blocks them.
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

class TUserReporter {
 public:
  virtual ~TUserReporter() = default;
  // Shows Text in a message box over Parent and returns once it is closed.
  virtual void Tell(QWidget* Parent, const QString& Text);
};

}  // namespace quorvel
