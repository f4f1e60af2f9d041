// Messages for the person at the window, and the questions put to them.
//
// Every message box and dialog of the window goes through one reporter, so
// that tests can put a recording one in its place and nothing modal ever
// blocks them.
#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

namespace quorvel {

class TSettingsStore;

// What to do after the worksheet could not be saved.
enum class TSaveChoice {
  TryAgain,
  SaveElsewhere,       // ask for another file and save there
  CloseWithoutSaving,  // end the program; the worksheet's changes are lost
  Stay,                // keep the window open and go on working
};

class TUserReporter {
  Q_DECLARE_TR_FUNCTIONS(quorvel::TUserReporter)

 public:
  virtual ~TUserReporter() = default;
  // Shows Text in a message box over Parent and returns once it is closed.
  virtual void Tell(QWidget* Parent, const QString& Text);
  // Shows Text (why the worksheet was not saved) and asks what to do.
  virtual TSaveChoice AskAfterFailedSave(QWidget* Parent, const QString& Text);
  // A file dialog for saving the worksheet elsewhere, starting at
  // Suggested; "" when the user cancels.
  virtual QString AskSaveFileName(QWidget* Parent, const QString& Suggested);
};

// What to tell the user when Store.ReadInteger(Key) gave nothing: the stored
// text, the key and the file.
QString NotAnIntegerText(TSettingsStore& Store, const char* Key);
// What to tell the user when Store.Write(Key, ...) failed: the key, the file
// and the reason.
QString NotSavedText(const TSettingsStore& Store, const char* Key);

}  // namespace quorvel
