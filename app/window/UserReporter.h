// Messages for the person at the window.
//
// Every message box of the window goes through one reporter, so that tests
// can put a recording one in its place and nothing modal ever blocks them.
#pragma once

#include <QString>

class QWidget;

namespace quorvel {

class TSettingsStore;

class TUserReporter {
 public:
  virtual ~TUserReporter() = default;
  // Shows Text in a message box over Parent and returns once it is closed.
  virtual void Tell(QWidget* Parent, const QString& Text);
};

// What to tell the user when Store.ReadInteger(Key) gave nothing: the stored
// text, the key and the file.
QString NotAnIntegerText(TSettingsStore& Store, const char* Key);
// What to tell the user when Store.Write(Key, ...) failed: the key, the file
// and the reason.
QString NotSavedText(const TSettingsStore& Store, const char* Key);

}  // namespace quorvel
